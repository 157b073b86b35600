#pragma once

// The roles by which a container hosts a windowless visual control: what
// the control asks of its site (client site, windowless in-place site,
// in-place frame, control site, ambient properties, property-change and
// event sinks) and what the control hands back when it activates in place
// (in-place object, windowless in-place object, in-place active object,
// view object). Device contexts are Cairo contexts; there are no windows.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"
#include "platform/unknown.h"
#include "platform/variant.h"

namespace platform {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Sizes in HIMETRIC units (hundredths of a millimetre).
struct SizeHimetric {
  std::int32_t cx = 0, cy = 0;
};

// A window handle; there are none in this program, so it is always null.
using WindowHandle = void*;

// Drawing aspects and verbs.
inline constexpr std::uint32_t kAspectContent = 1;
inline constexpr int kVerbInPlaceActivate = -5;

// Miscellaneous status bits of a control.
inline constexpr std::uint32_t kMiscStatusInvisibleAtRuntime = 0x400;
inline constexpr std::uint32_t kMiscStatusSetClientSiteFirst = 0x20000;

// Window messages sent to a windowless control.
inline constexpr std::uint32_t kMessageSetFocus = 7;

// Dispatch ids of the ambient properties a site answers.
inline constexpr std::int32_t kAmbientBackColor = -701;
inline constexpr std::int32_t kAmbientDisplayName = -702;
inline constexpr std::int32_t kAmbientFont = -703;
inline constexpr std::int32_t kAmbientForeColor = -704;
inline constexpr std::int32_t kAmbientLocaleId = -705;
inline constexpr std::int32_t kAmbientMessageReflect = -706;
inline constexpr std::int32_t kAmbientUserMode = -709;
inline constexpr std::int32_t kAmbientUiDead = -710;
inline constexpr std::int32_t kAmbientShowGrabHandles = -711;
inline constexpr std::int32_t kAmbientShowHatching = -712;
inline constexpr std::int32_t kAmbientSupportsMnemonics = -714;
inline constexpr std::int32_t kAmbientAutoClip = -715;
// "Every ambient property changed".
inline constexpr std::int32_t kDispIdUnknown = -1;

class InPlaceObject;
class WindowlessInPlaceObject;
class InPlaceActiveObject;
class ViewObject;

// What a control hands its site when it activates in place; any may be null.
struct InPlaceObjects {
  InPlaceObject* inPlaceObject = nullptr;
  InPlaceActiveObject* activeObject = nullptr;
  WindowlessInPlaceObject* windowlessObject = nullptr;
  ViewObject* viewObject = nullptr;
};

class OleClientSite : public virtual Unknown {
 public:
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(bool show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};

// Where the control lives in its container's window context.
struct WindowContext {
  Unknown* frame = nullptr;     // the in-place frame
  Unknown* document = nullptr;  // the document window, none here
  Rect position;
  Rect clip;
  bool hasAccelerators = false;
};

class InPlaceSiteWindowless : public virtual Unknown {
 public:
  virtual HRESULT GetWindow(WindowHandle* window) = 0;
  virtual HRESULT CanInPlaceActivate() = 0;
  virtual HRESULT OnInPlaceActivate(const InPlaceObjects& objects) = 0;
  virtual HRESULT OnInPlaceActivateEx(const InPlaceObjects& objects, bool* noRedraw, std::uint32_t flags) = 0;
  virtual HRESULT OnUIActivate() = 0;
  virtual HRESULT GetWindowContext(WindowContext* context) = 0;
  virtual HRESULT OnUIDeactivate(bool undoable) = 0;
  virtual HRESULT OnInPlaceDeactivate() = 0;
  virtual HRESULT OnPosRectChange(const Rect& position) = 0;
  virtual HRESULT CanWindowlessActivate() = 0;
  virtual HRESULT GetCapture() = 0;
  virtual HRESULT SetCapture(bool capture) = 0;
  virtual HRESULT GetFocus() = 0;
  virtual HRESULT SetFocus(bool focus) = 0;
  virtual HRESULT GetDC(const Rect* rect, std::uint32_t flags, cairo_t** dc) = 0;
  virtual HRESULT ReleaseDC(cairo_t* dc) = 0;
  virtual HRESULT InvalidateRect(const Rect* rect, bool erase) = 0;
  virtual HRESULT InvalidateRgn(bool erase) = 0;
  virtual HRESULT OnDefWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                     std::intptr_t* result) = 0;
};

class InPlaceFrame : public virtual Unknown {
 public:
  virtual HRESULT GetWindow(WindowHandle* window) = 0;
  virtual HRESULT GetBorder(Rect* border) = 0;
  virtual HRESULT RequestBorderSpace(const Rect& widths) = 0;
  virtual HRESULT SetBorderSpace(const Rect* widths) = 0;
  virtual HRESULT SetActiveObject(InPlaceActiveObject* object, const std::u16string& name) = 0;
  virtual HRESULT SetStatusText(const std::u16string& text) = 0;
};

class ControlSite : public virtual Unknown {
 public:
  virtual HRESULT OnControlInfoChanged() = 0;
  virtual HRESULT LockInPlaceActive(bool lock) = 0;
  virtual HRESULT OnFocus(bool gotFocus) = 0;
  virtual HRESULT ShowPropertyFrame() = 0;
};

// The site's ambient properties, read by dispatch id.
class AmbientDispatch : public virtual Unknown {
 public:
  // DISP_E_MEMBERNOTFOUND for ids the site does not answer.
  virtual HRESULT GetAmbientProperty(std::int32_t dispId, Variant* value) = 0;
};

class PropertyNotifySink : public virtual Unknown {
 public:
  virtual HRESULT OnChanged(std::int32_t dispId) = 0;
  virtual HRESULT OnRequestEdit(std::int32_t dispId) = 0;
};

// Receives a control's events by dispatch id, arguments in call order.
class EventSink : public virtual Unknown {
 public:
  virtual HRESULT Invoke(std::int32_t dispId, const std::vector<Variant>& args) = 0;
};

class InPlaceObject : public virtual Unknown {
 public:
  virtual HRESULT InPlaceDeactivate() = 0;
  virtual HRESULT UIDeactivate() = 0;
  virtual HRESULT SetObjectRects(const Rect& position, const Rect& clip) = 0;
};

class WindowlessInPlaceObject : public InPlaceObject {
 public:
  virtual HRESULT OnWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                  std::intptr_t* result) = 0;
};

class InPlaceActiveObject : public virtual Unknown {
 public:
  virtual HRESULT OnFrameWindowActivate(bool active) = 0;
  virtual HRESULT OnDocWindowActivate(bool active) = 0;
};

// Asked between bands of a long draw whether to go on; false stops.
using ContinueCallback = std::function<bool()>;

class ViewObject : public virtual Unknown {
 public:
  // Draws `aspect` into `dc` within `bounds` (device pixels) and returns
  // when the drawing is complete. `index` -1 means the whole object;
  // `targetDevice` and `targetDc` describe a printer and are null here.
  virtual HRESULT Draw(std::uint32_t aspect, std::int32_t index, void* aspectData, void* targetDevice,
                       cairo_t* targetDc, cairo_t* dc, const Rect* bounds, const Rect* windowBounds,
                       const ContinueCallback& keepDrawing) = 0;
};

}  // namespace platform
