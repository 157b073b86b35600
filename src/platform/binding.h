#pragma once

// The binding roles through which a hosted control fetches data by URL:
// the host's service provider and bind host, monikers, the bind context
// with its named object parameters, and the bind status callback that
// receives the data. All answer with status codes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/status.h"
#include "platform/stream.h"
#include "platform/unknown.h"

namespace platform {

// Name under which a control registers its status callback in the bind
// context it hands to a moniker.
inline constexpr char kBindStatusCallbackHolder[] = "_BSCB_Holder_";

// Flags of OnDataAvailable.
inline constexpr std::uint32_t kBscfFirstDataNotification = 0x1;
inline constexpr std::uint32_t kBscfIntermediateDataNotification = 0x2;
inline constexpr std::uint32_t kBscfLastDataNotification = 0x4;

// Status codes of OnProgress.
inline constexpr std::uint32_t kBindStatusBeginDownloadData = 4;
inline constexpr std::uint32_t kBindStatusDownloadingData = 5;
inline constexpr std::uint32_t kBindStatusEndDownloadData = 6;

enum class StorageKind { kNone, kStream };

// Where served data lives. The stream stays alive as long as someone holds it.
struct StorageMedium {
  StorageKind kind = StorageKind::kNone;
  std::shared_ptr<Stream> stream;
};

class BindStatusCallback : public virtual Unknown {
 public:
  virtual HRESULT OnStartBinding(std::uint32_t reserved, Unknown* binding) = 0;
  virtual HRESULT OnProgress(std::uint32_t progress, std::uint32_t progressMax, std::uint32_t statusCode,
                             const std::u16string& statusText) = 0;
  virtual HRESULT OnDataAvailable(std::uint32_t flags, std::uint32_t size, const void* format,
                                  const StorageMedium& medium) = 0;
  virtual HRESULT OnStopBinding(HRESULT result, const std::u16string& errorText) = 0;
};

// The bind context: options of one bind and objects registered by name.
class BindContext : public virtual Unknown {
 public:
  void RegisterObjectParam(const std::string& key, std::shared_ptr<Unknown> object) {
    params_[key] = std::move(object);
  }
  HRESULT RevokeObjectParam(const std::string& key) { return params_.erase(key) ? S_OK : E_FAIL; }
  // E_FAIL when nothing is registered under the key.
  HRESULT GetObjectParam(const std::string& key, std::shared_ptr<Unknown>* object) const {
    const auto found = params_.find(key);
    *object = found == params_.end() ? nullptr : found->second;
    return *object ? S_OK : E_FAIL;
  }

 private:
  std::map<std::string, std::shared_ptr<Unknown>> params_;
};

class Moniker : public virtual Unknown {
 public:
  // Starts delivering the data the moniker names to the status callback
  // registered in the bind context. `object` receives a synchronous result
  // where there is one, else null.
  virtual HRESULT BindToStorage(BindContext* context, Moniker* left, InterfaceId iid,
                                std::shared_ptr<Unknown>* object) = 0;
  virtual HRESULT BindToObject(BindContext* context, Moniker* left, InterfaceId iid,
                               std::shared_ptr<Unknown>* object) = 0;
  virtual HRESULT GetDisplayName(BindContext* context, Moniker* left, std::u16string* name) = 0;
  virtual HRESULT IsRunning(BindContext* context, Moniker* left, Moniker* newlyRunning) = 0;
  virtual HRESULT Reduce(BindContext* context, std::uint32_t howFar, Moniker** left, Moniker** reduced) = 0;
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(Stream* stream) = 0;
  virtual HRESULT Save(Stream* stream, bool clearDirty) = 0;
};

// Resolves the URLs a hosted control loads. The moniker handed out stays
// owned by the bind host.
class BindHost : public virtual Unknown {
 public:
  virtual HRESULT CreateMoniker(const std::u16string& name, BindContext* context, Moniker** moniker,
                                std::uint32_t reserved) = 0;
  virtual HRESULT MonikerBindToStorage(Moniker* moniker, BindContext* context, BindStatusCallback* callback,
                                       InterfaceId iid, std::shared_ptr<Unknown>* object) = 0;
  virtual HRESULT MonikerBindToObject(Moniker* moniker, BindContext* context, BindStatusCallback* callback,
                                      InterfaceId iid, std::shared_ptr<Unknown>* object) = 0;
};

// Answers a request for a service with one of the host's interfaces (owned
// by the host), or E_NOINTERFACE.
class ServiceProvider : public virtual Unknown {
 public:
  virtual HRESULT QueryService(InterfaceId service, InterfaceId iid, Unknown** object) = 0;
};

}  // namespace platform
