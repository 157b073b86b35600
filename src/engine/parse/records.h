#pragma once

// Basic SWF records shared by every tag parser and by the rasteriser.

#include <algorithm>
#include <cstdint>

#include "engine/parse/bit_reader.h"

namespace engine {

constexpr double kTwipsPerPixel = 20.0;

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct RectTwips {
  std::int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  std::int64_t Width() const { return std::int64_t{xmax} - xmin; }
  std::int64_t Height() const { return std::int64_t{ymax} - ymin; }
  bool operator==(const RectTwips&) const = default;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty. Translations are in twips.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  // this ∘ inner: applies `inner` first, then this.
  Matrix operator*(const Matrix& inner) const {
    return {a * inner.a + c * inner.b,  b * inner.a + d * inner.b,  a * inner.c + c * inner.d,
            b * inner.c + d * inner.d,  a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
  }
  void Apply(double x, double y, double& outX, double& outY) const {
    outX = a * x + c * y + tx;
    outY = b * x + d * y + ty;
  }
  bool operator==(const Matrix&) const = default;
};

// c' = clamp((c · mult >> 8) + add). Multipliers are 8.8 values (256 = 1);
// the shift floors, as the player computes it, also for negative products.
struct ColorTransform {
  std::int32_t rMult = 256, gMult = 256, bMult = 256, aMult = 256;
  std::int32_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

  bool IsIdentity() const {
    return rMult == 256 && gMult == 256 && bMult == 256 && aMult == 256 && rAdd == 0 && gAdd == 0 &&
           bAdd == 0 && aAdd == 0;
  }
  static std::uint8_t Channel(int value, std::int32_t mult, std::int32_t add) {
    return static_cast<std::uint8_t>(std::clamp(((value * mult) >> 8) + add, 0, 255));
  }
  Rgba Apply(Rgba c) const {
    return {Channel(c.r, rMult, rAdd), Channel(c.g, gMult, gAdd), Channel(c.b, bMult, bAdd),
            Channel(c.a, aMult, aAdd)};
  }
  // The transform that applies `inner` first, then this (parent over child).
  // Composition is kept exact per step by Chain(); this combined form is
  // used where a single transform is needed (no clamping between steps).
  ColorTransform operator*(const ColorTransform& inner) const {
    ColorTransform r;
    r.rMult = (rMult * inner.rMult) >> 8;
    r.gMult = (gMult * inner.gMult) >> 8;
    r.bMult = (bMult * inner.bMult) >> 8;
    r.aMult = (aMult * inner.aMult) >> 8;
    r.rAdd = ((rMult * inner.rAdd) >> 8) + rAdd;
    r.gAdd = ((gMult * inner.gAdd) >> 8) + gAdd;
    r.bAdd = ((bMult * inner.bAdd) >> 8) + bAdd;
    r.aAdd = ((aMult * inner.aAdd) >> 8) + aAdd;
    return r;
  }
  bool operator==(const ColorTransform&) const = default;
};

Rgba ReadRgb(BitReader& in);
Rgba ReadRgba(BitReader& in);
Rgba ReadArgb(BitReader& in);
RectTwips ReadRect(BitReader& in);
Matrix ReadMatrix(BitReader& in);
ColorTransform ReadColorTransform(BitReader& in);           // CXFORM
ColorTransform ReadColorTransformWithAlpha(BitReader& in);  // CXFORMWITHALPHA

}  // namespace engine
