/*
 * Builds action bytecode for tests with a chainable builder. Every action goes through Emit, which
 * writes the code and, for codes 0x80 and above, a 16-bit little-endian length followed by the
 * operands. Jumps and branches are written with a zero offset and recorded as fixups against
 * labels. Build copies the bytes and patches each offset, so a label may be bound after the jumps
 * that use it. Nested bodies for functions, with and try are built separately without an end
 * action, then appended after their header record.
 */
#include "tests/support/action_assembler.h"

#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Writes the low 16 bits of v little-endian and drops any higher bits.
void U16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void U32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes the bytes of s followed by a zero terminator.
void Str(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

}  // namespace

ActionAssembler& ActionAssembler::Emit(std::uint8_t code, const Bytes& operands) {
  bytes_.push_back(code);
  // Only codes from 0x80 up carry a length and operands. For lower codes, any operands passed in
  // are ignored.
  if (code >= 0x80) {
    // The length field holds only 16 bits, so longer operand data throws instead of being
    // truncated.
    if (operands.size() > 0xFFFF) throw std::length_error("action record too long");
    U16(bytes_, static_cast<std::uint32_t>(operands.size()));
    bytes_.insert(bytes_.end(), operands.begin(), operands.end());
  }
  return *this;
}

ActionAssembler& ActionAssembler::Op(std::uint8_t code) { return Emit(code, {}); }

ActionAssembler& ActionAssembler::Record(std::uint8_t code, const Bytes& operands) { return Emit(code, operands); }

ActionAssembler& ActionAssembler::Push(const std::vector<PushValue>& values) {
  Bytes data;
  // Each value is a type byte followed by its payload: 0 string, 1 float, 2 null, 3 undefined, 4
  // register, 5 boolean, 6 double, 7 integer, and 8 or 9 a constant index.
  for (const PushValue& v : values) {
    if (auto* s = std::get_if<std::string>(&v)) {
      data.push_back(0);
      Str(data, *s);
    } else if (auto* c = std::get_if<const char*>(&v)) {
      data.push_back(0);
      Str(data, *c);
    } else if (auto* d = std::get_if<double>(&v)) {
      // A double is written as its high 32 bits, then its low 32 bits, each little-endian. For
      // 1.0, whose bits are 0x3FF0000000000000, that gives 00 00 F0 3F 00 00 00 00.
      std::uint64_t bits;
      std::memcpy(&bits, d, 8);
      data.push_back(6);
      U32(data, static_cast<std::uint32_t>(bits >> 32));
      U32(data, static_cast<std::uint32_t>(bits));
    } else if (auto* i = std::get_if<Int>(&v)) {
      data.push_back(7);
      U32(data, static_cast<std::uint32_t>(i->value));
    } else if (auto* f = std::get_if<Float>(&v)) {
      std::uint32_t bits;
      std::memcpy(&bits, &f->value, 4);
      data.push_back(1);
      U32(data, bits);
    } else if (auto* b = std::get_if<bool>(&v)) {
      data.push_back(5);
      data.push_back(*b ? 1 : 0);
    } else if (std::holds_alternative<Null>(v)) {
      data.push_back(2);
    } else if (std::holds_alternative<Undefined>(v)) {
      data.push_back(3);
    } else if (auto* r = std::get_if<Register>(&v)) {
      data.push_back(4);
      data.push_back(r->index);
    } else if (auto* k = std::get_if<Constant>(&v)) {
      // Indices below 256 use the one-byte form, type 8. Larger indices use type 9 with a 16-bit
      // index, so 300 gives 09 2C 01.
      if (k->index < 256) {
        data.push_back(8);
        data.push_back(static_cast<std::uint8_t>(k->index));
      } else {
        data.push_back(9);
        U16(data, k->index);
      }
    }
  }
  return Emit(kActionPush, data);
}

ActionAssembler& ActionAssembler::ConstantPool(const std::vector<std::string>& strings) {
  Bytes data;
  // The string count comes first, then each string with its zero terminator.
  U16(data, static_cast<std::uint32_t>(strings.size()));
  for (const std::string& s : strings) Str(data, s);
  return Emit(kActionConstantPool, data);
}

ActionAssembler& ActionAssembler::StoreRegister(std::uint8_t index) { return Emit(kActionStoreRegister, {index}); }

ActionAssembler& ActionAssembler::GotoFrame(std::uint16_t frame) {
  Bytes data;
  U16(data, frame);
  return Emit(kActionGotoFrame, data);
}

ActionAssembler& ActionAssembler::GotoLabel(const std::string& label) {
  Bytes data;
  Str(data, label);
  return Emit(kActionGotoLabel, data);
}

ActionAssembler& ActionAssembler::GotoFrame2(bool play, std::uint16_t sceneBias) {
  // Bit 0 asks to play after the jump, and bit 1 says a scene bias follows. A bias of 0 is left
  // out entirely.
  Bytes data{static_cast<std::uint8_t>((play ? 1 : 0) | (sceneBias ? 2 : 0))};
  if (sceneBias) U16(data, sceneBias);
  return Emit(kActionGotoFrame2, data);
}

ActionAssembler& ActionAssembler::SetTarget(const std::string& target) {
  Bytes data;
  Str(data, target);
  return Emit(kActionSetTarget, data);
}

ActionAssembler& ActionAssembler::GetUrl(const std::string& url, const std::string& target) {
  Bytes data;
  Str(data, url);
  Str(data, target);
  return Emit(kActionGetUrl, data);
}

ActionAssembler& ActionAssembler::GetUrl2(std::uint8_t flags) { return Emit(kActionGetUrl2, {flags}); }

ActionAssembler& ActionAssembler::WaitForFrame(std::uint16_t frame, std::uint8_t skip) {
  Bytes data;
  U16(data, frame);
  data.push_back(skip);
  return Emit(kActionWaitForFrame, data);
}

// A new label starts unbound, marked by -1, and is identified by its index.
ActionAssembler::Label ActionAssembler::NewLabel() {
  labels_.push_back(-1);
  return static_cast<Label>(labels_.size() - 1);
}

ActionAssembler& ActionAssembler::Bind(Label label) {
  // Binds the label to the current end of the code, which is where the next action will go.
  // Binding the label again moves it.
  labels_.at(static_cast<std::size_t>(label)) = static_cast<std::ptrdiff_t>(bytes_.size());
  return *this;
}

ActionAssembler& ActionAssembler::Jump(Label label) {
  // The offset is left as zero for now. The fixup records where its two bytes sit and where the
  // jump record ends, since the offset is measured from that end.
  Emit(kActionJump, {0, 0});
  fixups_.push_back({bytes_.size() - 2, bytes_.size(), label});
  return *this;
}

ActionAssembler& ActionAssembler::If(Label label) {
  Emit(kActionIf, {0, 0});
  fixups_.push_back({bytes_.size() - 2, bytes_.size(), label});
  return *this;
}

ActionAssembler& ActionAssembler::DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                                 const ActionAssembler& body) {
  // Building the body patches its own jumps, so those jumps must use labels bound within the body.
  const Bytes code = body.Build(false);
  Bytes data;
  Str(data, name);
  U16(data, static_cast<std::uint32_t>(params.size()));
  for (const std::string& p : params) Str(data, p);
  // The code size is the last operand. The body itself follows the record and lies outside the
  // record's length.
  U16(data, static_cast<std::uint32_t>(code.size()));
  Emit(kActionDefineFunction, data);
  bytes_.insert(bytes_.end(), code.begin(), code.end());
  return *this;
}

ActionAssembler& ActionAssembler::DefineFunction2(const std::string& name, std::uint8_t registers,
                                                  std::uint16_t flags, const std::vector<Param>& params,
                                                  const ActionAssembler& body) {
  const Bytes code = body.Build(false);
  Bytes data;
  Str(data, name);
  U16(data, static_cast<std::uint32_t>(params.size()));
  data.push_back(registers);
  U16(data, flags);
  for (const Param& p : params) {
    data.push_back(p.reg);
    Str(data, p.name);
  }
  U16(data, static_cast<std::uint32_t>(code.size()));
  Emit(kActionDefineFunction2, data);
  bytes_.insert(bytes_.end(), code.begin(), code.end());
  return *this;
}

ActionAssembler& ActionAssembler::With(const ActionAssembler& body) {
  const Bytes code = body.Build(false);
  Bytes data;
  U16(data, static_cast<std::uint32_t>(code.size()));
  Emit(kActionWith, data);
  bytes_.insert(bytes_.end(), code.begin(), code.end());
  return *this;
}

ActionAssembler& ActionAssembler::Try(const ActionAssembler& body, const TryParts& parts) {
  const Bytes tryCode = body.Build(false);
  const Bytes catchCode = parts.catchBody ? parts.catchBody->Build(false) : Bytes();
  const Bytes finallyCode = parts.finallyBody ? parts.finallyBody->Build(false) : Bytes();
  Bytes data;
  std::uint8_t flags = 0;
  if (parts.catchBody) flags |= 0x01;
  if (parts.finallyBody) flags |= 0x02;
  if (parts.catchRegister >= 0) flags |= 0x04;
  data.push_back(flags);
  // The try block ends with a jump over the catch block, as compilers emit it.
  const bool skipCatch = !catchCode.empty();
  // When a catch block exists, the try block grows by the 5-byte jump over it: one code byte, two
  // length bytes and two offset bytes.
  U16(data, static_cast<std::uint32_t>(tryCode.size() + (skipCatch ? 5 : 0)));
  U16(data, static_cast<std::uint32_t>(catchCode.size()));
  U16(data, static_cast<std::uint32_t>(finallyCode.size()));
  // Flag 0x04 selects a register for the caught value. Otherwise a name is written, even when
  // there is no catch block.
  if (parts.catchRegister >= 0) data.push_back(static_cast<std::uint8_t>(parts.catchRegister));
  else Str(data, parts.catchName);
  Emit(kActionTry, data);
  bytes_.insert(bytes_.end(), tryCode.begin(), tryCode.end());
  if (skipCatch) {
    // The jump offset equals the catch block's size, so a try block that ends normally lands at
    // the start of the finally block.
    const auto offset = static_cast<std::uint16_t>(catchCode.size());
    Emit(kActionJump, {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8)});
  }
  bytes_.insert(bytes_.end(), catchCode.begin(), catchCode.end());
  bytes_.insert(bytes_.end(), finallyCode.begin(), finallyCode.end());
  return *this;
}

ActionAssembler& ActionAssembler::Set(const std::string& name, PushValue value) {
  // Each value goes into its own push record, so Set emits two pushes and one action.
  Push({name});
  Push({value});
  return Op(kActionSetVariable);
}

ActionAssembler& ActionAssembler::Get(const std::string& name) {
  Push({name});
  return Op(kActionGetVariable);
}

ActionAssembler& ActionAssembler::CallFunction(const std::string& name, int argc) {
  // The arguments must already be on the stack. The count and then the name are pushed above them.
  Push({Int{argc}, name});
  return Op(kActionCallFunction);
}

ActionAssembler& ActionAssembler::CallMethod(const std::string& name, int argc) {
  // The stack holds args..., object: the count goes below the object.
  Push({Int{argc}});
  Op(kActionStackSwap);
  Push({name});
  return Op(kActionCallMethod);
}

Bytes ActionAssembler::Build(bool end) const {
  Bytes out = bytes_;
  for (const Fixup& f : fixups_) {
    // Every fixup's label must be bound by now. An unbound label throws logic_error, and an index
    // that was never created throws from at.
    const std::ptrdiff_t target = labels_.at(static_cast<std::size_t>(f.label));
    if (target < 0) throw std::logic_error("jump to a label that was never bound");
    // The offset counts from the end of the jump record. A label bound 10 bytes before that point
    // gives -10, stored as F6 FF.
    const std::ptrdiff_t offset = target - static_cast<std::ptrdiff_t>(f.after);
    out[f.at] = static_cast<std::uint8_t>(offset);
    out[f.at + 1] = static_cast<std::uint8_t>(offset >> 8);
  }
  // The end action is appended only when asked for. Nested bodies are built without it.
  if (end) out.push_back(kActionEnd);
  return out;
}

}  // namespace testsupport
