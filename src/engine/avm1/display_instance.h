#pragma once

// A display object of the timelines (a movie clip, a button, a text field,
// or a level's root) as scripts see it. It points at the DisplayObject in
// its parent's list until the object leaves the stage; scripts may keep
// the instance, which then reads as an empty clip.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/avm1/drawing.h"
#include "engine/avm1/stage_object.h"
#include "engine/timeline/display_list.h"

namespace engine::avm1 {

class MovieScripts;
class BitmapDataObject;
class TextFieldState;  // text_field.h

class DisplayInstance final : public StageObject {
 public:
  // A placed object in `parent`'s list.
  DisplayInstance(Object* proto, MovieScripts& scripts, TimelineInstance* parent, DisplayObject* object);
  // A level's root timeline.
  DisplayInstance(Object* proto, MovieScripts& scripts, TimelineInstance* root);
  ~DisplayInstance() override;

  MovieScripts& Scripts() const { return scripts_; }
  bool IsRoot() const { return root_ != nullptr; }
  // The object in the display list; null for a root or once removed.
  DisplayObject* Node() const { return object_; }
  TimelineInstance* ParentList() const { return parent_; }
  // The timeline it plays (sprites and roots), or null.
  TimelineInstance* Timeline() const;
  bool IsTextField() const;
  bool IsButton() const;
  // Leaves the stage: the instance keeps its properties but no longer
  // reaches a display object.
  void Detach();

  // Transform in the parent's twips, and colour transform (roots keep
  // their own, which the player applies when it draws the level).
  Matrix& TransformMatrix();
  ColorTransform& Colors();
  // Marks the object as moved by a script (the timeline stops moving it).
  void TransformChanged();
  // The content box under the full transform to `space` (null: the stage),
  // in twips.
  std::optional<RectTwips> BoundsIn(DisplayInstance* space);
  // Maps a point in this object's twips to the stage, and back.
  Matrix ToStage();

  // The drawing API's record of this clip.
  Drawing& Graphics() { return graphics_; }
  void GraphicsChanged();

  // Text fields: their script-side state (created on first use).
  TextFieldState& Text();
  bool HasText() const { return text_ != nullptr; }

  // A BitmapData shown by attachBitmap, refreshed when its pixels change.
  void ShowBitmap(BitmapDataObject* bitmap, bool smoothing);
  void RefreshBitmap();

  // The onClipEvent handlers of the placement.
  const std::vector<ClipEventHandler>* ClipEvents() const;

  // StageObject
  bool OnStage() const override { return root_ || object_; }
  bool IsMovieClip() const override;
  Value GetProperty(Vm& vm, StageProperty property) override;
  void SetProperty(Vm& vm, StageProperty property, const Value& value) override;
  Object* Parent() override;
  Object* Child(Vm& vm, String* name) override;
  std::string TargetPath() override;
  void GotoFrame(Vm& vm, int frame, AfterGoto after) override;
  int FindLabel(std::string_view label) override;
  void SetPlaying(bool playing) override;
  void NextFrame(Vm& vm) override;
  void PrevFrame(Vm& vm) override;
  std::vector<std::shared_ptr<const ActionCode>> FrameScripts(int frame) override;
  Object* Duplicate(Vm& vm, std::string_view name, int depth) override;
  void RemoveFromStage(Vm& vm) override;
  void EnumerateSpecial(Vm& vm, std::vector<String*>& names) override;
  void Trace(Tracer& tracer) override;

 private:
  // Scale and rotation as the transform holds them.
  double XScale();
  double YScale();
  double Rotation();
  void SetScaleAndRotation(double xscale, double yscale, double rotationDegrees);
  void SetSize(double pixels, bool width);

  MovieScripts& scripts_;
  TimelineInstance* parent_;
  DisplayObject* object_;
  TimelineInstance* root_;
  Drawing graphics_;
  std::unique_ptr<TextFieldState> text_;
  BitmapDataObject* bitmap_ = nullptr;
  std::uint64_t bitmapVersion_ = 0;
  // Set scale and rotation as scripts gave them: reading them back must
  // not drift through the matrix.
  std::optional<double> xscale_, yscale_, rotation_;
};

}  // namespace engine::avm1
