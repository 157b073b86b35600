// Property access (prototype chains, accessors, `super`), variables
// through the scope chain, and target paths.

#include <unordered_set>

#include "engine/avm1/vm.h"

namespace engine::avm1 {

bool Vm::Lookup(Object* object, String* key, const Value& receiver, Value& out, Object** holder) {
  // The proto key is answered from the object's own prototype link before any hook or stored
  // property is consulted, so a property stored under that key is not read here. An object with no
  // prototype yields a default Value and still counts as found.
  if (key == Key(names_.proto)) {
    out = object->Proto() ? Value::Obj(object->Proto()) : Value();
    if (holder) *holder = object;
    return true;
  }
  int depth = 0;
  // The search order at each level is special hook, own property, then fallback hook, and the
  // first hit ends the search and records the holder. The depth cap bounds the walk at
  // kMaxPrototypeChain links. When nothing matches, false is returned and out is left as it was.
  for (Object* o = object; o && depth < kMaxPrototypeChain; o = o->Proto(), ++depth) {
    if (o->HasHooks() && o->GetSpecial(*this, key, out)) {
      if (holder) *holder = o;
      return true;
    }
    if (Property* p = o->Properties().Find(key)) {
      if (holder) *holder = o;
      if (!p->IsAccessor()) {
        out = p->value;
        return true;
      }
      Object* getter = p->getter;
      // A getter runs with receiver as this, not with the holder, so a getter found on a prototype
      // sees the object the lookup started from. An accessor with no getter still counts as found:
      // it yields a default Value and stops the search.
      out = getter ? Call(Value::Obj(getter), receiver, Args()) : Value();
      return true;
    }
    // The fallback runs only after this level's own properties miss, so stored properties shadow
    // it, but it still comes before the next prototype.
    if (o->HasHooks() && o->GetFallback(*this, key, out)) {
      if (holder) *holder = o;
      return true;
    }
  }
  return false;
}

Value Vm::GetKeyed(const Value& object, String* key, Object** holder) {
  Value out;
  switch (object.type()) {
    case Type::kObject: {
      Object* o = object.object();
      // Lookups through super start at the home object's prototype, which skips home itself, while
      // getters run with thisObject. For example, with home B.prototype, super.foo searches
      // A.prototype and up, and a getter there sees the original instance.
      if (o->Class() == ObjectClass::kSuper) {
        auto* super = static_cast<SuperObject*>(o);
        Object* start = super->home ? super->home->Proto() : nullptr;
        if (start) Lookup(start, key, Value::Obj(super->thisObject), out, holder);
        return out;
      }
      Lookup(o, key, object, out, holder);
      return out;
    }
    case Type::kString:
      // The length of a string is answered directly without touching the String prototype. For
      // example, "abc" gives 3.
      if (key == names_.length) return Value::Number(static_cast<double>(object.string()->Length()));
      Lookup(protos_.string, key, object, out, holder);
      return out;
    case Type::kNumber:
      Lookup(protos_.number, key, object, out, holder);
      return out;
    case Type::kBoolean:
      Lookup(protos_.boolean, key, object, out, holder);
      return out;
    // Other types leave holder unset and yield a default Value.
    default:
      return out;
  }
}

// The name is interned and then mapped to its key, so lookups compare pointers. No holder is
// requested.
Value Vm::GetMember(const Value& object, String* name) { return GetKeyed(object, Key(Atom(name))); }

void Vm::SetKeyed(Object* o, String* key, String* name, const Value& input) {
  Value value = input;
  // The watch map is checked first, so a watch callback can replace the value even for the proto
  // key, super writes and read-only properties.
  if (!watches_.empty()) {
    // watch(): the callback sees the old and new value and returns the one kept.
    auto it = watches_.find(o);
    if (it != watches_.end()) {
      auto watch = it->second.find(key);
      if (watch != it->second.end()) {
        const Value callback = watch->second.callback, data = watch->second.data;
        Value old;
        // The old value comes from a full lookup, so an inherited value or a getter's result is
        // what the callback receives as the previous value.
        Lookup(o, key, Value::Obj(o), old);
        const Value args[4] = {Value::Str(name), old, value, data};
        value = Call(callback, Value::Obj(o), Args(args, 4));
      }
    }
  }
  if (key == Key(names_.proto)) {
    // Only an object or null can become the prototype, and other values are dropped without
    // effect. SetProto then refuses links that would form a cycle.
    if (value.IsObject() || value.IsNull()) SetProto(o, value.AsObject());
    return;
  }
  // A write through super lands on the this object, not on the home prototype.
  if (o->Class() == ObjectClass::kSuper) o = static_cast<SuperObject*>(o)->thisObject;
  if (!o) return;
  if (o->HasHooks() && o->SetSpecial(*this, key, value)) return;
  if (Property* p = o->Properties().Find(key)) {
    // A write to a read-only property is dropped without any error reported to the script.
    if (p->flags & kReadOnly) return;
    if (p->IsAccessor()) {
      // An accessor with no setter discards the value. Nothing is stored beside it.
      if (Object* setter = p->setter) Call(Value::Obj(setter), Value::Obj(o), Args(&value, 1));
      return;
    }
    p->value = value;
    return;
  }
  // This prototype walk runs only after some accessor has been defined, so ordinary stores skip
  // it. The first property found decides: an inherited accessor takes the value, and an inherited
  // plain value stops the walk so an own property shadows it.
  if (accessorsUsed_) {
    // A setter defined on a prototype (addProperty) takes the value.
    int depth = 0;
    for (Object* q = o->Proto(); q && depth < kMaxPrototypeChain; q = q->Proto(), ++depth) {
      Property* p = q->Properties().Find(key);
      if (!p) continue;
      if (p->IsAccessor()) {
        if (Object* setter = p->setter) Call(Value::Obj(setter), Value::Obj(o), Args(&value, 1));
        return;
      }
      break;
    }
  }
  // A new property gets flag 0, so later writes, deletes and enumeration all see it.
  o->Properties().Add(key, name, value, 0);
}

void Vm::SetMember(const Value& object, String* name, const Value& value) {
  Object* o = object.AsObject();
  if (!o) return;  // primitives keep no properties
  name = Atom(name);
  SetKeyed(o, Key(name), name, value);
}

// This follows Lookup's order but never calls getters, so an accessor counts as present even
// without a getter. The proto key is present only when a prototype link exists.
bool Vm::HasProperty(Object* object, String* name) {
  String* key = Key(Atom(name));
  if (key == Key(names_.proto)) return object->Proto() != nullptr;
  Value ignored;
  int depth = 0;
  for (Object* o = object; o && depth < kMaxPrototypeChain; o = o->Proto(), ++depth) {
    if (o->HasHooks() && o->GetSpecial(*this, key, ignored)) return true;
    if (o->Properties().Find(key)) return true;
    if (o->HasHooks() && o->GetFallback(*this, key, ignored)) return true;
  }
  return false;
}

bool Vm::DeleteMember(Object* object, String* name) {
  String* key = Key(Atom(name));
  bool deleted = false;
  // A hook can claim the name. In that case, what the hook reports through deleted is the result.
  if (object->HasHooks() && object->DeleteSpecial(*this, key, deleted)) return deleted;
  Property* p = object->Properties().Find(key);
  // Only own properties are removed, so an inherited property of the same name stays reachable.
  // Properties marked kDontDelete report false.
  if (!p || (p->flags & kDontDelete)) return false;
  return object->Properties().Remove(key);
}

std::vector<String*> Vm::EnumerableNames(Object* object) {
  std::vector<String*> out;
  std::unordered_set<String*> seen;
  std::vector<String*> special;
  int depth = 0;
  // The walk goes from the child toward the root. The seen set holds keys, so a name reported by a
  // child hides the same name in any prototype, and no name appears twice. Each level charges the
  // VM's element budget by its property count.
  for (Object* o = object; o && depth < kMaxPrototypeChain; o = o->Proto(), ++depth) {
    ChargeElements(o->Properties().size());
    if (o->HasHooks()) {
      special.clear();
      o->EnumerateSpecial(*this, special);
      for (String* name : special)
        if (seen.insert(Key(name)).second) out.push_back(name);
    }
    for (const Property& p : o->Properties().entries()) {
      // A hidden property still hides the same name further up.
      if (seen.insert(p.key).second && !(p.flags & kDontEnum)) out.push_back(p.name);
    }
  }
  return out;
}

void Vm::SetProto(Object* object, Object* proto) {
  int depth = 0;
  // The proposed chain is walked, and the change is refused if it reaches object or exceeds the
  // depth cap. For example, if B's prototype is A, then setting A's prototype to B finds A and
  // leaves A unchanged. A null proto skips the loop and clears the link.
  for (Object* p = proto; p; p = p->Proto())
    if (p == object || ++depth > kMaxPrototypeChain) return;
  object->SetProto(proto);
}

bool Vm::InstanceOf(const Value& v, Object* constructor) {
  Object* o = v.AsObject();
  if (!o || !constructor) return false;
  // The constructor's prototype is read through GetKeyed, so hooks and getters on the constructor
  // are honoured.
  Object* proto = GetKeyed(Value::Obj(constructor), Key(names_.prototype)).AsObject();
  int depth = 0;
  // The walk starts at v's prototype, not at v itself, so an object is not an instance of a
  // constructor whose prototype is that same object.
  for (Object* p = o->Proto(); p && depth < kMaxPrototypeChain; p = p->Proto(), ++depth) {
    if (p == proto) return true;
    // Interfaces the class of this prototype implements (and theirs).
    const Property* c = p->Properties().Find(Key(names_.constructor));
    auto* cls = c && c->value.IsObject() && c->value.object()->Class() == ObjectClass::kFunction
                    ? static_cast<FunctionObject*>(c->value.object())
                    : nullptr;
    if (!cls) continue;
    // An interface matches when it is the constructor itself, or when the constructor's prototype
    // appears on the interface's prototype chain.
    for (Object* iface : cls->interfaces) {
      if (iface == constructor) return true;
      Object* ifaceProto = GetKeyed(Value::Obj(iface), Key(names_.prototype)).AsObject();
      int d = 0;
      for (Object* q = ifaceProto; q && d < kMaxPrototypeChain; q = q->Proto(), ++d)
        if (q == proto) return true;
    }
  }
  return false;
}

String* Vm::MemberName(const Value& v) { return Atom(ToString(v)); }

// ---- variables ----

int LevelNumber(std::string_view name) {
  // The accepted form is "_level" followed by one to four ASCII digits, so "_level0" gives 0 and
  // "_level12" gives 12. "_level", "_level12345" and "_levelx" give -1. The prefix match is
  // case-sensitive, and the four-digit cap keeps n below 10000.
  constexpr std::string_view kLevel = "_level";
  if (name.size() <= kLevel.size() || name.size() > kLevel.size() + 4 || name.substr(0, kLevel.size()) != kLevel)
    return -1;
  int n = 0;
  for (char c : name.substr(kLevel.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

namespace {

Object* ParentOf(Object* o) {
  // Only stage objects have a parent. Anything else yields null, which ends target resolution.
  return o && o->Class() == ObjectClass::kStage ? static_cast<StageObject*>(o)->Parent() : nullptr;
}

}  // namespace

Object* Vm::SuperFor(Activation& a) {
  // The super object is built once per activation and cached. Without an explicit home, the home
  // defaults to this's prototype, so super lookups then start one level above that prototype.
  if (!a.superObject) {
    Object* self = a.thisValue.AsObject();
    Object* home = a.home ? a.home : (self ? self->Proto() : nullptr);
    a.superObject = heap_.Make<SuperObject>(self, home);
  }
  return a.superObject;
}

bool Vm::SpecialVariable(Activation& a, String* key, Value& out) {
  switch (key->Tag()) {
    case kTagThis:
      out = a.thisValue;
      return true;
    case kTagGlobal:
      out = Value::Obj(global_);
      return true;
    case kTagRoot: {
      // Root is resolved from the activation's target, so the host may give different roots to
      // different timelines.
      Object* root = host_ ? host_->Root(a.target) : nullptr;
      out = root ? Value::Obj(root) : Value();
      return true;
    }
    case kTagSuper:
      // Outside a function call, super is not special and falls through to ordinary lookup.
      if (!a.callee) return false;
      out = Value::Obj(SuperFor(a));
      return true;
    case kTagLevel: {
      // The root and level cases report found even without a host or a matching level. Such names
      // never fall through to the scope chain.
      Object* level = host_ ? host_->Level(LevelNumber(key->view())) : nullptr;
      out = level ? Value::Obj(level) : Value();
      return true;
    }
    default:
      return false;
  }
}

bool Vm::LookupVariable(Activation& a, String* name, Value& out) {
  String* key = Key(name);
  // Only keys tagged at or beyond kTagThis are offered to SpecialVariable.
  if (key->Tag() >= kTagThis && SpecialVariable(a, key, out)) return true;
  // Untagged names longer than "_level" that start with an underscore are tested as level names.
  // The length test means at least one digit must follow the prefix.
  if (key->Tag() == kTagNone && key->size() > 6 && key->view()[0] == '_') {
    const int level = LevelNumber(key->view());
    if (level >= 0) {
      Object* o = host_ ? host_->Level(level) : nullptr;
      out = o ? Value::Obj(o) : Value();
      return true;
    }
  }
  // Scopes are searched innermost first and global_ last. Each scope object is the receiver for
  // its own getters.
  for (Scope* s = a.scope; s; s = s->next)
    if (Lookup(s->object, key, Value::Obj(s->object), out)) return true;
  return Lookup(global_, key, Value::Obj(global_), out);
}

Value Vm::GetVariable(Activation& a, String* name) {
  if (name->LooksLikePath()) return GetPathVariable(a, name);
  Value out;
  LookupVariable(a, name, out);
  return out;
}

// Three forms are handled. In "path:var", the last colon splits a target path from a member name.
// A path containing a slash names a clip. Otherwise dots separate a variable from its members. For
// example, "/menu:count" resolves /menu and reads count.
Value Vm::GetPathVariable(Activation& a, String* name) {
  const std::string_view text = name->view();
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    Object* target = ResolveTarget(a.target, text.substr(0, colon));
    return target ? GetMember(Value::Obj(target), Atom(text.substr(colon + 1))) : Value();
  }
  if (text.find('/') != std::string_view::npos) {
    Object* target = ResolveTarget(a.target, text);
    return target ? Value::Obj(target) : Value();
  }
  // Dot syntax: the first name is a variable, the rest are members.
  std::size_t dot = text.find('.');
  Value v;
  // For "a.b.c", a is looked up as a variable and then b and c as members. An unknown first name,
  // or a non-object part along the way, gives a default Value.
  if (!LookupVariable(a, Atom(text.substr(0, dot)), v)) return Value();
  while (dot != std::string_view::npos) {
    const std::size_t next = text.find('.', dot + 1);
    // When there is no further dot, npos is passed as the length, so the member runs to the end of
    // the text.
    const std::string_view member = text.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1);
    if (!v.IsObject()) return Value();
    v = GetMember(v, Atom(member));
    dot = next;
  }
  return v;
}

// The colon form writes to the resolved clip. The dot form resolves everything before the last dot
// and sets the final name on it, so "a.b.c" reads a.b and sets c. Names with a slash but no colon,
// or with neither separator, are ignored.
void Vm::SetPathVariable(Activation& a, String* name, const Value& value) {
  const std::string_view text = name->view();
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    if (Object* target = ResolveTarget(a.target, text.substr(0, colon)))
      SetMember(Value::Obj(target), Atom(text.substr(colon + 1)), value);
    return;
  }
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || text.find('/') != std::string_view::npos) return;
  const Value owner = GetPathVariable(a, Atom(text.substr(0, dot)));
  if (owner.IsObject()) SetMember(owner, Atom(text.substr(dot + 1)), value);
}

void Vm::SetVariable(Activation& a, String* name, const Value& value) {
  if (name->LooksLikePath()) {
    SetPathVariable(a, name, value);
    return;
  }
  String* key = Key(name);
  for (Scope* s = a.scope; s; s = s->next) {
    // HasProperty also searches each scope's prototypes, so an inherited name makes that scope the
    // owner, and the write then lands as an own property there.
    if (HasProperty(s->object, name)) {
      SetKeyed(s->object, key, name, value);
      return;
    }
  }
  // Unknown names become variables of the timeline.
  SetKeyed(a.target ? a.target : global_, key, name, value);
}

void Vm::DefineLocal(Activation& a, String* name, const Value& value) {
  // The value is written directly without searching the scope chain, so it shadows any outer
  // variable with the same name.
  Object* locals = a.locals ? a.locals : global_;
  SetKeyed(locals, Key(name), name, value);
}

bool Vm::DeleteVariable(Activation& a, String* name) {
  String* key = Key(name);
  // Only own properties count, and the first scope that owns the name decides the result.
  for (Scope* s = a.scope; s; s = s->next)
    if (s->object->Properties().Find(key)) return DeleteMember(s->object, name);
  if (global_->Properties().Find(key)) return DeleteMember(global_, name);
  return false;
}

// ---- target paths ----

Object* Vm::ResolveTarget(Object* base, std::string_view path) {
  Object* current = base;
  std::size_t i = 0;
  // A leading slash switches to the root before the first segment.
  if (!path.empty() && path[0] == '/') {
    current = host_ ? host_->Root(base) : nullptr;
    i = 1;
  }
  // The loop runs while i is at most the path length, so the segment after the last slash is still
  // read. i then steps past each slash, and a null current ends the walk with null. For example,
  // "/menu/../item" goes root, menu, back to root, then item.
  while (i <= path.size() && current) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(i, end - i);
    i = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      current = ParentOf(current);
      continue;
    }
    // Dot syntax inside a segment: "_root.menu.item".
    while (!segment.empty() && current) {
      const std::size_t dot = segment.find('.');
      const std::string_view name = segment.substr(0, dot);
      segment = dot == std::string_view::npos ? std::string_view() : segment.substr(dot + 1);
      // Empty parts and "this" keep the current object, so "this.menu" resolves like "menu".
      if (name.empty() || name == "this") continue;
      String* atom = Atom(name);
      String* key = Key(atom);
      if (key->Tag() == kTagRoot) {
        current = host_ ? host_->Root(current) : nullptr;
      } else if (key->Tag() == kTagParent) {
        current = ParentOf(current);
      } else if (key->Tag() == kTagGlobal) {
        current = global_;
      } else if (const int level = LevelNumber(key->view()); level >= 0) {
        current = host_ ? host_->Level(level) : nullptr;
      } else {
        // Any other name is read as a member of the current object. A result that is not an object
        // makes the path resolve to null.
        current = GetKeyed(Value::Obj(current), key).AsObject();
      }
    }
  }
  return current;
}

}  // namespace engine::avm1
