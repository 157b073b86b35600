/*
 * Connects timeline playback to the AVM1 VM. One pinned script object is created per scriptable
 * display object and kept by serial, and timeline callbacks (frame and init scripts, creation,
 * load, removal) become jobs in a queue. The queue is drained in BeforeStep and AfterStep around
 * each step, and is bounded by kMaxJobsPerStep, with dropped runs reported through TakeWarnings.
 * The object is also the VM's display host: it answers root and level lookups, stage size,
 * drawing, filters, library bitmaps, text measuring and URL requests through the supplied
 * services. Clip loads wait in pendingLoads_ until LoadPendingMovies applies them and broadcasts
 * the loader events.
 */
#include "engine/avm1/movie_scripts.h"

#include <algorithm>
#include <cmath>

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/builtins.h"
#include "engine/avm1/text_field.h"

namespace engine::avm1 {

namespace {

VmOptions MakeOptions(const MovieData& movie, const ScriptOptions& options, DisplayHost* host) {
  // The host passed in is MovieScripts itself, which becomes the VM's display host.
  VmOptions vm;
  vm.version = movie.version;
  vm.host = host;
  vm.startTime = options.startTime;
  vm.timezoneOffsetMinutes = options.timezoneOffsetMinutes;
  vm.budgets = options.budgets;
  return vm;
}

// Clips, buttons and text fields are script objects; so is a bitmap a
// script attached (it follows its BitmapData).
bool Scriptable(const DisplayObject& object) {
  if (!object.character) return false;
  const Character::Kind kind = object.character->kind;
  return kind == Character::Kind::kSprite || kind == Character::Kind::kEditText ||
         (kind == Character::Kind::kBitmap && object.ownCharacter);
}

}  // namespace

MovieScripts::MovieScripts(const MovieData& movie, PlayContext& context, TimelineInstance& root,
                           const ScriptOptions& options)
    : movie_(movie),
      context_(context),
      rootTimeline_(root),
      services_(options.services),
      vm_(MakeOptions(movie, options, this)),
      frameMilliseconds_(movie.frameRate > 0 ? 1000.0 / movie.frameRate : 1000.0 / 12) {
  InstallDisplayBuiltins(vm_);
  // The root instance is built from the root timeline alone and has no display object of its own.
  root_ = vm_.heap().Make<DisplayInstance>(vm_.BuiltinPrototype("MovieClip"), *this, &root);
  Heap::Pin(root_);
  // The tracer keeps queued job targets and pending loads marked between the time they are queued
  // and the time they run.
  vm_.AddRootTracer([this](Tracer& tracer) { MarkRoots(tracer); });
}

MovieScripts::~MovieScripts() = default;

void MovieScripts::MarkRoots(Tracer& tracer) {
  tracer.Mark(root_);
  for (const Job& job : queue_) tracer.Mark(job.target);
  // Both lists are traced because LoadPendingMovies moves entries into loading_ while broadcasts
  // run scripts.
  for (const std::vector<PendingLoad>* loads : {&pendingLoads_, &loading_})
    for (const PendingLoad& load : *loads) {
      tracer.Mark(load.clip);
      if (load.loader) tracer.Mark(load.loader);
    }
}

std::vector<std::string> MovieScripts::TakeWarnings() {
  std::vector<std::string> warnings = vm_.TakeWarnings();
  if (queueDropped_) {
    warnings.push_back(std::to_string(queueDropped_) +
                       " script runs were left out: frames kept jumping to each other within one step");
    // The counter is reset, so each dropped run is reported once.
    queueDropped_ = 0;
  }
  return warnings;
}

// ---- instances ----

DisplayInstance* MovieScripts::InstanceOf(TimelineInstance& parent, DisplayObject& object) {
  // An instance is made once per serial and then reused. Objects that are not scriptable are not
  // cached and are checked again on each call.
  auto it = instances_.find(object.serial);
  if (it != instances_.end()) return it->second;
  if (!Scriptable(object)) return nullptr;
  const bool field = object.character->kind == Character::Kind::kEditText;
  // These two tag codes select the Button prototype. Edit text takes precedence over both.
  const bool button = object.character->tagCode == 7 || object.character->tagCode == 34;
  Object* proto = vm_.BuiltinPrototype(field ? "TextField" : button ? "Button" : "MovieClip");
  auto* instance = vm_.heap().Make<DisplayInstance>(proto, *this, &parent, &object);
  Heap::Pin(instance);
  instances_.emplace(object.serial, instance);
  return instance;
}

DisplayInstance* MovieScripts::OwnerOf(TimelineInstance& timeline) {
  // The root timeline maps to root_. Other timelines map to their owner's instance, or to null if
  // the owner never got one.
  if (&timeline == &rootTimeline_) return root_;
  DisplayObject* owner = timeline.Owner();
  if (!owner) return nullptr;
  auto it = instances_.find(owner->serial);
  return it == instances_.end() ? nullptr : it->second;
}

const MovieData& MovieScripts::MovieOf(const DisplayInstance& instance) const {
  // The movie is the one of the instance's parent timeline, and an instance without a parent list
  // uses movie_.
  return instance.ParentList() ? MovieOf(*instance.ParentList()) : movie_;
}

std::uint16_t MovieScripts::ExportedId(const MovieData& movie, std::string_view name) const {
  // Names are compared case-insensitively, byte by byte. The first match wins, and 0 is returned
  // when nothing matches.
  for (const auto& [exported, id] : movie.exports)
    if (exported.size() == name.size() &&
        std::equal(exported.begin(), exported.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        }))
      return id;
  return 0;
}

Object* MovieScripts::ClassOf(const MovieData& movie, std::uint16_t characterId) {
  // The id-to-name map is built on first use for each movie. If several names export one id,
  // emplace keeps the first. A name with no registered class gives null.
  auto [names, made] = linkage_.try_emplace(&movie);
  if (made)
    for (const auto& [name, id] : movie.exports) names->second.emplace(id, name);
  auto it = names->second.find(characterId);
  return it == names->second.end() ? nullptr : vm_.RegisteredClass(it->second);
}

// ---- timeline events ----

void MovieScripts::Queue(Job job) {
  // Once the limit is reached, a new job is counted as dropped instead of queued.
  if (queue_.size() >= kMaxJobsPerStep) {
    ++queueDropped_;
    return;
  }
  queue_.push_back(std::move(job));
}

void MovieScripts::FrameScript(TimelineInstance& timeline, const engine::FrameScript& script) {
  if (DisplayInstance* owner = OwnerOf(timeline)) Queue({Job::Kind::kScript, owner, script.code});
}

void MovieScripts::InitScript(TimelineInstance& timeline, const engine::InitScript& script) {
  // Each sprite's initialisation runs once, on the root's timeline.
  if (initDone_.emplace(&MovieOf(timeline), script.spriteId).second) Queue({Job::Kind::kScript, root_, script.code});
}

void MovieScripts::Created(TimelineInstance& parent, DisplayObject& object) {
  DisplayInstance* instance = InstanceOf(parent, object);
  if (!instance || object.character->kind != Character::Kind::kSprite) return;
  // A class registered for the symbol replaces the instance's prototype before its constructor job
  // is queued.
  if (Object* cls = ClassOf(MovieOf(parent), object.characterId))
    vm_.SetProto(instance, vm_.GetMember(Value::Obj(cls), vm_.names().prototype).AsObject());
  if (object.serial == constructing_) return;  // Attach runs the constructor itself
  Queue({Job::Kind::kConstruct, instance, nullptr});
}

void MovieScripts::Loaded(TimelineInstance& parent, DisplayObject& object) {
  // Load events are queued only for sprites.
  if (DisplayInstance* instance = InstanceOf(parent, object))
    if (object.character->kind == Character::Kind::kSprite) Queue({Job::Kind::kLoad, instance, nullptr});
}

void MovieScripts::Forget(DisplayObject& object) {
  // Children are forgotten first, so their unload jobs are queued ahead of their parent's.
  if (object.sprite)
    for (const auto& [depth, child] : object.sprite->Objects()) Forget(const_cast<DisplayObject&>(child));
  auto it = instances_.find(object.serial);
  if (it == instances_.end()) return;
  DisplayInstance* instance = it->second;
  instances_.erase(it);
  const std::vector<ClipEventHandler>* handlers = instance->ClipEvents();
  bool unload = false;
  if (handlers)
    for (const ClipEventHandler& h : *handlers) unload = unload || (h.events & kEventUnload);
  // Unload jobs are queued only when there is an unload clip event or an onUnload property. Run
  // executes both unload kinds without the on-stage check, since the instance is detached just
  // below.
  if (unload || vm_.HasProperty(instance, vm_.Atom("onUnload"))) {
    // The handlers run after the step, with the object already gone.
    for (const ClipEventHandler& h : handlers ? *handlers : std::vector<ClipEventHandler>())
      if (h.events & kEventUnload) Queue({Job::Kind::kUnloadScript, instance, h.code});
    Queue({Job::Kind::kUnload, instance, nullptr});
  }
  instance->Detach();
}

void MovieScripts::Removing(TimelineInstance&, DisplayObject& object) { Forget(object); }

// ---- running ----

void MovieScripts::RunClipEvents(DisplayInstance* target, std::uint32_t events) {
  const std::vector<ClipEventHandler>* handlers = target->ClipEvents();
  // The on-stage test comes before every handler, so a handler that removes the clip stops the
  // handlers after it.
  if (!handlers) return;
  // The list may go away while a handler runs: run from a copy.
  const std::vector<ClipEventHandler> copy = *handlers;
  for (const ClipEventHandler& handler : copy)
    if ((handler.events & events) && target->OnStage()) vm_.RunScript(handler.code, target);
}

void MovieScripts::Construct(DisplayInstance* target, Object* init) {
  // Construct events run first. Then the enumerable names of init, including inherited ones, are
  // copied onto the clip, then the registered class is called with the clip as this, and finally
  // initialize events run. So attachMovie's init values are in place before the class constructor
  // runs.
  RunClipEvents(target, kEventConstruct);
  if (init)
    for (String* name : vm_.EnumerableNames(init))
      vm_.SetMember(Value::Obj(target), name, vm_.GetMember(Value::Obj(init), name));
  DisplayObject* node = target->Node();
  if (Object* cls = node ? ClassOf(MovieOf(*target), node->characterId) : nullptr) vm_.CallForHost(Value::Obj(cls), Value::Obj(target), {});
  RunClipEvents(target, kEventInitialize);
}

void MovieScripts::Run(const Job& job) {
  DisplayInstance* target = job.target;
  switch (job.kind) {
    case Job::Kind::kScript:
      // Scripts of a clip that left the stage before their turn do not run.
      if (target->OnStage()) vm_.RunScript(job.code, target);
      return;
    case Job::Kind::kUnloadScript:
      vm_.RunScript(job.code, target);
      return;
    case Job::Kind::kConstruct:
      if (target->OnStage()) Construct(target, nullptr);
      return;
    case Job::Kind::kLoad:
      if (!target->OnStage()) return;
      RunClipEvents(target, kEventLoad);
      vm_.CallMethodForHost(target, "onLoad", {});
      return;
    case Job::Kind::kUnload:
      vm_.CallMethodForHost(target, "onUnload", {});
      return;
  }
}

void MovieScripts::RunQueue() {
  std::size_t runs = 0;
  while (!queue_.empty()) {
    // The job is copied before it is popped because running it may queue more jobs.
    const Job job = queue_.front();
    queue_.pop_front();
    // runs counts every job taken in this call, including jobs queued while running. For example,
    // with a limit of N, the job taken (N+1)th is dropped together with everything still queued.
    if (++runs > kMaxJobsPerStep) {
      queueDropped_ += queue_.size() + 1;
      queue_.clear();
      return;
    }
    Run(job);
  }
}

void MovieScripts::CollectInstances(TimelineInstance& timeline, std::vector<DisplayInstance*>& out) {
  // Collection is depth-first, with a parent before its children, and only movie clip instances
  // are collected.
  for (const auto& [depth, object] : timeline.Objects()) {
    auto it = instances_.find(object.serial);
    if (it != instances_.end() && it->second->IsMovieClip()) out.push_back(it->second);
    if (object.sprite) CollectInstances(*object.sprite, out);
  }
}

void MovieScripts::BeforeStep() {
  vm_.BeginFrame();
  // With the VM disabled, no enterFrame handlers run and the queue is not drained.
  if (vm_.Disabled()) return;
  // enterFrame: the clips on stage before the step, parents first.
  std::vector<DisplayInstance*> clips{root_};
  CollectInstances(rootTimeline_, clips);
  String* onEnterFrame = vm_.Atom("onEnterFrame");
  for (DisplayInstance* clip : clips) {
    if (!clip->OnStage()) continue;
    RunClipEvents(clip, kEventEnterFrame);
    // The on-stage check is repeated because the clip's own enterFrame events may have removed it.
    if (clip->OnStage() && vm_.HasProperty(clip, onEnterFrame)) vm_.CallMethodForHost(clip, "onEnterFrame", {});
  }
  RunQueue();
}

void MovieScripts::AfterStep() {
  // The queue is drained once before time advances and once after, so jobs queued while time
  // advances run in the same step.
  RunQueue();
  vm_.AdvanceTime(frameMilliseconds_);
  RunQueue();
  LoadPendingMovies();
  UpdateBoundTexts();
  for (const auto& [serial, instance] : instances_) instance->RefreshBitmap();
}

DisplayInstance* MovieScripts::Attach(DisplayInstance& parent, int depth, std::uint16_t characterId,
                                      std::string name, Object* init, std::shared_ptr<const Character> own) {
  TimelineInstance* list = parent.Timeline();
  if (!list) return nullptr;
  const Character* character = own ? own.get() : MovieOf(*list).Find(characterId);
  if (!character) return nullptr;
  // constructing_ holds the serial Create will assign, so Created queues no constructor job for
  // this object. Construct below runs it at once with init.
  const std::uint64_t serial = context_.nextSerial;  // the serial Create will give
  constructing_ = serial;
  DisplayObject* object = list->Create(context_, depth, character, characterId, std::move(name), std::move(own));
  constructing_ = 0;
  if (!object) return nullptr;
  DisplayInstance* instance = InstanceOf(*list, *object);
  if (instance && character->kind == Character::Kind::kSprite) Construct(instance, init);
  return instance;
}

DisplayInstance* MovieScripts::Duplicate(DisplayInstance& source, DisplayInstance& parent, int depth,
                                         std::string name) {
  DisplayObject* from = source.Node();
  TimelineInstance* list = parent.Timeline();
  if (!from || !list) return nullptr;
  constructing_ = context_.nextSerial;
  // The copy is placed kScriptDepthOffset above the given depth and is created from the source
  // object.
  DisplayObject* copy = list->Create(context_, depth + kScriptDepthOffset, from->character, from->characterId,
                                     std::move(name), from->ownCharacter, from);
  constructing_ = 0;
  if (!copy) return nullptr;
  DisplayInstance* instance = InstanceOf(*list, *copy);
  if (instance) {
    // The drawing made by scripts is copied separately and then marked as changed.
    instance->Graphics() = source.Graphics();
    instance->GraphicsChanged();
    if (copy->character->kind == Character::Kind::kSprite) Construct(instance, nullptr);
  }
  return instance;
}

// ---- text fields bound to variables ----

void MovieScripts::UpdateBoundTexts() {
  std::vector<std::pair<TimelineInstance*, DisplayObject*>> fields;
  // An explicit stack walks every nested timeline. The fields are gathered before any binding
  // starts.
  std::vector<TimelineInstance*> pending{&rootTimeline_};
  while (!pending.empty()) {
    TimelineInstance* timeline = pending.back();
    pending.pop_back();
    for (const auto& [depth, object] : timeline->Objects()) {
      if (object.sprite) pending.push_back(object.sprite.get());
      if (object.character && object.character->kind == Character::Kind::kEditText && object.character->editText &&
          !object.character->editText->variableName.empty())
        fields.emplace_back(timeline, const_cast<DisplayObject*>(&object));
    }
  }
  for (auto& [timeline, object] : fields) {
    DisplayInstance* owner = OwnerOf(*timeline);
    DisplayInstance* field = InstanceOf(*timeline, *object);
    // Fields whose timeline has no owning instance are skipped.
    if (!owner || !field) continue;
    BindVariable(vm_, *owner, *field);
  }
}

// ---- the host ----

Object* MovieScripts::Level(int n) { return n == 0 ? root_ : nullptr; }

Object* MovieScripts::Root(Object* from) {
  // As in Flash 8: `_root` inside a loaded movie is its level's root,
  // unless the clip the movie was loaded into (or one holding it) set
  // `_lockroot`; then it is that clip.
  if (!loadedIntoClips_) return root_;
  for (auto* clip = dynamic_cast<DisplayInstance*>(from); clip && !clip->IsRoot();
       clip = dynamic_cast<DisplayInstance*>(clip->Parent())) {
    const DisplayObject* node = clip->Node();
    // Walking up from the caller, the first clip that holds a loaded movie and has a truthy
    // _lockroot becomes the root.
    if (node && node->loadedMovie && vm_.ToBoolean(vm_.GetMember(Value::Obj(clip), "_lockroot"))) return clip;
  }
  return root_;
}

// Stage size is kept in twips and converted to pixels here.
double MovieScripts::StageWidth() { return movie_.stage.Width() / kTwipsPerPixel; }

double MovieScripts::StageHeight() { return movie_.stage.Height() / kTwipsPerPixel; }

bool MovieScripts::DrawInto(Vm& vm, PixelBuffer& target, const DrawRequest& request) {
  // Without the service, false is returned.
  return services_.drawInto && services_.drawInto(vm, target, request);
}

bool MovieScripts::ApplyFilter(Vm& vm, PixelBuffer& target, const PixelBuffer& source, const PixelRect& sourceRect,
                               int destX, int destY, Object* filter) {
  return services_.applyFilter && services_.applyFilter(vm, target, source, sourceRect, destX, destY, filter);
}

std::shared_ptr<PixelBuffer> MovieScripts::LibraryBitmap(Vm&, std::string_view linkage) {
  const Character* c = movie_.Find(ExportedId(movie_, linkage));
  if (!c || !c->bitmap) return nullptr;
  const Bitmap& b = *c->bitmap;
  auto pixels = std::make_shared<PixelBuffer>(b.width, b.height, true, 0);
  std::vector<std::uint32_t>& out = pixels->MutablePixels();
  // Copies as many words as both buffers hold.
  for (std::size_t i = 0; i < b.pixels.size() && i < out.size(); ++i) {
    // Premultiplied words back to plain ARGB.
    const std::uint32_t p = b.pixels[i], a = p >> 24;
    // Each channel is divided by alpha and capped at 255, and alpha 0 gives black. For example,
    // 0x80402010 has alpha 128, and red 64 becomes 64*255/128 = 127, green 63 and blue 31.
    auto channel = [&](int shift) { return a ? std::min<std::uint32_t>(255, ((p >> shift) & 0xFF) * 255 / a) : 0; };
    out[i] = (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
  }
  return pixels;
}

TextMeasure MovieScripts::MeasureText(const DisplayInstance& owner, const std::shared_ptr<const EditText>& field) {
  // With no measuring service or no field, a default TextMeasure is returned.
  return services_.measureText && field ? services_.measureText(field, MovieOf(owner)) : TextMeasure{};
}

void MovieScripts::GetUrl(Vm& vm, Object* base, std::string_view url, std::string_view target, UrlMethod,
                          bool loadTarget, bool loadVariables) {
  // Variable loads and plain navigation are refused with warnings. Navigation is allowed through
  // only when loading into a target or into a level.
  if (loadVariables) {
    vm.Warn("a script asked to load variables from " + std::string(url) + "; nothing is loaded");
    return;
  }
  // getURL into "_levelN" loads a movie there as loadMovieNum does.
  const int level = LevelNumber(target);
  if (!loadTarget && level < 0) {
    vm.Warn("a script asked to open " + std::string(url) + "; the conversion opens nothing");
    return;
  }
  if (url.empty()) {
    vm.Warn("a script asked to unload the movie in " + std::string(target) + "; movies are not unloaded");
    return;
  }
  // A level target skips clip resolution. Otherwise the clip is resolved from the calling object.
  DisplayInstance* clip = level < 0 ? dynamic_cast<DisplayInstance*>(vm.ResolveTarget(base, target)) : nullptr;
  RequestLoad(vm, url, target, clip, level, nullptr);
}

bool MovieScripts::LoadClip(Vm& vm, std::string_view url, const Value& target, Object* loader) {
  DisplayInstance* clip = dynamic_cast<DisplayInstance*>(target.AsObject());
  std::string name;
  int level = -1;
  if (clip) {
    name = clip->TargetPath();
  } else if (target.IsNumber()) {
    const double n = vm.ToNumber(target);
    // A number target becomes a truncated level, and values outside 0 to 9999 become 0. For
    // example, 3.7 gives level 3 and -1 gives level 0, which RequestLoad refuses as the root.
    level = n >= 0 && n < 10000 ? static_cast<int>(n) : 0;
    name = "_level" + std::to_string(level);
  } else {
    // A path names a clip from the level's root.
    name = vm.ToStdString(target);
    level = LevelNumber(name);
    // A path that is not a level is resolved from root_.
    if (level < 0) clip = dynamic_cast<DisplayInstance*>(vm.ResolveTarget(root_, name));
  }
  return RequestLoad(vm, url, name, clip, level, loader);
}

bool MovieScripts::RequestLoad(Vm& vm, std::string_view url, std::string_view target, DisplayInstance* clip,
                               int level, Object* loader) {
  auto refuse = [&](const std::string& why) {
    vm.Warn("the movie \"" + std::string(url) + "\" was not loaded into " + std::string(target) + ": " + why);
    // The refused entry is queued without a movie, so LoadPendingMovies broadcasts onLoadError to
    // the loader in the next pass.
    if (loader && clip) pendingLoads_.push_back({clip, nullptr, loader});
    return false;
  };
  if (level < 0 && (!clip || !clip->IsMovieClip())) return refuse("there is no such clip");
  // Level 0, or the root clip of a level, is refused.
  if (level == 0 || (clip && clip->IsRoot()))
    return refuse("it would replace the root of its level, and the movie converted stays");
  if (level > 0 && !services_.loadLevel) return refuse("this player has no levels to load into");
  MovieLoad load = services_.loadMovie ? services_.loadMovie(url) : MovieLoad{nullptr, "this player loads no movies"};
  if (!load.movie) return refuse(load.refusal);
  // Levels are handed to the service at once. Clip loads wait for LoadPendingMovies.
  if (level > 0)
    services_.loadLevel(level, std::move(load.movie));
  else
    pendingLoads_.push_back({clip, std::move(load.movie), loader});
  return true;
}

void MovieScripts::Broadcast(Object* loader, const char* event, DisplayInstance* clip, const std::vector<Value>& more) {
  // broadcastMessage receives the event name, then the clip, then any extra values.
  std::vector<Value> args{Value::Str(vm_.Atom(event)), Value::Obj(clip)};
  args.insert(args.end(), more.begin(), more.end());
  vm_.CallMethodForHost(loader, "broadcastMessage", args);
}

void MovieScripts::LoadPendingMovies() {
  // Movies the loaded ones ask for wait for the next step.
  loading_ = std::move(pendingLoads_);
  // Clearing after the move leaves pendingLoads_ empty and ready for new requests.
  pendingLoads_.clear();
  for (PendingLoad& load : loading_) {
    DisplayObject* node = load.clip->Node();
    TimelineInstance* list = load.clip->ParentList();
    // A clip that left the stage meanwhile takes nothing.
    if (!load.movie || !node || !list) {
      // A refused or orphaned load reports "URLNotFound", and its loader is cleared so no
      // onLoadInit follows.
      if (load.loader) Broadcast(load.loader, "onLoadError", load.clip, {Value::Str(vm_.Atom("URLNotFound"))});
      load.loader = nullptr;
      continue;
    }
    list->LoadMovie(context_, *node, std::move(load.movie));
    // From now on, Root walks clips looking for _lockroot.
    loadedIntoClips_ = true;
    // The clip's instance is new: the loaded movie's.
    DisplayInstance* loaded = InstanceOf(*list, *node);
    if (!loaded || !load.loader) {
      load.loader = nullptr;
      continue;
    }
    load.clip = loaded;
    Broadcast(load.loader, "onLoadStart", load.clip);
    // onLoadComplete is given 0 as its extra argument.
    Broadcast(load.loader, "onLoadComplete", load.clip, {Value::Number(0)});
  }
  // The loaded movies' queued scripts and constructors run before onLoadInit is broadcast.
  RunQueue();
  for (const PendingLoad& load : loading_)
    if (load.loader) Broadcast(load.loader, "onLoadInit", load.clip);
  loading_.clear();
}

}  // namespace engine::avm1
