// MovieClip: the methods that drive a clip's timeline and its place on
// the stage, through the StageObject the display side provides.

#include <cmath>

#include "engine/avm1/builtins.h"
#include "engine/avm1/conversions.h"

namespace engine::avm1 {

namespace {

// Yields the receiver as a StageObject only when its class is kStage. For any other receiver it
// returns null, and each method below then does nothing and returns undefined.
StageObject* ThisClip(const Value& self) {
  Object* o = self.AsObject();
  return o && o->Class() == ObjectClass::kStage ? static_cast<StageObject*>(o) : nullptr;
}

Value Play(Vm&, const Value& self, const Args&) {
  if (StageObject* clip = ThisClip(self)) clip->SetPlaying(true);
  return Value();
}
Value Stop(Vm&, const Value& self, const Args&) {
  if (StageObject* clip = ThisClip(self)) clip->SetPlaying(false);
  return Value();
}
Value NextFrame(Vm& vm, const Value& self, const Args&) {
  if (StageObject* clip = ThisClip(self)) clip->NextFrame(vm);
  return Value();
}
Value PrevFrame(Vm& vm, const Value& self, const Args&) {
  if (StageObject* clip = ThisClip(self)) clip->PrevFrame(vm);
  return Value();
}

// gotoAndStop(frame) / gotoAndPlay(frame): a number from 1, a label, or a
// numeric string; the two-argument form names a scene first.
void Goto(Vm& vm, const Value& self, const Args& args, AfterGoto after) {
  StageObject* clip = ThisClip(self);
  if (!clip || args.empty()) return;
  // In the two-argument form the scene argument is not read here; only the second argument picks
  // the frame.
  const Value frame = args.size() >= 2 ? args[1] : args[0];
  if (frame.IsString()) {
    // A string that parses as a number is a frame number, and anything else is looked up as a
    // label.
    const double n = StringToNumber(frame.string()->view(), 7);
    if (std::isnan(n)) {
      const int labelled = clip->FindLabel(frame.string()->view());
      // A label FindLabel cannot find (a negative result) leaves the clip untouched.
      if (labelled >= 0) clip->GotoFrame(vm, labelled, after);
      return;
    }
    // Frame numbers from 1 become zero-based indexes after flooring, so "3.7" goes to index 2.
    clip->GotoFrame(vm, static_cast<int>(std::floor(n)) - 1, after);
    return;
  }
  const double n = vm.ToNumber(frame);
  // NaN and infinite frame numbers are ignored.
  if (!std::isfinite(n)) return;
  // The number is floored, made zero-based and clamped to [-1, 1e7] before the int cast. Frame 5
  // gives index 4, and 0 or any negative gives -1.
  clip->GotoFrame(vm, static_cast<int>(std::clamp(std::floor(n) - 1, -1.0, 1e7)), after);
}
Value GotoAndStop(Vm& vm, const Value& self, const Args& args) {
  Goto(vm, self, args, AfterGoto::kStop);
  return Value();
}
Value GotoAndPlay(Vm& vm, const Value& self, const Args& args) {
  Goto(vm, self, args, AfterGoto::kPlay);
  return Value();
}

Value RemoveMovieClip(Vm& vm, const Value& self, const Args&) {
  if (StageObject* clip = ThisClip(self)) clip->RemoveFromStage(vm);
  return Value();
}

// duplicateMovieClip(name, depth[, initObject]): the copy, with the init
// object's properties set on it.
Value DuplicateMovieClip(Vm& vm, const Value& self, const Args& args) {
  StageObject* clip = ThisClip(self);
  if (!clip) return Value();
  // The name is converted to a string and the depth with ToInt32. A null result from Duplicate
  // returns undefined.
  Object* copy = clip->Duplicate(vm, vm.ToString(args[0])->view(), vm.ToInt32(args[1]));
  if (!copy) return Value();
  // Each enumerable name of the init object is read from it and set on the copy through SetMember.
  if (Object* init = args[2].AsObject())
    for (String* name : vm.EnumerableNames(init)) vm.SetMember(Value::Obj(copy), name, vm.GetMember(args[2], name));
  return Value::Obj(copy);
}

// Calling MovieClip as a function returns undefined, and no construct function is given to
// DefineClass.
Value MovieClipCall(Vm&, const Value&, const Args&) { return Value(); }

}  // namespace

void InstallMovieClipBuiltins(Vm& vm) {
  Object* proto = vm.NewObject();
  vm.DefineClass(vm.Global(), "MovieClip", MovieClipCall, nullptr, proto);
  // Besides being reachable as the global MovieClip class, the prototype is also registered under
  // the "MovieClip" name.
  vm.RegisterPrototype("MovieClip", proto);
  vm.DefineNative(proto, "play", Play);
  vm.DefineNative(proto, "stop", Stop);
  vm.DefineNative(proto, "nextFrame", NextFrame);
  vm.DefineNative(proto, "prevFrame", PrevFrame);
  vm.DefineNative(proto, "gotoAndStop", GotoAndStop);
  vm.DefineNative(proto, "gotoAndPlay", GotoAndPlay);
  vm.DefineNative(proto, "removeMovieClip", RemoveMovieClip);
  vm.DefineNative(proto, "duplicateMovieClip", DuplicateMovieClip);
}

}  // namespace engine::avm1
