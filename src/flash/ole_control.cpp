/*
 * Hosts a windowless OLE control: the constructor creates it by class id, reads its misc status
 * and preferred extent and sizes the component to match, while connection to its events and
 * property changes waits for EnsureSetUp on the first property access or activation.
 * ActivateInPlace asks the control to activate, and the control answers through the site methods
 * below, which store the in-place objects that later drawing and resizing use. Captures draw the
 * current frame through the view object into the frame bitmap, and events reach the component
 * through EventForwarder and the handler slots. Most container methods only accept or refuse,
 * since there is never a parent window. TearDown releases everything, from the destructor or from
 * a constructor that raises.
 */
#include "flash/ole_control.h"

#include <cmath>

#include "flash/control_factory.h"
#include "platform/utf16.h"

namespace flash {

using platform::E_FAIL;
using platform::E_NOTIMPL;
using platform::InterfaceId;
using platform::Rect;
using platform::S_OK;
using platform::Variant;

namespace {

// Drawing never goes beyond this clip; it is what the site reports as its
// clip rectangle.
constexpr int kClipExtent = 32767;
// Screen resolution the preferred extent converts at.
constexpr int kScreenPixelsPerInch = 96;
// The system's default user locale.
constexpr std::int32_t kLocaleUserDefault = 0x0400;

// Converts HIMETRIC (hundredths of a millimetre, 2540 per inch) to pixels at 96 per inch, rounded
// to nearest: 2540 gives 96, 10583 gives 399.99, which rounds to 400.
int HimetricToPixels(std::int32_t himetric) {
  return static_cast<int>(std::lround(static_cast<double>(himetric) * kScreenPixelsPerInch / 2540.0));
}

// Keeps the low 24 bits (0xBBGGRR) and drops any top byte: 0xFF123456 becomes 0x123456.
std::int32_t ColorRef(std::uint32_t bgr) { return static_cast<std::int32_t>(bgr & 0xFFFFFF); }

}  // namespace

// One description and one instance counter serve every instance; the statics are built on the
// first call. The four event ids fill the four handler slots in order.
const ControlDescription& FlashControlDescription() {
  static std::atomic<int> instances{0};
  static const ControlDescription description = {
      kFlashClassId, kFlashEventsInterfaceId, 4,
      {kDispReadyStateChange, kDispOnProgress, kDispFSCommand, kDispFlashCall}, &instances};
  return description;
}

// Receives the control's events and hands them to the component.
class TsfOleControl::EventForwarder : public platform::EventSink {
 public:
  explicit EventForwarder(TsfOleControl* owner) : owner_(owner) {}
  // Always reports success to the control, whether or not a handler took the event.
  HRESULT Invoke(std::int32_t dispId, const std::vector<Variant>& args) override {
    owner_->OnControlEvent(dispId, args);
    return S_OK;
  }

 private:
  TsfOleControl* owner_;
};

// The count goes up before anything can fail, so the single decrement in TearDown balances it on
// every path, inert or not.
TsfOleControl::TsfOleControl(const ControlDescription& description) : description_(description) {
  ++*description_.instanceCount;
  eventSink_ = std::make_unique<EventForwarder>(this);

  // No control object: the component stays inert instead of raising, and SetBounds and the
  // property calls then return early.
  control_ = CreateControl(description_.classId);
  if (!control_) {
    failed_ = true;
    return;
  }
  try {
    // A control that asks for its client site first gets it now; any other gets it in EnsureSetUp.
    CheckControl("The control's status", control_->GetMiscStatus(platform::kAspectContent, &miscStatus_));
    if (miscStatus_ & platform::kMiscStatusSetClientSiteFirst)
      CheckControl("Setting the control's client site", control_->SetClientSite(this));
    // An invisible control is never activated in place (see ActivateInPlace).
    if (miscStatus_ & platform::kMiscStatusInvisibleAtRuntime) visible_ = false;
    platform::SizeHimetric extent;
    CheckControl("The control's preferred size", control_->GetExtent(platform::kAspectContent, &extent));
    // inPlace_ is still empty here, so this only records the size and creates the three bitmaps; a
    // bitmap failure reaches the catch below.
    SetBounds(left_, top_, HimetricToPixels(extent.cx), HimetricToPixels(extent.cy));
  } catch (...) {
    // No destructor runs for a constructor that raises: release here.
    TearDown();
    throw;
  }
}

TsfOleControl::~TsfOleControl() { TearDown(); }

// Closes before unadvising and detaching the site, so the control is no longer live while its
// connections go. counted_ turns false after the decrement, so a second call leaves the count
// alone.
void TsfOleControl::TearDown() {
  if (control_) {
    control_->Close(false);
    if (eventCookie_ != 0) control_->UnadviseEvents(eventCookie_);
    if (notifyCookie_ != 0) control_->UnadvisePropertyNotify(notifyCookie_);
    control_->SetClientSite(nullptr);
    control_.reset();
  }
  inPlace_ = {};
  eventSink_.reset();
  if (counted_) --*description_.instanceCount;
  counted_ = false;
  frameBitmap_.reset();
  backgroundBitmap_.reset();
  workBitmap_.reset();
}

// The control's own description is preferred; when it gives none, the status code's text stands
// in, giving "<what>: <reason>".
void TsfOleControl::RaiseControlError(const std::string& what, HRESULT status,
                                      const std::u16string& description) const {
  const std::string reason = description.empty() ? platform::StatusText(status) : platform::Utf16ToUtf8(description);
  throw ControlError(what, reason);
}

void TsfOleControl::CheckControl(const std::string& what, HRESULT status) const {
  if (platform::Failed(status)) RaiseControlError(what, status);
}

// Runs its steps once, after the first success. On failure it undoes only the connections already
// made and zeroes their cookies; setUp_ stays false, so the next call retries from the start.
void TsfOleControl::EnsureSetUp() {
  if (failed_ || setUp_) return;
  try {
    platform::OleClientSite* site = nullptr;
    control_->GetClientSite(&site);
    if (site == nullptr) CheckControl("Setting the control's client site", control_->SetClientSite(this));
    CheckControl("Initialising the control", control_->InitNew());
    CheckControl("Connecting to the control's property changes", control_->AdvisePropertyNotify(this, &notifyCookie_));
    CheckControl("Connecting to the control's events", control_->AdviseEvents(eventSink_.get(), &eventCookie_));
    // An unknown id tells the control that any ambient property may have changed, so it reads them
    // again through GetAmbientProperty.
    control_->OnAmbientPropertyChange(platform::kDispIdUnknown);
    platform::SizeHimetric extent;
    // Hands the control back its own preferred extent; a failed read skips this without error.
    if (platform::Succeeded(control_->GetExtent(platform::kAspectContent, &extent)))
      control_->SetExtent(platform::kAspectContent, extent);
  } catch (...) {
    if (eventCookie_ != 0) control_->UnadviseEvents(eventCookie_);
    if (notifyCookie_ != 0) control_->UnadvisePropertyNotify(notifyCookie_);
    eventCookie_ = notifyCookie_ = 0;
    throw;
  }
  setUp_ = true;
}

// During DoVerb the control calls OnInPlaceActivate(Ex) back, which fills inPlace_; success is
// judged by whether that happened, not by DoVerb's status.
void TsfOleControl::ActivateInPlace() {
  if (failed_) return;
  EnsureSetUp();
  if (!visible_) return;
  const Rect position{left_, top_, left_ + width_, top_ + height_};
  control_->DoVerb(platform::kVerbInPlaceActivate, this, position);
  if (inPlace_.inPlaceObject == nullptr) throw ControlError("OLE control activation failed");
  if (inPlace_.windowlessObject != nullptr) {
    std::intptr_t result = 0;
    inPlace_.windowlessObject->OnWindowMessage(platform::kMessageSetFocus, 0, 0, &result);
  }
}

// The new bounds are stored before the guard check, so a call made while a resize is under way
// records the numbers but does not resize again.
void TsfOleControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (failed_ || boundsGuard_) return;

  // The destructor clears the flag even when a bitmap resize raises.
  struct Guard {
    bool& flag;
    explicit Guard(bool& f) : flag(f) { flag = true; }
    ~Guard() { flag = false; }
  } guard(boundsGuard_);

  // The control's rectangles start at the origin because it draws into the component's own
  // bitmaps, not at the component's position.
  const Rect r{0, 0, width, height};
  if (inPlace_.inPlaceObject != nullptr) inPlace_.inPlaceObject->SetObjectRects(r, r);
  // The windowless object is told separately only when it is a different object, so one object is
  // never set twice.
  if (inPlace_.windowlessObject != nullptr && inPlace_.windowlessObject != inPlace_.inPlaceObject)
    inPlace_.windowlessObject->SetObjectRects(r, r);
  for (std::unique_ptr<TsfBitmap>* bitmap : {&frameBitmap_, &backgroundBitmap_, &workBitmap_}) {
    if (!*bitmap) *bitmap = std::make_unique<TsfBitmap>();
    (*bitmap)->SetSize(width, height);
  }
  if (clearOnResize) {
    frameBitmap_->Fill(0);
    backgroundBitmap_->Fill(0);
    workBitmap_->Fill(0);
  }
  // The background bitmap would be refreshed from the parent window here;
  // this component never has one.
  repaintAll_ = true;
}

// Object values go by put-by-reference, all others by plain put. A refusal names the dispatch id
// in the error text.
void TsfOleControl::SetControlProperty(std::int32_t dispId, const Variant& value) {
  if (failed_) return;
  EnsureSetUp();
  ExceptionInfo exception;
  const DispatchCall call =
      value.type == platform::VariantType::kObject ? DispatchCall::kPropertyPutRef : DispatchCall::kPropertyPut;
  const HRESULT status = control_->Invoke(dispId, call, &value, nullptr, &exception);
  if (platform::Failed(status))
    RaiseControlError("Setting the control's property " + std::to_string(dispId), status, exception.description);
}

// An inert component answers with an empty Variant without calling the control.
Variant TsfOleControl::GetControlProperty(std::int32_t dispId) {
  if (failed_) return {};
  EnsureSetUp();
  ExceptionInfo exception;
  Variant result;
  const HRESULT status = control_->Invoke(dispId, DispatchCall::kPropertyGet, nullptr, &result, &exception);
  if (platform::Failed(status))
    RaiseControlError("Reading the control's property " + std::to_string(dispId), status, exception.description);
  return result;
}

// at() raises std::out_of_range for any slot outside 0..3.
void TsfOleControl::SetEventHandler(int slot, EventHandler handler) {
  eventHandlers_.at(static_cast<std::size_t>(slot)) = std::move(handler);
}

// Only the first matching slot among the description's eventCount gets the event; an id that
// matches none is dropped.
void TsfOleControl::OnControlEvent(std::int32_t dispId, const std::vector<Variant>& args) {
  for (int slot = 0; slot < description_.eventCount; ++slot) {
    if (description_.eventDispIds[static_cast<std::size_t>(slot)] == dispId) {
      if (eventHandlers_[static_cast<std::size_t>(slot)]) eventHandlers_[static_cast<std::size_t>(slot)](args);
      return;
    }
  }
}

// Inert components have no frame bitmap, and inactive ones no view object, so both return null
// here before any drawing.
std::shared_ptr<platform::Bitmap32> TsfOleControl::CaptureFrameBitmap() {
  if (!frameBitmap_ || frameBitmap_->Width() < 1 || frameBitmap_->Height() < 1 || inPlace_.viewObject == nullptr)
    return nullptr;
  const int width = frameBitmap_->Width();
  const int height = frameBitmap_->Height();
  // The frame is drawn straight into the picture the caller gets, one of
  // the pool's frame buffers taken in turn (the last capture's stays with
  // its holders): no row copy, and the memory is reused from earlier
  // captures as it is, neither zeroed nor faulted in again.
  frameBitmap_->DrawInto(capturePictures_.Acquire(width, height));

  frameBitmap_->alpha = false;
  frameBitmap_->blend = false;
  // Cleared before drawing, so a draw that raises leaves no stale record and ShowsCapturedFrame
  // turns false.
  captured_.reset();
  // A control that paints every pixel anyway gets no cleared bitmap: the
  // clear would only be painted over.
  const Rect bounds = ClientRect();
  const auto* opaque = dynamic_cast<const OpaqueDrawing*>(control_.get());
  // Clearing is skipped only when the control implements OpaqueDrawing, says it paints its whole
  // bounds, and those bounds match the bitmap exactly.
  const bool paintedOver = opaque && opaque->PaintsWholeBounds() && bounds.left == 0 && bounds.top == 0 &&
                           bounds.right == width && bounds.bottom == height;
  if (!paintedOver) frameBitmap_->FillRect({0, 0, width, height}, 0);
  const HRESULT status = inPlace_.viewObject->Draw(platform::kAspectContent, -1, nullptr, nullptr, nullptr,
                                                   frameBitmap_->DC(), &bounds, nullptr, {});
  CheckControl("Drawing the movie's frame", status);
  frameBitmap_->Flush();
  // A generation is recorded only for controls that report display changes; others leave captured_
  // empty.
  if (const auto* changes = dynamic_cast<const DisplayChanges*>(control_.get()))
    captured_ = CapturedState{changes->DisplayGeneration(), width, height};
  return frameBitmap_->Picture();
}

// The three checks run in this order so that each failure has its own message.
void TsfOleControl::DrawFrameVectors(cairo_t* cr, double islandScale) {
  if (failed_) throw ControlError("Cannot draw a frame: the Flash Player control could not be created");
  auto* drawing = dynamic_cast<VectorFrameDrawing*>(control_.get());
  if (drawing == nullptr) throw ControlError("Cannot draw a frame: the Flash Player control draws only pixels");
  if (inPlace_.viewObject == nullptr) throw ControlError("Cannot draw a frame: the Flash Player control is not active");
  captured_.reset();
  CheckControl("Drawing the movie's frame", drawing->DrawVectors(cr, ClientRect(), islandScale));
  const auto* changes = dynamic_cast<const DisplayChanges*>(control_.get());
  // The record takes the frame bitmap's size, the same size ShowsCapturedFrame compares against;
  // with no bitmap nothing is recorded.
  if (changes != nullptr && frameBitmap_)
    captured_ = CapturedState{changes->DisplayGeneration(), frameBitmap_->Width(), frameBitmap_->Height()};
}

// Captured at 640 x 480 in generation 7: after a resize to 800 x 600 this is false; at 640 x 480
// with the generation now 8 it is also false.
bool TsfOleControl::ShowsCapturedFrame() const {
  if (!captured_ || !frameBitmap_ || frameBitmap_->Width() != captured_->width ||
      frameBitmap_->Height() != captured_->height)
    return false;
  const auto* changes = dynamic_cast<const DisplayChanges*>(control_.get());
  return changes != nullptr && changes->DisplayGeneration() == captured_->generation;
}

// An inert component raises ControlError; an active one with no picture raises PictureError
// instead, e.g. "the player has no size (0 x 0 pixels)".
std::unique_ptr<platform::JpegPicture> TsfOleControl::CaptureFrameJpeg() {
  if (failed_) throw ControlError("Cannot capture a frame: the Flash Player control could not be created");
  std::shared_ptr<platform::Bitmap32> bitmap = CaptureFrameBitmap();
  if (!bitmap) {
    // The picture refuses an empty source; say why there is none.
    const std::string reason =
        inPlace_.viewObject == nullptr
            ? "the Flash Player control is not active"
            : "the player has no size (" + std::to_string(width_) + " x " + std::to_string(height_) + " pixels)";
    throw platform::PictureError("Cannot capture a frame: " + reason);
  }
  auto picture = std::make_unique<platform::JpegPicture>();
  // The 24-bit format is set before the pixels are assigned.
  picture->SetPixelFormat(platform::PixelFormat::k24Bit);
  picture->Assign(std::move(bitmap));
  return picture;
}

// --- client site ---------------------------------------------------------

HRESULT TsfOleControl::SaveObject() { return S_OK; }
HRESULT TsfOleControl::ShowObject() { return S_OK; }
HRESULT TsfOleControl::OnShowWindow(bool) { return S_OK; }
HRESULT TsfOleControl::RequestNewObjectLayout() { return E_NOTIMPL; }

// --- windowless in-place site --------------------------------------------

HRESULT TsfOleControl::GetWindow(platform::WindowHandle* window) {
  // There is never a parent window, so there is never a window to give.
  *window = nullptr;
  return E_FAIL;
}

HRESULT TsfOleControl::CanInPlaceActivate() { return S_OK; }

// The stored objects are what ActivateInPlace checks and what capture, resizing and focus use.
HRESULT TsfOleControl::OnInPlaceActivate(const platform::InPlaceObjects& objects) {
  inPlace_ = objects;
  return S_OK;
}

HRESULT TsfOleControl::OnInPlaceActivateEx(const platform::InPlaceObjects& objects, bool* noRedraw, std::uint32_t) {
  // The control is told its drawing was not kept.
  if (noRedraw != nullptr) *noRedraw = false;
  inPlace_ = objects;
  return S_OK;
}

HRESULT TsfOleControl::OnUIActivate() { return S_OK; }

// The component itself serves as the in-place frame, with no document window. The position is in
// container coordinates, and the clip is a 32767-pixel square starting at the origin.
HRESULT TsfOleControl::GetWindowContext(platform::WindowContext* context) {
  context->frame = static_cast<platform::InPlaceFrame*>(this);
  context->document = nullptr;
  context->position = {left_, top_, left_ + width_, top_ + height_};
  context->clip = {0, 0, kClipExtent, kClipExtent};
  context->hasAccelerators = false;
  return S_OK;
}

HRESULT TsfOleControl::OnUIDeactivate(bool) { return S_OK; }

// With the objects cleared, captures return null and resizing no longer reaches the control.
HRESULT TsfOleControl::OnInPlaceDeactivate() {
  inPlace_ = {};
  return S_OK;
}

// Passes the requested rectangle straight to the control with the wide clip; the component's own
// bounds stay as they were.
HRESULT TsfOleControl::OnPosRectChange(const Rect& position) {
  if (inPlace_.inPlaceObject != nullptr)
    return inPlace_.inPlaceObject->SetObjectRects(position, {0, 0, kClipExtent, kClipExtent});
  return S_OK;
}

HRESULT TsfOleControl::CanWindowlessActivate() { return S_OK; }
// Mouse capture is kept only while there is a parent window: never here.
HRESULT TsfOleControl::GetCapture() { return platform::S_FALSE; }
HRESULT TsfOleControl::SetCapture(bool) { return S_OK; }
HRESULT TsfOleControl::GetFocus() { return focused_ ? S_OK : platform::S_FALSE; }

// Gaining focus also sends the control a set-focus message; losing focus only records it.
HRESULT TsfOleControl::SetFocus(bool focus) {
  focused_ = focus;
  if (focus && inPlace_.windowlessObject != nullptr) {
    std::intptr_t result = 0;
    inPlace_.windowlessObject->OnWindowMessage(platform::kMessageSetFocus, 0, 0, &result);
  }
  return S_OK;
}

// Drawing on screen needs a parent window, which this component never has.
HRESULT TsfOleControl::GetDC(const Rect*, std::uint32_t, cairo_t** dc) {
  *dc = nullptr;
  return E_FAIL;
}
HRESULT TsfOleControl::ReleaseDC(cairo_t*) { return E_FAIL; }
HRESULT TsfOleControl::InvalidateRect(const Rect*, bool) { return S_OK; }
HRESULT TsfOleControl::InvalidateRgn(bool) { return S_OK; }

// Nothing is processed; the result is 0 whenever the control supplies a slot for it.
HRESULT TsfOleControl::OnDefWindowMessage(std::uint32_t, std::uintptr_t, std::intptr_t, std::intptr_t* result) {
  if (result != nullptr) *result = 0;
  return S_OK;
}

// --- in-place frame: border and tool space are refused -------------------

HRESULT TsfOleControl::GetBorder(Rect*) { return E_NOTIMPL; }
HRESULT TsfOleControl::RequestBorderSpace(const Rect&) { return E_NOTIMPL; }
HRESULT TsfOleControl::SetBorderSpace(const Rect*) { return E_NOTIMPL; }
HRESULT TsfOleControl::SetActiveObject(platform::InPlaceActiveObject*, const std::u16string&) { return S_OK; }
HRESULT TsfOleControl::SetStatusText(const std::u16string&) { return S_OK; }

// --- control site ---------------------------------------------------------

HRESULT TsfOleControl::OnControlInfoChanged() { return S_OK; }
HRESULT TsfOleControl::LockInPlaceActive(bool) { return S_OK; }
HRESULT TsfOleControl::OnFocus(bool gotFocus) {
  focused_ = gotFocus;
  return S_OK;
}
HRESULT TsfOleControl::ShowPropertyFrame() { return E_NOTIMPL; }

// --- ambient properties -----------------------------------------------------

HRESULT TsfOleControl::GetAmbientProperty(std::int32_t dispId, Variant* value) {
  constexpr bool kDesignMode = false;
  switch (dispId) {
    case platform::kAmbientBackColor: *value = Variant::Int(ColorRef(Color)); return S_OK;
    case platform::kAmbientDisplayName: *value = Variant::Text(platform::Utf8ToUtf16(Name)); return S_OK;
    case platform::kAmbientFont: *value = Variant::Text(platform::Utf8ToUtf16(FontName)); return S_OK;
    case platform::kAmbientForeColor: *value = Variant::Int(ColorRef(FontColor)); return S_OK;
    case platform::kAmbientLocaleId: *value = Variant::Int(kLocaleUserDefault); return S_OK;
    case platform::kAmbientMessageReflect: *value = Variant::Bool(true); return S_OK;
    case platform::kAmbientUserMode: *value = Variant::Bool(!kDesignMode); return S_OK;
    case platform::kAmbientUiDead: *value = Variant::Bool(kDesignMode); return S_OK;
    case platform::kAmbientShowGrabHandles:
    case platform::kAmbientShowHatching: *value = Variant::Bool(false); return S_OK;
    case platform::kAmbientSupportsMnemonics:
    case platform::kAmbientAutoClip: *value = Variant::Bool(true); return S_OK;
    default: *value = {}; return platform::DISP_E_MEMBERNOTFOUND;
  }
}

// --- property-change sink -----------------------------------------------------

HRESULT TsfOleControl::OnChanged(std::int32_t) { return S_OK; }
HRESULT TsfOleControl::OnRequestEdit(std::int32_t) { return S_OK; }

// --- service provider -----------------------------------------------------------

platform::Unknown* TsfOleControl::InterfaceOf(InterfaceId iid) {
  switch (iid) {
    case InterfaceId::kUnknown:
    case InterfaceId::kOleClientSite: return static_cast<platform::OleClientSite*>(this);
    case InterfaceId::kInPlaceSite:
    case InterfaceId::kInPlaceSiteWindowless: return static_cast<platform::InPlaceSiteWindowless*>(this);
    case InterfaceId::kInPlaceFrame: return static_cast<platform::InPlaceFrame*>(this);
    case InterfaceId::kControlSite: return static_cast<platform::ControlSite*>(this);
    case InterfaceId::kAmbientDispatch: return static_cast<platform::AmbientDispatch*>(this);
    case InterfaceId::kPropertyNotifySink: return static_cast<platform::PropertyNotifySink*>(this);
    case InterfaceId::kServiceProvider: return static_cast<platform::ServiceProvider*>(this);
    default: return nullptr;
  }
}

// The service id is ignored; the answer depends on the interface id alone.
HRESULT TsfOleControl::QueryService(InterfaceId, InterfaceId iid, platform::Unknown** object) {
  *object = InterfaceOf(iid);
  return *object != nullptr ? S_OK : platform::E_NOINTERFACE;
}

}  // namespace flash
