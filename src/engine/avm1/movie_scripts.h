#pragma once

// Runs one movie's ActionScript 1/2 on its display lists. It listens to
// the timelines (frame scripts, objects made, loaded, removed), queues
// what becomes due and runs the queue after each step in that order;
// before a step it sends enterFrame to the clips on stage; it moves the
// script clock by the frame rate, and keeps text fields bound to
// variables up to date. The root timeline is not moved by its scripts:
// the player shows frame i of the root on page i.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/avm1/display_instance.h"
#include "engine/avm1/vm.h"
#include "engine/timeline/display_list.h"

namespace engine::avm1 {

// A text field as laid out: its text's size in twips and its scrolling
// (lines from 1).
struct TextMeasure {
  double width = 0, height = 0;
  int maxScroll = 1, scroll = 1, bottomScroll = 1;
};

// A movie a script asked to load: its data, or null and why not.
struct MovieLoad {
  std::shared_ptr<const MovieData> movie;
  std::string refusal;
};

// What the layers above the interpreter provide.
struct ScriptServices {
  // BitmapData.draw and applyFilter (drawing lives above this layer).
  std::function<bool(Vm&, PixelBuffer&, const DrawRequest&)> drawInto;
  std::function<bool(Vm&, PixelBuffer&, const PixelBuffer&, const PixelRect&, int, int, Object*)> applyFilter;
  // A text field's laid-out size and scrolling (textWidth, textHeight,
  // autoSize, scroll, maxscroll, bottomScroll).
  // `movie`: the one whose fonts the field names.
  std::function<TextMeasure(const std::shared_ptr<const EditText>&, const MovieData& movie)> measureText;
  // loadMovie and its relatives: the movie `url` names beside the movie
  // being played (null: nothing is loaded, and scripts are told so).
  std::function<MovieLoad(std::string_view url)> loadMovie;
  // Shows a movie loadMovie gave in level `level` > 0, once the step is
  // over (null: levels are not loaded).
  std::function<void(int level, std::shared_ptr<const MovieData> movie)> loadLevel;
};

struct ScriptOptions {
  double startTime = 0;  // the conversion's start, ms since 1970 UTC
  int timezoneOffsetMinutes = 0;
  Budgets budgets;
  ScriptServices services;
};

class MovieScripts final : public TimelineScripts, public DisplayHost {
 public:
  MovieScripts(const MovieData& movie, PlayContext& context, TimelineInstance& root, const ScriptOptions& options);
  ~MovieScripts() override;
  MovieScripts(const MovieScripts&) = delete;
  MovieScripts& operator=(const MovieScripts&) = delete;

  // Before the timelines step: a new frame's budget, then enterFrame.
  void BeforeStep();
  // After they stepped: the queued scripts and events, the timers (one
  // frame's time), the movies scripts loaded into clips (shown from their
  // first frame, with its scripts and load events), and the text fields
  // bound to variables.
  void AfterStep();

  // The root's own transform, which scripts may change (_root._x = ...).
  const Matrix& RootMatrix() const { return rootMatrix_; }
  const ColorTransform& RootColors() const { return rootColors_; }
  bool RootVisible() const { return rootVisible_; }

  std::vector<std::string> TakeWarnings();
  std::vector<std::string> TakeTraces() { return vm_.TakeTraces(); }

  // ---- for the display built-ins ----
  Vm& vm() { return vm_; }
  const MovieData& Movie() const { return movie_; }
  // The movie whose characters a timeline shows: a movie loaded into a
  // clip has its own dictionary, library and registered classes.
  const MovieData& MovieOf(const TimelineInstance& timeline) const {
    return timeline.Movie() ? *timeline.Movie() : movie_;
  }
  // The movie an instance belongs to (the one of the list holding it).
  const MovieData& MovieOf(const DisplayInstance& instance) const;
  PlayContext& Context() { return context_; }
  DisplayInstance* Root() const { return root_; }
  // The live instance of the object with `serial`, if scripts made one.
  DisplayInstance* InstanceOf(std::uint64_t serial) const {
    const auto it = instances_.find(serial);
    return it == instances_.end() ? nullptr : it->second;
  }
  // The instance of a display object in `parent`'s list (made on first
  // use); null for objects scripts cannot reach (shapes, bitmaps).
  DisplayInstance* InstanceOf(TimelineInstance& parent, DisplayObject& object);
  // The instance whose timeline `timeline` is.
  DisplayInstance* OwnerOf(TimelineInstance& timeline);
  // A symbol of `movie`'s library by its linkage name, or 0.
  std::uint16_t ExportedId(const MovieData& movie, std::string_view name) const;
  // Made by a script: construct events and the registered class's
  // constructor run at once, with `init`'s properties set first.
  DisplayInstance* Attach(DisplayInstance& parent, int depth, std::uint16_t characterId, std::string name,
                          Object* init, std::shared_ptr<const Character> own = nullptr);
  // duplicateMovieClip: a copy of `source` in `parent`'s list (depth as
  // scripts count), constructed at once.
  DisplayInstance* Duplicate(DisplayInstance& source, DisplayInstance& parent, int depth, std::string name);
  // The drawing scripts made on the root timeline (the player draws it
  // under the root's objects).
  const ScriptedState& RootState() const { return rootState_; }
  void SetRootDrawing(std::shared_ptr<const Shape> drawing, std::vector<std::shared_ptr<const Bitmap>> bitmaps) {
    rootState_.drawing = std::move(drawing);
    rootState_.drawingBitmaps = std::move(bitmaps);
  }
  // The registered class of `movie`'s symbol, made the instance's class.
  Object* ClassOf(const MovieData& movie, std::uint16_t characterId);
  // Asks for a text field's size in twips through the services.
  TextMeasure MeasureText(const DisplayInstance& owner, const std::shared_ptr<const EditText>& field);
  // Root transform access for the root's instance.
  Matrix& MutableRootMatrix() { return rootMatrix_; }
  ColorTransform& MutableRootColors() { return rootColors_; }
  void SetRootVisible(bool visible) { rootVisible_ = visible; }

  // ---- TimelineScripts ----
  void FrameScript(TimelineInstance& timeline, const engine::FrameScript& script) override;
  void InitScript(TimelineInstance& timeline, const engine::InitScript& script) override;
  void Created(TimelineInstance& parent, DisplayObject& object) override;
  void Loaded(TimelineInstance& parent, DisplayObject& object) override;
  void Removing(TimelineInstance& parent, DisplayObject& object) override;

  // ---- DisplayHost ----
  Object* Level(int n) override;
  Object* Root(Object* from) override;
  double StageWidth() override;
  double StageHeight() override;
  bool DrawInto(Vm& vm, PixelBuffer& target, const DrawRequest& request) override;
  bool ApplyFilter(Vm& vm, PixelBuffer& target, const PixelBuffer& source, const PixelRect& sourceRect, int destX,
                   int destY, Object* filter) override;
  std::shared_ptr<PixelBuffer> LibraryBitmap(Vm& vm, std::string_view linkage) override;
  void GetUrl(Vm& vm, Object* base, std::string_view url, std::string_view target, UrlMethod method,
              bool loadTarget, bool loadVariables) override;
  // Tells the loader's listeners onLoadStart and onLoadComplete once the
  // movie is in the clip, onLoadInit once its first frame's scripts ran,
  // and onLoadError(clip, "URLNotFound") when it is not loaded. A movie
  // loaded into a level has its own interpreter: its listeners hear
  // nothing of it.
  bool LoadClip(Vm& vm, std::string_view url, const Value& target, Object* loader) override;

 private:
  struct Job {
    // kScript runs `code` while the target is on stage; kUnloadScript
    // runs it after the target left.
    enum class Kind : std::uint8_t { kScript, kUnloadScript, kConstruct, kLoad, kUnload } kind;
    DisplayInstance* target;
    std::shared_ptr<const ActionCode> code;
  };
  void Queue(Job job);
  void RunQueue();
  void Run(const Job& job);
  // Runs the placement's handlers for `events`.
  void RunClipEvents(DisplayInstance* target, std::uint32_t events);
  void Construct(DisplayInstance* target, Object* init);
  void Forget(DisplayObject& object);
  void CollectInstances(TimelineInstance& timeline, std::vector<DisplayInstance*>& out);
  void UpdateBoundTexts();
  // Loads `url` into `clip`, or level `level` when it is not negative;
  // `target` names either in warnings. `loader`: a MovieClipLoader whose
  // listeners hear how it went (may be null).
  bool RequestLoad(Vm& vm, std::string_view url, std::string_view target, DisplayInstance* clip, int level,
                   Object* loader);
  void LoadPendingMovies();
  void Broadcast(Object* loader, const char* event, DisplayInstance* clip, const std::vector<Value>& more = {});
  void MarkRoots(Tracer& tracer);

  const MovieData& movie_;
  PlayContext& context_;
  TimelineInstance& rootTimeline_;
  ScriptServices services_;
  Vm vm_;
  DisplayInstance* root_ = nullptr;
  std::unordered_map<std::uint64_t, DisplayInstance*> instances_;  // by the object's serial
  // Per movie: character id -> export name.
  std::map<const MovieData*, std::unordered_map<std::uint16_t, std::string>> linkage_;
  std::deque<Job> queue_;
  std::set<std::pair<const MovieData*, std::uint16_t>> initDone_;
  // Movies this step's scripts loaded into clips, carried out after it.
  struct PendingLoad {
    DisplayInstance* clip;
    std::shared_ptr<const MovieData> movie;  // null: refused
    Object* loader;                          // null: no MovieClipLoader
  };
  std::vector<PendingLoad> pendingLoads_;
  std::vector<PendingLoad> loading_;  // those being carried out
  bool loadedIntoClips_ = false;  // `_root` may then be a locked root
  std::uint64_t constructing_ = 0;  // serial of an object Attach constructs itself
  double frameMilliseconds_;
  Matrix rootMatrix_;
  ColorTransform rootColors_;
  bool rootVisible_ = true;
  ScriptedState rootState_;
  std::size_t queueDropped_ = 0;
};

// Jobs one step may queue: frames that keep jumping to each other end there.
inline constexpr std::size_t kMaxJobsPerStep = 1u << 16;

}  // namespace engine::avm1
