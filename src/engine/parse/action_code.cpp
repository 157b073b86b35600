/*
 * Decodes a stream of action records into one flat instruction list held in a shared ActionCode,
 * with strings interned as literals and side tables for constant pools, functions and try regions.
 * Run decodes the top-level bytes as one block, then each function body that DefineFunction
 * queued, each as its own block. Inside a block, DecodeSequence walks records forward and maps
 * each record offset to its first instruction; jumps, waits, with and try regions store byte
 * targets as Fixups that are resolved after the block is walked. A target in the middle of a
 * record starts an extra sequence there. block_ points at the block being decoded, so Resolve,
 * Reference and SkipRecords work only during DecodeBlock, and an instruction budget caps the
 * output.
 */
#include "engine/parse/action_code.h"

#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>

#include "platform/utf16.h"

namespace engine {

namespace {

// Record codes as stored.
enum Code : std::uint8_t {
  kActEnd = 0x00,
  kActNextFrame = 0x04,
  kActPrevFrame = 0x05,
  kActPlay = 0x06,
  kActStop = 0x07,
  kActToggleQuality = 0x08,
  kActStopSounds = 0x09,
  // Codes from 0x80 up carry a two-byte little-endian length and a body; codes below that are one
  // byte long.
  kActGotoFrame = 0x81,
  kActGetUrl = 0x83,
  kActStoreRegister = 0x87,
  kActConstantPool = 0x88,
  kActWaitForFrame = 0x8A,
  kActSetTarget = 0x8B,
  kActGotoLabel = 0x8C,
  kActWaitForFrame2 = 0x8D,
  kActDefineFunction2 = 0x8E,
  kActTry = 0x8F,
  kActWith = 0x94,
  kActPush = 0x96,
  kActJump = 0x99,
  kActGetUrl2 = 0x9A,
  kActDefineFunction = 0x9B,
  kActIf = 0x9D,
  kActCall = 0x9E,
  kActGotoFrame2 = 0x9F,
};

// Strings of movies before SWF 6 are in the system code page: bytes that
// are not valid UTF-8 are read as Latin-1.
std::string SourceTextToUtf8(std::string bytes, int version) {
  // A string is returned unchanged for version 6 and up, or when it is already valid UTF-8;
  // otherwise each byte value 0-255 is passed to platform::AppendUtf8 as a code point, so a lone
  // byte 0xE9 is treated as Latin-1.
  if (version >= 6 || platform::IsValidUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) platform::AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

// Records without operands map straight to an instruction.
Op SimpleOp(std::uint8_t code) {
  // Codes not listed here give kUnknown; DecodeRecord reaches this switch only for codes it does
  // not handle itself.
  switch (code) {
    case kActNextFrame: return Op::kNextFrame;
    case kActPrevFrame: return Op::kPrevFrame;
    case kActPlay: return Op::kPlay;
    case kActStop: return Op::kStop;
    case kActToggleQuality: return Op::kToggleQuality;
    case kActStopSounds: return Op::kStopSounds;
    case 0x0A: return Op::kAdd;
    case 0x0B: return Op::kSubtract;
    case 0x0C: return Op::kMultiply;
    case 0x0D: return Op::kDivide;
    case 0x0E: return Op::kEquals;
    case 0x0F: return Op::kLess;
    case 0x10: return Op::kAnd;
    case 0x11: return Op::kOr;
    case 0x12: return Op::kNot;
    case 0x13: return Op::kStringEquals;
    case 0x14: return Op::kStringLength;
    case 0x15: return Op::kStringExtract;
    case 0x17: return Op::kPop;
    case 0x18: return Op::kToInteger;
    case 0x1C: return Op::kGetVariable;
    case 0x1D: return Op::kSetVariable;
    case 0x20: return Op::kSetTarget2;
    case 0x21: return Op::kStringAdd;
    case 0x22: return Op::kGetProperty;
    case 0x23: return Op::kSetProperty;
    case 0x24: return Op::kCloneSprite;
    case 0x25: return Op::kRemoveSprite;
    case 0x26: return Op::kTrace;
    case 0x27: return Op::kStartDrag;
    case 0x28: return Op::kEndDrag;
    case 0x29: return Op::kStringLess;
    case 0x2A: return Op::kThrow;
    case 0x2B: return Op::kCastOp;
    case 0x2C: return Op::kImplementsOp;
    case 0x2D: return Op::kFsCommand2;
    case 0x30: return Op::kRandomNumber;
    case 0x31: return Op::kMbStringLength;
    case 0x32: return Op::kCharToAscii;
    case 0x33: return Op::kAsciiToChar;
    case 0x34: return Op::kGetTime;
    case 0x35: return Op::kMbStringExtract;
    case 0x36: return Op::kMbCharToAscii;
    case 0x37: return Op::kMbAsciiToChar;
    case 0x3A: return Op::kDelete;
    case 0x3B: return Op::kDelete2;
    case 0x3C: return Op::kDefineLocal;
    case 0x3D: return Op::kCallFunction;
    case 0x3E: return Op::kReturn;
    case 0x3F: return Op::kModulo;
    case 0x40: return Op::kNewObject;
    case 0x41: return Op::kDefineLocal2;
    case 0x42: return Op::kInitArray;
    case 0x43: return Op::kInitObject;
    case 0x44: return Op::kTypeOf;
    case 0x45: return Op::kTargetPath;
    case 0x46: return Op::kEnumerate;
    case 0x47: return Op::kAdd2;
    case 0x48: return Op::kLess2;
    case 0x49: return Op::kEquals2;
    case 0x4A: return Op::kToNumber;
    case 0x4B: return Op::kToString;
    case 0x4C: return Op::kPushDuplicate;
    case 0x4D: return Op::kStackSwap;
    case 0x4E: return Op::kGetMember;
    case 0x4F: return Op::kSetMember;
    case 0x50: return Op::kIncrement;
    case 0x51: return Op::kDecrement;
    case 0x52: return Op::kCallMethod;
    case 0x53: return Op::kNewMethod;
    case 0x54: return Op::kInstanceOf;
    case 0x55: return Op::kEnumerate2;
    case 0x60: return Op::kBitAnd;
    case 0x61: return Op::kBitOr;
    case 0x62: return Op::kBitXor;
    case 0x63: return Op::kBitLShift;
    case 0x64: return Op::kBitRShift;
    case 0x65: return Op::kBitURShift;
    case 0x66: return Op::kStrictEquals;
    case 0x67: return Op::kGreater;
    case 0x68: return Op::kStringGreater;
    case 0x69: return Op::kExtends;
    case kActCall: return Op::kCall;
    default: return Op::kUnknown;
  }
}

// Bounded little-endian reads inside one record.
class RecordReader {
 public:
  // pos and end are absolute offsets into data; every read checks Has first, so pos_ never passes
  // end_ and end_ - pos_ cannot wrap.
  RecordReader(const std::uint8_t* data, std::size_t pos, std::size_t end) : data_(data), pos_(pos), end_(end) {}
  bool Has(std::size_t n) const { return end_ - pos_ >= n; }
  std::size_t Pos() const { return pos_; }
  bool U8(std::uint8_t& v) {
    if (!Has(1)) return false;
    v = data_[pos_++];
    return true;
  }
  bool U16(std::uint16_t& v) {
    if (!Has(2)) return false;
    // The low byte comes first: bytes 0x34 0x12 give 0x1234.
    v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  bool U32(std::uint32_t& v) {
    if (!Has(4)) return false;
    v = 0;
    // The loop starts at the fourth byte, so the last byte ends up highest: bytes 01 00 00 00 give
    // 1.
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::size_t>(i)];
    pos_ += 4;
    return true;
  }
  // A zero-terminated string ending inside the record.
  bool String(std::string& out) {
    const std::size_t start = pos_;
    while (pos_ < end_ && data_[pos_] != 0) ++pos_;
    // With no zero before end_, the read fails and pos_ is left at end_.
    if (pos_ >= end_) return false;
    out.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
    ++pos_;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t pos_;
  std::size_t end_;
};

class Decoder {
 public:
  Decoder(const std::uint8_t* data, std::size_t size, int version, std::size_t maxInstructions)
      : data_(data), size_(size), code_(std::make_shared<ActionCode>()) {
    code_->version = version;
    // Instructions cannot outnumber twice the bytes (a marker and a
    // one-byte record per byte) by much; out-of-line sequences add a few.
    budget_ = std::min<std::size_t>(std::min(maxInstructions, kMaxDecodedInstructions), 4 * size + 64);
  }

  std::shared_ptr<const ActionCode> Run() {
    // The top-level block needs no start index; its first instruction is index 0.
    DecodeBlock(0, size_, nullptr);
    // Function bodies, in the order they were met (nested ones queue more).
    while (!bodies_.empty()) {
      // The body is copied before pop_front because decoding it may queue nested bodies onto the
      // same deque.
      const PendingBody body = bodies_.front();
      bodies_.pop_front();
      std::uint32_t begin = 0;
      DecodeBlock(body.begin, body.end, &begin);
      // begin becomes the index of the first instruction emitted for the body.
      code_->functions[body.function].begin = begin;
    }
    return code_;
  }

 private:
  // A reference to a byte offset of the current block, resolved once the
  // block is decoded: the instruction field to patch.
  struct Fixup {
    // For kA and kB this is an instruction index; for the try fields it is an index into
    // code_->tries.
    std::uint32_t instruction;
    enum class Field : std::uint8_t { kA, kB, kTryCatch, kTryFinally, kTryEnd, kTryBegin } field;
    std::size_t target;
  };
  struct PendingBody {
    std::size_t begin, end;
    std::uint32_t function;
  };
  struct Block {
    std::size_t begin = 0, end = 0;
    // An offset that is a region edge maps to its kRegionEdge marker, and the block end maps to
    // the main kEnd once it is reached.
    std::unordered_map<std::size_t, std::uint32_t> offsets;  // record (or edge) offset -> instruction
    // Offsets where a with or try region ends; a record starting at one gets a kRegionEdge
    // instruction before its own.
    std::set<std::size_t> edges;
    std::vector<Fixup> fixups;
    // Index of the main sequence's kEnd; targets outside the block, or met after the budget is
    // full, resolve to it.
    std::uint32_t endIndex = 0;
  };

  // Emit does not check the budget, so a kEnd or joining kJump can still be added once this is
  // true.
  bool Full() const { return code_->instructions.size() >= budget_; }

  std::uint32_t Emit(Op op) {
    Instruction ins;
    ins.op = op;
    code_->instructions.push_back(ins);
    return static_cast<std::uint32_t>(code_->instructions.size() - 1);
  }
  Instruction& At(std::uint32_t index) { return code_->instructions[index]; }

  // Text is converted before interning, so two byte strings with the same UTF-8 share one index.
  std::uint32_t Literal(std::string bytes) {
    std::string text = SourceTextToUtf8(bytes, code_->version);
    auto it = literalIndex_.find(text);
    if (it != literalIndex_.end()) return it->second;
    const auto index = static_cast<std::uint32_t>(code_->literals.size());
    literalIndex_.emplace(text, index);
    code_->literals.push_back(std::move(text));
    return index;
  }

  // Not reentrant: block_ points at a local Block, which is why function bodies are queued instead
  // of decoded inline.
  void DecodeBlock(std::size_t begin, std::size_t end, std::uint32_t* firstIndex) {
    Block block;
    block.begin = begin;
    block.end = end;
    block_ = &block;
    const auto first = static_cast<std::uint32_t>(code_->instructions.size());
    if (firstIndex) *firstIndex = first;
    DecodeSequence(begin, /*main=*/true);
    // Resolve references; targets in the middle of a record start
    // sequences of their own, which may add references.
    for (std::size_t i = 0; i < block.fixups.size(); ++i) {
      const Fixup fixup = block.fixups[i];
      const std::uint32_t index = Resolve(fixup.target);
      Apply(fixup, index);
    }
    block_ = nullptr;
  }

  std::uint32_t Resolve(std::size_t target) {
    Block& block = *block_;
    // A jump with a negative absolute target was given size_, which lies at or past every block
    // end, so it also lands here.
    if (target < block.begin || target >= block.end) return block.endIndex;
    auto it = block.offsets.find(target);
    if (it != block.offsets.end()) return it->second;
    if (Full()) return block.endIndex;
    const auto index = static_cast<std::uint32_t>(code_->instructions.size());
    // The target sits inside a record or past where the main sequence stopped. Its bytes are
    // decoded as records from there; the first instruction of that run, always at least a kEnd or
    // kJump, is at the current size.
    DecodeSequence(target, /*main=*/false);
    return index;
  }

  void Apply(const Fixup& fixup, std::uint32_t index) {
    switch (fixup.field) {
      case Fixup::Field::kA: At(fixup.instruction).a = index; break;
      case Fixup::Field::kB: At(fixup.instruction).b = index; break;
      case Fixup::Field::kTryBegin: code_->tries[fixup.instruction].tryBegin = index; break;
      case Fixup::Field::kTryCatch: code_->tries[fixup.instruction].catchBegin = index; break;
      case Fixup::Field::kTryFinally: code_->tries[fixup.instruction].finallyBegin = index; break;
      case Fixup::Field::kTryEnd: code_->tries[fixup.instruction].end = index; break;
    }
  }

  // Decodes records from `pos` until the block ends, a damaged record, or
  // (for a sequence starting inside a record) an offset already decoded,
  // which it joins with a jump.
  void DecodeSequence(std::size_t pos, bool main) {
    Block& block = *block_;
    for (;;) {
      // Extra sequences stop at any offset already decoded and jump to it, so each offset is
      // decoded once; the main sequence only moves forward, since next is never below recordEnd.
      if (!main) {
        auto it = block.offsets.find(pos);
        if (it != block.offsets.end()) {
          At(Emit(Op::kJump)).a = it->second;
          return;
        }
      }
      if (pos >= block.end || Full()) break;
      // References to a region edge then land on the marker, not on the record after it.
      if (block.edges.count(pos)) {
        block.offsets.emplace(pos, Emit(Op::kRegionEdge));
      } else {
        // If the record emits nothing, as an empty Push does, the offset points at whatever is
        // emitted next.
        block.offsets.emplace(pos, static_cast<std::uint32_t>(code_->instructions.size()));
      }
      const std::uint8_t code = data_[pos];
      // The End offset is already mapped, so references to it reach the kEnd emitted below.
      if (code == kActEnd) break;
      std::size_t length = 0;
      std::size_t bodyPos = pos + 1;
      if (code >= 0x80) {
        if (block.end - bodyPos < 2) break;
        length = static_cast<std::size_t>(data_[bodyPos] | (data_[bodyPos + 1] << 8));
        bodyPos += 2;
      }
      // A record whose body runs past the block ends the sequence and marks the code truncated.
      if (block.end - bodyPos < length) break;
      const std::size_t recordEnd = bodyPos + length;
      std::size_t next = recordEnd;
      // next defaults to recordEnd; DefineFunction moves it past the function body.
      if (!DecodeRecord(code, bodyPos, recordEnd, next)) break;
      pos = next;
    }
    // Truncated means decoding stopped before the block end on a byte that is not End: a damaged
    // or cut record, or a full budget. Sequences that joined with a jump return above and never
    // reach this line.
    code_->truncated = code_->truncated || (pos < block.end && data_[pos] != kActEnd);
    const std::uint32_t end = Emit(Op::kEnd);
    if (main) {
      block.endIndex = end;
      // An extra sequence that runs into the block end then jumps to this kEnd.
      if (pos >= block.end) block.offsets.emplace(block.end, end);
    }
  }

  void Reference(std::uint32_t instruction, Fixup::Field field, std::size_t target) {
    block_->fixups.push_back({instruction, field, target});
  }

  // Decodes one record into instructions; `next` is where decoding goes on
  // (past a function body). False: the record is damaged.
  bool DecodeRecord(std::uint8_t code, std::size_t bodyPos, std::size_t recordEnd, std::size_t& next) {
    // The reader is bounded by recordEnd, so operands never read into the next record; unread
    // bytes are skipped because decoding resumes at next.
    RecordReader in(data_, bodyPos, recordEnd);
    switch (code) {
      case kActGotoFrame: {
        std::uint16_t frame;
        if (!in.U16(frame)) return false;
        At(Emit(Op::kGotoFrame)).a = frame;
        return true;
      }
      case kActGetUrl: {
        std::string url, target;
        if (!in.String(url) || !in.String(target)) return false;
        const std::uint32_t i = Emit(Op::kGetUrl);
        At(i).a = Literal(url);
        At(i).b = Literal(target);
        return true;
      }
      case kActStoreRegister: {
        std::uint8_t reg;
        if (!in.U8(reg)) return false;
        At(Emit(Op::kStoreRegister)).a = reg;
        return true;
      }
      case kActConstantPool: return ConstantPool(in);
      case kActWaitForFrame: {
        std::uint16_t frame;
        std::uint8_t skip;
        if (!in.U16(frame) || !in.U8(skip)) return false;
        const std::uint32_t i = Emit(Op::kWaitForFrame);
        At(i).a = frame;
        // skip counts records after this one; SkipRecords turns it into a byte offset, which is
        // then resolved like a jump target.
        Reference(i, Fixup::Field::kB, SkipRecords(recordEnd, skip));
        return true;
      }
      case kActWaitForFrame2: {
        std::uint8_t skip;
        if (!in.U8(skip)) return false;
        Reference(Emit(Op::kWaitForFrame2), Fixup::Field::kA, SkipRecords(recordEnd, skip));
        return true;
      }
      case kActSetTarget:
      case kActGotoLabel: {
        std::string text;
        if (!in.String(text)) return false;
        At(Emit(code == kActSetTarget ? Op::kSetTarget : Op::kGotoLabel)).a = Literal(text);
        return true;
      }
      case kActDefineFunction:
      case kActDefineFunction2: return DefineFunction(in, code == kActDefineFunction2, recordEnd, next);
      case kActTry: return Try(in, recordEnd);
      case kActWith: {
        std::uint16_t size;
        if (!in.U16(size)) return false;
        // The end is clamped to the block, and recording it as an edge puts a kRegionEdge marker
        // before the record found there.
        const std::size_t end = std::min(recordEnd + size, block_->end);
        block_->edges.insert(end);
        Reference(Emit(Op::kWith), Fixup::Field::kA, end);
        return true;
      }
      case kActPush: return Push(in);
      case kActJump:
      case kActIf: {
        std::uint16_t raw;
        if (!in.U16(raw)) return false;
        // The offset is signed and counts from the record's end: raw 0xFFFB is -5, so the target
        // is recordEnd - 5.
        const auto offset = static_cast<std::int16_t>(raw);
        const std::int64_t target = static_cast<std::int64_t>(recordEnd) + offset;
        const std::uint32_t i = Emit(code == kActJump ? Op::kJump : Op::kIf);
        Reference(i, Fixup::Field::kA, target < 0 ? size_ : static_cast<std::size_t>(target));
        return true;
      }
      case kActGetUrl2: {
        std::uint8_t flags;
        if (!in.U8(flags)) return false;
        At(Emit(Op::kGetUrl2)).flags = flags;
        return true;
      }
      case kActGotoFrame2: {
        std::uint8_t flags;
        if (!in.U8(flags)) return false;
        std::uint16_t bias = 0;
        // The bias is present only with flag 0x02 and is 0 otherwise; only bit 0 of the flags,
        // play after the goto, is kept.
        if ((flags & 0x02) && !in.U16(bias)) return false;
        const std::uint32_t i = Emit(Op::kGotoFrame2);
        At(i).flags = flags & 0x01;
        At(i).a = bias;
        return true;
      }
      default:
        // Unhandled long records still have their bodies skipped, since decoding resumes at
        // recordEnd.
        Emit(SimpleOp(code));
        return true;
    }
  }

  // The offset after `count` records from `pos` (the WaitForFrame skip).
  std::size_t SkipRecords(std::size_t pos, std::size_t count) const {
    const std::size_t end = block_->end;
    for (std::size_t i = 0; i < count && pos < end; ++i) {
      const std::uint8_t code = data_[pos++];
      if (code >= 0x80) {
        if (end - pos < 2) return end;
        // A length that runs past the block end is clamped by the min below.
        pos += 2 + static_cast<std::size_t>(data_[pos] | (data_[pos + 1] << 8));
      }
    }
    return std::min(pos, end);
  }

  bool ConstantPool(RecordReader& in) {
    std::uint16_t count;
    if (!in.U16(count)) return false;
    std::vector<std::uint32_t> pool;
    pool.reserve(count);
    std::string s;
    // A pool cut short keeps the strings it has.
    for (std::uint16_t i = 0; i < count && in.String(s); ++i) pool.push_back(Literal(s));
    At(Emit(Op::kConstantPool)).a = static_cast<std::uint32_t>(code_->pools.size());
    code_->pools.push_back(std::move(pool));
    return true;
  }

  bool Push(RecordReader& in) {
    // Each value becomes one instruction; a full budget or a bad value ends the values without
    // failing the record, so truncated is not set.
    while (in.Has(1) && !Full()) {
      std::uint8_t type;
      in.U8(type);
      switch (type) {
        case 0: {
          std::string s;
          if (!in.String(s)) return true;
          At(Emit(Op::kPushString)).a = Literal(s);
          break;
        }
        case 1: {
          std::uint32_t bits;
          if (!in.U32(bits)) return true;
          float f;
          std::memcpy(&f, &bits, 4);
          At(Emit(Op::kPushNumber)).number = static_cast<double>(f);
          break;
        }
        case 2: Emit(Op::kPushNull); break;
        case 3: Emit(Op::kPushUndefined); break;
        case 4:
        case 5:
        case 8: {
          std::uint8_t v;
          if (!in.U8(v)) return true;
          const Op op = type == 4 ? Op::kPushRegister : type == 5 ? Op::kPushBool : Op::kPushConstant;
          // A bool is stored in a as 0 or 1; type 8 is a one-byte pool index, type 9 below takes
          // two bytes.
          At(Emit(op)).a = type == 5 ? (v != 0) : v;
          break;
        }
        case 6: {
          // Two little-endian 32-bit halves, the high one first.
          std::uint32_t hi, lo;
          if (!in.U32(hi) || !in.U32(lo)) return true;
          const std::uint64_t bits = (static_cast<std::uint64_t>(hi) << 32) | lo;
          double d;
          std::memcpy(&d, &bits, 8);
          At(Emit(Op::kPushNumber)).number = d;
          break;
        }
        case 7: {
          std::uint32_t v;
          if (!in.U32(v)) return true;
          At(Emit(Op::kPushNumber)).number = static_cast<double>(static_cast<std::int32_t>(v));
          break;
        }
        case 9: {
          std::uint16_t v;
          if (!in.U16(v)) return true;
          At(Emit(Op::kPushConstant)).a = v;
          break;
        }
        default:
          return true;  // an unknown type ends the record's values
      }
    }
    return true;
  }

  bool DefineFunction(RecordReader& in, bool version2, std::size_t recordEnd, std::size_t& next) {
    FunctionInfo info;
    info.version2 = version2;
    std::string name;
    std::uint16_t count;
    if (!in.String(name) || !in.U16(count)) return false;
    info.name = Literal(name);
    // The second form has a register count and flags before the parameters, and a register byte
    // before each parameter name.
    if (version2 && (!in.U8(info.registerCount) || !in.U16(info.flags))) return false;
    for (std::uint16_t i = 0; i < count; ++i) {
      FunctionInfo::Param param;
      std::string paramName;
      if (version2 && !in.U8(param.reg)) return false;
      if (!in.String(paramName)) return false;
      param.name = Literal(paramName);
      info.params.push_back(param);
    }
    std::uint16_t codeSize;
    if (!in.U16(codeSize)) return false;
    // The body is the codeSize bytes right after the record, clamped to the block end; it is
    // decoded later as its own block, so its jumps resolve only inside it.
    const std::size_t bodyEnd = std::min(recordEnd + codeSize, block_->end);
    const auto function = static_cast<std::uint32_t>(code_->functions.size());
    code_->functions.push_back(std::move(info));
    At(Emit(Op::kDefineFunction)).a = function;
    // Functions met while decoding a body queue behind the ones already waiting.
    bodies_.push_back({recordEnd, bodyEnd, function});
    // The outer sequence resumes after the body instead of decoding it inline.
    next = bodyEnd;
    return true;
  }

  bool Try(RecordReader& in, std::size_t recordEnd) {
    std::uint8_t flags;
    std::uint16_t trySize, catchSize, finallySize;
    if (!in.U8(flags) || !in.U16(trySize) || !in.U16(catchSize) || !in.U16(finallySize)) return false;
    TryInfo info;
    info.hasCatch = (flags & 0x01) != 0;
    info.hasFinally = (flags & 0x02) != 0;
    info.catchInRegister = (flags & 0x04) != 0;
    if (info.catchInRegister) {
      std::uint8_t reg;
      if (!in.U8(reg)) return false;
      info.catchRegister = reg;
    } else {
      std::string name;
      if (!in.String(name)) return false;
      info.catchName = Literal(name);
    }
    const std::size_t end = block_->end;
    // The regions lie back to back after the record: with recordEnd 100 and sizes 10, 5 and 0,
    // catch starts at 110, finally at 115, and the end is 115.
    const std::size_t catchBegin = std::min(recordEnd + trySize, end);
    const std::size_t finallyBegin = std::min(catchBegin + catchSize, end);
    const std::size_t tryEnd = std::min(finallyBegin + finallySize, end);
    const auto index = static_cast<std::uint32_t>(code_->tries.size());
    code_->tries.push_back(info);
    // The try fixups below carry this tries index, not an instruction index.
    At(Emit(Op::kTry)).a = index;
    // Equal offsets, such as an empty finally whose start is also the end, are stored once in the
    // set.
    for (std::size_t edge : {catchBegin, finallyBegin, tryEnd}) block_->edges.insert(edge);
    // The try body begins at the record right after this one.
    Reference(index, Fixup::Field::kTryBegin, recordEnd);
    Reference(index, Fixup::Field::kTryCatch, catchBegin);
    Reference(index, Fixup::Field::kTryFinally, finallyBegin);
    Reference(index, Fixup::Field::kTryEnd, tryEnd);
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::shared_ptr<ActionCode> code_;
  std::size_t budget_;
  std::unordered_map<std::string, std::uint32_t> literalIndex_;
  std::deque<PendingBody> bodies_;
  Block* block_ = nullptr;
};

}  // namespace

std::shared_ptr<const ActionCode> DecodeActions(const std::uint8_t* data, std::size_t size, int version,
                                                std::size_t maxInstructions) {
  static const std::uint8_t kEmpty = 0;
  // Null data is decoded as zero bytes: the block is empty, so the result holds a single kEnd, and
  // kEmpty only supplies a non-null pointer.
  return Decoder(data ? data : &kEmpty, data ? size : 0, version, maxInstructions).Run();
}

}  // namespace engine
