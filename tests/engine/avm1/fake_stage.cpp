/*
 * Implements the test stage the interpreter scripts act on. FakeClip answers property, path, child
 * lookup and timeline calls from plain fields and appends timeline operations and numeric property
 * writes to a log owned by the Runner. FakeHost records URL requests, copies BitmapData pixels for
 * draws and serves one library bitmap. Runner builds a Vm over that host with a root clip holding
 * "a", which holds "b"; Run assembles a script, decodes it for the Runner's version, begins a
 * frame, runs it on the root or a given clip and returns the traces. Clips live on the Vm heap,
 * pinned, and Trace marks each clip's parent and children.
 */
#include "tests/engine/avm1/fake_stage.h"

#include "engine/avm1/bitmap_data.h"
#include "engine/avm1/conversions.h"

namespace avm1test {

FakeClip::FakeClip(Object* proto, std::string name, FakeClip* parent, std::vector<std::string>* log)
    : StageObject(proto), name(std::move(name)), parent(parent), log(log) {
  // Scale and alpha start at 100 and visibility at 1; every other property reads 0 until set,
  // since the array is value-initialized.
  numbers[static_cast<int>(StageProperty::kXScale)] = 100;
  numbers[static_cast<int>(StageProperty::kYScale)] = 100;
  numbers[static_cast<int>(StageProperty::kAlpha)] = 100;
  numbers[static_cast<int>(StageProperty::kVisible)] = 1;
}

Value FakeClip::GetProperty(Vm& vm, StageProperty property) {
  switch (property) {
    // frame counts from zero, so the reported current frame is one higher: frame 0 reads as 1.
    case StageProperty::kCurrentFrame: return Value::Number(frame + 1);
    case StageProperty::kTotalFrames:
    // Every frame counts as loaded.
    case StageProperty::kFramesLoaded: return Value::Number(totalFrames);
    case StageProperty::kName: return Value::Str(vm.NewString(name));
    case StageProperty::kTarget: {
      std::string path;
      // Walks up to, but not including, the root, the one clip without a parent, prefixing each
      // name: b under a gives "/a/b", and the root alone gives "/".
      for (FakeClip* c = this; c && c->parent; c = c->parent) path = "/" + c->name + path;
      return Value::Str(vm.NewString(path.empty() ? "/" : path));
    }
    case StageProperty::kVisible: return Value::Boolean(numbers[static_cast<int>(property)] != 0);
    default: return Value::Number(numbers[static_cast<int>(property)]);
  }
}

void FakeClip::SetProperty(Vm& vm, StageProperty property, const Value& value) {
  // A rename goes to the name field and is not logged.
  if (property == StageProperty::kName) {
    name = vm.ToStdString(value);
    return;
  }
  // Every other property is stored as a number and logged as the clip name, a dot, the property
  // name, "=" and that number.
  numbers[static_cast<int>(property)] = vm.ToNumber(value);
  log->push_back(name + "." + StagePropertyName(property) + "=" + NumberToString(vm.ToNumber(value)));
}

Object* FakeClip::Child(Vm& vm, String* key) {
  for (FakeClip* c : children) {
    // Keys are compared by pointer, so a match depends on Key(Atom(name)) returning the same
    // String for equal names; among children with the same name the first wins.
    String* childKey = vm.Key(vm.Atom(c->name));
    if (childKey == key) return c;
  }
  return nullptr;
}

std::string FakeClip::TargetPath() {
  std::string path;
  // The same walk as the target path, with dots under "_level0": b gives "_level0.a.b" and the
  // root "_level0".
  for (FakeClip* c = this; c && c->parent; c = c->parent) path = "." + c->name + path;
  return "_level0" + path;
}

void FakeClip::GotoFrame(Vm&, int target, AfterGoto after) {
  // Targets outside the timeline clamp to frames 0 through totalFrames - 1, so stepping past the
  // last frame stays on it; an AfterGoto other than play or stop leaves playing as it was and logs
  // no suffix.
  frame = std::clamp(target, 0, totalFrames - 1);
  if (after == AfterGoto::kPlay) playing = true;
  if (after == AfterGoto::kStop) playing = false;
  log->push_back(name + ".goto " + std::to_string(frame) +
                 (after == AfterGoto::kPlay ? " play" : after == AfterGoto::kStop ? " stop" : ""));
}

int FakeClip::FindLabel(std::string_view label) {
  auto it = labels.find(std::string(label));
  // -1 means there is no such label.
  return it == labels.end() ? -1 : it->second;
}

void FakeClip::SetPlaying(bool p) {
  playing = p;
  log->push_back(name + (p ? ".play" : ".stop"));
}

// Stepping goes through GotoFrame with stop, so it stops playback and logs as a goto ending in
// "stop".
void FakeClip::NextFrame(Vm& vm) { GotoFrame(vm, frame + 1, AfterGoto::kStop); }
void FakeClip::PrevFrame(Vm& vm) { GotoFrame(vm, frame - 1, AfterGoto::kStop); }

std::vector<std::shared_ptr<const ActionCode>> FakeClip::FrameScripts(int f) {
  auto it = scripts.find(f);
  // A frame without scripts yields an empty list.
  return it == scripts.end() ? std::vector<std::shared_ptr<const ActionCode>>() : it->second;
}

Object* FakeClip::Duplicate(Vm& vm, std::string_view newName, int depth) {
  // The copy shares prototype, parent and log but starts with default properties, frame and no
  // children; it is pinned and added to the parent's children so Child finds it under the new
  // name. A copy of the root has no parent and is reachable only through the returned pointer.
  auto* copy = vm.heap().Make<FakeClip>(Proto(), std::string(newName), parent, log);
  Heap::Pin(copy);
  if (parent) parent->children.push_back(copy);
  log->push_back(name + ".duplicate " + std::string(newName) + " " + std::to_string(depth));
  return copy;
}

void FakeClip::RemoveFromStage(Vm&) {
  // The clip stays on the heap and pinned; only the parent's child list and onStage change.
  if (parent) std::erase(parent->children, this);
  onStage = false;
  log->push_back(name + ".remove");
}

void FakeClip::Trace(Tracer& tracer) {
  // Marking parent and children keeps the whole fake tree reachable from any one clip.
  StageObject::Trace(tracer);
  tracer.Mark(parent);
  for (FakeClip* c : children) tracer.Mark(c);
}

void FakeHost::GetUrl(Vm&, Object*, std::string_view url, std::string_view target, UrlMethod method,
                      bool loadTarget, bool loadVariables) {
  urls.push_back(std::string(url) + " -> " + std::string(target) + " method " +
                 std::to_string(static_cast<int>(method)) + (loadTarget ? " target" : "") +
                 (loadVariables ? " variables" : ""));
}

bool FakeHost::DrawInto(Vm&, PixelBuffer& target, const DrawRequest& request) {
  // Only a BitmapData source with pixels is drawn; anything else reports failure. Only the
  // translation entries of the matrix are used, truncated to whole pixels, so scale and rotation
  // are ignored.
  auto* bitmap = dynamic_cast<BitmapDataObject*>(request.source);
  if (!bitmap || !bitmap->Pixels()) return false;
  const PixelBuffer& source = *bitmap->Pixels();
  const int dx = static_cast<int>(request.matrix[4]), dy = static_cast<int>(request.matrix[5]);
  for (int y = 0; y < source.height(); ++y)
    for (int x = 0; x < source.width(); ++x) target.Set(x + dx, y + dy, source.Get(x, y));
  return true;
}

std::shared_ptr<PixelBuffer> FakeHost::LibraryBitmap(Vm&, std::string_view linkage) {
  // Any linkage except "checker" gives null; "checker" is a 2-by-2 bitmap filled with one value,
  // with (1,0) and (0,1) set to another.
  if (linkage != "checker") return nullptr;
  auto pixels = std::make_shared<PixelBuffer>(2, 2, true, 0xFF000000u);
  pixels->Set(1, 0, 0xFFFFFFFFu);
  pixels->Set(0, 1, 0xFFFFFFFFu);
  return pixels;
}

namespace {
VmOptions MakeOptions(int version, Budgets budgets, DisplayHost* host) {
  VmOptions options;
  options.version = version;
  options.host = host;
  options.budgets = budgets;
  options.startTime = 1000000000000.0;  // 2001-09-09 01:46:40 UTC
  options.timezoneOffsetMinutes = 120;
  return options;
}
}  // namespace

Runner::Runner(int v, Budgets budgets)
    : version(v), vm_(std::make_unique<Vm>(MakeOptions(v, budgets, &host))), vm(*vm_) {
  // The root's empty name keeps it out of the paths built above.
  root = vm.heap().Make<FakeClip>(vm.BuiltinPrototype("MovieClip"), "", nullptr, &log);
  Heap::Pin(root);
  host.root = root;
  a = AddClip(root, "a");
  b = AddClip(a, "b");
}

FakeClip* Runner::AddClip(FakeClip* parent, const std::string& name) {
  auto* clip = vm.heap().Make<FakeClip>(vm.BuiltinPrototype("MovieClip"), name, parent, &log);
  Heap::Pin(clip);
  parent->children.push_back(clip);
  return clip;
}

std::vector<std::string> Runner::Run(const testsupport::ActionAssembler& script, Object* target) {
  const testsupport::Bytes bytes = script.Build();
  auto code = DecodeActions(bytes.data(), bytes.size(), version);
  vm.BeginFrame();
  // The completion flag lets tests check whether the script ran to its end.
  lastRunCompleted = vm.RunScript(code, target ? target : root);
  return vm.TakeTraces();
}

testsupport::ActionAssembler& CallOn(testsupport::ActionAssembler& a, const std::string& object,
                                     const std::string& method, const std::vector<testsupport::PushValue>& args) {
  // Arguments are pushed in reverse, so the first argument sits nearest the object pushed after
  // them.
  a.Push(std::vector<testsupport::PushValue>(args.rbegin(), args.rend()));
  a.Get(object);
  return a.CallMethod(method, static_cast<int>(args.size()));
}

std::vector<std::string> TraceOf(int version, const testsupport::ActionAssembler& expression) {
  Runner runner(version);
  // The copy keeps the caller's assembler free of the added Trace, and each call gets its own
  // Runner and so a fresh Vm.
  testsupport::ActionAssembler script = expression;
  script.Trace();
  return runner.Run(script);
}

}  // namespace avm1test
