#pragma once

// How scripts reach the display list. A display object (movie clip, text
// field, button) appears to scripts as a StageObject; the layer that owns
// the display list subclasses it and implements the display side, while
// the interpreter only drives these operations. DisplayHost answers what
// is not about one object: the levels and the URL actions.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parse/action_code.h"
#include "engine/avm1/object.h"
#include "engine/avm1/pixels.h"

namespace engine::avm1 {

// Display properties by the index GetProperty/SetProperty use.
enum class StageProperty : std::uint8_t {
  kX, kY, kXScale, kYScale, kCurrentFrame, kTotalFrames, kAlpha, kVisible, kWidth, kHeight, kRotation,
  kTarget, kFramesLoaded, kName, kDropTarget, kUrl, kHighQuality, kFocusRect, kSoundBufTime, kQuality,
  kXMouse, kYMouse,
};
inline constexpr int kStagePropertyCount = 22;
// The property names, by index ("_x", "_y", ...).
const char* StagePropertyName(StageProperty property);

// After a goto: keep the clip's play state, or play or stop from there.
enum class AfterGoto : std::uint8_t { kKeep, kPlay, kStop };

class StageObject : public Object {
 public:
  explicit StageObject(Object* proto) : Object(proto, ObjectClass::kStage) { hooks_ = true; }

  // False once the display object has left the stage; the script object
  // lives on and reads as an empty clip.
  virtual bool OnStage() const = 0;
  // Movie clips (typeof "movieclip"); text fields and buttons are not.
  virtual bool IsMovieClip() const = 0;

  virtual Value GetProperty(Vm& vm, StageProperty property) = 0;
  virtual void SetProperty(Vm& vm, StageProperty property, const Value& value) = 0;
  virtual Object* Parent() = 0;                      // null for a level's root
  virtual Object* Child(Vm& vm, String* name) = 0;  // a child named so, or null
  virtual std::string TargetPath() = 0;              // "_level0.menu.item"

  // The timeline (movie clips; other objects ignore these). Frames count
  // from 0 and are clamped to the timeline.
  virtual void GotoFrame(Vm& vm, int frame, AfterGoto after) = 0;
  virtual int FindLabel(std::string_view label) = 0;  // -1 when there is none
  virtual void SetPlaying(bool playing) = 0;
  virtual void NextFrame(Vm& vm) = 0;
  virtual void PrevFrame(Vm& vm) = 0;
  // The DoAction scripts of a frame (the Call action runs them).
  virtual std::vector<std::shared_ptr<const ActionCode>> FrameScripts(int frame) = 0;
  // A copy of this clip beside it at `depth` (depths as scripts number
  // them); null when it cannot be made.
  virtual Object* Duplicate(Vm& vm, std::string_view name, int depth) = 0;
  virtual void RemoveFromStage(Vm& vm) = 0;

  // Display properties by name, then own properties, then children.
  bool GetSpecial(Vm& vm, String* key, Value& out) override;
  bool GetFallback(Vm& vm, String* key, Value& out) override;
  bool SetSpecial(Vm& vm, String* key, const Value& value) override;
};

enum class UrlMethod : std::uint8_t { kNone, kGet, kPost };

// BitmapData.draw(source, matrix, colorTransform, blendMode, clipRect, smoothing).
struct DrawRequest {
  Object* source = nullptr;  // a display object or a BitmapData
  double matrix[6] = {1, 0, 0, 1, 0, 0};  // a, b, c, d, tx, ty in pixels
  double colorMultiply[4] = {1, 1, 1, 1};  // red, green, blue, alpha
  double colorAdd[4] = {0, 0, 0, 0};
  bool clipped = false;
  PixelRect clip;
  bool smoothing = false;
};

class DisplayHost {
 public:
  virtual ~DisplayHost() = default;
  // The root of level n, or null.
  virtual Object* Level(int n) = 0;
  // `_root` as seen from a display object (the root of its level).
  virtual Object* Root(Object* from) = 0;
  // The stage size in pixels (Stage.width, Stage.height).
  virtual double StageWidth() = 0;
  virtual double StageHeight() = 0;
  // Renders a display object or bitmap into pixels (BitmapData.draw);
  // false when the host cannot.
  virtual bool DrawInto(Vm& vm, PixelBuffer& target, const DrawRequest& request) = 0;
  // BitmapData.applyFilter: `filter` is a flash.filters object. False when
  // the host does not draw that filter.
  virtual bool ApplyFilter(Vm& vm, PixelBuffer& target, const PixelBuffer& source, const PixelRect& sourceRect,
                           int destX, int destY, Object* filter) = 0;
  // BitmapData.loadBitmap: the pixels of a library bitmap, or null.
  virtual std::shared_ptr<PixelBuffer> LibraryBitmap(Vm& vm, std::string_view linkage) = 0;
  // getURL, loadMovie, loadVariables and their relatives. `target` is a
  // window name, a target path (from `base`, the calling timeline) or
  // "_levelN".
  virtual void GetUrl(Vm& vm, Object* base, std::string_view url, std::string_view target, UrlMethod method,
                      bool loadTarget, bool loadVariables) = 0;
  // MovieClipLoader.loadClip: loads `url` into `target` (a clip, a target
  // path or a level number) as loadMovie does, and tells the listeners of
  // `loader` how it went. False when nothing will be loaded.
  virtual bool LoadClip(Vm& vm, std::string_view url, const Value& target, Object* loader) = 0;
};

}  // namespace engine::avm1
