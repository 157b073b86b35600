// The metafile reader: WMF and EMF records played through the device
// context into painted paths in device space.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pdf/images/metafile/model.h"
#include "pdf/images/metafile/player.h"
#include "pdf/images/metafile/reader.h"
#include "tests/support/metafile_writer.h"

namespace pdf {
namespace {

using testsupport::EmfWriter;
using testsupport::MetaPoints;
using testsupport::Rgb;
using testsupport::WmfWriter;

// Colours as the reader reports them; the Ref constants below are the same three colours packed by
// the writer's Rgb, so a test writes one form and compares the other.
constexpr TMetaColour kRed{255, 0, 0};
constexpr TMetaColour kGreen{0, 255, 0};
constexpr TMetaColour kBlue{0, 0, 255};
constexpr std::uint32_t kRedRef = Rgb(255, 0, 0);
constexpr std::uint32_t kGreenRef = Rgb(0, 255, 0);
constexpr std::uint32_t kBlueRef = Rgb(0, 0, 255);
// Pen style 5 and brush style 1 are passed to CreatePen and CreateBrush; NullPenAndBrush expects a
// shape drawn with them to lose its stroke or its fill.
constexpr int kNullPen = 5;
constexpr int kNullBrush = 1;

// An EMF whose reference device has 4 pixels per millimetre (101.6 dpi)
// and whose frame is 100 by 50 mm at the origin: 400 by 200 device units.
EmfWriter Emf(int handles = 8) { return EmfWriter(0, 0, 10000, 5000, 1000, 1000, 250, 250, handles); }

// Fails the test when ReadMetafile refuses the file, yet still returns the picture, so the
// caller's own expectations run and report what it holds.
TMetafilePicture Read(const std::string& file) {
  TMetafilePicture picture;
  EXPECT_TRUE(ReadMetafile(file, picture));
  return picture;
}

// The first point of the only shape.
TMetaPoint FirstPoint(const TMetafilePicture& picture) {
  // Guards the index below: on any other count it records a failure and returns a default point,
  // so the caller's comparison fails instead of reading out of range.
  if (picture.Shapes.size() != 1 || picture.Shapes[0].Path.Points.empty()) {
    ADD_FAILURE() << "expected one shape, got " << picture.Shapes.size();
    return {};
  }
  return picture.Shapes[0].Path.Points[0];
}

// A tolerance of 1e-6 absorbs rounding from scales such as 101.6 device units per inch and from
// the sines and cosines of turned text, while a wrong mapping misses by whole units.
void ExpectNear(TMetaPoint actual, TMetaPoint expected) {
  EXPECT_NEAR(actual.X, expected.X, 1e-6);
  EXPECT_NEAR(actual.Y, expected.Y, 1e-6);
}

TEST(MetafileReader, PlaceableBoxIsThePictureAndItsSize) {
  // Two inches by one at 100 units per inch, the box not at the origin.
  const std::string file = WmfWriter(50, 20, 250, 120, 100, 2).Rectangle(50, 20, 150, 70).Finish();
  const TMetafilePicture picture = Read(file);
  // Left and Top are zero although the box starts at (50, 20): the box's corner is subtracted from
  // every point, which is why the rectangle from (50, 20) to (150, 70) comes out from (0, 0) to
  // (100, 50).
  EXPECT_EQ(picture.Left, 0);
  EXPECT_EQ(picture.Top, 0);
  EXPECT_EQ(picture.Width, 200);
  EXPECT_EQ(picture.Height, 100);
  // Sizes in hundredths of a millimetre: 200 units at 100 per inch is 2 inches, 50.8 mm, so 5080;
  // 100 units is 2540.
  EXPECT_EQ(picture.FrameWidthHmm, 5080);
  EXPECT_EQ(picture.FrameHeightHmm, 2540);
  EXPECT_EQ(picture.DeviceUnitsPerInch, 100);
  ASSERT_EQ(picture.Shapes.size(), 1u);
  const std::vector<TMetaPoint> corners = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
  // A rectangle becomes its four corners from the top left, right and then down; its Close segment
  // adds no fifth point.
  EXPECT_EQ(picture.Shapes[0].Path.Points, corners);
  // The default pen and brush: black outline, white fill.
  EXPECT_EQ(picture.Shapes[0].Fill, (TMetaColour{255, 255, 255}));
  ASSERT_TRUE(picture.Shapes[0].Stroke);
  EXPECT_EQ(picture.Shapes[0].Stroke->Colour, (TMetaColour{0, 0, 0}));
}

TEST(MetafileReader, WmfWindowRecordsMapOntoTheBox) {
  // The file's window (origin 1000, 1000, extent 2000 by 1000) replaces
  // the header's box and fills the 200 by 100 picture.
  const std::string file = WmfWriter(0, 0, 200, 100, 100, 2)
                               .SetWindowOrg(1000, 1000)
                               .SetWindowExt(2000, 1000)
                               .Rectangle(1000, 1500, 2000, 2000)
                               .Finish();
  const TMetafilePicture picture = Read(file);
  ASSERT_EQ(picture.Shapes.size(), 1u);
  // After its origin is subtracted the window scales by 200 / 2000 = 0.1 across and 100 / 1000 =
  // 0.1 down: x 1000 and 2000 give 0 and 100, y 1500 and 2000 give 50 and 100.
  const std::vector<TMetaPoint> corners = {{0, 50}, {100, 50}, {100, 100}, {0, 100}};
  EXPECT_EQ(picture.Shapes[0].Path.Points, corners);
}

TEST(MetafileReader, EmfFrameInDeviceUnits) {
  const TMetafilePicture picture = Read(EmfWriter(1000, 500, 11000, 5500, 1000, 1000, 250, 250, 1).Finish());
  // Unlike the placeable WMF box, the EMF frame keeps its offset. At four device units per
  // millimetre, a frame starting at 1000 by 500 hundredths of a millimetre lies at 10 by 5 mm,
  // hence 40 by 20; its 10000 by 5000 extent gives 400 by 200; and 4 per mm is 4 × 25.4 = 101.6
  // per inch.
  EXPECT_DOUBLE_EQ(picture.Left, 40);
  EXPECT_DOUBLE_EQ(picture.Top, 20);
  EXPECT_DOUBLE_EQ(picture.Width, 400);
  EXPECT_DOUBLE_EQ(picture.Height, 200);
  EXPECT_EQ(picture.FrameWidthHmm, 10000);
  EXPECT_EQ(picture.FrameHeightHmm, 5000);
  EXPECT_DOUBLE_EQ(picture.DeviceUnitsPerInch, 101.6);
}

TEST(MetafileReader, MapModesWindowsAndViewports) {
  // Each case sets a map mode, window and viewport origins and extents, then moves to (x, y); the
  // line's first point shows where that position lands in device units.
  struct Case {
    const char* name;
    int mapMode;
    int windowOrgX, windowOrgY, windowExtX, windowExtY;
    int viewportOrgX, viewportOrgY, viewportExtX, viewportExtY;
    int x, y;
    TMetaPoint expected;
  };
  // 4 device units per millimetre.
  const Case cases[] = {
      {"text with origins", 1, 10, 20, 0, 0, 5, 5, 0, 0, 10, 20, {5, 5}},
      {"text ignores extents", 1, 0, 0, 7, 7, 0, 0, 3, 3, 10, 20, {10, 20}},
      {"lometric", 2, 0, 0, 0, 0, 0, 0, 0, 0, 100, -100, {40, 40}},
      {"himetric", 3, 0, 0, 0, 0, 0, 0, 0, 0, 1000, -1000, {40, 40}},
      {"loenglish", 4, 0, 0, 0, 0, 0, 0, 0, 0, 100, -50, {101.6, 50.8}},
      {"hienglish", 5, 0, 0, 0, 0, 0, 0, 0, 0, 1000, -500, {101.6, 50.8}},
      {"twips", 6, 0, 0, 0, 0, 0, 0, 0, 0, 1440, -720, {101.6, 50.8}},
      {"himetric with origins", 3, 100, 0, 0, 0, 10, 200, 0, 0, 1100, -1000, {50, 240}},
      {"anisotropic", 8, 0, 0, 100, 50, 0, 0, 200, 200, 10, 10, {20, 40}},
      {"isotropic takes the smaller scale", 7, 0, 0, 100, 50, 0, 0, 200, 200, 10, 10, {20, 20}},
      {"anisotropic flipped", 8, 0, 0, 100, 100, 0, 100, 100, -100, 10, 10, {10, 90}},
      {"isotropic keeps directions", 7, 0, 0, 100, -100, 0, 0, 400, 200, 10, 10, {20, -20}},
      {"anisotropic with origins", 8, 50, 50, 100, 100, 10, 10, 200, 200, 60, 70, {30, 50}},
      {"zero extents are refused", 8, 0, 0, 0, 0, 0, 0, 0, 0, 10, 10, {10, 10}},
  };
  // Worked cases: lometric 100 is 10 mm, 40 units, and y flips so -100 also becomes 40; twips 1440
  // is one inch, 101.6 units. Himetric with origins: (1100 - 100) hundredths is 10 mm, 40 units,
  // plus the viewport's 10 gives 50; in y, 1000 hundredths flipped is 40, plus the viewport's 200
  // gives 240. The viewport origin is added in device units after scaling.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf = Emf();
    // Isotropic takes the smaller scale magnitude but keeps each axis's sign: window 100 by -100
    // onto viewport 400 by 200 gives scales 4 and -2, both cut to 2, so (10, 10) maps to (20,
    // -20). Anisotropic with origins: (60 - 50) × 2 + 10 = 30 and (70 - 50) × 2 + 10 = 50. With
    // zero extents the point comes through one to one.
    emf.SetMapMode(c.mapMode)
        .SetWindowOrgEx(c.windowOrgX, c.windowOrgY)
        .SetWindowExtEx(c.windowExtX, c.windowExtY)
        .SetViewportOrgEx(c.viewportOrgX, c.viewportOrgY)
        .SetViewportExtEx(c.viewportExtX, c.viewportExtY)
        .MoveToEx(c.x, c.y)
        .LineTo(0, 0);
    ExpectNear(FirstPoint(Read(emf.Finish())), c.expected);
  }
}

TEST(MetafileReader, WorldTransformComesBeforeThePage) {
  struct Case {
    const char* name;
    int modifyMode;  // 0: set only
    TMetaPoint expected;
  };
  // World: scale 2 then move by (10, 0); the modification turns a quarter
  // (x, y) -> (-y, x) before (mode 2) or after (mode 3) it.
  const Case cases[] = {
      {"set", 0, {30, 40}},
      {"identity", 1, {10, 20}},
      {"left multiply", 2, {-30, 20}},
      {"right multiply", 3, {-40, 30}},
      {"set by modify", 4, {-20, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf = Emf();
    emf.SetWorldTransform(2, 0, 0, 2, 10, 0);
    // Matrices are given as m11, m12, m21, m22, dx, dy acting on row vectors: (2, 0, 0, 2, 10, 0)
    // turns (10, 20) into (30, 40). Mode 2 applies the quarter turn first, (-20, 10), then the
    // world, (-30, 20); mode 3 applies the world first, (30, 40), then turns it to (-40, 30); mode
    // 4 replaces the world with the turn, giving (-20, 10).
    if (c.modifyMode != 0) emf.ModifyWorldTransform(0, 1, -1, 0, 0, 0, c.modifyMode);
    emf.MoveToEx(10, 20).LineTo(0, 0);
    // With no map mode set the page maps one to one, so these device points show the world
    // transform alone.
    ExpectNear(FirstPoint(Read(emf.Finish())), c.expected);
  }
}

TEST(MetafileReader, SavedStatesRestoreRelativeAndAbsolute) {
  struct Case {
    const char* name;
    int restore;
    TMetaColour expected;
  };
  // Brushes: red, saved (1); green, saved (2); blue, saved (3); then the
  // restore and a rectangle.
  const Case cases[] = {
      {"one back", -1, kBlue},     {"two back", -2, kGreen}, {"three back", -3, kRed},
      {"too far back", -4, kBlue}, {"first save", 1, kRed},  {"second save", 2, kGreen},
      {"no such save", 4, kBlue},  {"zero", 0, kBlue},
  };
  // Saves are numbered 1 to 3 in order; a negative count goes back that many from the newest and a
  // positive one names a save. Counts past either end (-4, 4) and 0 restore nothing, so the blue
  // brush selected last stays.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf = Emf();
    emf.CreateBrush(1, 0, kRedRef).CreateBrush(2, 0, kGreenRef).CreateBrush(3, 0, kBlueRef);
    // Each SaveDC keeps the brush selected just before it: save 1 holds red, save 2 green, save 3
    // blue.
    emf.SelectObject(1).SaveDC().SelectObject(2).SaveDC().SelectObject(3).SaveDC();
    emf.RestoreDC(c.restore).Rectangle(0, 0, 10, 10);
    const TMetafilePicture picture = Read(emf.Finish());
    ASSERT_EQ(picture.Shapes.size(), 1u);
    EXPECT_EQ(picture.Shapes[0].Fill, c.expected);
  }
}

TEST(MetafileReader, SavedStatesKeepTheMapping) {
  // The window extent set after the save would scale (50, 50) by 100 / 10 to (500, 500); the
  // restore brings back the box's 100 by 100 window, so the point stays at (50, 50).
  const std::string file = WmfWriter(0, 0, 100, 100, 100, 1)
                               .SaveDC()
                               .SetWindowExt(10, 10)
                               .RestoreDC(-1)
                               .MoveTo(50, 50)
                               .LineTo(0, 0)
                               .Finish();
  ExpectNear(FirstPoint(Read(file)), {50, 50});
}

TEST(MetafileReader, NullPenAndBrush) {
  struct Case {
    const char* name;
    bool nullPen, nullBrush;
    bool fill, stroke;
  };
  const Case cases[] = {
      {"both", false, false, true, true},
      {"null pen", true, false, true, false},
      {"null brush", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool emf : {false, true}) {
      SCOPED_TRACE(emf ? "EMF" : "WMF");
      std::string file;
      if (emf) {
        EmfWriter writer = Emf();
        // EMF records name their handle slot, 1 for the pen and 2 for the brush; the WMF writer
        // takes no slot, its pen lands in slot 0 and its brush in slot 1, which the SelectObject
        // calls below use.
        writer.CreatePen(1, c.nullPen ? kNullPen : 0, 1, kBlueRef).CreateBrush(2, c.nullBrush ? kNullBrush : 0, kRedRef);
        file = writer.SelectObject(1).SelectObject(2).Ellipse(0, 0, 10, 10).Finish();
      } else {
        WmfWriter writer(0, 0, 100, 100, 100, 2);
        writer.CreatePen(c.nullPen ? kNullPen : 0, 1, kBlueRef).CreateBrush(c.nullBrush ? kNullBrush : 0, kRedRef);
        file = writer.SelectObject(0).SelectObject(1).Ellipse(0, 0, 10, 10).Finish();
      }
      const TMetafilePicture picture = Read(file);
      ASSERT_EQ(picture.Shapes.size(), 1u);
      // A null pen drops only the stroke and a null brush only the fill; the ellipse stays one
      // shape while either remains.
      EXPECT_EQ(picture.Shapes[0].Fill.has_value(), c.fill);
      EXPECT_EQ(picture.Shapes[0].Stroke.has_value(), c.stroke);
    }
  }
  // Nothing to paint with: nothing at all.
  const std::string none = Emf().SelectStockObject(8).SelectStockObject(5).Rectangle(0, 0, 10, 10).Finish();
  // Unlike the cases above, where one of fill and stroke survives, selecting stock objects 8 and 5
  // removes both, and the rectangle leaves no shape behind.
  EXPECT_TRUE(Read(none).Shapes.empty());
}

TEST(MetafileReader, WmfObjectsTakeTheLowestFreeSlot) {
  // Pen in slot 0, red brush in slot 1; deleting the pen frees slot 0 for
  // the green brush.
  const std::string file = WmfWriter(0, 0, 100, 100, 100, 2)
                               .CreatePen(0, 1, kBlueRef)
                               .CreateBrush(0, kRedRef)
                               .DeleteObject(0)
                               .CreateBrush(0, kGreenRef)
                               .SelectObject(0)
                               .Rectangle(0, 0, 10, 10)
                               .SelectObject(1)
                               .Rectangle(0, 0, 10, 10)
                               .Finish();
  // Shapes follow drawing order: the first rectangle selected slot 0, which after the delete holds
  // the green brush; the second selected slot 1, still the red brush created before the delete.
  const TMetafilePicture picture = Read(file);
  ASSERT_EQ(picture.Shapes.size(), 2u);
  EXPECT_EQ(picture.Shapes[0].Fill, kGreen);
  EXPECT_EQ(picture.Shapes[1].Fill, kRed);
}

TEST(MetafileReader, StockObjects) {
  const TMetafilePicture picture = Read(Emf()
                                            .SelectStockObject(1)  // light grey brush
                                            .SelectStockObject(6)  // white pen
                                            .Rectangle(0, 0, 10, 10)
                                            .SelectStockObject(4)  // black brush
                                            .Rectangle(0, 0, 10, 10)
                                            .Finish());
  ASSERT_EQ(picture.Shapes.size(), 2u);
  // Selecting a stock brush changes the fill of the next rectangle; the second rectangle is
  // checked for its black fill alone.
  EXPECT_EQ(picture.Shapes[0].Fill, (TMetaColour{0xC0, 0xC0, 0xC0}));
  EXPECT_EQ(picture.Shapes[0].Stroke->Colour, (TMetaColour{255, 255, 255}));
  EXPECT_EQ(picture.Shapes[1].Fill, (TMetaColour{0, 0, 0}));
}

TEST(MetafileReader, PolyFillModeAndPolyPolygons) {
  const std::vector<MetaPoints> squares = {{{0, 0}, {30, 0}, {30, 30}, {0, 30}}, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}};
  // Mode 1 is alternate (even-odd) and 2 winding; kind 0 writes a WMF PolyPolygon, while 8 and 91
  // are EMF record types, 91 being 8 + 83, the same step between point sizes that
  // PolyRecordsOfBothPointSizes walks.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode == 1 ? "alternate" : "winding");
    for (int kind : {0, 8, 91}) {
      SCOPED_TRACE(kind);
      std::string file;
      if (kind == 0) {
        file = WmfWriter(0, 0, 100, 100, 100, 1).SetPolyFillMode(mode).PolyPolygon(squares).Finish();
      } else {
        file = Emf().SetPolyFillMode(mode).PolyPoly(static_cast<std::uint32_t>(kind), squares).Finish();
      }
      const TMetafilePicture picture = Read(file);
      ASSERT_EQ(picture.Shapes.size(), 1u);
      const TMetaShape& shape = picture.Shapes[0];
      EXPECT_EQ(shape.EvenOdd, mode == 1);
      const std::vector<TMetaSegment> expected = {
          TMetaSegment::Move, TMetaSegment::Line, TMetaSegment::Line, TMetaSegment::Line, TMetaSegment::Close,
          TMetaSegment::Move, TMetaSegment::Line, TMetaSegment::Line, TMetaSegment::Line, TMetaSegment::Close};
      EXPECT_EQ(shape.Path.Segments, expected);
      // Closing a polygon adds a Close segment but no point, so the outer square's corners take
      // indices 0 to 3 and the inner square's first corner, (10, 10), sits at index 4.
      EXPECT_EQ(shape.Path.Points[4], (TMetaPoint{10, 10}));
    }
  }
}

TEST(MetafileReader, PolyRecordsOfBothPointSizes) {
  const MetaPoints points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  struct Case {
    std::uint32_t type;
    bool fill;
    std::size_t segments;
    TMetaSegment last;
  };
  const Case cases[] = {
      {2, false, 2, TMetaSegment::Curve},  // Bézier: a move and one curve
      {3, true, 5, TMetaSegment::Close},   // polygon
      {4, false, 4, TMetaSegment::Line},   // polyline
      {5, false, 3, TMetaSegment::Line},   // Bézier to: from the current position, one curve, then... see below
      {6, false, 5, TMetaSegment::Line},   // polyline to: from the current position
  };
  for (const Case& c : cases) {
    // Each type and the same type plus 83 must draw alike; the points follow MoveToEx(5, 5), so
    // the "to" records, which start from the current position, show (5, 5) as their first point.
    for (std::uint32_t offset : {0u, 83u}) {
      const std::uint32_t type = c.type + offset;
      SCOPED_TRACE(type);
      const TMetafilePicture picture = Read(Emf().MoveToEx(5, 5).Poly(type, points).Finish());
      ASSERT_EQ(picture.Shapes.size(), 1u);
      const TMetaShape& shape = picture.Shapes[0];
      EXPECT_EQ(shape.Fill.has_value(), c.fill);
      if (c.type == 5) {
        // Four points: one curve of three, the fourth left over.
        ASSERT_EQ(shape.Path.Segments.size(), 2u);
        EXPECT_EQ(shape.Path.Points[0], (TMetaPoint{5, 5}));
        EXPECT_EQ(shape.Path.Segments[1], TMetaSegment::Curve);
        continue;
      }
      // Segment counts: Bézier, a move and one curve, 2; polygon, a move, three lines and a close,
      // 5, the only filled one; polyline, a move and three lines, 4; polyline to, a move at (5, 5)
      // and four lines, 5.
      EXPECT_EQ(shape.Path.Segments.size(), c.segments);
      EXPECT_EQ(shape.Path.Segments.back(), c.last);
      if (c.type == 6) {
        EXPECT_EQ(shape.Path.Points[0], (TMetaPoint{5, 5}));
      }
    }
  }
}

TEST(MetafileReader, CurrentPositionFollowsTheDrawing) {
  // LineTo and the "to" records move the current position; a polyline
  // does not.
  const TMetafilePicture picture = Read(Emf()
                                            .MoveToEx(1, 1)
                                            .LineTo(2, 2)
                                            .Poly(4, {{50, 50}, {60, 60}})
                                            .LineTo(3, 3)
                                            .Poly(6, {{7, 7}})
                                            .LineTo(9, 9)
                                            .Finish());
  // MoveToEx paints nothing, so the five drawing records give five shapes. The polyline through
  // (50, 50) left the position at (2, 2), where shape 2 starts; the polyline-to ending at (7, 7)
  // moved it there for the last LineTo.
  ASSERT_EQ(picture.Shapes.size(), 5u);
  EXPECT_EQ(picture.Shapes[2].Path.Points[0], (TMetaPoint{2, 2}));
  EXPECT_EQ(picture.Shapes[3].Path.Points[0], (TMetaPoint{3, 3}));
  EXPECT_EQ(picture.Shapes[4].Path.Points[0], (TMetaPoint{7, 7}));
}

TEST(MetafileReader, PathBracket) {
  const TMetafilePicture picture = Read(Emf()
                                            .CreateBrush(1, 0, kRedRef)
                                            .SelectObject(1)
                                            .BeginPath()
                                            .MoveToEx(0, 0)
                                            .LineTo(10, 0)
                                            .LineTo(10, 10)
                                            .CloseFigure()
                                            .Rectangle(20, 20, 30, 30)
                                            .LineTo(40, 40)
                                            .EndPath()
                                            .FillPath()
                                            .BeginPath()
                                            .Poly(4, {{0, 0}, {5, 5}})
                                            .EndPath()
                                            .StrokePath()
                                            .BeginPath()
                                            .Ellipse(0, 0, 10, 10)
                                            .EndPath()
                                            .StrokeAndFillPath()
                                            .FillPath()  // no path left
                                            .Finish());
  // Between BeginPath and EndPath drawing records build one path instead of shapes; FillPath,
  // StrokePath and StrokeAndFillPath each turn it into one shape and use it up, so the final
  // FillPath finds nothing and three shapes result.
  ASSERT_EQ(picture.Shapes.size(), 3u);
  const TMetaShape& filled = picture.Shapes[0];
  EXPECT_EQ(filled.Fill, kRed);
  EXPECT_FALSE(filled.Stroke);
  using S = TMetaSegment;
  // The line after the rectangle starts a figure at the current position,
  // which the closed figures did not move.
  const std::vector<S> segments = {S::Move, S::Line, S::Line, S::Close, S::Move, S::Line,
                                   S::Line, S::Line, S::Close, S::Move, S::Line};
  EXPECT_EQ(filled.Path.Segments, segments);
  // Close segments add no point, so the triangle holds points 0 to 2 and the rectangle 3 to 6;
  // index 7 is the move to (10, 10), where the triangle's last LineTo left the position, and the
  // line then runs to (40, 40).
  EXPECT_EQ(filled.Path.Points[7], (TMetaPoint{10, 10}));
  // StrokePath leaves out the fill although the red brush is still selected, just as FillPath left
  // out the stroke of the default pen.
  EXPECT_FALSE(picture.Shapes[1].Fill);
  EXPECT_TRUE(picture.Shapes[1].Stroke);
  EXPECT_TRUE(picture.Shapes[2].Fill && picture.Shapes[2].Stroke);
}

TEST(MetafileReader, PenWidthsAndStyles) {
  struct Case {
    const char* name;
    bool ext;
    int style;
    int width;
    double expectedWidth;  // device units; the picture has 101.6 per inch
    TMetaDash dash;
    TMetaCap cap;
  };
  // A zero-width pen draws one pixel at 96 per inch whatever the transform, 101.6 / 96 device
  // units here; other widths go through the world scale of 2 set below, so 10 becomes 20 and 1
  // becomes 2.
  const double pixel = 101.6 / 96;
  const Case cases[] = {
      {"hairline", false, 0, 0, pixel, TMetaDash::Solid, TMetaCap::Round},
      {"scaled", false, 0, 10, 20, TMetaDash::Solid, TMetaCap::Round},
      {"thin dashes", false, 1, 1, 2, TMetaDash::Dash, TMetaCap::Flat},
      {"wide plain pens draw solid", false, 2, 5, 10, TMetaDash::Solid, TMetaCap::Round},
      {"geometric dots", true, 0x10000 | 2 | 0x200, 5, 10, TMetaDash::Dot, TMetaCap::Flat},
      {"geometric square caps", true, 0x10000 | 0x100, 3, 6, TMetaDash::Solid, TMetaCap::Square},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf = Emf();
    // Transparent background mode: in the default opaque mode a dashed pen also lays a solid
    // stroke in the background colour under its line, as OpaqueBackgrounds shows, and the
    // one-shape assertion below would fail for the dashed cases.
    emf.SetBkMode(1);
    if (c.ext) {
      // The extended styles use the GDI bits 0x10000 geometric, 2 dotted, 0x200 flat ends and
      // 0x100 square ends. Among plain pens, style 1 is dashed and 2 dotted: the thin dash keeps
      // its dashes with flat caps, while the dotted pen of width 5 comes out solid with round
      // caps.
      emf.ExtCreatePen(1, c.style, c.width, kBlueRef);
    } else {
      emf.CreatePen(1, c.style, c.width, kBlueRef);
    }
    const TMetafilePicture picture =
        Read(emf.SelectObject(1).SetWorldTransform(2, 0, 0, 2, 0, 0).MoveToEx(0, 0).LineTo(10, 0).Finish());
    ASSERT_EQ(picture.Shapes.size(), 1u);
    ASSERT_TRUE(picture.Shapes[0].Stroke);
    const TMetaStroke& stroke = *picture.Shapes[0].Stroke;
    EXPECT_NEAR(stroke.Width, c.expectedWidth, 1e-9);
    EXPECT_EQ(stroke.Dash, c.dash);
    EXPECT_EQ(stroke.Cap, c.cap);
    EXPECT_EQ(stroke.Colour, kBlue);
  }
}

TEST(MetafileReader, RoundRectAndEllipseStayInTheirBox) {
  const TMetafilePicture picture =
      Read(Emf().RoundRect(10, 20, 110, 70, 20, 10).Ellipse(0, 0, 40, 20).RoundRect(0, 0, 10, 10, 0, 0).Finish());
  ASSERT_EQ(picture.Shapes.size(), 3u);
  // Checks every point of the path, control points included, against the box with 1e-9 slack, so
  // no curve's handles may reach outside it.
  const auto within = [](const TMetaShape& shape, double l, double t, double r, double b) {
    for (const TMetaPoint& p : shape.Path.Points) {
      if (p.X < l - 1e-9 || p.X > r + 1e-9 || p.Y < t - 1e-9 || p.Y > b + 1e-9) return false;
    }
    return true;
  };
  EXPECT_TRUE(within(picture.Shapes[0], 10, 20, 110, 70));
  // Corners 20 wide and 10 high take half their width off each end of an edge, so the outline
  // starts on the top edge at x = 10 + 20 / 2 = 20; the ellipse starts at its rightmost point,
  // (40, 10), the middle of its right edge.
  EXPECT_EQ(picture.Shapes[0].Path.Points[0], (TMetaPoint{20, 20}));
  EXPECT_TRUE(within(picture.Shapes[1], 0, 0, 40, 20));
  EXPECT_EQ(picture.Shapes[1].Path.Points[0], (TMetaPoint{40, 10}));
  // No corners: a rectangle.
  EXPECT_EQ(picture.Shapes[2].Path.Points.size(), 4u);
}

TEST(MetafileReader, UnknownRecordsAreSkipped) {
  const std::string wmf = WmfWriter(0, 0, 100, 100, 100, 1)
                              .Record(0x0940, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})  // a bitmap
                              .Record(0x0999, {})
                              .Rectangle(0, 0, 10, 10)
                              .Finish();
  // Records the reader cannot draw from are stepped over by their stated size, both the WMF bitmap
  // record of arbitrary words and the EMF record of zeros as well as the unknown types 0x0999 and
  // 200, and the rectangle after them is still read.
  EXPECT_EQ(Read(wmf).Shapes.size(), 1u);
  const std::string emf = Emf().Record(81, std::string(72, '\0')).Record(200, "abcd").Rectangle(0, 0, 10, 10).Finish();
  EXPECT_EQ(Read(emf).Shapes.size(), 1u);
}

TEST(MetafileReader, DamagedFilesFail) {
  const std::string wmf = WmfWriter(0, 0, 100, 100, 100, 1).Polygon({{0, 0}, {10, 0}, {10, 10}}).Finish();
  const std::string emf = Emf().Poly(3, {{0, 0}, {10, 0}, {10, 10}}).Finish();
  TMetafilePicture picture;
  // Both intact files must read before their damaged copies mean anything; each case below changes
  // one thing in them.
  ASSERT_TRUE(ReadMetafile(wmf, picture));
  ASSERT_TRUE(ReadMetafile(emf, picture));

  struct Case {
    const char* name;
    std::string file;
  };
  // The WMF starts with a 22-byte placeable header and an 18-byte standard one, so its first
  // record begins at byte 40: its size in words there, the point count six bytes on at 46.
  std::string wmfLongRecord = wmf;
  wmfLongRecord[40] = 100;  // the polygon's size in words, past the end
  std::string wmfShortCount = wmf;
  wmfShortCount[46] = 9;  // nine points in a record of three
  // The EMF's first record begins at byte 88, with its size in bytes at 92; a polygon's point
  // count lies 24 bytes into the record. A size of 4 is less than the eight bytes of a record's
  // type and size.
  std::string emfLongRecord = emf;
  emfLongRecord[92] = 120;
  std::string emfShortCount = emf;
  emfShortCount[88 + 24] = 9;
  std::string emfTinyRecord = emf;
  emfTinyRecord[92] = 4;
  // Frame and bounds (right edge -1, inclusive) both empty.
  std::string emfEmpty = EmfWriter(0, 0, 0, 0, 1000, 1000, 250, 250, 1).Finish();
  emfEmpty.replace(16, 4, "\xFF\xFF\xFF\xFF");
  const Case cases[] = {
      {"WMF cut inside a record", wmf.substr(0, 50)},
      {"WMF record past the end", wmfLongRecord},
      {"WMF points past the record", wmfShortCount},
      {"WMF shorter than its headers", wmf.substr(0, 30)},
      {"WMF empty box", WmfWriter(0, 0, 0, 100, 100, 1).Finish()},
      {"WMF no units per inch", WmfWriter(0, 0, 100, 100, 0, 1).Finish()},
      {"WMF rectangle without its corners", WmfWriter(0, 0, 100, 100, 100, 1).Record(0x041B, {1, 2}).Finish()},
      {"EMF cut inside a record", emf.substr(0, 100)},
      {"EMF record past the end", emfLongRecord},
      {"EMF points past the record", emfShortCount},
      {"EMF record smaller than its own head", emfTinyRecord},
      {"EMF empty frame and bounds", emfEmpty},
      {"EMF header only partly there", emf.substr(0, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One picture is reused across cases; only the return value is checked, not what the picture
    // holds after a refusal.
    EXPECT_FALSE(ReadMetafile(c.file, picture));
  }
}

// ---------------------------------------------------------------- text

const TMetaText& OnlyText(const TMetafilePicture& picture) {
  // A static empty text lets the helper return a reference after recording the failure, so callers
  // can read its fields without indexing an empty list.
  static const TMetaText none;
  if (picture.Texts.size() != 1) {
    ADD_FAILURE() << "expected one line of text, got " << picture.Texts.size();
    return none;
  }
  return picture.Texts[0];
}

TEST(MetafileReader, TextWithAdvances) {
  const TMetafilePicture picture = Read(Emf()
                                            .SetBkMode(1)
                                            .CreateFont(1, -20, 0, 700, true, 0, u"Arial")
                                            .SelectObject(1)
                                            .SetTextColor(kBlueRef)
                                            .SetTextAlign(24)
                                            .Rectangle(0, 0, 5, 5)
                                            .ExtTextOutW(10, 50, u"AB", {12, 14})
                                            .Rectangle(0, 0, 5, 5)
                                            .Finish());
  // CreateFont takes handle, height, escapement, weight, italic, charset and face: -20 gives an em
  // of 20 and weight 700 Bold, and align 24 puts the origin on the baseline. Offsets are running
  // sums of the advances, 0 and 12, and ShapesBefore counts only the rectangle drawn before the
  // text. Up is (0, -1) because device y runs down.
  const TMetaText& text = OnlyText(picture);
  EXPECT_EQ(text.Characters, U"AB");
  EXPECT_EQ(text.Offsets, (std::vector<double>{0, 12}));
  EXPECT_EQ(text.Origin, (TMetaPoint{10, 50}));
  EXPECT_EQ(text.Direction, (TMetaPoint{1, 0}));
  EXPECT_EQ(text.Up, (TMetaPoint{0, -1}));
  EXPECT_EQ(text.Size, 20);
  EXPECT_EQ(text.Colour, kBlue);
  EXPECT_TRUE(text.Bold);
  EXPECT_TRUE(text.Italic);
  EXPECT_EQ(text.Family, TMetaFontFamily::Sans);
  EXPECT_EQ(text.ShapesBefore, 1u);
}

TEST(MetafileReader, TextAlignmentAndEscapement) {
  struct Case {
    const char* name;
    int align;
    int escapement;
    TMetaPoint origin;
  };
  // "AB" at (10, 50), advances 12 and 14, em 20: ascent 18.1, descent 4.24.
  const Case cases[] = {
      {"left top", 0, 0, {10, 68.1}},
      {"left baseline", 24, 0, {10, 50}},
      {"left bottom", 8, 0, {10, 45.76}},
      {"centre baseline", 6 | 24, 0, {-3, 50}},
      {"right baseline", 2 | 24, 0, {-16, 50}},
      {"right baseline, turned a quarter", 2 | 24, 900, {10, 76}},
      {"left top, turned a quarter", 0, 900, {28.1, 50}},
  };
  // From the figures above: top alignment moves the origin down by the ascent to 68.1, bottom up
  // by the descent to 45.76; centre moves it back half the 26-unit advance to -3, right the whole
  // of it to -16. Escapement is in tenths of a degree, so 900 runs the line up the page: right
  // alignment moves the origin back along (0, -1) by 26 to (10, 76), and top alignment moves it
  // against Up (-1, 0) by 18.1 to (28.1, 50).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMetafilePicture picture = Read(Emf()
                                              .CreateFont(1, -20, c.escapement, 400, false, 0, u"Arial")
                                              .SelectObject(1)
                                              .SetTextAlign(c.align)
                                              .ExtTextOutW(10, 50, u"AB", {12, 14})
                                              .Finish());
    const TMetaText& text = OnlyText(picture);
    ExpectNear(text.Origin, c.origin);
    if (c.escapement == 900) {
      ExpectNear(text.Direction, {0, -1});
      ExpectNear(text.Up, {-1, 0});
    }
  }
}

TEST(MetafileReader, TextFromTheCurrentPosition) {
  const TMetafilePicture picture = Read(Emf()
                                            .CreateFont(1, -20, 0, 400, false, 0, u"Arial")
                                            .SelectObject(1)
                                            .SetTextAlign(1 | 24)
                                            .MoveToEx(100, 100)
                                            .ExtTextOutW(0, 0, u"AB", {12, 14})
                                            .ExtTextOutW(0, 0, u"C", {10})
                                            .Finish());
  // Flag 1 added to baseline alignment makes each text start at the current position instead of
  // its own (0, 0) and move it on by its advances, 12 + 14, so the second text starts at 100 + 26
  // = 126.
  ASSERT_EQ(picture.Texts.size(), 2u);
  EXPECT_EQ(picture.Texts[0].Origin, (TMetaPoint{100, 100}));
  EXPECT_EQ(picture.Texts[1].Origin, (TMetaPoint{126, 100}));
}

TEST(MetafileReader, TextUnderMappingModes) {
  // Himetric: y upwards, 4 device units per millimetre; an em of 10 mm.
  const TMetafilePicture picture = Read(Emf()
                                            .SetMapMode(3)
                                            .CreateFont(1, -1000, 0, 400, false, 0, u"Times New Roman")
                                            .SelectObject(1)
                                            .SetTextAlign(24)
                                            .ExtTextOutW(1000, -1000, u"AB", {500, 500})
                                            .Finish());
  const TMetaText& text = OnlyText(picture);
  // (1000, -1000) hundredths of a millimetre is 10 mm each way, 40 units, with y flipped; the
  // -1000 height is an em of 10 mm, 40 units, and each advance of 500 is 5 mm, 20 units. Direction
  // and Up are the same as in the unmapped test, being given in device space.
  ExpectNear(text.Origin, {40, 40});
  EXPECT_NEAR(text.Size, 40, 1e-9);
  EXPECT_EQ(text.Offsets, (std::vector<double>{0, 20}));
  ExpectNear(text.Direction, {1, 0});
  ExpectNear(text.Up, {0, -1});
  EXPECT_EQ(text.Family, TMetaFontFamily::Serif);
}

TEST(MetafileReader, WmfText) {
  // TextOut has no advances: they are estimated from the em (a cell of
  // 23 units is an em of 20).
  const TMetafilePicture plain = Read(WmfWriter(0, 0, 100, 100, 100, 2)
                                          .SetBkMode(1)
                                          .CreateFont(23, 0, 400, false, 0, "Courier New")
                                          .SelectObject(0)
                                          .SetTextAlign(24)
                                          .TextOut(10, 50, "a\xE9\x80")
                                          .Finish());
  // Under charset 0 the bytes E9 and 80 are read as Windows-1252, é and €. The positive height 23
  // is a cell height, which comes to an em of 20, and the estimated advance of the first character
  // is 11, 0.55 of that em.
  const TMetaText& text = OnlyText(plain);
  EXPECT_EQ(text.Characters, U"a\u00E9\u20AC");
  EXPECT_NEAR(text.Size, 20, 1e-9);
  ASSERT_EQ(text.Offsets.size(), 3u);
  EXPECT_NEAR(text.Offsets[1], 11, 1e-9);
  EXPECT_EQ(text.Family, TMetaFontFamily::Mono);

  // ExtTextOut with its advances and an opaque rectangle in the
  // background colour, painted before the text.
  const TMetafilePicture opaque = Read(WmfWriter(0, 0, 100, 100, 100, 2)
                                           .SetBkMode(1)
                                           .SetBkColor(kGreenRef)
                                           .SetTextAlign(24)
                                           .ExtTextOut(10, 50, "abc", {5, 6, 7}, 2, {0, 30, 40, 60})
                                           .Finish());
  // Option 2 asks for the opaque rectangle, which is painted in the background colour even though
  // SetBkMode(1) made the background transparent: one green fill without stroke before the text,
  // whose offsets are 0, 5 and 5 + 6 = 11.
  ASSERT_EQ(opaque.Shapes.size(), 1u);
  EXPECT_EQ(opaque.Shapes[0].Fill, kGreen);
  EXPECT_FALSE(opaque.Shapes[0].Stroke);
  const TMetaText& line = OnlyText(opaque);
  EXPECT_EQ(line.Offsets, (std::vector<double>{0, 5, 11}));
  EXPECT_EQ(line.ShapesBefore, 1u);
}

TEST(MetafileReader, SymbolFontsDrawNoText) {
  const TMetafilePicture picture = Read(Emf()
                                            .CreateFont(1, -20, 0, 400, false, 2, u"Symbol")
                                            .SelectObject(1)
                                            .ExtTextOutW(10, 50, u"ab", {})
                                            .Finish());
  // With charset 2, the GDI symbol charset, ExtTextOutW records no text at all, though the call is
  // otherwise like the others.
  EXPECT_TRUE(picture.Texts.empty());
}

TEST(MetafileReader, FontFamilies) {
  struct Case {
    std::u16string face;
    std::uint8_t pitchAndFamily;
    TMetaFontFamily family;
  };
  const Case cases[] = {
      {u"Arial", 0, TMetaFontFamily::Sans},           {u"Times New Roman", 0, TMetaFontFamily::Serif},
      {u"Courier New", 0, TMetaFontFamily::Mono},     {u"DejaVu Sans Mono", 0, TMetaFontFamily::Mono},
      {u"Microsoft Sans Serif", 0, TMetaFontFamily::Sans}, {u"GEORGIA", 0, TMetaFontFamily::Serif},
      {u"Wingdings", 0x10, TMetaFontFamily::Sans},    {u"", 0x12, TMetaFontFamily::Serif},
      {u"", 0x31, TMetaFontFamily::Mono},             {u"", 0x22, TMetaFontFamily::Sans},
  };
  for (const Case& c : cases) {
    // Recognised face names decide whatever their case (GEORGIA is Serif), and DejaVu Sans Mono is
    // Mono despite the word Sans. With an empty face the byte decides by its high four bits, the
    // GDI family: 0x12 gives Serif, 0x31 Mono and 0x22 Sans; Wingdings with 0x10 comes out Sans.
    // The narrowing in the message only serves these ASCII names.
    EXPECT_EQ(FontFamilyOf(c.face, c.pitchAndFamily), c.family) << std::string(c.face.begin(), c.face.end());
  }
}

TEST(MetafileReader, DamagedTextFails) {
  std::string emf = Emf().ExtTextOutW(10, 50, u"AB", {12, 14}).Finish();
  TMetafilePicture picture;
  ASSERT_TRUE(ReadMetafile(emf, picture));
  // Each damaged copy must be refused outright, not read with its text cut short; the picture that
  // held the earlier successful read is reused.
  emf[88 + 44] = 100;  // a hundred characters in a record of two
  EXPECT_FALSE(ReadMetafile(emf, picture));
  std::string wmf = WmfWriter(0, 0, 100, 100, 100, 1).TextOut(10, 50, "abc").Finish();
  ASSERT_TRUE(ReadMetafile(wmf, picture));
  wmf[46] = 50;  // fifty characters
  EXPECT_FALSE(ReadMetafile(wmf, picture));
}

// ---------------------------------------------------------------- arcs

// The point halfway along a cubic curve.
TMetaPoint CurveMiddle(const std::vector<TMetaPoint>& p, std::size_t at) {
  // The cubic at t = 1/2 weighs its four points 1, 3, 3, 1 over 8. `at` indexes the curve's first
  // control point, so its start point is the one before, the end of the previous segment.
  const TMetaPoint &a = p[at - 1], &b = p[at], &c = p[at + 1], &d = p[at + 2];
  return {(a.X + 3 * b.X + 3 * c.X + d.X) / 8, (a.Y + 3 * b.Y + 3 * c.Y + d.Y) / 8};
}

TEST(MetafileReader, ArcsChordsAndPies) {
  using S = TMetaSegment;
  struct Case {
    const char* name;
    std::function<void(EmfWriter&)> draw;
    std::vector<S> segments;
    bool fill;
    TMetaPoint first, last;
  };
  // A circle of radius 50 about (50, 50); from its rightmost point to its
  // top, a quarter counterclockwise as seen.
  const auto box = [](EmfWriter& w, std::uint32_t type) { w.ArcRecord(type, 0, 0, 100, 100, 100, 50, 50, 0); };
  // ArcRecord takes the bounding box, then the start and end radial points: (100, 50) to (50, 0)
  // counterclockwise on screen is one quarter, one curve. Clockwise covers the other three
  // quarters in three curves; a chord adds a Close, and a pie starts at the centre (50, 50) with a
  // line to the arc. An end radial (200, 50) on the start's ray makes the whole ellipse in four
  // curves. AngleArc from 90 degrees sweeping -180 runs from the top, (50, 0), to the bottom, (50,
  // 100).
  const Case cases[] = {
      {"arc", [&](EmfWriter& w) { box(w, 45); }, {S::Move, S::Curve}, false, {100, 50}, {50, 0}},
      {"arc clockwise", [&](EmfWriter& w) { box(w.SetArcDirection(2), 45); },
       {S::Move, S::Curve, S::Curve, S::Curve}, false, {100, 50}, {50, 0}},
      {"chord", [&](EmfWriter& w) { box(w, 46); }, {S::Move, S::Curve, S::Close}, true, {100, 50}, {50, 0}},
      {"pie", [&](EmfWriter& w) { box(w, 47); }, {S::Move, S::Line, S::Curve, S::Close}, true, {50, 50}, {50, 0}},
      {"arc to", [&](EmfWriter& w) { box(w.MoveToEx(0, 0), 55); }, {S::Move, S::Line, S::Curve}, false, {0, 0}, {50, 0}},
      {"whole ellipse", [&](EmfWriter& w) { w.ArcRecord(45, 0, 0, 100, 100, 100, 50, 200, 50); },
       {S::Move, S::Curve, S::Curve, S::Curve, S::Curve}, false, {100, 50}, {100, 50}},
      {"angle arc", [&](EmfWriter& w) { w.MoveToEx(0, 0).AngleArc(50, 50, 50, 0, 90); },
       {S::Move, S::Line, S::Curve}, false, {0, 0}, {50, 0}},
      {"angle arc backwards", [&](EmfWriter& w) { w.MoveToEx(0, 0).AngleArc(50, 50, 50, 90, -180); },
       {S::Move, S::Line, S::Curve, S::Curve}, false, {0, 0}, {50, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmfWriter emf = Emf();
    c.draw(emf);
    const TMetafilePicture picture = Read(emf.Finish());
    ASSERT_EQ(picture.Shapes.size(), 1u);
    const TMetaShape& shape = picture.Shapes[0];
    EXPECT_EQ(shape.Path.Segments, c.segments);
    EXPECT_EQ(shape.Fill.has_value(), c.fill);
    ExpectNear(shape.Path.Points.front(), c.first);
    ExpectNear(shape.Path.Points.back(), c.last);
    // Every curve keeps to the circle.
    for (std::size_t i = 0, at = 0; i < shape.Path.Segments.size(); ++i) {
      // `at` walks the points alongside the segments: a Move or Line takes one point, a Curve
      // three, a Close none; each curve's middle must lie within 0.05 of radius 50 around (50,
      // 50).
      if (shape.Path.Segments[i] == S::Curve) {
        const TMetaPoint middle = CurveMiddle(shape.Path.Points, at);
        EXPECT_NEAR(std::hypot(middle.X - 50, middle.Y - 50), 50, 0.05);
        at += 3;
      } else if (shape.Path.Segments[i] != S::Close) {
        ++at;
      }
    }
  }
}

TEST(MetafileReader, ArcToMovesTheCurrentPosition) {
  const TMetafilePicture picture =
      Read(Emf().MoveToEx(0, 0).ArcRecord(55, 0, 0, 100, 100, 100, 50, 50, 0).LineTo(0, 100).Finish());
  ASSERT_EQ(picture.Shapes.size(), 2u);
  // ArcTo leaves the current position at the arc's end, (50, 0), so the next LineTo starts there
  // and not at (0, 0).
  ExpectNear(picture.Shapes[1].Path.Points[0], {50, 0});
}

TEST(MetafileReader, WmfArcRecords) {
  for (std::uint16_t function : {0x0817, 0x081A, 0x0830}) {
    SCOPED_TRACE(function);
    const TMetafilePicture picture =
        Read(WmfWriter(0, 0, 100, 100, 100, 1).ArcRecord(function, 0, 0, 100, 100, 100, 50, 50, 0).Finish());
    ASSERT_EQ(picture.Shapes.size(), 1u);
    ExpectNear(picture.Shapes[0].Path.Points.back(), {50, 0});
    // The WMF arc, pie and chord functions 0x0817, 0x081A and 0x0830 take the same box and radial
    // points and all end on (50, 0); only the arc is left unfilled.
    EXPECT_EQ(picture.Shapes[0].Fill.has_value(), function != 0x0817);
  }
}

// ---------------------------------------------------------------- clipping

TEST(MetafileReader, ClipRectanglesPathsAndRegions) {
  using S = TMetaSegment;
  const std::vector<S> rectangle = {S::Move, S::Line, S::Line, S::Line, S::Close};
  const TMetafilePicture picture = Read(Emf()
                                            .Rectangle(0, 0, 5, 5)                     // 0: no clip
                                            .SaveDC()
                                            .IntersectClipRect(10, 10, 50, 40)
                                            .Rectangle(0, 0, 5, 5)                     // 1: clip 0
                                            .ExcludeClipRect(20, 20, 30, 30)
                                            .Rectangle(0, 0, 5, 5)                     // 2: clip 1
                                            .RestoreDC(-1)
                                            .Rectangle(0, 0, 5, 5)                     // 3: no clip
                                            .BeginPath()
                                            .Ellipse(0, 0, 40, 20)
                                            .EndPath()
                                            .SelectClipPath(5)
                                            .Rectangle(0, 0, 5, 5)                     // 4: clip 2
                                            .BeginPath()
                                            .Rectangle(0, 0, 8, 8)
                                            .EndPath()
                                            .SelectClipPath(2)                         // union: kept as is
                                            .Rectangle(0, 0, 5, 5)                     // 5: clip 2
                                            .ExtSelectClipRgn(1, {{0, 0, 10, 10}, {20, 0, 30, 10}})
                                            .Rectangle(0, 0, 5, 5)                     // 6: clip 3
                                            .ExtSelectClipRgn(5, {})
                                            .Rectangle(0, 0, 5, 5)                     // 7: no clip
                                            .Finish());
  // Clips is a list of clip entries, each a list of paths that all apply, and shapes hold an index
  // into it or kNoClip. RestoreDC(-1) goes back to no clip; the union adds no entry, so shapes 4
  // and 5 share clip 2; ExtSelectClipRgn with mode 5 and no rectangles removes the clip.
  ASSERT_EQ(picture.Shapes.size(), 8u);
  const std::int32_t clips[] = {kNoClip, 0, 1, kNoClip, 2, 2, 3, kNoClip};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(picture.Shapes[i].Clip, clips[i]) << i;
  ASSERT_EQ(picture.Clips.size(), 4u);

  ASSERT_EQ(picture.Clips[0].size(), 1u);
  EXPECT_EQ(picture.Clips[0][0].Path.Segments, rectangle);
  EXPECT_EQ(picture.Clips[0][0].Path.Points[0], (TMetaPoint{10, 10}));
  EXPECT_EQ(picture.Clips[0][0].Path.Points[2], (TMetaPoint{50, 40}));
  // The cut-out keeps the rectangle and adds everything but the hole.
  ASSERT_EQ(picture.Clips[1].size(), 2u);
  EXPECT_TRUE(picture.Clips[1][1].EvenOdd);
  // Ten segments are two closed rectangles, the outer bounds and the hole, whose even-odd fill
  // leaves the excluded square out.
  EXPECT_EQ(picture.Clips[1][1].Path.Segments.size(), 10u);
  // The path replaces the clip.
  ASSERT_EQ(picture.Clips[2].size(), 1u);
  // The ellipse path is a move, four curves and a close, 6 segments; the rectangles of the earlier
  // entries are not in it.
  EXPECT_EQ(picture.Clips[2][0].Path.Segments.size(), 6u);
  // The region is intersected: the ellipse and both rectangles.
  ASSERT_EQ(picture.Clips[3].size(), 2u);
  // Mode 1 intersects: the region's two rectangles, 4 points each, form one nonzero path after the
  // ellipse, so its fifth point, (20, 0), is the second rectangle's first corner.
  EXPECT_FALSE(picture.Clips[3][1].EvenOdd);
  EXPECT_EQ(picture.Clips[3][1].Path.Points[4], (TMetaPoint{20, 0}));
}

TEST(MetafileReader, WmfClipRectangles) {
  const TMetafilePicture picture = Read(WmfWriter(0, 0, 100, 100, 100, 1)
                                            .IntersectClipRect(10, 10, 50, 40)
                                            .Rectangle(0, 0, 5, 5)
                                            .ExcludeClipRect(20, 20, 30, 30)
                                            .Rectangle(0, 0, 5, 5)
                                            .Finish());
  ASSERT_EQ(picture.Shapes.size(), 2u);
  // WMF clip rectangles behave like the EMF ones: the intersect makes clip 0 of one path, the
  // exclude clip 1 of two.
  EXPECT_EQ(picture.Shapes[0].Clip, 0);
  EXPECT_EQ(picture.Shapes[1].Clip, 1);
  ASSERT_EQ(picture.Clips.size(), 2u);
  EXPECT_EQ(picture.Clips[1].size(), 2u);
}

// ---------------------------------------------------------------- bitmaps

// The colours of a 24-bit bitmap, row by row from the top, as colour
// references.
std::vector<std::uint32_t> Colours(const TDIBitmap& bitmap) {
  std::vector<std::uint32_t> colours;
  for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
      // Three bytes per pixel in blue, green, red order, so p[2] is red.
      const std::uint8_t* p = bitmap.Row(y) + x * 3;
      colours.push_back(Rgb(p[2], p[1], p[0]));
    }
  }
  return colours;
}

TEST(MetafileReader, StretchedBitmaps) {
  // Two by two: red, green over blue, white.
  const std::uint32_t white = Rgb(255, 255, 255);
  const std::vector<std::uint32_t> quad = {kRedRef, kGreenRef, kBlueRef, white};
  const std::string info = testsupport::DibInfo24(2, 2), bits = testsupport::DibBits24(2, 2, quad);
  struct Case {
    const char* name;
    std::string file;
    TMetaPoint corner, right, down;
    std::vector<std::uint32_t> colours;
  };
  // Images keep a corner and two edge vectors: destination (10, 20) with width 40 and height 30
  // gives Right (40, 0) and Down (0, 30); a negative width puts the corner at 50 with Right (-40,
  // 0). The WMF StretchDib source row y 1, counted from the bottom, is the top row, red and green;
  // DibBitBlt's source row y 1, counted from the top, is the bottom row, blue and white.
  const Case cases[] = {
      {"EMF StretchDIBits", Emf().StretchDIBits(10, 20, 40, 30, 0, 0, 2, 2, info, bits).Finish(),
       {10, 20}, {40, 0}, {0, 30}, quad},
      // The source rectangle of a bottom-up DIB counts from the bottom:
      // (1, 0) is its lower right pixel.
      {"EMF StretchDIBits, one pixel", Emf().StretchDIBits(10, 20, 40, 30, 1, 0, 1, 1, info, bits).Finish(),
       {10, 20}, {40, 0}, {0, 30}, {white}},
      {"EMF StretchDIBits, mirrored", Emf().StretchDIBits(50, 20, -40, 30, 0, 0, 2, 2, info, bits).Finish(),
       {50, 20}, {-40, 0}, {0, 30}, quad},
      // A block transfer's source counts from the top.
      {"EMF BitBlt", Emf().BitBltDib(10, 20, 1, 1, 1, 0, info, bits).Finish(), {10, 20}, {1, 0}, {0, 1}, {kGreenRef}},
      {"WMF StretchDIB", WmfWriter(0, 0, 100, 100, 100, 1).StretchDib(10, 20, 40, 30, 0, 1, 2, 1, info + bits).Finish(),
       {10, 20}, {40, 0}, {0, 30}, {kRedRef, kGreenRef}},
      {"WMF DIBBitBlt", WmfWriter(0, 0, 100, 100, 100, 1).DibBitBlt(10, 20, 2, 1, 0, 1, info + bits).Finish(),
       {10, 20}, {2, 0}, {0, 1}, {kBlueRef, white}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMetafilePicture picture = Read(c.file);
    ASSERT_EQ(picture.Images.size(), 1u);
    const TMetaImage& image = picture.Images[0];
    EXPECT_EQ(image.Corner, c.corner);
    EXPECT_EQ(image.Right, c.right);
    EXPECT_EQ(image.Down, c.down);
    EXPECT_EQ(Colours(image.Bitmap), c.colours);
  }
}

TEST(MetafileReader, TextsAndImagesKeepTheirOrder) {
  const std::string info = testsupport::DibInfo24(1, 1), bits = testsupport::DibBits24(1, 1, {kRedRef});
  const TMetafilePicture picture = Read(Emf()
                                            .SetBkMode(1)
                                            .ExtTextOutW(0, 0, u"a", {})
                                            .StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, info, bits)
                                            .ExtTextOutW(0, 0, u"b", {})
                                            .Rectangle(0, 0, 1, 1)
                                            .StretchDIBits(0, 0, 1, 1, 0, 0, 1, 1, info, bits)
                                            .Finish());
  std::string order;
  ForEachInOrder(
      picture, [&](const TMetaShape&) { order += 'S'; }, [&](const TMetaText& text) { order += char(text.Characters[0]); },
      [&](const TMetaImage&) { order += 'I'; });
  // ForEachInOrder interleaves the shape, text and image lists by drawing order: text a, the first
  // image, text b, the rectangle, the second image. The transparent background keeps the texts
  // from adding cell shapes.
  EXPECT_EQ(order, "aIbSI");
}

TEST(MetafileReader, TransfersWithoutBitmaps) {
  const TMetafilePicture picture = Read(Emf()
                                            .CreateBrush(1, 0, kRedRef)
                                            .SelectObject(1)
                                            .BitBlt(0, 0, 10, 10, 0x00F00021)  // the brush
                                            .BitBlt(0, 0, 10, 10, 0x00000042)  // black
                                            .BitBlt(0, 0, 10, 10, 0x00FF0062)  // white
                                            .BitBlt(0, 0, 10, 10, 0x00550009)  // inverts: not kept
                                            .Finish());
  // Raster operations that paint the brush or a constant become filled rectangles without stroke:
  // 0x00F00021 the brush, 0x00000042 and 0x00FF0062 black and white; the inverting one leaves no
  // shape, hence three.
  ASSERT_EQ(picture.Shapes.size(), 3u);
  EXPECT_EQ(picture.Shapes[0].Fill, kRed);
  EXPECT_EQ(picture.Shapes[1].Fill, (TMetaColour{0, 0, 0}));
  EXPECT_EQ(picture.Shapes[2].Fill, (TMetaColour{255, 255, 255}));
  EXPECT_FALSE(picture.Shapes[0].Stroke);
  const TMetafilePicture wmf =
      Read(WmfWriter(0, 0, 100, 100, 100, 1).PatBlt(0, 0, 10, 10, 0x00000042).Finish());
  ASSERT_EQ(wmf.Shapes.size(), 1u);
  // WMF PatBlt with the black operation gives the same black rectangle.
  EXPECT_EQ(wmf.Shapes[0].Fill, (TMetaColour{0, 0, 0}));
}

TEST(MetafileReader, DamagedBitmaps) {
  const std::string info = testsupport::DibInfo24(2, 2);
  const std::string bits = testsupport::DibBits24(2, 2, {kRedRef, kRedRef, kRedRef, kRedRef});
  TMetafilePicture picture;
  // Bits cut short: the picture stays, without the bitmap.
  ASSERT_TRUE(ReadMetafile(Emf().StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, info, bits.substr(0, 10)).Rectangle(0, 0, 1, 1).Finish(),
                           picture));
  EXPECT_TRUE(picture.Images.empty());
  EXPECT_EQ(picture.Shapes.size(), 1u);
  // The bits said to lie beyond the record: the record is damaged.
  std::string beyond = Emf().StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, info, bits).Finish();
  // Bits that merely run short drop only the image, as above; a stated position for them outside
  // the record fails the whole read.
  beyond[88 + 60] = 100;
  EXPECT_FALSE(ReadMetafile(beyond, picture));
}

TEST(MetafileReader, PolyDrawPixelsAndMiterLimits) {
  using S = TMetaSegment;
  const TMetafilePicture picture = Read(Emf()
                                            .ExtCreatePen(1, 0x10000 | 0x2000, 4, kBlueRef)
                                            .SelectObject(1)
                                            .SetMiterLimit(3)
                                            .MoveToEx(7, 7)
                                            .PolyDraw({{5, 5}, {0, 0}, {10, 0}, {10, 5}, {5, 10}, {0, 10}, {0, 5}},
                                                      {2, 6, 2, 4, 4, 4, 2 | 1})
                                            .SetPixelV(20, 30, kRedRef)
                                            .Finish());
  // PolyDraw point types: 2 line, 6 move, 4 Bézier, three in a row making one curve, and 1 added
  // to close the figure. The first point is a line from the current position, so the path opens
  // with a move to (7, 7); after the move to (0, 0) come a line, one curve of three points, and
  // the closing line with its Close.
  ASSERT_EQ(picture.Shapes.size(), 2u);
  const TMetaShape& drawn = picture.Shapes[0];
  // A line from the current position, a move, a line, a curve, a closing line.
  EXPECT_EQ(drawn.Path.Segments, (std::vector<S>{S::Move, S::Line, S::Move, S::Line, S::Curve, S::Line, S::Close}));
  EXPECT_EQ(drawn.Path.Points[0], (TMetaPoint{7, 7}));
  EXPECT_FALSE(drawn.Fill);
  ASSERT_TRUE(drawn.Stroke);
  // ExtCreatePen's 0x2000 gives the geometric pen a miter join, and SetMiterLimit(3) is carried
  // onto the stroke.
  EXPECT_EQ(drawn.Stroke->Join, TMetaJoin::Miter);
  EXPECT_EQ(drawn.Stroke->MiterLimit, 3);
  // One pixel: 101.6 / 96 device units.
  const TMetaShape& pixel = picture.Shapes[1];
  EXPECT_EQ(pixel.Fill, kRed);
  // SetPixelV paints a square one pixel on a side, filled in its colour, from (20, 30) to the
  // opposite corner at index 2.
  ExpectNear(pixel.Path.Points[2], {20 + 101.6 / 96, 30 + 101.6 / 96});
}

TEST(MetafileReader, PatternBrushesPaintTheirAverageColour) {
  const std::string info = testsupport::DibInfo24(2, 1), bits = testsupport::DibBits24(2, 1, {kRedRef, kBlueRef});
  const TMetafilePicture emf =
      Read(Emf().CreateDibPatternBrush(1, info, bits).SelectObject(1).Rectangle(0, 0, 10, 10).Finish());
  const TMetafilePicture wmf = Read(
      WmfWriter(0, 0, 100, 100, 100, 1).DibCreatePatternBrush(info + bits).SelectObject(0).Rectangle(0, 0, 10, 10).Finish());
  for (const TMetafilePicture* picture : {&emf, &wmf}) {
    ASSERT_EQ(picture->Shapes.size(), 1u);
    // A pattern brush fills with the mean of its pixels: red and blue average to 127.5 in the red
    // and blue channels, rounded to 128, in EMF and WMF alike.
    EXPECT_EQ(picture->Shapes[0].Fill, (TMetaColour{128, 0, 128}));
  }
}

TEST(MetafileReader, BitmapsBeyondThePixelBudgetFail) {
  // 8192 by 4097 pixels claimed by the header: more than the picture may
  // hold, refused before anything is decoded.
  const std::string info = testsupport::DibInfo24(8192, 4097);
  TMetafilePicture picture;
  // 8192 × 4097 = 33,562,624 pixels are refused while 4096 × 4096 = 16,777,216 are accepted, so
  // the budget lies between the two; with no bits given, only the header's claim decides.
  EXPECT_FALSE(ReadMetafile(Emf().StretchDIBits(0, 0, 4, 4, 0, 0, 8192, 4097, info, "").Finish(), picture));
  // Within it, but cut short: the bitmap is left out.
  EXPECT_TRUE(ReadMetafile(Emf().StretchDIBits(0, 0, 4, 4, 0, 0, 4096, 4096, testsupport::DibInfo24(4096, 4096), "")
                               .Finish(),
                           picture));
  // The accepted read still yields no image, its bits being absent.
  EXPECT_TRUE(picture.Images.empty());
}

TEST(MetafileReader, OpaqueBackgrounds) {
  // The default background mode is opaque: dash gaps and text cells take
  // the background colour; transparent mode paints neither.
  for (int mode : {2, 1}) {
    SCOPED_TRACE(mode);
    const TMetafilePicture picture = Read(Emf()
                                              .SetBkMode(mode)
                                              .SetBkColor(kGreenRef)
                                              .CreatePen(1, 1, 1, kBlueRef)
                                              .SelectObject(1)
                                              .MoveToEx(0, 0)
                                              .LineTo(100, 0)
                                              .CreateFont(2, -20, 0, 400, false, 0, u"Arial")
                                              .SelectObject(2)
                                              .SetTextAlign(24)
                                              .ExtTextOutW(10, 50, u"AB", {12, 14})
                                              .Finish());
    const TMetaText& text = OnlyText(picture);
    if (mode == 1) {
      ASSERT_EQ(picture.Shapes.size(), 1u);
      EXPECT_EQ(picture.Shapes[0].Stroke->Dash, TMetaDash::Dash);
      EXPECT_EQ(text.ShapesBefore, 1u);
      continue;
    }
    // In opaque mode the dashed pen first strokes its line solid in the background colour, so the
    // gaps show green, then the blue dashes follow; the text cells come third. Transparent mode
    // paints the dashed line alone.
    ASSERT_EQ(picture.Shapes.size(), 3u);
    EXPECT_EQ(picture.Shapes[0].Stroke->Dash, TMetaDash::Solid);
    EXPECT_EQ(picture.Shapes[0].Stroke->Colour, kGreen);
    EXPECT_EQ(picture.Shapes[1].Stroke->Dash, TMetaDash::Dash);
    EXPECT_EQ(picture.Shapes[1].Stroke->Colour, kBlue);
    // The cells: the advances wide, from the descent below the baseline
    // to the ascent above it, painted just before the text.
    const TMetaShape& cells = picture.Shapes[2];
    EXPECT_EQ(cells.Fill, kGreen);
    EXPECT_FALSE(cells.Stroke);
    // The cells run from x 10 to 10 + 12 + 14 = 36, and from the ascent 0.905 × 20 = 18.1 above
    // the baseline at y 50 down to the descent 0.212 × 20 = 4.24 below it.
    ExpectNear(cells.Path.Points[0], {10, 50 - 0.905 * 20});
    ExpectNear(cells.Path.Points[2], {36, 50 + 0.212 * 20});
    EXPECT_EQ(text.ShapesBefore, 3u);
  }
}

TEST(MetafileReader, ClippedTextAndGlyphIndices) {
  const TMetafilePicture picture = Read(Emf()
                                            .SetBkMode(1)
                                            .ExtTextOutW(10, 50, u"AB", {12, 14}, 4, {0, 0, 20, 60})
                                            .Rectangle(0, 0, 5, 5)
                                            .ExtTextOutW(10, 50, u"\x0024\x0025", {12, 14}, 0x10)
                                            .Finish());
  const TMetaText& text = OnlyText(picture);
  // Option 4 clips the text to its rectangle (0, 0)-(20, 60) through a clip entry of its own;
  // option 0x10 marks the characters as glyph indices, and such text yields no text entry, which
  // is why only the first line is found.
  ASSERT_NE(text.Clip, kNoClip);
  const TMetaClip& clip = picture.Clips[static_cast<std::size_t>(text.Clip)];
  ASSERT_EQ(clip.size(), 1u);
  EXPECT_EQ(clip[0].Path.Points[2], (TMetaPoint{20, 60}));
  // The clip was the text's alone.
  ASSERT_EQ(picture.Shapes.size(), 1u);
  // The rectangle drawn between the two texts has no clip, so the text's clip did not stay on the
  // device context.
  EXPECT_EQ(picture.Shapes[0].Clip, kNoClip);
}

TEST(MetafileReader, PointsBeyondTheLimitOverflow) {
  TMetafilePicture picture;
  picture.Width = picture.Height = 100;
  // The player is driven directly, without a file: Polyline and LineTo take device points and
  // append shapes to the picture it was given.
  TMetafilePlayer player(picture);
  // Four polylines of a quarter of kMaxMetafilePoints each stay within the limit; the LineTo's
  // points pass it, which sets the overflow flag and adds no shape, so the count stays at four.
  const std::vector<TMetaPoint> points(kMaxMetafilePoints / 4, TMetaPoint{1, 2});
  for (int i = 0; i < 4; ++i) player.Polyline(points);
  EXPECT_FALSE(player.Overflowed());
  EXPECT_EQ(picture.Shapes.size(), 4u);
  player.LineTo({5, 5});
  EXPECT_TRUE(player.Overflowed());
  EXPECT_EQ(picture.Shapes.size(), 4u);
}

}  // namespace
}  // namespace pdf
