#include "engine/parse/action.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <variant>

namespace engine {

namespace {

enum ActionCode : std::uint8_t {
  kEnd = 0x00,
  kNextFrame = 0x04,
  kPreviousFrame = 0x05,
  kPlay = 0x06,
  kStop = 0x07,
  kPop = 0x17,
  kGotoFrame = 0x81,
  kConstantPool = 0x88,
  kSetTarget = 0x8B,
  kGotoLabel = 0x8C,
  kDefineFunction2 = 0x8E,
  kTry = 0x8F,
  kWith = 0x94,
  kPush = 0x96,
  kJump = 0x99,
  kGotoFrame2 = 0x9F,
  kDefineFunction = 0x9B,
  kIf = 0x9D,
  kSetTarget2 = 0x20,
};

// A stack value the reader can follow: a number, a string, or something it
// did not model (an unknown value poisons any goto that would read it).
using Value = std::variant<std::monostate, double, std::string>;

// A zero-terminated string that must end before byte `end` of the
// reader; nullopt (the reader left where it was) when it does not.
std::optional<std::string> StringBefore(BitReader& in, std::size_t end) {
  const std::size_t room = end > in.Position() ? std::min(end, in.Size()) - in.Position() : 0;
  const auto* start = in.Current();
  const void* zero = room > 0 ? std::memchr(start, 0, room) : nullptr;
  if (!zero) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - start);
  std::string s(reinterpret_cast<const char*>(start), length);
  in.Skip(length + 1);
  return s;
}

ClipAction Make(ClipAction::Kind kind) {
  ClipAction a;
  a.kind = kind;
  return a;
}

std::optional<double> AsNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* stop = nullptr;
  const double v = std::strtod(s.c_str(), &stop);
  if (!stop || *stop != '\0') return std::nullopt;
  return v;
}

class Reader {
 public:
  explicit Reader(BitReader& in) : in_(in) {}

  std::vector<ClipAction> Read() {
    try {
      ReadRecords();
    } catch (const ParseError&) {
      // A record that runs past the data ends the list like a cut one.
    }
    return std::move(out_);
  }

 private:
  void ReadRecords() {
    for (std::size_t records = 0; records < kMaxActionsPerScript && in_.Remaining() >= 1; ++records) {
      const std::uint8_t code = in_.U8();
      if (code == kEnd) break;
      std::size_t length = 0;
      if (code >= 0x80) {
        if (in_.Remaining() < 2) break;
        length = in_.U16();
      }
      if (in_.Remaining() < length) break;
      const std::size_t end = in_.Position() + length;
      if (!Step(code, end)) break;
      in_.Skip(end - in_.Position());  // records may hold more than was read
      // A function or block body follows its record: skip it whole.
      if (skipBody_ > 0) {
        if (in_.Remaining() < skipBody_) break;
        in_.Skip(skipBody_);
        skipBody_ = 0;
      }
      if (out_.size() >= kMaxClipActionsPerScript) break;
    }
  }

  // Handles one record whose data ends at `end`; false ends the script.
  bool Step(std::uint8_t code, std::size_t end) {
    switch (code) {
      case kStop: Emit(Make(ClipAction::Kind::kStop)); return true;
      case kPlay: Emit(Make(ClipAction::Kind::kPlay)); return true;
      case kNextFrame: Emit(Make(ClipAction::Kind::kNextFrame)); return true;
      case kPreviousFrame: Emit(Make(ClipAction::Kind::kPrevFrame)); return true;
      case kGotoFrame: {
        if (end - in_.Position() < 2) return false;
        ClipAction a = Make(ClipAction::Kind::kGotoFrame);
        a.frame = in_.U16();
        Emit(a);
        return true;
      }
      case kGotoLabel: {
        auto label = StringBefore(in_, end);
        if (!label) return false;
        ClipAction a = Make(ClipAction::Kind::kGotoLabel);
        a.label = *label;
        Emit(a);
        return true;
      }
      case kGotoFrame2: return GotoFrame2(end);
      case kConstantPool: return ConstantPool(end);
      case kPush: return Push(end);
      case kPop:
        if (!stack_.empty()) stack_.pop_back();
        return true;
      case kSetTarget: {
        auto target = StringBefore(in_, end);
        if (!target) return false;
        otherTarget_ = !target->empty();
        return true;
      }
      case kSetTarget2:
        // The target comes from the stack: only the empty string means this clip.
        otherTarget_ = !(!stack_.empty() && std::holds_alternative<std::string>(stack_.back()) &&
                         std::get<std::string>(stack_.back()).empty());
        if (!stack_.empty()) stack_.pop_back();
        return true;
      case kJump:
      case kIf:
      case kTry:
        // Branches: what runs next depends on values this reader does not
        // follow, so the script is read no further.
        return false;
      case kDefineFunction: return SkipFunction(end, false);
      case kDefineFunction2: return SkipFunction(end, true);
      case kWith:
        if (end - in_.Position() < 2) return false;
        skipBody_ = in_.U16();
        Unknown();
        return true;
      default:
        Unknown();
        return true;
    }
  }

  void Emit(const ClipAction& a) {
    if (!otherTarget_) out_.push_back(a);
  }

  // Any other action may read or leave values: the stack is no longer known.
  void Unknown() {
    stack_.clear();
  }

  bool GotoFrame2(std::size_t end) {
    if (end - in_.Position() < 1) return false;
    const std::uint8_t flags = in_.U8();
    int bias = 0;
    if (flags & 0x02) {
      if (end - in_.Position() < 2) return false;
      bias = in_.U16();
    }
    ClipAction a;
    a.then = (flags & 0x01) ? ClipAction::Then::kPlay : ClipAction::Then::kStop;
    if (stack_.empty()) {
      Unknown();
      return true;
    }
    Value v = stack_.back();
    stack_.pop_back();
    if (auto* s = std::get_if<std::string>(&v)) {
      if (auto n = AsNumber(*s)) {
        v = *n;
      } else if (s->find(':') != std::string::npos || s->find('/') != std::string::npos) {
        return true;  // another clip's timeline
      } else {
        a.kind = ClipAction::Kind::kGotoLabel;
        a.label = *s;
        Emit(a);
        return true;
      }
    }
    if (auto* n = std::get_if<double>(&v)) {
      if (!std::isfinite(*n)) return true;
      // Frame numbers in scripts count from 1.
      const double index = std::floor(*n) - 1 + bias;
      if (index < 0 || index > 1 << 20) return true;
      a.kind = ClipAction::Kind::kGotoFrame;
      a.frame = static_cast<int>(index);
      Emit(a);
    }
    return true;
  }

  bool ConstantPool(std::size_t end) {
    if (end - in_.Position() < 2) return false;
    const std::uint16_t count = in_.U16();
    pool_.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
      auto s = StringBefore(in_, end);
      if (!s) return false;
      pool_.push_back(std::move(*s));
    }
    return true;
  }

  bool Push(std::size_t end) {
    while (in_.Position() < end) {
      const std::uint8_t type = in_.U8();
      const std::size_t left = end - in_.Position();
      Value v;
      switch (type) {
        case 0: {
          auto s = StringBefore(in_, end);
          if (!s) return false;
          v = std::move(*s);
          break;
        }
        case 1: {
          if (left < 4) return false;
          const std::uint32_t bits = in_.U32();
          float f;
          std::memcpy(&f, &bits, 4);
          v = static_cast<double>(f);
          break;
        }
        case 2:
        case 3:
          break;
        case 4:
        case 5:
          if (left < 1) return false;
          if (type == 5) v = static_cast<double>(in_.U8() != 0);
          else in_.U8();  // a register: not followed
          break;
        case 6: {
          if (left < 8) return false;
          // Stored as two little-endian halves, high word first.
          const std::uint64_t hi = in_.U32();
          const std::uint64_t lo = in_.U32();
          const std::uint64_t bits = (hi << 32) | lo;
          double d;
          std::memcpy(&d, &bits, 8);
          v = d;
          break;
        }
        case 7:
          if (left < 4) return false;
          v = static_cast<double>(static_cast<std::int32_t>(in_.U32()));
          break;
        case 8:
        case 9: {
          if (left < (type == 8 ? 1u : 2u)) return false;
          const std::size_t index = type == 8 ? in_.U8() : in_.U16();
          if (index < pool_.size()) v = pool_[index];
          break;
        }
        default:
          return false;
      }
      if (stack_.size() >= kMaxActionStack) stack_.erase(stack_.begin());
      stack_.push_back(std::move(v));
    }
    return true;
  }

  bool SkipFunction(std::size_t end, bool version2) {
    if (!StringBefore(in_, end)) return false;  // name
    if (end - in_.Position() < 2) return false;
    const std::uint16_t params = in_.U16();
    if (version2) {
      if (end - in_.Position() < 3) return false;
      in_.U8();   // registers
      in_.U16();  // flags
    }
    for (std::uint16_t i = 0; i < params; ++i) {
      if (version2) {
        if (end - in_.Position() < 1) return false;
        in_.U8();
      }
      if (!StringBefore(in_, end)) return false;
    }
    if (end - in_.Position() < 2) return false;
    skipBody_ = in_.U16();
    Unknown();  // the function object is pushed (or stored)
    return true;
  }

  BitReader& in_;
  std::vector<ClipAction> out_;
  std::vector<Value> stack_;
  std::vector<std::string> pool_;
  bool otherTarget_ = false;
  std::size_t skipBody_ = 0;
};

}  // namespace

std::vector<ClipAction> ReadClipActions(BitReader& in) { return Reader(in).Read(); }

}  // namespace engine
