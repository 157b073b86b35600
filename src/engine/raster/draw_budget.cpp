#include "engine/raster/draw_budget.h"

namespace engine {

namespace {

// Takes `amount` from what is left of `limit`; once refused, refuses for
// good.
bool Take(std::int64_t amount, std::int64_t limit, std::int64_t& spent, bool& exhausted) {
  if (exhausted) return false;
  if (amount < 0 || amount > limit - spent) {
    exhausted = true;
    return false;
  }
  spent += amount;
  return true;
}

}  // namespace

bool DrawAccount::TakeFilterWork(std::int64_t units) {
  return Take(units, budget_.filterWork, report_.filterWork, filterWorkExhausted_);
}

bool DrawAccount::TakeOffscreen(std::int64_t pixels) {
  return Take(pixels, budget_.offscreenPixels, report_.offscreenPixels, offscreenExhausted_);
}

}  // namespace engine
