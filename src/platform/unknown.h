#pragma once

// The common base of the hosting and binding interfaces: an object that may
// be asked, by dynamic_cast, which of those interfaces it plays. Lifetimes
// are std::shared_ptr or one clear owner; there is no reference counting.

namespace platform {

class Unknown {
 public:
  virtual ~Unknown() = default;
};

// Names of the interfaces a host or control may be asked for. kOther stands
// for any interface this program does not implement.
enum class InterfaceId {
  kUnknown,
  kOleClientSite,
  kInPlaceSite,
  kInPlaceSiteWindowless,
  kInPlaceFrame,
  kControlSite,
  kAmbientDispatch,
  kPropertyNotifySink,
  kServiceProvider,
  kBindHost,
  kMoniker,
  kStream,
  kBindStatusCallback,
  kOther,
};

}  // namespace platform
