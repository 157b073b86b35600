// The drawing API recorded as shape records: groups per style change,
// fills closed without a stroke, bounds including half the widest line.

#include "engine/avm1/drawing.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::Rgba;
using engine::ShapeRecord;
using engine::avm1::Drawing;

namespace {

engine::FillStyle Solid(Rgba color) {
  engine::FillStyle fill;
  fill.color = color;
  return fill;
}

TEST(Avm1Drawing, FilledTriangleWithOutline) {
  Drawing d;
  EXPECT_EQ(d.Result(), nullptr);
  d.LineStyle(2.0, {0, 0, 255, 255});
  d.BeginFill(Solid({255, 0, 0, 128}));
  d.MoveTo(10, 10);
  d.LineTo(110, 10);
  d.CurveTo(110, 60, 60, 60);
  d.EndFill();  // closes back to (10, 10) without a stroke
  const auto shape = d.Result();
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->groups.size(), 1u);
  const auto& group = shape->groups[0];
  ASSERT_EQ(group.fills.size(), 1u);
  EXPECT_EQ(group.fills[0].color, (Rgba{255, 0, 0, 128}));
  ASSERT_EQ(group.lines.size(), 1u);
  EXPECT_EQ(group.lines[0].width, 40);
  const auto& r = group.records;
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].fill1, 1u);
  EXPECT_EQ(r[0].line, 1u);
  EXPECT_TRUE(r[0].flags & ShapeRecord::kHasNewStyles);
  EXPECT_EQ(r[1].flags, ShapeRecord::kHasMove);
  EXPECT_EQ(r[1].dx, 200);
  EXPECT_EQ(r[2].kind, ShapeRecord::Kind::kStraightEdge);
  EXPECT_EQ(r[2].dx, 2000);
  EXPECT_EQ(r[3].kind, ShapeRecord::Kind::kCurvedEdge);
  EXPECT_EQ(r[3].dy, 1000);
  EXPECT_EQ(r[3].ax, -1000);
  EXPECT_EQ(r[4].line, 0u);  // the closing edge is not stroked
  EXPECT_EQ(r[5].dx, -1000);
  EXPECT_EQ(r[5].dy, -1000);
  EXPECT_EQ(r[6].line, 1u);
  EXPECT_EQ(shape->edgeBounds, (engine::RectTwips{200, 2200, 200, 1200}));
  EXPECT_EQ(shape->bounds, (engine::RectTwips{180, 2220, 180, 1220}));
}

TEST(Avm1Drawing, StyleChangesStartGroupsAndClearEmpties) {
  Drawing d;
  d.BeginFill(Solid({0, 255, 0, 255}));
  d.MoveTo(0, 0);
  d.LineTo(10, 0);
  d.LineTo(10, 10);
  d.BeginFill(Solid({0, 0, 255, 255}));  // closes the first fill, starts a group
  d.LineTo(20, 10);
  d.LineTo(20, 20);
  const auto shape = d.Result();  // the open fill is drawn closed
  ASSERT_EQ(shape->groups.size(), 2u);
  EXPECT_EQ(shape->groups[1].fills[0].color, (Rgba{0, 0, 255, 255}));
  EXPECT_TRUE(shape->groups[1].lines.empty());
  const auto& last = shape->groups[1].records.back();
  EXPECT_EQ(last.kind, ShapeRecord::Kind::kStraightEdge);
  EXPECT_EQ(last.dx, -400);  // from (20, 20) back to (0, 0), where the first fill closed
  EXPECT_EQ(last.dy, -400);
  d.LineStyle(std::nullopt, {});
  d.Clear();
  EXPECT_TRUE(d.Empty());
  EXPECT_EQ(d.Result(), nullptr);
}

TEST(Avm1Drawing, HugeCoordinatesAndRecordBudget) {
  Drawing d;
  d.LineStyle(1.0, {0, 0, 0, 255});
  d.MoveTo(-1e300, 1e300);
  d.LineTo(std::nan(""), 5);
  EXPECT_EQ(d.Result()->groups[0].records[1].dx, -100000000);
  for (std::size_t i = 0; i < engine::avm1::kMaxDrawingRecords + 10; ++i) d.LineTo(static_cast<double>(i % 7), 0);
  EXPECT_TRUE(d.Full());
  std::size_t records = 0;
  for (const auto& g : d.Result()->groups) records += g.records.size();
  EXPECT_LE(records, engine::avm1::kMaxDrawingRecords + 2);
}

}  // namespace
