#pragma once

// TsfOleControl: a windowless visual control that hosts an OLE control in
// place and plays every container role towards it (client site,
// windowless in-place site, in-place frame, control site, ambient
// properties, property-change sink, service provider). It keeps three
// off-screen bitmaps of its own size; the frame capture draws the hosted
// control's current frame into one of them.
//
// When the control object cannot be created the component turns inert: it
// stays silent, ignores later calls, and a capture fails.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "flash/bitmap.h"
#include "flash/control.h"
#include "platform/binding.h"
#include "platform/hosting.h"
#include "platform/picture.h"
#include "platform/variant.h"

namespace flash {

// Raised when the hosted control refuses a call, cannot be activated or
// cannot draw; the text is the control's own description or the status
// code's.
class ControlError : public std::runtime_error {
 public:
  explicit ControlError(const std::string& what) : std::runtime_error(what), reason_(what) {}
  // `what` says which call failed, `reason` why (the control's own words).
  ControlError(const std::string& what, const std::string& reason)
      : std::runtime_error(what + ": " + reason), reason_(reason) {}
  // Why it failed, without naming the call.
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A constant record per hosted control class.
struct ControlDescription {
  const char* classId;
  const char* eventInterfaceId;
  int eventCount;
  std::array<std::int32_t, 4> eventDispIds;  // in handler-slot order
  std::atomic<int>* instanceCount;           // live instances
};

// The Flash control's description: events -609 ready-state change, 1958
// progress, 150 FSCommand, 197 flash call.
const ControlDescription& FlashControlDescription();

class TsfOleControl : public platform::OleClientSite,
                      public platform::InPlaceSiteWindowless,
                      public platform::InPlaceFrame,
                      public platform::ControlSite,
                      public platform::AmbientDispatch,
                      public platform::PropertyNotifySink,
                      public platform::ServiceProvider {
 public:
  ~TsfOleControl() override;
  TsfOleControl(const TsfOleControl&) = delete;
  TsfOleControl& operator=(const TsfOleControl&) = delete;

  // True when the control object could not be created.
  bool Inert() const { return failed_; }

  // Bounds of the visual control. Resizing also resizes the hosted control
  // and the three bitmaps (whose failures raise BitmapError after the
  // component has taken the new size).
  virtual void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  platform::Rect ClientRect() const { return {0, 0, width_, height_}; }
  bool Visible() const { return visible_; }

  // Property put and get by dispatch id. Nothing happens on an inert
  // component (a get yields an empty value). A refused call raises
  // ControlError.
  void SetControlProperty(std::int32_t dispId, const platform::Variant& value);
  void SetControlProperty(std::int32_t dispId, std::int32_t value) {
    SetControlProperty(dispId, platform::Variant::Int(value));
  }
  platform::Variant GetControlProperty(std::int32_t dispId);

  // The current frame drawn over a zeroed bitmap of the component's size
  // (or over whatever it held, for a control that paints every pixel),
  // or null when nothing can be drawn (inert, no size, no view object).
  // The frame bitmap draws straight into the result (it shares the
  // result's memory until the next capture, see TsfBitmap::DrawInto); the
  // memory comes back to the component when its last owner lets go, for a
  // later capture.
  std::shared_ptr<platform::Bitmap32> CaptureFrameBitmap();
  // The current frame as a JPEG picture the caller owns. Raises an error
  // instead when nothing can be drawn.
  std::unique_ptr<platform::JpegPicture> CaptureFrameJpeg();
  // The current frame drawn onto `cr` as graphics (VectorFrameDrawing), the
  // component's rectangle (0, 0, Width(), Height()) in cr's user space,
  // pictures where only pixels will do at `islandScale` pixels per unit.
  // Counts as a capture for ShowsCapturedFrame. Raises ControlError when
  // the control is inert, not active or cannot draw graphics.
  void DrawFrameVectors(cairo_t* cr, double islandScale);
  // True when a capture now would give exactly the pixels (or graphics) of
  // the last one: the hosted control says nothing it draws changed since,
  // and the size is the same. False when the control cannot tell, or before a capture.
  bool ShowsCapturedFrame() const;

  bool Transparent = true;
  bool DisableFlashPopup = false;
  bool DisableFlashCursor = false;
  bool clearOnResize = false;

  std::string Name = "sfFlashPlayer";
  std::uint32_t Color = 0xFFFFFF;      // back colour, 0xBBGGRR
  std::uint32_t FontColor = 0x000000;  // fore colour, 0xBBGGRR
  std::string FontName = "Liberation Sans";

  // The directory part of the last movie path handed to the control.
  const std::string& MovieDirectory() const { return movieDirectory_; }

  TsfBitmap* FrameBitmap() const { return frameBitmap_.get(); }
  TsfBitmap* BackgroundBitmap() const { return backgroundBitmap_.get(); }
  TsfBitmap* WorkBitmap() const { return workBitmap_.get(); }
  bool RepaintAll() const { return repaintAll_; }

  // Roles towards the hosted control.
  HRESULT SaveObject() override;
  HRESULT ShowObject() override;
  HRESULT OnShowWindow(bool show) override;
  HRESULT RequestNewObjectLayout() override;

  HRESULT GetWindow(platform::WindowHandle* window) override;
  HRESULT CanInPlaceActivate() override;
  HRESULT OnInPlaceActivate(const platform::InPlaceObjects& objects) override;
  HRESULT OnInPlaceActivateEx(const platform::InPlaceObjects& objects, bool* noRedraw, std::uint32_t flags) override;
  HRESULT OnUIActivate() override;
  HRESULT GetWindowContext(platform::WindowContext* context) override;
  HRESULT OnUIDeactivate(bool undoable) override;
  HRESULT OnInPlaceDeactivate() override;
  HRESULT OnPosRectChange(const platform::Rect& position) override;
  HRESULT CanWindowlessActivate() override;
  HRESULT GetCapture() override;
  HRESULT SetCapture(bool capture) override;
  HRESULT GetFocus() override;
  HRESULT SetFocus(bool focus) override;
  HRESULT GetDC(const platform::Rect* rect, std::uint32_t flags, cairo_t** dc) override;
  HRESULT ReleaseDC(cairo_t* dc) override;
  HRESULT InvalidateRect(const platform::Rect* rect, bool erase) override;
  HRESULT InvalidateRgn(bool erase) override;
  HRESULT OnDefWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                             std::intptr_t* result) override;

  HRESULT GetBorder(platform::Rect* border) override;
  HRESULT RequestBorderSpace(const platform::Rect& widths) override;
  HRESULT SetBorderSpace(const platform::Rect* widths) override;
  HRESULT SetActiveObject(platform::InPlaceActiveObject* object, const std::u16string& name) override;
  HRESULT SetStatusText(const std::u16string& text) override;

  HRESULT OnControlInfoChanged() override;
  HRESULT LockInPlaceActive(bool lock) override;
  HRESULT OnFocus(bool gotFocus) override;
  HRESULT ShowPropertyFrame() override;

  HRESULT GetAmbientProperty(std::int32_t dispId, platform::Variant* value) override;

  HRESULT OnChanged(std::int32_t dispId) override;
  HRESULT OnRequestEdit(std::int32_t dispId) override;

  HRESULT QueryService(platform::InterfaceId service, platform::InterfaceId iid, platform::Unknown** object) override;

 protected:
  // Steps 1 to 4 of creation: the visual control, the event sink, the
  // control object by the description's class id, and its misc status,
  // client site, persistence and preferred extent.
  explicit TsfOleControl(const ControlDescription& description);

  // Runs once before the first property access or activation.
  void EnsureSetUp();
  // Activates the control in place into this windowless site.
  void ActivateInPlace();

  // The interface of this component named `iid`, or null.
  virtual platform::Unknown* InterfaceOf(platform::InterfaceId iid);

  // Called with each event of the control; `slot` is the event's position
  // in the description.
  using EventHandler = std::function<void(const std::vector<platform::Variant>&)>;
  void SetEventHandler(int slot, EventHandler handler);

  // Raises ControlError for a failed call: "<what>: <description>".
  [[noreturn]] void RaiseControlError(const std::string& what, HRESULT status,
                                      const std::u16string& description = u"") const;
  void CheckControl(const std::string& what, HRESULT status) const;

  FlashControl* Control() const { return control_.get(); }
  void SetMovieDirectory(std::string directory) { movieDirectory_ = std::move(directory); }

 private:
  class EventForwarder;
  friend class EventForwarder;
  void OnControlEvent(std::int32_t dispId, const std::vector<platform::Variant>& args);
  void TearDown();

  const ControlDescription& description_;
  std::unique_ptr<EventForwarder> eventSink_;
  std::shared_ptr<FlashControl> control_;
  platform::InPlaceObjects inPlace_;
  std::uint32_t miscStatus_ = 0;
  bool failed_ = false;
  bool counted_ = true;  // this instance is in the description's count
  bool setUp_ = false;
  bool boundsGuard_ = false;
  bool repaintAll_ = false;
  bool visible_ = true;
  bool focused_ = false;
  std::uint32_t eventCookie_ = 0;
  std::uint32_t notifyCookie_ = 0;
  std::unique_ptr<TsfBitmap> frameBitmap_;
  std::unique_ptr<TsfBitmap> backgroundBitmap_;
  std::unique_ptr<TsfBitmap> workBitmap_;
  platform::BitmapPool capturePictures_;
  // What the last capture drew: the control's display generation and the
  // size (no capture yet: no value).
  struct CapturedState {
    std::uint64_t generation;
    int width, height;
  };
  std::optional<CapturedState> captured_;
  std::string movieDirectory_;
  std::array<EventHandler, 4> eventHandlers_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

}  // namespace flash
