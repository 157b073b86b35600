/*
 * Serves script access to one display object: a placed clip, button or text field, or a level
 * root. Transform properties are read from and written to the object's Matrix and ColorTransform,
 * or the root's copies held by MovieScripts. Scale and rotation set by scripts are cached so they
 * read back unchanged. Tree and timeline calls go through the parent TimelineInstance and
 * MovieScripts, which maps lists and display objects to their instances. Once Detach clears the
 * pointers, most calls return early or give empty results.
 */
#include "engine/avm1/display_instance.h"

#include <cmath>

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/movie_scripts.h"
#include "engine/avm1/text_field.h"
#include "engine/timeline/bounds.h"

namespace engine::avm1 {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A singular or non-finite matrix cannot be inverted. It then yields a matrix that only undoes the
// translation.
Matrix Inverse(const Matrix& m) {
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return Matrix{1, 0, 0, 1, -m.tx, -m.ty};
  return Matrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.ty - m.d * m.tx) / det,
                (m.b * m.tx - m.a * m.ty) / det};
}

// Degrees in (-180, 180].
double NormalizedDegrees(double degrees) {
  // fmod keeps the sign, then one correction maps the result into (-180, 180]. So 270 gives -90,
  // -180 gives 180, and -540 gives 180.
  double r = std::fmod(degrees, 360.0);
  if (r > 180) r -= 360;
  if (r <= -180) r += 360;
  return r;
}

}  // namespace

DisplayInstance::DisplayInstance(Object* proto, MovieScripts& scripts, TimelineInstance* parent, DisplayObject* object)
    : StageObject(proto), scripts_(scripts), parent_(parent), object_(object), root_(nullptr) {}

DisplayInstance::DisplayInstance(Object* proto, MovieScripts& scripts, TimelineInstance* root)
    : StageObject(proto), scripts_(scripts), parent_(nullptr), object_(nullptr), root_(root) {}

DisplayInstance::~DisplayInstance() = default;

TimelineInstance* DisplayInstance::Timeline() const {
  if (root_) return root_;
  return object_ ? object_->sprite.get() : nullptr;
}

bool DisplayInstance::IsTextField() const {
  return object_ && object_->character && object_->character->kind == Character::Kind::kEditText;
}

bool DisplayInstance::IsButton() const {
  return object_ && object_->character && (object_->character->tagCode == 7 || object_->character->tagCode == 34);
}

bool DisplayInstance::IsMovieClip() const {
  if (root_) return true;
  // An instance with text state was a text field, so it does not read as a clip after removal.
  if (!object_) return !text_;  // a removed clip still reads as a clip
  return object_->character && object_->character->kind == Character::Kind::kSprite && !IsButton();
}

void DisplayInstance::Detach() {
  object_ = nullptr;
  parent_ = nullptr;
  // Drops the heap pin, so the instance now lives only as long as scripts reference it.
  Heap::Unpin(this);
}

const std::vector<ClipEventHandler>* DisplayInstance::ClipEvents() const {
  return object_ && object_->clipEvents ? object_->clipEvents.get() : nullptr;
}

Matrix& DisplayInstance::TransformMatrix() {
  if (root_ || !object_) return scripts_.MutableRootMatrix();
  return object_->matrix;
}

ColorTransform& DisplayInstance::Colors() {
  if (root_ || !object_) return scripts_.MutableRootColors();
  return object_->colorTransform;
}

void DisplayInstance::TransformChanged() {
  if (object_) object_->scripted.transformed = true;
}

Matrix DisplayInstance::ToStage() {
  if (root_) return scripts_.RootMatrix();
  if (!object_) return Matrix();
  auto* parent = static_cast<DisplayInstance*>(Parent());
  // Composes outward: the parent's stage matrix times this object's own matrix, recursing up to
  // the root.
  return (parent ? parent->ToStage() : Matrix()) * object_->matrix;
}

std::optional<RectTwips> DisplayInstance::BoundsIn(DisplayInstance* space) {
  // Takes the object to the stage, then through the inverse of space's stage matrix into space's
  // coordinates. A null space leaves the result in stage coordinates.
  const Matrix toSpace = (space ? Inverse(space->ToStage()) : Matrix()) * ToStage();
  if (root_) {
    std::optional<RectTwips> box = TimelineBounds(*root_, toSpace);
    return box;
  }
  if (!object_) return std::nullopt;
  return ContentBounds(*object_, toSpace);
}

void DisplayInstance::GraphicsChanged() {
  if (object_) {
    // Copies the drawing API's result into the display object's scripted state. The root keeps its
    // drawing in MovieScripts instead.
    object_->scripted.drawing = graphics_.Result();
    object_->scripted.drawingBitmaps = graphics_.Bitmaps();
  } else if (root_) {
    scripts_.SetRootDrawing(graphics_.Result(), graphics_.Bitmaps());
  }
}

TextFieldState& DisplayInstance::Text() {
  if (!text_) {
    // Created on first use. A detached instance gets no EditText, and only a field that names a
    // font gets one looked up in its movie.
    std::shared_ptr<const EditText> field = object_ ? object_->character->editText : nullptr;
    const Font* font = field && field->fontId ? scripts_.MovieOf(*this).FindFont(*field->fontId) : nullptr;
    text_ = std::make_unique<TextFieldState>(std::move(field), font);
  }
  return *text_;
}

void DisplayInstance::ShowBitmap(BitmapDataObject* bitmap, bool smoothing) {
  bitmap_ = bitmap;
  // Zeroing the version makes the refresh below compare against 0 for the new bitmap.
  bitmapVersion_ = 0;
  if (object_) object_->scripted.bitmapSmoothing = smoothing;
  RefreshBitmap();
}

void DisplayInstance::RefreshBitmap() {
  if (!bitmap_ || !object_) return;
  const auto& pixels = bitmap_->Pixels();
  if (!pixels) {
    object_->scripted.bitmap.reset();
    return;
  }
  // Converts the pixels again only when their version has moved on or nothing is shown yet.
  if (pixels->version() == bitmapVersion_ && object_->scripted.bitmap) return;
  bitmapVersion_ = pixels->version();
  object_->scripted.bitmap = ToEngineBitmap(*pixels);
}

// ---- transform properties ----

double DisplayInstance::XScale() {
  if (xscale_) return *xscale_;
  const Matrix& m = TransformMatrix();
  // The length of the x axis as a percentage. a=0.5 and b=0 give 50.
  return std::hypot(m.a, m.b) * 100;
}

double DisplayInstance::YScale() {
  if (yscale_) return *yscale_;
  const Matrix& m = TransformMatrix();
  const double det = m.a * m.d - m.b * m.c;
  // A negative determinant means a mirrored object, so the y scale reads negative.
  return std::hypot(m.c, m.d) * 100 * (det < 0 ? -1 : 1);
}

double DisplayInstance::Rotation() {
  if (rotation_) return *rotation_;
  const Matrix& m = TransformMatrix();
  // The angle of the x axis. a=0 and b=1 give 90.
  return NormalizedDegrees(std::atan2(m.b, m.a) * 180 / kPi);
}

void DisplayInstance::SetScaleAndRotation(double xscale, double yscale, double rotationDegrees) {
  Matrix& m = TransformMatrix();
  // Keep the skew: the y axis turns with the x axis.
  const double xAngle = std::atan2(m.b, m.a);
  const double yAngle = std::atan2(-m.c, m.d);
  // The skew is the angle between the axes, and the new y axis keeps it. With a=b=0, atan2 still
  // gives 0, and a non-finite difference counts as no skew.
  const double skew = std::isfinite(yAngle - xAngle) ? yAngle - xAngle : 0;
  const double rx = rotationDegrees * kPi / 180, ry = rx + skew;
  m.a = xscale / 100 * std::cos(rx);
  m.b = xscale / 100 * std::sin(rx);
  // Unskewed, with xscale 200, yscale 100 and rotation 90, this gives a=0, b=2, c=-1 and d=0.
  m.c = -yscale / 100 * std::sin(ry);
  m.d = yscale / 100 * std::cos(ry);
  // Cached so a later read returns exactly what was set, not a value recomputed through
  // trigonometry.
  xscale_ = xscale;
  yscale_ = yscale;
  rotation_ = NormalizedDegrees(rotationDegrees);
  TransformChanged();
}

void DisplayInstance::SetSize(double pixels, bool width) {
  if (IsTextField()) {
    // A text field's box changes size; its text keeps its scale.
    RectTwips& box = Text().Edit().bounds;
    // Negative sizes become 0. The size is converted to whole twips, and the text is rebuilt
    // against the new box.
    const auto size = static_cast<std::int32_t>(std::clamp(pixels, 0.0, 1e7) * kTwipsPerPixel);
    if (width) box.xmax = box.xmin + size;
    else box.ymax = box.ymin + size;
    object_->scripted.text = Text().Build();
    return;
  }
  const std::optional<RectTwips> box = BoundsIn(static_cast<DisplayInstance*>(Parent()));
  if (!box) return;
  const double current = (width ? box->Width() : box->Height()) / kTwipsPerPixel;
  // A zero-sized box has no factor to scale by, so the call does nothing.
  if (current <= 0) return;
  // The new size over the current size scales the matching axis. Setting a width of 100 on a
  // 50-pixel object doubles XScale.
  const double factor = pixels / current;
  if (width) SetScaleAndRotation(XScale() * factor, YScale(), Rotation());
  else SetScaleAndRotation(XScale(), YScale() * factor, Rotation());
}

Value DisplayInstance::GetProperty(Vm& vm, StageProperty property) {
  switch (property) {
    case StageProperty::kX: return Value::Number(TransformMatrix().tx / kTwipsPerPixel);
    case StageProperty::kY: return Value::Number(TransformMatrix().ty / kTwipsPerPixel);
    case StageProperty::kXScale: return Value::Number(XScale());
    case StageProperty::kYScale: return Value::Number(YScale());
    case StageProperty::kRotation: return Value::Number(Rotation());
    // aMult counts 256 as full, so 256 reads as an _alpha of 100.
    case StageProperty::kAlpha: return Value::Number(Colors().aMult / 2.56);
    case StageProperty::kVisible:
      return Value::Boolean(root_ ? scripts_.RootVisible() : object_ ? object_->visible : false);
    case StageProperty::kCurrentFrame: {
      TimelineInstance* t = Timeline();
      // Timeline frames count from 0, while scripts count from 1.
      return Value::Number(t ? t->CurrentFrame() + 1 : 1);
    }
    case StageProperty::kTotalFrames:
    case StageProperty::kFramesLoaded: {
      TimelineInstance* t = Timeline();
      return Value::Number(t ? t->FrameCount() : 1);
    }
    case StageProperty::kWidth:
    case StageProperty::kHeight: {
      const std::optional<RectTwips> box = BoundsIn(static_cast<DisplayInstance*>(Parent()));
      if (!box) return Value::Number(0);
      return Value::Number((property == StageProperty::kWidth ? box->Width() : box->Height()) / kTwipsPerPixel);
    }
    case StageProperty::kName: return Value::Str(vm.NewString(object_ ? object_->name : std::string()));
    case StageProperty::kTarget: {
      std::string path;
      // Walks up to the root, prefixing "/name" at each level, so b inside a reads "/a/b". The
      // root alone gives "/".
      for (DisplayInstance* d = this; d && !d->root_; d = static_cast<DisplayInstance*>(d->Parent())) {
        if (d->object_) path.insert(0, d->object_->name);
        path.insert(0, 1, '/');
      }
      return Value::Str(vm.NewString(path.empty() ? "/" : path));
    }
    case StageProperty::kDropTarget:
    case StageProperty::kUrl: return Value::Str(vm.names().empty);
    case StageProperty::kHighQuality: return Value::Number(1);
    case StageProperty::kFocusRect: return Value::Boolean(true);
    case StageProperty::kSoundBufTime: return Value::Number(5);
    case StageProperty::kQuality: return Value::Str(vm.Atom("HIGH"));
    case StageProperty::kXMouse:
    case StageProperty::kYMouse: return Value::Number(0);
  }
  return Value();
}

void DisplayInstance::SetProperty(Vm& vm, StageProperty property, const Value& value) {
  if (property == StageProperty::kName) {
    if (object_) object_->name = vm.ToStdString(value);
    return;
  }
  if (property == StageProperty::kVisible) {
    // Strings decide visibility by their number, so "0" hides. A string that is not a number gives
    // NaN, which is not 0 and shows the object.
    const bool visible = value.IsString() ? vm.ToNumber(value) != 0 : vm.ToBoolean(value);
    if (root_) scripts_.SetRootVisible(visible);
    else if (object_) object_->visible = visible;
    return;
  }
  const double v = vm.ToNumber(value);
  if (!std::isfinite(v)) return;  // the player ignores what is no number
  switch (property) {
    case StageProperty::kX:
      // Positions are stored as whole twips, with the fraction truncated toward zero.
      TransformMatrix().tx = std::trunc(v * kTwipsPerPixel);
      TransformChanged();
      return;
    case StageProperty::kY:
      TransformMatrix().ty = std::trunc(v * kTwipsPerPixel);
      TransformChanged();
      return;
    case StageProperty::kXScale: SetScaleAndRotation(v, YScale(), Rotation()); return;
    case StageProperty::kYScale: SetScaleAndRotation(XScale(), v, Rotation()); return;
    case StageProperty::kRotation: SetScaleAndRotation(XScale(), YScale(), v); return;
    case StageProperty::kAlpha:
      // _alpha 50 gives aMult 128. The value is clamped to the 16-bit signed range.
      Colors().aMult = static_cast<std::int32_t>(std::clamp(v * 2.56, -32768.0, 32767.0));
      TransformChanged();
      return;
    case StageProperty::kWidth: SetSize(v, true); return;
    case StageProperty::kHeight: SetSize(v, false); return;
    default: return;  // read-only, or without meaning here
  }
}

// ---- the display tree ----

Object* DisplayInstance::Parent() {
  if (root_ || !parent_ || !object_) return nullptr;
  // MovieScripts maps the parent's list back to its script object.
  return scripts_.OwnerOf(*parent_);
}

Object* DisplayInstance::Child(Vm& vm, String* name) {
  TimelineInstance* timeline = Timeline();
  if (!timeline || name->empty()) return nullptr;
  // Passes whether the movie is version 7 or later to the name lookup.
  DisplayObject* child = timeline->FindByName(name->view(), vm.Version() >= 7);
  return child ? scripts_.InstanceOf(*timeline, *child) : nullptr;
}

std::string DisplayInstance::TargetPath() {
  if (root_) return "_level0";
  if (!object_) return "";
  auto* parent = static_cast<DisplayInstance*>(Parent());
  std::string path = parent ? parent->TargetPath() : std::string("_level0");
  path.push_back('.');
  path.append(object_->name);
  return path;
}

void DisplayInstance::EnumerateSpecial(Vm& vm, std::vector<String*>& names) {
  TimelineInstance* timeline = Timeline();
  if (!timeline) return;
  // Only named sprites and text fields are listed. Other children are not enumerated as members.
  for (const auto& [depth, child] : timeline->Objects())
    if (!child.name.empty() && child.character &&
        (child.character->kind == Character::Kind::kSprite || child.character->kind == Character::Kind::kEditText))
      names.push_back(vm.Atom(child.name));
}

// ---- the timeline ----

void DisplayInstance::GotoFrame(Vm&, int frame, AfterGoto after) {
  // The root shows the page's frame whatever its scripts ask.
  TimelineInstance* timeline = root_ ? nullptr : Timeline();
  if (!timeline) return;
  timeline->GotoFrame(scripts_.Context(), frame);
  // Other AfterGoto values leave the playing state as it was.
  if (after == AfterGoto::kPlay) timeline->SetPlaying(true);
  if (after == AfterGoto::kStop) timeline->SetPlaying(false);
}

int DisplayInstance::FindLabel(std::string_view label) {
  TimelineInstance* timeline = Timeline();
  return timeline ? timeline->FindLabel(label) : -1;
}

void DisplayInstance::SetPlaying(bool playing) {
  if (TimelineInstance* timeline = root_ ? nullptr : Timeline()) timeline->SetPlaying(playing);
}

void DisplayInstance::NextFrame(Vm& vm) {
  // Moves to the adjacent frame and stops.
  if (TimelineInstance* timeline = Timeline()) GotoFrame(vm, timeline->CurrentFrame() + 1, AfterGoto::kStop);
}

void DisplayInstance::PrevFrame(Vm& vm) {
  if (TimelineInstance* timeline = Timeline()) GotoFrame(vm, timeline->CurrentFrame() - 1, AfterGoto::kStop);
}

std::vector<std::shared_ptr<const ActionCode>> DisplayInstance::FrameScripts(int frame) {
  std::vector<std::shared_ptr<const ActionCode>> out;
  TimelineInstance* timeline = Timeline();
  // Out-of-range frames and objects with no timeline give no scripts.
  if (!timeline || frame < 0 || frame >= static_cast<int>(timeline->Source().frames.size())) return out;
  for (const engine::FrameScript& script : timeline->Source().frames[static_cast<std::size_t>(frame)].scripts)
    out.push_back(script.code);
  return out;
}

Object* DisplayInstance::Duplicate(Vm&, std::string_view name, int depth) {
  if (!object_ || !parent_ || root_) return nullptr;
  auto* parent = static_cast<DisplayInstance*>(Parent());
  if (!parent) return nullptr;
  // Requires a placed object with a parent instance. MovieScripts builds the copy at the given
  // depth.
  return scripts_.Duplicate(*this, *parent, depth, std::string(name));
}

void DisplayInstance::RemoveFromStage(Vm&) {
  // Only what scripts placed (depth 0 and above, as scripts count) goes.
  if (!object_ || !parent_ || object_->depth < kScriptDepthOffset) return;
  parent_->RemoveAt(scripts_.Context(), object_->depth);
}

void DisplayInstance::Trace(Tracer& tracer) {
  StageObject::Trace(tracer);
  // Marking the attached BitmapData keeps it alive while it is shown.
  tracer.Mark(bitmap_);
}

}  // namespace engine::avm1
