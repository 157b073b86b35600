#pragma once

// A small assembler for action records (the bodies of DoAction tags):
// tests and benchmarks write scripts as sequences of actions with labels
// for jumps, and nested bodies for functions, with and try, and get the
// bytes the format stores. No outside compiler is involved.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/swf_writer.h"

namespace testsupport {

// Action codes as stored.
enum ActionOpcode : std::uint8_t {
  kActionEnd = 0x00,
  kActionNextFrame = 0x04,
  kActionPrevFrame = 0x05,
  kActionPlay = 0x06,
  kActionStop = 0x07,
  kActionAdd = 0x0A,
  kActionSubtract = 0x0B,
  kActionMultiply = 0x0C,
  kActionDivide = 0x0D,
  kActionEquals = 0x0E,
  kActionLess = 0x0F,
  kActionAnd = 0x10,
  kActionOr = 0x11,
  kActionNot = 0x12,
  kActionStringEquals = 0x13,
  kActionStringLength = 0x14,
  kActionStringExtract = 0x15,
  kActionPop = 0x17,
  kActionToInteger = 0x18,
  kActionGetVariable = 0x1C,
  kActionSetVariable = 0x1D,
  kActionSetTarget2 = 0x20,
  kActionStringAdd = 0x21,
  kActionGetProperty = 0x22,
  kActionSetProperty = 0x23,
  kActionCloneSprite = 0x24,
  kActionRemoveSprite = 0x25,
  kActionTrace = 0x26,
  kActionStringLess = 0x29,
  kActionThrow = 0x2A,
  kActionCastOp = 0x2B,
  kActionImplementsOp = 0x2C,
  kActionRandomNumber = 0x30,
  kActionMbStringLength = 0x31,
  kActionCharToAscii = 0x32,
  kActionAsciiToChar = 0x33,
  kActionGetTime = 0x34,
  kActionMbStringExtract = 0x35,
  kActionDelete = 0x3A,
  kActionDelete2 = 0x3B,
  kActionDefineLocal = 0x3C,
  kActionCallFunction = 0x3D,
  kActionReturn = 0x3E,
  kActionModulo = 0x3F,
  kActionNewObject = 0x40,
  kActionDefineLocal2 = 0x41,
  kActionInitArray = 0x42,
  kActionInitObject = 0x43,
  kActionTypeOf = 0x44,
  kActionTargetPath = 0x45,
  kActionEnumerate = 0x46,
  kActionAdd2 = 0x47,
  kActionLess2 = 0x48,
  kActionEquals2 = 0x49,
  kActionToNumber = 0x4A,
  kActionToString = 0x4B,
  kActionPushDuplicate = 0x4C,
  kActionStackSwap = 0x4D,
  kActionGetMember = 0x4E,
  kActionSetMember = 0x4F,
  kActionIncrement = 0x50,
  kActionDecrement = 0x51,
  kActionCallMethod = 0x52,
  kActionNewMethod = 0x53,
  kActionInstanceOf = 0x54,
  kActionEnumerate2 = 0x55,
  kActionBitAnd = 0x60,
  kActionBitOr = 0x61,
  kActionBitXor = 0x62,
  kActionBitLShift = 0x63,
  kActionBitRShift = 0x64,
  kActionBitURShift = 0x65,
  kActionStrictEquals = 0x66,
  kActionGreater = 0x67,
  kActionStringGreater = 0x68,
  kActionExtends = 0x69,
  kActionGotoFrame = 0x81,
  kActionGetUrl = 0x83,
  kActionStoreRegister = 0x87,
  kActionConstantPool = 0x88,
  kActionWaitForFrame = 0x8A,
  kActionSetTarget = 0x8B,
  kActionGotoLabel = 0x8C,
  kActionWaitForFrame2 = 0x8D,
  kActionDefineFunction2 = 0x8E,
  kActionTry = 0x8F,
  kActionWith = 0x94,
  kActionPush = 0x96,
  kActionJump = 0x99,
  kActionGetUrl2 = 0x9A,
  kActionDefineFunction = 0x9B,
  kActionIf = 0x9D,
  kActionCall = 0x9E,
  kActionGotoFrame2 = 0x9F,
};

// Values of a Push record.
struct Null {};
struct Undefined {};
struct Register {
  std::uint8_t index;
};
struct Constant {
  std::uint16_t index;  // into the constant pool
};
// A double, stored as type 6; Int stores a 32-bit integer (type 7) and
// Float a single-precision value (type 1).
struct Int {
  std::int32_t value;
};
struct Float {
  float value;
};
using PushValue = std::variant<std::string, const char*, double, Int, Float, bool, Null, Undefined, Register, Constant>;

class ActionAssembler {
 public:
  using Label = int;

  // Any record without operands (kActionAdd2, kActionTrace, ...).
  ActionAssembler& Op(std::uint8_t code);
  // A record with raw operand bytes (for damaged or unusual records).
  ActionAssembler& Record(std::uint8_t code, const Bytes& operands);
  ActionAssembler& Push(std::initializer_list<PushValue> values) { return Push(std::vector<PushValue>(values)); }
  ActionAssembler& Push(const std::vector<PushValue>& values);
  ActionAssembler& ConstantPool(const std::vector<std::string>& strings);
  ActionAssembler& StoreRegister(std::uint8_t index);
  ActionAssembler& GotoFrame(std::uint16_t frame);
  ActionAssembler& GotoLabel(const std::string& label);
  ActionAssembler& GotoFrame2(bool play, std::uint16_t sceneBias = 0);
  ActionAssembler& SetTarget(const std::string& target);
  ActionAssembler& GetUrl(const std::string& url, const std::string& target);
  ActionAssembler& GetUrl2(std::uint8_t flags);
  ActionAssembler& WaitForFrame(std::uint16_t frame, std::uint8_t skip);

  Label NewLabel();
  ActionAssembler& Bind(Label label);
  ActionAssembler& Jump(Label label);
  ActionAssembler& If(Label label);

  // DefineFunction: an empty name leaves the function on the stack.
  ActionAssembler& DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                  const ActionAssembler& body);
  struct Param {
    std::uint8_t reg;  // 0: a named local
    std::string name;
  };
  ActionAssembler& DefineFunction2(const std::string& name, std::uint8_t registers, std::uint16_t flags,
                                   const std::vector<Param>& params, const ActionAssembler& body);
  ActionAssembler& With(const ActionAssembler& body);
  // Try with an optional catch (by variable name, or in a register when
  // catchRegister >= 0) and an optional finally.
  struct TryParts {
    const ActionAssembler* catchBody = nullptr;
    std::string catchName;
    int catchRegister = -1;
    const ActionAssembler* finallyBody = nullptr;
  };
  ActionAssembler& Try(const ActionAssembler& body, const TryParts& parts);

  // Convenience for common sequences.
  ActionAssembler& Trace() { return Op(kActionTrace); }
  // push name, value; SetVariable
  ActionAssembler& Set(const std::string& name, PushValue value);
  // push name; GetVariable
  ActionAssembler& Get(const std::string& name);
  // push args (reversed), count, name; CallFunction
  ActionAssembler& CallFunction(const std::string& name, int argc);
  // expects: args..., object on the stack; pushes count and name; CallMethod
  ActionAssembler& CallMethod(const std::string& name, int argc);

  // The records (without a final End unless `end`).
  Bytes Build(bool end = true) const;
  std::size_t Size() const { return bytes_.size(); }

 private:
  struct Fixup {
    std::size_t at;     // offset of the 16-bit branch field
    std::size_t after;  // offset just after the record
    Label label;
  };
  ActionAssembler& Emit(std::uint8_t code, const Bytes& operands);
  Bytes bytes_;
  std::vector<std::ptrdiff_t> labels_;
  std::vector<Fixup> fixups_;
};

}  // namespace testsupport
