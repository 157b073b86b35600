// Objects: prototypes, classes with extends and super, interfaces,
// accessors, attributes and enumeration order.

#include <gtest/gtest.h>

#include "engine/parse/action_code.h"
#include "tests/engine/avm1/fake_stage.h"

using namespace avm1test;
using namespace testsupport;
using engine::FunctionFlag;

namespace {

using Lines = std::vector<std::string>;

// Traces every name a for..in over the value on the stack yields.
ActionAssembler& TraceForIn(ActionAssembler& a) {
  // Enumerate2 pushes a null end marker and then one name per property.
  a.Op(kActionEnumerate2);
  const auto loop = a.NewLabel(), done = a.NewLabel();
  // StoreRegister keeps the name on the stack while copying it to register 0. Equals2 then pops
  // the name and the pushed null, so the name is pushed back from the register before it is
  // traced. The loop stops once the marker itself comes up.
  a.Bind(loop).StoreRegister(0).Push({Null{}}).Op(kActionEquals2).If(done);
  a.Push({Register{0}}).Trace().Jump(loop);
  return a.Bind(done);
}

// new Name(args on the stack)
ActionAssembler& New(ActionAssembler& a, const std::string& name, int argc) {
  // The arguments must already be on the stack below the count and the name.
  return a.Push({Int{argc}, name}).Op(kActionNewObject);
}

TEST(Avm1Objects, ConstructorsAndPrototypes) {
  Runner runner;
  ActionAssembler ctor;
  // With kPreloadThis the first preloaded register is 1, so this sets this.a = 1.
  ctor.Push({Register{1}, "a", 1.0}).Op(kActionSetMember);
  ActionAssembler script;
  script.DefineFunction2("C", 2, kPreloadThis, {}, ctor);
  script.Get("C").Push({"prototype"}).Op(kActionGetMember).Push({"b", 2.0}).Op(kActionSetMember);
  script.Push({"o"});
  New(script, "C", 0).Op(kActionSetVariable);
  script.Get("o").Push({"a"}).Op(kActionGetMember).Trace();
  script.Get("o").Push({"b"}).Op(kActionGetMember).Trace();
  // o.__proto__ must be C.prototype itself, checked by strict equality.
  script.Get("o").Push({"__proto__"}).Op(kActionGetMember);
  script.Get("C").Push({"prototype"}).Op(kActionGetMember).Op(kActionStrictEquals).Trace();
  script.Get("o").Get("C").Op(kActionInstanceOf).Trace();
  script.Get("o").Get("Object").Op(kActionInstanceOf).Trace();
  script.Get("o").Get("Array").Op(kActionInstanceOf).Trace();
  // A prototype cycle is refused: C.prototype.__proto__ = o leaves the link.
  script.Get("C").Push({"prototype"}).Op(kActionGetMember).Push({"__proto__"}).Get("o").Op(kActionSetMember);
  // After the refused cycle, o still inherits from Object.
  script.Get("o").Get("Object").Op(kActionInstanceOf).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"1", "2", "true", "true", "true", "false", "true"}));
}

// class A { var x; function A(x) { this.x = x; } function who() { return "A"; } }
// class B extends A { function B() { super(5); } function who() { return "B" + super.who(); } }
// class C extends B { function C() { super(); } function who() { return "C" + super.who(); } }
// The methods keep this in register 1 and super in register 2, as the
// compiler of ActionScript 2 lays them out.
ActionAssembler Classes() {
  const std::uint16_t flags = kPreloadThis | kPreloadSuper | kSuppressArguments;
  ActionAssembler script;
  ActionAssembler ctorA;
  // this is in register 1 and the parameter x in register 2, so this sets this.x = x.
  ctorA.Push({Register{1}, "x", Register{2}}).Op(kActionSetMember);
  // _global.A = function: the _global object and the name are pushed first, and SetMember takes
  // the function from the top of the stack.
  script.Push({"_global"}).Op(kActionGetVariable).Push({"A"});
  script.DefineFunction2("", 3, kPreloadThis | kSuppressSuper | kSuppressArguments, {{2, "x"}}, ctorA);
  script.Op(kActionSetMember);
  ActionAssembler whoA;
  whoA.Push({"A"}).Op(kActionReturn);
  script.Get("A").Push({"prototype"}).Op(kActionGetMember).Push({"who"}).DefineFunction2("", 1, 0, {}, whoA)
      .Op(kActionSetMember);

  auto subclass = [&](const std::string& name, const std::string& base, const std::string& letter, int superArgs) {
    ActionAssembler ctor;
    // Register 2 holds super. Calling it with the name undefined runs the base constructor, either
    // as super(5) or as super() with a count of 0.
    if (superArgs) ctor.Push({5.0});
    ctor.Push({Int{superArgs}, Register{2}, Undefined{}}).Op(kActionCallMethod).Op(kActionPop);
    script.Push({"_global"}).Op(kActionGetVariable).Push({name}).DefineFunction2("", 3, flags, {}, ctor);
    script.Op(kActionSetMember);
    // Extends pops the base and then the subclass and gives the subclass a fresh prototype chained
    // to the base's. That is why who is set on the prototype only after this step.
    script.Get(name).Get(base).Op(kActionExtends);
    ActionAssembler who;
    // This computes letter + super.who(). The letter was pushed first, so Add2 puts it before the
    // base's answer.
    who.Push({letter, Int{0}, Register{2}, "who"}).Op(kActionCallMethod).Op(kActionAdd2).Op(kActionReturn);
    script.Get(name).Push({"prototype"}).Op(kActionGetMember).Push({"who"}).DefineFunction2("", 3, flags, {}, who);
    script.Op(kActionSetMember);
  };
  subclass("B", "A", "B", 1);
  subclass("C", "B", "C", 0);
  return script;
}

TEST(Avm1Objects, SuperReachesEachLevelOnce) {
  Runner runner;
  ActionAssembler script = Classes();
  script.Push({"c"});
  New(script, "C", 0).Op(kActionSetVariable);
  script.Get("c").CallMethod("who", 0).Trace();
  script.Get("c").Push({"x"}).Op(kActionGetMember).Trace();
  script.Get("c").Get("A").Op(kActionInstanceOf).Trace();
  script.Get("c").Get("B").Op(kActionInstanceOf).Trace();
  script.Push({"b"});
  New(script, "B", 0).Op(kActionSetVariable);
  // A B instance is not an instance of its subclass C, and its who stops at "BA".
  script.Get("b").Get("C").Op(kActionInstanceOf).Trace();
  script.Get("b").CallMethod("who", 0).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"CBA", "5", "true", "true", "false", "BA"}));
}

TEST(Avm1Objects, InterfacesAndCasts) {
  Runner runner;
  ActionAssembler empty;
  ActionAssembler script;
  script.DefineFunction("Shape", {}, empty);
  script.DefineFunction("Drawable", {}, empty);
  script.DefineFunction("Other", {}, empty);
  // Shape implements Drawable
  script.Get("Drawable").Push({Int{1}}).Get("Shape").Op(kActionImplementsOp);
  script.Push({"s"});
  New(script, "Shape", 0).Op(kActionSetVariable);
  // instanceof is true for an interface that the constructor implements, and false for an
  // unrelated function.
  script.Get("s").Get("Drawable").Op(kActionInstanceOf).Trace();
  script.Get("s").Get("Other").Op(kActionInstanceOf).Trace();
  // Drawable(s) gives s, Other(s) gives null
  script.Get("Drawable").Get("s").Op(kActionCastOp).Get("s").Op(kActionStrictEquals).Trace();
  script.Get("Other").Get("s").Op(kActionCastOp).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"true", "false", "true", "null"}));
}

TEST(Avm1Objects, AccessorsOnPrototypesServeInstances) {
  Runner runner;
  // P.prototype.addProperty("size", function () { return this._s * 2; }, function (v) { this._s = v; });
  ActionAssembler getter;
  getter.Push({Register{1}, "_s"}).Op(kActionGetMember).Push({2.0}).Op(kActionMultiply).Op(kActionReturn);
  ActionAssembler setter;
  setter.Push({Register{1}, "_s", Register{2}}).Op(kActionSetMember);
  ActionAssembler fixed;
  fixed.Push({"fixed"}).Op(kActionReturn);
  ActionAssembler empty;
  ActionAssembler script;
  script.DefineFunction("P", {}, empty);
  // The setter, getter and name are pushed so they pop as addProperty("size", getter, setter). The
  // call traces true.
  script.DefineFunction2("", 3, kPreloadThis, {{2, "v"}}, setter);
  script.DefineFunction2("", 2, kPreloadThis, {}, getter);
  script.Push({"size"});
  script.Get("P").Push({"prototype"}).Op(kActionGetMember).CallMethod("addProperty", 3).Trace();
  // A null setter makes "ro" read-only, so writing "changed" later still reads back "fixed".
  script.Push({Null{}}).DefineFunction("", {}, fixed).Push({"ro"});
  script.Get("P").Push({"prototype"}).Op(kActionGetMember).CallMethod("addProperty", 3).Op(kActionPop);
  script.Push({"p"});
  New(script, "P", 0).Op(kActionSetVariable);
  // The setter runs on the prototype with this set to p, so _s = 21 is stored on p and the getter
  // returns 42.
  script.Get("p").Push({"size", 21.0}).Op(kActionSetMember);
  script.Get("p").Push({"size"}).Op(kActionGetMember).Trace();
  script.Get("p").Push({"_s"}).Op(kActionGetMember).Trace();
  script.Get("p").Push({"ro", "changed"}).Op(kActionSetMember);
  script.Get("p").Push({"ro"}).Op(kActionGetMember).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"true", "42", "21", "fixed"}));
}

TEST(Avm1Objects, PropertyFlagsHideProtectAndFreeze) {
  Runner runner;
  ActionAssembler script;
  // o = {a: 1, b: 2, c: 3}, built from name and value pairs and a count of 3.
  script.Push({"o", "a", 1.0, "b", 2.0, "c", 3.0, Int{3}}).Op(kActionInitObject).Op(kActionSetVariable);
  // ASSetPropFlags(o, "a", 1): hidden;  ASSetPropFlags(o, ["b"], 6): no delete, read-only
  script.Push({1.0, "a"}).Get("o").Push({Int{3}, "ASSetPropFlags"}).Op(kActionCallFunction).Op(kActionPop);
  script.Push({6.0, "b", Int{1}}).Op(kActionInitArray).Get("o").Push({Int{3}, "ASSetPropFlags"});
  script.Op(kActionCallFunction).Op(kActionPop);
  // A literal's members are added as the stack gives them, last first, so
  // they enumerate in source order.
  script.Get("o");
  // Only b and c enumerate, because a is hidden.
  TraceForIn(script);
  // b is read-only, so writing 20 is ignored and 2 is traced. Deleting b fails, while c is
  // deleted, and hasOwnProperty then gives false for it.
  script.Get("o").Push({"b", 20.0}).Op(kActionSetMember);
  script.Get("o").Push({"b"}).Op(kActionGetMember).Trace();
  script.Get("o").Push({"b"}).Op(kActionDelete).Trace();
  script.Get("o").Push({"c"}).Op(kActionDelete).Trace();
  script.Push({"a"}).Get("o").CallMethod("hasOwnProperty", 1).Trace();
  script.Push({"a"}).Get("o").CallMethod("isPropertyEnumerable", 1).Trace();
  script.Push({"c"}).Get("o").CallMethod("hasOwnProperty", 1).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"b", "c", "2", "false", "true", "true", "false", "false"}));
}

TEST(Avm1Objects, EnumerationOrder) {
  Runner runner;
  ActionAssembler empty;
  ActionAssembler script;
  // Names come out newest first; inherited ones before the object's own,
  // and a name is reported once even when a prototype has it too.
  script.DefineFunction("K", {}, empty);
  // The prototype has "inherited" and "second". The instance then adds "first", "second" and
  // "third", so "second" is on both and is reported once.
  script.Get("K").Push({"prototype"}).Op(kActionGetMember).Push({"inherited", 1.0}).Op(kActionSetMember);
  script.Get("K").Push({"prototype"}).Op(kActionGetMember).Push({"second", 1.0}).Op(kActionSetMember);
  script.Push({"o"});
  New(script, "K", 0).Op(kActionSetVariable);
  for (const char* name : {"first", "second", "third"}) script.Get("o").Push({name, 0.0}).Op(kActionSetMember);
  script.Get("o");
  TraceForIn(script);
  // Arrays: indices, then named members.
  script.Push({"list", 30.0, 20.0, 10.0, Int{3}}).Op(kActionInitArray).Op(kActionSetVariable);
  script.Get("list").Push({"named", true}).Op(kActionSetMember);
  script.Get("list");
  TraceForIn(script);
  // Enumerate (by variable name) gives the same.
  script.Push({"list"}).Op(0x46);
  // This is the same loop as TraceForIn, repeated here because the enumeration above is started by
  // a different opcode.
  const auto loop = script.NewLabel(), done = script.NewLabel();
  script.Bind(loop).StoreRegister(0).Push({Null{}}).Op(kActionEquals2).If(done);
  script.Push({Register{0}}).Trace().Jump(loop).Bind(done);
  EXPECT_EQ(runner.Run(script), (Lines{"inherited", "third", "second", "first", "named", "2", "1", "0", "named", "2",
                                       "1", "0"}));
}

TEST(Avm1Objects, ObjectLiteralsAndArraysFromTheStack) {
  Runner runner;
  ActionAssembler script;
  script.Push({"o", "x", 1.0, "y", "two", Int{2}}).Op(kActionInitObject).Op(kActionSetVariable);
  script.Get("o").Push({"y"}).Op(kActionGetMember).Trace();
  // a = [1, 2, 3]. The values are pushed in reverse, as for any array literal.
  script.Push({"a", 3.0, 2.0, 1.0, Int{3}}).Op(kActionInitArray).Op(kActionSetVariable);
  script.Get("a").Push({0.0}).Op(kActionGetMember).Trace();
  script.Get("a").Push({"length"}).Op(kActionGetMember).Trace();
  // Storing at index 6 lengthens the array to 7 and leaves 3 to 5 unset. a["4"] reads such an
  // index and gives undefined, and each unset index joins as "undefined".
  script.Get("a").Push({Int{6}, 9.0}).Op(kActionSetMember);
  script.Get("a").Push({"length"}).Op(kActionGetMember).Trace();
  script.Get("a").Push({"4"}).Op(kActionGetMember).Trace();
  script.Get("a").Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"two", "1", "3", "7", "undefined", "1,2,3,undefined,undefined,undefined,9"}));
}

TEST(Avm1Objects, WatchDecidesWhatAssignmentsStore) {
  Runner runner;
  // o.watch("x", function (prop, old, value, data) { trace(...); return value * 2; }, "d")
  ActionAssembler callback;
  // The callback traces prop:old>value data, using registers 1 to 4 (there is no this preload
  // because the flags are 0).
  callback.Push({Register{1}, ":"}).Op(kActionAdd2).Push({Register{2}}).Op(kActionAdd2).Push({">"}).Op(kActionAdd2);
  callback.Push({Register{3}}).Op(kActionAdd2).Push({" "}).Op(kActionAdd2).Push({Register{4}}).Op(kActionAdd2).Trace();
  // The watcher's return value, value × 2, is what gets stored: setting 1 stores 2, and setting 5
  // stores 10.
  callback.Push({Register{3}, 2.0}).Op(kActionMultiply).Op(kActionReturn);
  ActionAssembler script;
  script.Push({"o", Int{0}}).Op(kActionInitObject).Op(kActionSetVariable);
  // "d" is pushed before the function and "x" after it, so the call is watch("x", callback, "d").
  script.Push({"d"}).DefineFunction2("", 5, 0, {{1, "prop"}, {2, "old"}, {3, "value"}, {4, "data"}}, callback);
  script.Push({"x"}).Get("o").CallMethod("watch", 3).Op(kActionPop);
  script.Get("o").Push({"x", 1.0}).Op(kActionSetMember);
  script.Get("o").Push({"x"}).Op(kActionGetMember).Trace();
  script.Get("o").Push({"x", 5.0}).Op(kActionSetMember);
  script.Push({"x"}).Get("o").CallMethod("unwatch", 1).Trace();
  // After unwatch, the assignment is stored as given, so 7 is traced.
  script.Get("o").Push({"x", 7.0}).Op(kActionSetMember);
  script.Get("o").Push({"x"}).Op(kActionGetMember).Trace();
  EXPECT_EQ(runner.Run(script), (Lines{"x:undefined>1 d", "2", "x:2>5 d", "true", "7"}));
}

}  // namespace
