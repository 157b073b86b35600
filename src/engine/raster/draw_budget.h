#pragma once

// What drawing one frame may spend on its pixel effects, so that a small
// hostile movie (a clip carrying dozens of wide blurs, a fan of blurred
// clips, filtered clips nested deep, thousands of masks) cannot keep one
// frame busy for minutes or take gigabytes. Real movies stay far below
// these budgets: their frames are drawn exactly as without them.
//
// Two budgets per frame, each a sum over the whole frame:
//  - filter work, in filtered pixels × passes: a filter applied to a
//    picture of P pixels (its source grown by the filter's reach, cut to
//    what the frame can show) costs P × its passes (quality; at least 1).
//    A convolution costs P × the cells of its matrix, a colour matrix P.
//  - offscreen pixels: the pixels of every offscreen picture the frame's
//    effects allocate (filter and blend groups, mask groups).
// When a filter does not fit, it and every later filter of the frame are
// drawn without their effect: the objects themselves are still drawn. When
// an effect's offscreen picture does not fit, the object is drawn without
// the effect (a mask's content unmasked, a blend mode as normal; an alpha
// or erase object, which only cuts into what lies below it, not at all).
// The report of the draw says what was left out, so that the caller can
// warn about the frame.

#include <cstdint>

namespace engine {

// Filter work: a few seconds of the most expensive filter work (a
// four-channel blur, measured at about 60 ns a unit on a busy desktop
// core). The corpus's heaviest frame, drawn at the conversion's size,
// takes about a twenty-fifth of it.
inline constexpr std::int64_t kFrameFilterWorkBudget = std::int64_t{1} << 26;
// Offscreen pixels: 256 MiB of pictures allocated and composited over the
// frame, about 76 full-frame pictures of an 1100 × 800 player (offscreen
// pictures are freed as soon as they are composited, and the deepest
// nesting is bounded separately, so the peak stays well below it).
inline constexpr std::int64_t kFrameOffscreenPixelBudget = std::int64_t{1} << 26;

struct DrawBudget {
  std::int64_t filterWork = kFrameFilterWorkBudget;
  std::int64_t offscreenPixels = kFrameOffscreenPixelBudget;
};

// What one draw spent, and what it left out to stay within its budget.
struct DrawReport {
  std::int64_t filterWork = 0;
  std::int64_t offscreenPixels = 0;
  int filtersSkipped = 0;  // filters drawn without their effect
  int effectsSkipped = 0;  // objects drawn without their offscreen group (filters, blend mode)
  int masksSkipped = 0;    // masks whose content was drawn unmasked

  bool OverBudget() const { return filtersSkipped > 0 || effectsSkipped > 0 || masksSkipped > 0; }
};

// The account of one draw, shared by everything the draw does. Once a
// request is refused, every later request of the same kind is refused too,
// so what is left out is the rest of the frame in drawing order.
class DrawAccount {
 public:
  explicit DrawAccount(DrawBudget budget = {}) : budget_(budget) {}

  // Takes `units` of filter work; false when they do not fit.
  bool TakeFilterWork(std::int64_t units);
  // Takes an offscreen picture of `pixels`; false when it does not fit.
  bool TakeOffscreen(std::int64_t pixels);
  bool FilterWorkExhausted() const { return filterWorkExhausted_; }

  void SkipFilters(int count) { report_.filtersSkipped += count; }
  void SkipEffects() { ++report_.effectsSkipped; }
  void SkipMask() { ++report_.masksSkipped; }

  const DrawReport& Report() const { return report_; }

 private:
  DrawBudget budget_;
  DrawReport report_;
  bool filterWorkExhausted_ = false;
  bool offscreenExhausted_ = false;
};

}  // namespace engine
