/*
 * FakeControl is a test double for the Flash control. It implements the control, windowless
 * in-place, active-object and view interfaces in one object, and logs what the host asks into
 * public vectors and maps that tests read directly. FakeOptions fixes its answers before creation.
 * FakeFlashClass registers a creator under the Flash class id, so a player built while it lives
 * gets a fresh fake, reachable through last. Loads through the bind host hand the served bytes to
 * a RecordingCallback kept in lastBind.
 */
#pragma once

// A Flash control that records what its host asks of it, for testing the
// player component without the engine. It activates into the windowless
// site like the real control, loads movies through the site's bind host
// when asked to, and draws a fixed picture: a red rectangle over the top
// left quarter of the drawing rectangle.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "flash/control.h"
#include "flash/control_factory.h"
#include "platform/binding.h"
#include "platform/hosting.h"

namespace flashtest {

using platform::HRESULT;
using platform::S_OK;

// Records one LoadMovie call; the URL is kept converted to UTF-8 so tests compare it with plain
// strings.
struct LoadCall {
  int layer;
  std::string url;
};

// Holds the arguments of one Draw call; tests compare dc with the player's frame bitmap context to
// see where drawing went.
struct DrawCall {
  std::uint32_t aspect;
  std::int32_t index;
  cairo_t* dc;
  platform::Rect bounds;
};

// Collects served data.
class RecordingCallback : public platform::BindStatusCallback {
 public:
  HRESULT OnStartBinding(std::uint32_t, platform::Unknown*) override {
    // Each notification appends one line to calls, so tests can check the order in which binding
    // reported.
    calls.push_back("start");
    return S_OK;
  }
  HRESULT OnProgress(std::uint32_t progress, std::uint32_t max, std::uint32_t status, const std::u16string&) override {
    // For example, progress 3 of 10 with status 1 logs "progress 3/10 1".
    calls.push_back("progress " + std::to_string(progress) + "/" + std::to_string(max) + " " + std::to_string(status));
    return S_OK;
  }
  HRESULT OnDataAvailable(std::uint32_t flags, std::uint32_t size, const void*,
                          const platform::StorageMedium& medium) override {
    calls.push_back("data " + std::to_string(flags) + " " + std::to_string(size));
    // Keeps the stream from the medium and reads all of it at once; a medium without a stream
    // leaves bytes as it was.
    stream = medium.stream;
    if (stream) bytes = stream->ReadAll();
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT result, const std::u16string&) override {
    // Only S_OK counts as success; any other result is logged as a failure without its code.
    calls.push_back(result == S_OK ? "stop ok" : "stop failed");
    return S_OK;
  }

  std::vector<std::string> calls;
  std::shared_ptr<platform::Stream> stream;
  std::vector<std::uint8_t> bytes;
};

struct FakeOptions {
  // The major version that FlashVersion places above the low 16 bits; the player tests vary it
  // between 9 and 10.
  int majorVersion = 10;
  bool activates = true;          // hands back its in-place objects
  bool bindThroughHost = false;   // LoadMovie fetches the URL through the bind host
  // Reported by GetMiscStatus whatever aspect is asked for.
  std::uint32_t miscStatus = platform::kMiscStatusSetClientSiteFirst;
  platform::SizeHimetric extent = {2540, 2540};  // 96 × 96 pixels
  // Returned by LoadMovie after it records the call and does any binding.
  HRESULT loadResult = S_OK;
  HRESULT extentResult = S_OK;  // answer to the preferred-size question
};

class FakeControl : public flash::FlashControl,
                    public platform::WindowlessInPlaceObject,
                    public platform::InPlaceActiveObject,
                    public platform::ViewObject {
 public:
  explicit FakeControl(FakeOptions options = {}) : options(options) {}

  // Stores the site without taking ownership; a null site is logged under its own name, so tests
  // can see the detach at destruction.
  HRESULT SetClientSite(platform::OleClientSite* s) override {
    site = s;
    calls.push_back(s ? "SetClientSite" : "SetClientSite(null)");
    return S_OK;
  }
  HRESULT GetClientSite(platform::OleClientSite** s) override {
    *s = site;
    return S_OK;
  }
  HRESULT GetMiscStatus(std::uint32_t, std::uint32_t* status) override {
    *status = options.miscStatus;
    return S_OK;
  }
  // Fills in the size even when extentResult reports failure, so a refused answer still carries
  // the configured extent.
  HRESULT GetExtent(std::uint32_t, platform::SizeHimetric* size) override {
    *size = options.extent;
    return options.extentResult;
  }
  HRESULT SetExtent(std::uint32_t, const platform::SizeHimetric&) override { return S_OK; }
  // Activates only when activates is set, and then it needs the site to be a windowless in-place
  // site that agrees. It hands itself in as all four in-place objects. With activates off it
  // returns S_OK without calling back into the site, and the player tests expect activation to be
  // reported as failed.
  HRESULT DoVerb(int verb, platform::OleClientSite* s, const platform::Rect&) override {
    calls.push_back("DoVerb " + std::to_string(verb));
    if (!options.activates) return S_OK;
    auto* inPlace = dynamic_cast<platform::InPlaceSiteWindowless*>(s);
    if (inPlace == nullptr || inPlace->CanWindowlessActivate() != S_OK) return platform::E_FAIL;
    bool noRedraw = false;
    return inPlace->OnInPlaceActivateEx({this, this, this, this}, &noRedraw, 0);
  }
  HRESULT Close(bool) override {
    calls.push_back("Close");
    return S_OK;
  }
  HRESULT InitNew() override {
    calls.push_back("InitNew");
    return S_OK;
  }
  // Refuses persistence from a stream; the player tests expect InitNew in the call log instead.
  HRESULT Load(platform::Stream*) override { return platform::E_NOTIMPL; }
  HRESULT OnAmbientPropertyChange(std::int32_t id) override {
    calls.push_back("AmbientChanged " + std::to_string(id));
    return S_OK;
  }
  HRESULT FreezeEvents(bool) override { return S_OK; }
  // Keeps one event sink, so a second advise replaces the first. The cookie is fixed, and
  // UnadviseEvents ignores whatever cookie it gets.
  HRESULT AdviseEvents(platform::EventSink* sink, std::uint32_t* cookie) override {
    events = sink;
    *cookie = 7;
    return S_OK;
  }
  HRESULT UnadviseEvents(std::uint32_t) override {
    events = nullptr;
    calls.push_back("UnadviseEvents");
    return S_OK;
  }
  // Accepts the notify sink without keeping it.
  HRESULT AdvisePropertyNotify(platform::PropertyNotifySink*, std::uint32_t* cookie) override {
    *cookie = 8;
    return S_OK;
  }
  HRESULT UnadvisePropertyNotify(std::uint32_t) override { return S_OK; }
  HRESULT Invoke(std::int32_t dispId, flash::DispatchCall call, const platform::Variant* value,
                 platform::Variant* result, flash::ExceptionInfo* exception) override {
    // A call for refuseDispId fails before anything is read or written, and it carries a
    // description that the player tests look for in the raised error. With the default of 0, calls
    // for dispId 0 are refused.
    if (refuseDispId == dispId) {
      if (exception != nullptr) exception->description = u"the fake refuses this property";
      return platform::E_FAIL;
    }
    // A get of a property never set yields an empty Variant rather than an error.
    if (call == flash::DispatchCall::kPropertyGet) {
      const auto found = properties.find(dispId);
      *result = found == properties.end() ? platform::Variant() : found->second;
      return S_OK;
    }
    // Every call that is not a property get is treated as a put: it is logged in order in puts and
    // stored, so a later get reads it back.
    puts.push_back({dispId, *value});
    properties[dispId] = *value;
    return S_OK;
  }
  // Packs the configured major version above the low 16 bits; with 10 the result is 0x000A0123.
  HRESULT FlashVersion(std::int32_t* version) override {
    *version = options.majorVersion << 16 | 0x0123;
    return S_OK;
  }
  HRESULT LoadMovie(std::int32_t layer, const std::u16string& url) override;
  // Only the last value for each name is kept, so tests see the current playback variables.
  HRESULT SetVariable(const std::u16string& name, const std::u16string& value) override {
    variables[name] = value;
    return S_OK;
  }
  // Gives the same text for every failure; the player tests look for it inside the raised error.
  HRESULT GetErrorDescription(std::u16string* description) override {
    *description = u"the fake cannot load this";
    return S_OK;
  }
  HRESULT InPlaceDeactivate() override { return S_OK; }
  HRESULT UIDeactivate() override { return S_OK; }
  // Each call appends the position and clip pair; tests read the last one after a resize.
  HRESULT SetObjectRects(const platform::Rect& position, const platform::Rect& clip) override {
    rects.push_back({position, clip});
    return S_OK;
  }
  // Only the message id is kept, which is enough to check that the host sent the focus message.
  HRESULT OnWindowMessage(std::uint32_t message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
    messages.push_back(message);
    return S_OK;
  }
  HRESULT OnFrameWindowActivate(bool) override { return S_OK; }
  HRESULT OnDocWindowActivate(bool) override { return S_OK; }
  // Records the call, then fills red from the bounds' top-left corner over half their width and
  // half their height; for bounds {0,0,40,20} that is 20 by 10 pixels. The save and restore leave
  // the caller's source colour as it was.
  HRESULT Draw(std::uint32_t aspect, std::int32_t index, void*, void*, cairo_t*, cairo_t* dc,
               const platform::Rect* bounds, const platform::Rect*, const platform::ContinueCallback&) override {
    draws.push_back({aspect, index, dc, *bounds});
    cairo_save(dc);
    cairo_set_source_rgb(dc, 1, 0, 0);
    cairo_rectangle(dc, bounds->left, bounds->top, bounds->Width() / 2, bounds->Height() / 2);
    cairo_fill(dc);
    cairo_restore(dc);
    return S_OK;
  }

  // Sends an event to the host as the control would.
  void FireEvent(std::int32_t dispId, std::vector<platform::Variant> args) {
    // The event is dropped when no sink is advised, for example after UnadviseEvents.
    if (events != nullptr) events->Invoke(dispId, args);
  }

  FakeOptions options;
  // Borrowed, not owned; it is cleared when the host passes null.
  platform::OleClientSite* site = nullptr;
  platform::EventSink* events = nullptr;
  // Ordered log of lifecycle calls, which the tests compare as exact sequences.
  std::vector<std::string> calls;
  std::vector<LoadCall> loads;
  // Holds every put in order, including ones that overwrite earlier values, unlike properties.
  std::vector<std::pair<std::int32_t, platform::Variant>> puts;
  std::map<std::int32_t, platform::Variant> properties;
  std::map<std::u16string, std::u16string> variables;
  std::vector<std::pair<platform::Rect, platform::Rect>> rects;
  std::vector<std::uint32_t> messages;
  std::vector<DrawCall> draws;
  std::int32_t refuseDispId = 0;
  // What the last load through the bind host received.
  std::shared_ptr<RecordingCallback> lastBind;
  // Result of CreateMoniker or, when that succeeded with a moniker, of BindToStorage; it stays
  // S_OK until a bind is tried.
  HRESULT lastBindResult = S_OK;
};

// Registers the fake for the Flash class id for the life of the object;
// `last` is the most recently created instance.
class FakeFlashClass {
 public:
  // The creator captures this and overwrites last on every creation. So last tracks the newest
  // control, and earlier ones stay alive only through their other owners.
  explicit FakeFlashClass(FakeOptions options = {})
      : scope_(flash::kFlashClassId, [this, options] {
          last = std::make_shared<FakeControl>(options);
          return last;
        }) {}
  // Declared before scope_, so it is built before the registration exists and destroyed after the
  // registration is removed.
  std::shared_ptr<FakeControl> last;

 private:
  flash::ScopedControlClass scope_;
};

}  // namespace flashtest
