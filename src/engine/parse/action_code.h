#pragma once

// The decoded form of an action record list (a DoAction, DoInitAction or
// clip-event body): read once, then run many times. Every record becomes
// one instruction (a Push of n values becomes n instructions), jumps point
// at instruction indices, constant-pool and literal strings live in one
// table per block, function bodies are separate ranges of the same
// instruction array, and with/try regions are marked by edge instructions
// so that the interpreter notices when the program counter leaves them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class Op : std::uint8_t {
  kEnd,        // end of the block (or of a function body)
  kRegionEdge, // a with/try region starts or ends right after this
  kUnknown,    // a record this interpreter does not know: skipped

  // Timeline control (SWF 3).
  kNextFrame, kPrevFrame, kPlay, kStop, kToggleQuality, kStopSounds,
  kGotoFrame,     // a: frame index (from 0)
  kGetUrl,        // a: url literal, b: target literal
  kWaitForFrame,  // a: frame index, b: instruction to go to when not loaded
  kSetTarget,     // a: target literal
  kGotoLabel,     // a: label literal

  // Stack machine (SWF 4).
  kAdd, kSubtract, kMultiply, kDivide, kEquals, kLess, kAnd, kOr, kNot,
  kStringEquals, kStringLength, kStringExtract, kPop, kToInteger,
  kGetVariable, kSetVariable, kSetTarget2, kStringAdd, kGetProperty,
  kSetProperty, kCloneSprite, kRemoveSprite, kTrace, kStartDrag, kEndDrag,
  kStringLess, kRandomNumber, kMbStringLength, kCharToAscii, kAsciiToChar,
  kGetTime, kMbStringExtract, kMbCharToAscii, kMbAsciiToChar,
  kWaitForFrame2,  // a: instruction to go to when not loaded
  kCall,
  kGotoFrame2,     // flags: 1 = play, a: scene bias
  kGetUrl2,        // flags: the method and load bits
  kJump,           // a: target instruction
  kIf,             // a: target instruction
  kPushString,     // a: literal
  kPushNumber,     // number
  kPushNull, kPushUndefined,
  kPushRegister,   // a: register
  kPushBool,       // a: 0 or 1
  kPushConstant,   // a: index into the current constant pool
  kStoreRegister,  // a: register
  kFsCommand2,

  // Objects and functions (SWF 5).
  kCallFunction, kCallMethod,
  kConstantPool,   // a: index into ActionCode::pools
  kDefineFunction, // a: index into ActionCode::functions
  kDefineLocal, kDefineLocal2, kDelete, kDelete2, kEnumerate, kEquals2,
  kGetMember, kInitArray, kInitObject, kNewMethod, kNewObject, kSetMember,
  kTargetPath,
  kWith,           // a: the instruction that ends the region
  kToNumber, kToString, kTypeOf, kAdd2, kLess2, kModulo, kBitAnd,
  kBitLShift, kBitOr, kBitRShift, kBitURShift, kBitXor, kDecrement,
  kIncrement, kPushDuplicate, kReturn, kStackSwap,

  // SWF 6 and 7.
  kInstanceOf, kEnumerate2, kStrictEquals, kGreater, kStringGreater,
  kExtends, kCastOp, kImplementsOp,
  kTry,            // a: index into ActionCode::tries
  kThrow,
};

struct Instruction {
  Op op = Op::kEnd;
  std::uint8_t flags = 0;
  std::uint32_t a = 0;
  union {
    double number;
    struct {
      std::uint32_t b;
      std::uint32_t c;
    };
  };
  Instruction() : number(0) {}
};

inline constexpr std::uint32_t kNoLiteral = 0xFFFFFFFFu;

// DefineFunction2 flags, as stored.
enum FunctionFlag : std::uint16_t {
  kPreloadThis = 0x0001,
  kSuppressThis = 0x0002,
  kPreloadArguments = 0x0004,
  kSuppressArguments = 0x0008,
  kPreloadSuper = 0x0010,
  kSuppressSuper = 0x0020,
  kPreloadRoot = 0x0040,
  kPreloadParent = 0x0080,
  kPreloadGlobal = 0x0100,
};

struct FunctionInfo {
  struct Param {
    std::uint8_t reg = 0;  // DefineFunction2: the register that receives it (0: a variable)
    std::uint32_t name = kNoLiteral;
  };
  std::uint32_t name = kNoLiteral;  // kNoLiteral or an empty literal: anonymous
  std::vector<Param> params;
  bool version2 = false;            // DefineFunction2: registers and preloads
  std::uint8_t registerCount = 0;
  std::uint16_t flags = 0;
  std::uint32_t begin = 0;          // first instruction of the body; the body ends at a kEnd
};

// A try/catch/finally statement: instruction ranges [tryBegin, catchBegin),
// [catchBegin, finallyBegin), [finallyBegin, end). Each boundary index is
// a kRegionEdge instruction.
struct TryInfo {
  std::uint32_t tryBegin = 0, catchBegin = 0, finallyBegin = 0, end = 0;
  bool hasCatch = false, hasFinally = false;
  bool catchInRegister = false;
  std::uint32_t catchRegister = 0;
  std::uint32_t catchName = kNoLiteral;
};

struct ActionCode {
  std::vector<Instruction> instructions;  // the main block starts at 0
  std::vector<std::string> literals;      // UTF-8
  std::vector<FunctionInfo> functions;
  std::vector<TryInfo> tries;
  std::vector<std::vector<std::uint32_t>> pools;  // literal indices of each ConstantPool
  int version = 0;                                // the movie's SWF version
  bool truncated = false;                         // decoding stopped at a damaged record or a limit
};

// Events of onClipEvent handlers (PlaceObject2/3 clip actions), as the
// flags are stored (the SWF 6 layout; SWF 5's 16 bits are its low half).
enum ClipEvent : std::uint32_t {
  kEventKeyUp = 1u << 7,
  kEventKeyDown = 1u << 6,
  kEventMouseUp = 1u << 5,
  kEventMouseDown = 1u << 4,
  kEventMouseMove = 1u << 3,
  kEventUnload = 1u << 2,
  kEventEnterFrame = 1u << 1,
  kEventLoad = 1u << 0,
  kEventDragOver = 1u << 15,
  kEventRollOut = 1u << 14,
  kEventRollOver = 1u << 13,
  kEventReleaseOutside = 1u << 12,
  kEventRelease = 1u << 11,
  kEventPress = 1u << 10,
  kEventInitialize = 1u << 9,
  kEventData = 1u << 8,
  kEventConstruct = 1u << 18,
  kEventKeyPress = 1u << 17,
  kEventDragOut = 1u << 16,
};

struct ClipEventHandler {
  std::uint32_t events = 0;  // ClipEvent bits
  std::uint8_t keyCode = 0;  // kEventKeyPress
  std::shared_ptr<const ActionCode> code;
};

// Instructions at most per decoded list (the list's size bounds them too).
inline constexpr std::size_t kMaxDecodedInstructions = 1u << 24;

// Reads an action record list. `version` is the movie's SWF version: the
// strings of movies before SWF 6 are in the system code page (read as
// Latin-1 unless they are valid UTF-8). Decoding stops (marking the code
// truncated) at `maxInstructions`. Never throws on bad input: damaged
// records end the block they are in.
std::shared_ptr<const ActionCode> DecodeActions(const std::uint8_t* data, std::size_t size, int version,
                                                std::size_t maxInstructions = kMaxDecodedInstructions);

}  // namespace engine
