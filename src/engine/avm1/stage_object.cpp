/*
 * Maps a display object's reserved property names to its virtual getters and setters. Atoms tagged
 * in the stage range index StageProperty in enum order, _parent and _root are only read, and
 * children are looked up only after the property table.
 */
#include "engine/avm1/stage_object.h"

#include "engine/avm1/vm.h"

namespace engine::avm1 {

const char* StagePropertyName(StageProperty property) {
  // Names are kept in StageProperty order, and an index outside that order gives an empty string.
  static const char* const kNames[kStagePropertyCount] = {
      "_x",         "_y",         "_xscale",  "_yscale",    "_currentframe", "_totalframes",
      "_alpha",     "_visible",   "_width",   "_height",    "_rotation",     "_target",
      "_framesloaded", "_name",   "_droptarget", "_url",    "_highquality",  "_focusrect",
      "_soundbuftime", "_quality", "_xmouse", "_ymouse"};
  const int i = static_cast<int>(property);
  return i >= 0 && i < kStagePropertyCount ? kNames[i] : "";
}

bool StageObject::GetSpecial(Vm& vm, String* key, Value& out) {
  const std::uint8_t tag = key->Tag();
  if (tag >= kTagStageFirst && tag < kTagStageFirst + kStagePropertyCount) {
    out = GetProperty(vm, static_cast<StageProperty>(tag - kTagStageFirst));
    return true;
  }
  if (tag == kTagParent) {
    Object* parent = Parent();
    out = parent ? Value::Obj(parent) : Value();
    // The key is answered even when there is no parent, as undefined.
    return true;
  }
  if (tag == kTagRoot) {
    Object* root = vm.Host() ? vm.Host()->Root(this) : nullptr;
    out = root ? Value::Obj(root) : Value();
    return true;
  }
  return false;
}

bool StageObject::GetFallback(Vm& vm, String* key, Value& out) {
  Object* child = Child(vm, key);
  if (!child) return false;
  out = Value::Obj(child);
  return true;
}

bool StageObject::SetSpecial(Vm& vm, String* key, const Value& value) {
  const std::uint8_t tag = key->Tag();
  if (tag >= kTagStageFirst && tag < kTagStageFirst + kStagePropertyCount) {
    SetProperty(vm, static_cast<StageProperty>(tag - kTagStageFirst), value);
    return true;
  }
  // Only display properties are taken here, and writes to _parent, _root or any other key are left
  // to the caller.
  return false;
}

}  // namespace engine::avm1
