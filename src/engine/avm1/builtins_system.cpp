// TextFormat; the objects of a player's surroundings, which a conversion
// has no use for but scripts expect (Key, Mouse, Sound, Stage, System,
// AsBroadcaster); and the network classes, which load nothing and warn.

#include <cmath>

#include "engine/avm1/builtins.h"

namespace engine::avm1 {

namespace {

// These shared stubs return undefined, false and 0 for methods that have nothing to do.
Value Nothing(Vm&, const Value&, const Args&) { return Value(); }
Value False(Vm&, const Value&, const Args&) { return Value::Boolean(false); }
Value Zero(Vm&, const Value&, const Args&) { return Value::Number(0); }

// ---- AsBroadcaster ----

ArrayObject* Listeners(Vm& vm, const Value& self) {
  // The list lives in the object's own _listeners member. When it is missing or not an array, the
  // listener methods return false, or undefined for broadcasting.
  Object* o = vm.GetMember(self, "_listeners").AsObject();
  return o && o->Class() == ObjectClass::kArray ? static_cast<ArrayObject*>(o) : nullptr;
}

Value RemoveListener(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* list = Listeners(vm, self);
  if (!list) return Value::Boolean(false);
  // Only the first entry that is strictly equal is removed.
  for (std::uint32_t i = 0; i < list->Length(); ++i) {
    if (vm.StrictEquals(list->At(i), args[0])) {
      list->Splice(i, 1, {});
      return Value::Boolean(true);
    }
  }
  return Value::Boolean(false);
}

Value AddListener(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* list = Listeners(vm, self);
  if (!list) return Value::Boolean(false);
  // Removing first keeps each listener in the list once and moves a re-added one to the end, so
  // adding a to [a, b] gives [b, a].
  RemoveListener(vm, self, args);
  list->Push(args[0]);
  return Value::Boolean(true);
}

// broadcastMessage(name, args...): calls name(args...) on every listener.
Value BroadcastMessage(Vm& vm, const Value& self, const Args& args) {
  ArrayObject* list = Listeners(vm, self);
  // With no listeners the result is undefined rather than true.
  if (!list || list->Length() == 0) return Value();
  String* name = vm.Atom(vm.ToString(args[0]));
  std::vector<Value> rest;
  for (std::uint32_t i = 1; i < args.size(); ++i) rest.push_back(args[i]);
  std::vector<Value> listeners;
  // The list is copied before any call, so handlers that add or remove listeners do not change the
  // current round.
  for (std::uint32_t i = 0; i < list->Length(); ++i) listeners.push_back(list->At(i));
  // Each listener is both where the method is looked up and the this value of the call.
  for (const Value& listener : listeners) vm.Call(vm.GetMember(listener, name), listener, rest);
  return Value::Boolean(true);
}

void MakeBroadcaster(Vm& vm, Object* object, Object* broadcaster) {
  // Each object gets its own new listener array.
  vm.Define(object, "_listeners", Value::Obj(vm.NewArray()));
  // The methods are read from broadcaster at this moment. They must therefore be defined on it
  // beforehand, and replacing them later does not reach objects made earlier.
  for (const char* method : {"addListener", "removeListener", "broadcastMessage"})
    vm.Define(object, method, vm.GetMember(Value::Obj(broadcaster), method));
}

Value Initialize(Vm& vm, const Value& self, const Args& args) {
  // A non-object argument is ignored. The methods come from self when it is an object, otherwise
  // from the global object.
  if (Object* o = args[0].AsObject()) MakeBroadcaster(vm, o, self.AsObject() ? self.AsObject() : vm.Global());
  return Value();
}

// ---- Key and Mouse ----

Value MouseShow(Vm& vm, const Value& self, const Args&) {
  // The previous visibility is returned as 1 or 0. Only the _visible flag changes.
  const bool wasVisible = vm.ToBoolean(vm.GetMember(self, "_visible"));
  vm.SetMember(self, "_visible", Value::Boolean(true));
  return Value::Number(wasVisible ? 1 : 0);
}
Value MouseHide(Vm& vm, const Value& self, const Args&) {
  const bool wasVisible = vm.ToBoolean(vm.GetMember(self, "_visible"));
  vm.SetMember(self, "_visible", Value::Boolean(false));
  return Value::Number(wasVisible ? 1 : 0);
}

// ---- Sound (no audio is played) ----

Value SoundConstruct(Vm& vm, Object* proto, const Args& args) {
  Object* sound = vm.heap().Make<Object>(proto);
  // The target argument is stored as given. Volume starts at 100 and pan at 0, and duration and
  // position stay 0.
  vm.Define(sound, "_target", args[0]);
  vm.Define(sound, "_volume", Value::Number(100));
  vm.Define(sound, "_pan", Value::Number(0));
  vm.SetMember(Value::Obj(sound), "duration", Value::Number(0));
  vm.SetMember(Value::Obj(sound), "position", Value::Number(0));
  return Value::Obj(sound);
}
Value SetVolume(Vm& vm, const Value& self, const Args& args) {
  // A missing volume means 100. The value is stored without clamping.
  vm.SetMember(self, "_volume", Value::Number(NumberArg(vm, args, 0, 100)));
  return Value();
}
Value GetVolume(Vm& vm, const Value& self, const Args&) { return vm.GetMember(self, "_volume"); }
Value SetPan(Vm& vm, const Value& self, const Args& args) {
  vm.SetMember(self, "_pan", Value::Number(NumberArg(vm, args, 0, 0)));
  return Value();
}
Value GetPan(Vm& vm, const Value& self, const Args&) { return vm.GetMember(self, "_pan"); }
Value GetSoundTransform(Vm& vm, const Value&, const Args&) {
  // A new object with fixed values is made on each call. setTransform is a stub, so the values
  // never change.
  Object* t = vm.NewObject();
  for (const auto& [name, v] : {std::pair{"ll", 100}, {"lr", 0}, {"rl", 0}, {"rr", 100}})
    vm.SetMember(Value::Obj(t), name, Value::Number(v));
  return Value::Obj(t);
}
Value LoadSound(Vm& vm, const Value&, const Args& args) {
  // The method only warns and returns undefined.
  vm.Warn("a script asked to load the sound " + vm.ToStdString(args[0]) + "; sounds are not loaded");
  return Value();
}

// ---- Stage ----

Value StageWidth(Vm& vm, const Value&, const Args&) {
  // With no host the width is 0. It is read from the host on every access.
  return Value::Number(vm.Host() ? vm.Host()->StageWidth() : 0);
}
Value StageHeight(Vm& vm, const Value&, const Args&) {
  return Value::Number(vm.Host() ? vm.Host()->StageHeight() : 0);
}

// ---- TextFormat ----

constexpr const char* kTextFormatFields[] = {"font",   "size",       "color",       "bold",   "italic",
                                             "underline", "url",     "target",      "align",  "leftMargin",
                                             "rightMargin", "indent", "leading"};
// These extra fields are always set to null, after the positional ones.
constexpr const char* kTextFormatMore[] = {"blockIndent", "bullet", "tabStops", "kerning", "letterSpacing"};

Value TextFormatConstruct(Vm& vm, Object* proto, const Args& args) {
  Object* format = vm.heap().Make<Object>(proto);
  std::uint32_t i = 0;
  for (const char* name : kTextFormatFields) {
    // Arguments fill kTextFormatFields in order, so new TextFormat("Arial", 12) sets font and size
    // and leaves the rest null. Undefined becomes null, and arguments past the thirteenth are
    // ignored.
    const Value v = i < args.size() && !args[i].IsUndefined() ? args[i] : Value::Null();
    vm.SetMember(Value::Obj(format), name, v);
    ++i;
  }
  for (const char* name : kTextFormatMore) vm.SetMember(Value::Obj(format), name, Value::Null());
  return Value::Obj(format);
}

// ---- network classes: nothing is loaded or sent ----

Value RefuseLoad(Vm& vm, const Value&, const Args& args) {
  // The warning names the first argument, or "data" when there is none. The result is always
  // false.
  vm.Warn("a script asked to load or send " + (args.empty() ? std::string("data") : vm.ToStdString(args[0])) +
          "; the conversion has no network or file access");
  return Value::Boolean(false);
}

// LoadVars.decode("a=1&b=two"): the pairs become properties.
std::string UrlDecode(std::string_view text) {
  std::string out;
  auto hex = [](char c) {
    // A non-hex character yields -1 so that the caller can reject the escape.
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '+' becomes a space.
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Value Decode(Vm& vm, const Value& self, const Args& args) {
  // On a non-object self nothing is stored.
  if (!self.IsObject()) return Value();
  const std::string text = vm.ToStdString(args[0]);
  // The whole input length is charged before any property is set.
  vm.ChargeElements(text.size());
  std::size_t from = 0;
  while (from < text.size()) {
    // Pairs are split at '&', and each pair at its first '=', so "x=1=2" sets x to "1=2". Empty
    // segments and segments without '=' are skipped, and a repeated name overwrites the earlier
    // value.
    std::size_t end = text.find('&', from);
    if (end == std::string::npos) end = text.size();
    const std::string_view pair = std::string_view(text).substr(from, end - from);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos) {
      vm.SetMember(self, vm.Atom(UrlDecode(pair.substr(0, equals))),
                   Value::Str(vm.NewString(UrlDecode(pair.substr(equals + 1)))));
    }
    from = end + 1;
  }
  return Value();
}

// The arguments are ignored, and the result is a new object with the given prototype.
Value Plain(Vm& vm, Object* proto, const Args&) { return Value::Obj(vm.heap().Make<Object>(proto)); }

FunctionObject* NetworkClass(Vm& vm, const char* name, std::initializer_list<const char*> refused) {
  // Each network class gets its own prototype, and every listed method is bound to RefuseLoad. The
  // class is returned so that callers can add more methods.
  Object* proto = vm.NewObject();
  FunctionObject* cls = vm.DefineClass(vm.Global(), name, Nothing, Plain, proto);
  for (const char* method : refused) vm.DefineNative(proto, method, RefuseLoad);
  return cls;
}

Value SharedObjectGetLocal(Vm& vm, const Value&, const Args&) {
  // A new object is made on each call, so data is not kept between calls. flush reports false.
  Object* so = vm.NewObject();
  vm.SetMember(Value::Obj(so), "data", Value::Obj(vm.NewObject()));
  vm.Define(so, "flush", Value::Obj(vm.NewNative(False)));
  vm.Define(so, "clear", Value::Obj(vm.NewNative(Nothing)));
  vm.Define(so, "getSize", Value::Obj(vm.NewNative(Zero)));
  return Value::Obj(so);
}

}  // namespace

void InstallSystemBuiltins(Vm& vm) {
  Object* global = vm.Global();

  Object* broadcaster = vm.NewObject();
  vm.Define(global, "AsBroadcaster", Value::Obj(broadcaster));
  // The broadcaster methods must be defined before any MakeBroadcaster call below, because that
  // call copies them.
  vm.DefineNative(broadcaster, "initialize", Initialize);
  vm.DefineNative(broadcaster, "addListener", AddListener);
  vm.DefineNative(broadcaster, "removeListener", RemoveListener);
  vm.DefineNative(broadcaster, "broadcastMessage", BroadcastMessage);

  Object* key = vm.NewObject();
  vm.Define(global, "Key", Value::Obj(key));
  MakeBroadcaster(vm, key, broadcaster);
  vm.DefineNative(key, "isDown", False);
  vm.DefineNative(key, "isToggled", False);
  vm.DefineNative(key, "getCode", Zero);
  vm.DefineNative(key, "getAscii", Zero);
  const std::pair<const char*, int> keys[] = {
      {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
      {"ENTER", 13},    {"ESCAPE", 27},   {"HOME", 36},    {"INSERT", 45},    {"LEFT", 37}, {"PGDN", 34},
      {"PGUP", 33},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},     {"TAB", 9},   {"UP", 38}};
  // The key constants cannot be enumerated, deleted or overwritten.
  for (const auto& [name, code] : keys) vm.Define(key, name, Value::Number(code), kDontEnum | kDontDelete | kReadOnly);

  Object* mouse = vm.NewObject();
  vm.Define(global, "Mouse", Value::Obj(mouse));
  MakeBroadcaster(vm, mouse, broadcaster);
  vm.Define(mouse, "_visible", Value::Boolean(true));
  vm.DefineNative(mouse, "show", MouseShow);
  vm.DefineNative(mouse, "hide", MouseHide);

  Object* sound = vm.NewObject();
  vm.DefineClass(global, "Sound", Nothing, SoundConstruct, sound);
  for (const char* method : {"attachSound", "start", "stop", "setTransform"}) vm.DefineNative(sound, method, Nothing);
  vm.DefineNative(sound, "setVolume", SetVolume);
  vm.DefineNative(sound, "getVolume", GetVolume);
  vm.DefineNative(sound, "setPan", SetPan);
  vm.DefineNative(sound, "getPan", GetPan);
  vm.DefineNative(sound, "getTransform", GetSoundTransform);
  vm.DefineNative(sound, "loadSound", LoadSound);
  vm.DefineNative(sound, "getBytesLoaded", Zero);
  vm.DefineNative(sound, "getBytesTotal", Zero);

  Object* stage = vm.NewObject();
  vm.Define(global, "Stage", Value::Obj(stage));
  MakeBroadcaster(vm, stage, broadcaster);
  // These accessors have no setter, so the values are read-only and taken from the host on each
  // read.
  vm.DefineAccessor(stage, "width", StageWidth, nullptr);
  vm.DefineAccessor(stage, "height", StageHeight, nullptr);
  vm.SetMember(Value::Obj(stage), "scaleMode", Value::Str(vm.Atom("showAll")));
  vm.SetMember(Value::Obj(stage), "align", Value::Str(vm.Atom("")));
  vm.SetMember(Value::Obj(stage), "showMenu", Value::Boolean(true));

  Object* system = vm.NewObject();
  vm.Define(global, "System", Value::Obj(system));
  Object* capabilities = vm.NewObject();
  vm.SetMember(Value::Obj(system), "capabilities", Value::Obj(capabilities));
  const Value caps = Value::Obj(capabilities);
  vm.SetMember(caps, "version", Value::Str(vm.Atom("LNX 10,0,0,0")));
  vm.SetMember(caps, "os", Value::Str(vm.Atom("Linux")));
  vm.SetMember(caps, "playerType", Value::Str(vm.Atom("External")));
  vm.SetMember(caps, "language", Value::Str(vm.Atom("en")));
  vm.SetMember(caps, "manufacturer", Value::Str(vm.Atom("swf2pdf")));
  vm.SetMember(caps, "hasAudio", Value::Boolean(false));
  vm.SetMember(caps, "hasVideoEncoder", Value::Boolean(false));
  vm.SetMember(caps, "screenDPI", Value::Number(72));
  vm.SetMember(caps, "screenColor", Value::Str(vm.Atom("color")));
  // Unlike Stage.width, these values are captured once when this function runs.
  vm.SetMember(caps, "screenResolutionX", Value::Number(vm.Host() ? vm.Host()->StageWidth() : 0));
  vm.SetMember(caps, "screenResolutionY", Value::Number(vm.Host() ? vm.Host()->StageHeight() : 0));
  Object* security = vm.NewObject();
  vm.SetMember(Value::Obj(system), "security", Value::Obj(security));
  for (const char* method : {"allowDomain", "allowInsecureDomain", "loadPolicyFile"})
    vm.DefineNative(security, method, Nothing);
  vm.DefineNative(system, "setClipboard", Nothing);
  vm.DefineNative(system, "showSettings", Nothing);
  vm.SetMember(Value::Obj(system), "useCodepage", Value::Boolean(false));

  Object* textFormat = vm.NewObject();
  vm.DefineClass(global, "TextFormat", Nothing, TextFormatConstruct, textFormat);

  FunctionObject* loadVars = NetworkClass(vm, "LoadVars", {"load", "send", "sendAndLoad"});
  // The prototype that NetworkClass created is fetched back through the prototype member so that
  // more methods can be added to it.
  Object* loadVarsProto = vm.GetMember(Value::Obj(loadVars), "prototype").AsObject();
  vm.DefineNative(loadVarsProto, "decode", Decode);
  vm.DefineNative(loadVarsProto, "getBytesLoaded", Zero);
  vm.DefineNative(loadVarsProto, "getBytesTotal", Zero);
  NetworkClass(vm, "XMLSocket", {"connect", "send"});
  NetworkClass(vm, "NetConnection", {"connect"});
  NetworkClass(vm, "NetStream", {"play"});
  NetworkClass(vm, "LocalConnection", {"connect", "send"});
  // SharedObject refuses no methods. getLocal is placed on the constructor.
  FunctionObject* shared = NetworkClass(vm, "SharedObject", {});
  vm.DefineNative(shared, "getLocal", SharedObjectGetLocal);
}

}  // namespace engine::avm1
