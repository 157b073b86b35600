#pragma once

// A display list for interpreter tests: clips with names, children,
// display properties and a timeline that records what scripts ask of it,
// and a runner that assembles, decodes and runs scripts and returns what
// they traced.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/avm1/vm.h"
#include "tests/support/action_assembler.h"

namespace avm1test {

using namespace engine::avm1;
using engine::ActionCode;
using engine::DecodeActions;
using engine::kPreloadThis;
using engine::kSuppressThis;
using engine::kPreloadArguments;
using engine::kSuppressArguments;
using engine::kPreloadSuper;
using engine::kSuppressSuper;
using engine::kPreloadRoot;
using engine::kPreloadParent;
using engine::kPreloadGlobal;

class FakeClip final : public StageObject {
 public:
  FakeClip(Object* proto, std::string name, FakeClip* parent, std::vector<std::string>* log);

  std::string name;
  FakeClip* parent;
  std::vector<FakeClip*> children;
  std::array<double, kStagePropertyCount> numbers{};
  int frame = 0;
  int totalFrames = 10;
  bool playing = true;
  bool onStage = true;
  std::map<std::string, int> labels;
  std::map<int, std::vector<std::shared_ptr<const ActionCode>>> scripts;
  std::vector<std::string>* log;

  bool OnStage() const override { return onStage; }
  bool IsMovieClip() const override { return true; }
  Value GetProperty(Vm& vm, StageProperty property) override;
  void SetProperty(Vm& vm, StageProperty property, const Value& value) override;
  Object* Parent() override { return parent; }
  Object* Child(Vm& vm, String* key) override;
  std::string TargetPath() override;
  void GotoFrame(Vm& vm, int frame, AfterGoto after) override;
  int FindLabel(std::string_view label) override;
  void SetPlaying(bool playing) override;
  void NextFrame(Vm& vm) override;
  void PrevFrame(Vm& vm) override;
  std::vector<std::shared_ptr<const ActionCode>> FrameScripts(int frame) override;
  Object* Duplicate(Vm& vm, std::string_view name, int depth) override;
  void RemoveFromStage(Vm& vm) override;
  void Trace(Tracer& tracer) override;
};

class FakeHost final : public DisplayHost {
 public:
  FakeClip* root = nullptr;
  std::vector<std::string> urls;
  Object* Level(int n) override { return n == 0 ? root : nullptr; }
  Object* Root(Object*) override { return root; }
  double StageWidth() override { return 550; }
  double StageHeight() override { return 400; }
  // Draws a BitmapData source by copying its pixels through the matrix's
  // translation (enough to see the call arrive).
  bool DrawInto(Vm& vm, PixelBuffer& target, const DrawRequest& request) override;
  bool ApplyFilter(Vm&, PixelBuffer&, const PixelBuffer&, const PixelRect&, int, int, Object*) override {
    return false;
  }
  std::shared_ptr<PixelBuffer> LibraryBitmap(Vm&, std::string_view linkage) override;
  void GetUrl(Vm& vm, Object* base, std::string_view url, std::string_view target, UrlMethod method,
              bool loadTarget, bool loadVariables) override;
  bool LoadClip(Vm&, std::string_view, const Value&, Object*) override { return false; }
};

// A Vm over a fake stage: _root with a child "a" that has a child "b".
class Runner {
 public:
  explicit Runner(int version = 8, Budgets budgets = {});

  // Assembles, decodes and runs the script on `target` (the root when
  // null); returns the lines it traced.
  std::vector<std::string> Run(const testsupport::ActionAssembler& script, Object* target = nullptr);
  bool lastRunCompleted = false;
  std::vector<std::string> Warnings() { return vm.TakeWarnings(); }
  FakeClip* AddClip(FakeClip* parent, const std::string& name);

  int version;
  FakeHost host;
  std::vector<std::string> log;  // timeline operations, in order
  std::unique_ptr<Vm> vm_;
  Vm& vm;
  FakeClip* root;
  FakeClip* a;
  FakeClip* b;
};

// Calls `object.method(args...)`: the arguments are pushed last first,
// then the variable named `object` (a dotted path allowed).
testsupport::ActionAssembler& CallOn(testsupport::ActionAssembler& a, const std::string& object,
                                     const std::string& method, const std::vector<testsupport::PushValue>& args);

// Traces the result of one expression: the assembler gets the pushes and
// operation, then a Trace.
std::vector<std::string> TraceOf(int version, const testsupport::ActionAssembler& expression);

}  // namespace avm1test
