/*
 * Records each movie load and, when the options ask for it, fetches the URL the way a real control
 * would. It asks the client site for its bind host service and registers a fresh RecordingCallback
 * in a bind context. It then binds the host's moniker to a stream, so the callback captures the
 * bytes served.
 */
#include "tests/flash/fake_control.h"

#include "platform/utf16.h"

namespace flashtest {

HRESULT FakeControl::LoadMovie(std::int32_t layer, const std::u16string& url) {
  // The load is recorded before any binding step, so a load whose binding fails still shows up in
  // loads.
  loads.push_back({layer, platform::Utf16ToUtf8(url)});
  if (options.bindThroughHost) {
    auto* provider = dynamic_cast<platform::ServiceProvider*>(site);
    platform::Unknown* object = nullptr;
    if (provider == nullptr ||
        provider->QueryService(platform::InterfaceId::kBindHost, platform::InterfaceId::kBindHost, &object) != S_OK)
      return platform::E_FAIL;
    auto* host = dynamic_cast<platform::BindHost*>(object);
    if (host == nullptr) return platform::E_FAIL;
    lastBind = std::make_shared<RecordingCallback>();
    platform::BindContext context;
    context.RegisterObjectParam(platform::kBindStatusCallbackHolder, lastBind);
    platform::Moniker* moniker = nullptr;
    lastBindResult = host->CreateMoniker(url, &context, &moniker, 0);
    if (lastBindResult == S_OK && moniker != nullptr) {
      std::shared_ptr<platform::Unknown> result;
      lastBindResult = moniker->BindToStorage(&context, nullptr, platform::InterfaceId::kStream, &result);
    }
  }
  // Once binding was tried or skipped, the caller gets the configured load result; the bind
  // outcome is kept only in lastBindResult.
  return options.loadResult;
}

}  // namespace flashtest
