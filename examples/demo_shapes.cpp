/*
 * Builds two DefineShape3 tag bodies with the test ShapeBuilder: a rectangle with a three-stop
 * gradient and a circle with a two-stop radial gradient and an outline. Each function registers
 * its styles with AddFill or AddLine and keeps the returned indices. It then selects them with
 * SetStyles before drawing the path, and serialises the result last with TagBody.
 */
#include "examples/demo_shapes.h"

#include <cmath>

#include "tests/support/swf_shapes.h"

namespace demo {

using testsupport::Bytes;

Bytes LinearGradientBar(std::uint16_t id, const testsupport::Rect& rect) {
  testsupport::ShapeBuilder shape(3);
  const int fill = shape.AddFill(testsupport::GradientFill(
      0x10, testsupport::GradientBox(rect.xmin, rect.ymin, rect.xmax, rect.ymax),
      {{0, {230, 40, 40, 255}}, {128, {250, 210, 40, 255}}, {255, {40, 90, 220, 255}}}));
  shape.SetStyles(0, fill, 0).Rectangle(rect.xmin, rect.ymin, rect.xmax, rect.ymax);
  return shape.TagBody(id);
}

Bytes RadialBall(std::uint16_t id, std::int32_t radius) {
  testsupport::ShapeBuilder shape(3);
  const int fill = shape.AddFill(testsupport::GradientFill(
      0x12, testsupport::GradientBox(-radius, -radius, radius, radius),
      {{0, {255, 255, 255, 255}}, {255, {20, 140, 60, 255}}}));
  testsupport::LineSpec outline;
  outline.width = 40;
  outline.color = {10, 60, 20, 255};
  const int line = shape.AddLine(outline);
  // Eight quadratic arcs of 45 degrees; each control point is where the
  // tangents at the arc's ends meet.
  constexpr double kPi = 3.14159265358979323846;
  // The control point lies on the arc's bisector at radius / cos(22.5°), where the tangents at the
  // two ends cross; a radius of 1000 twips gives about 1082.
  const double reach = radius / std::cos(kPi / 8);
  shape.SetStyles(0, fill, line).MoveTo(radius, 0);
  // Arc 8 ends at angle 2π, back at (radius, 0), so the outline closes without a final LineTo;
  // lround keeps every point on whole twips.
  for (int arc = 1; arc <= 8; ++arc) {
    const double end = arc * kPi / 4;
    const double middle = end - kPi / 8;
    shape.CurveTo(static_cast<std::int32_t>(std::lround(reach * std::cos(middle))),
                  static_cast<std::int32_t>(std::lround(reach * std::sin(middle))),
                  static_cast<std::int32_t>(std::lround(radius * std::cos(end))),
                  static_cast<std::int32_t>(std::lround(radius * std::sin(end))));
  }
  return shape.TagBody(id);
}

}  // namespace demo
