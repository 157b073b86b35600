#pragma once

// The conversion tests' movie: stage 100 x 50 pixels, blue; frame 1 shows a
// red rectangle over the left half, frame 2 removes it again.

#include "tests/support/swf_movie.h"
#include "tests/support/swf_writer.h"

namespace apptest {

inline testsupport::Bytes ThreeFrameMovie() {
  testsupport::SwfWriter writer;
  writer.version = 8;
  writer.stage = {0, 2000, 0, 1000};
  writer.SetBackgroundColor(0, 0, 255);
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagDefineShape3,
                testsupport::SolidRectangleShape(1, {0, 1000, 0, 1000}, {255, 0, 0, 255}));
  testsupport::Placement place;
  place.characterId = 1;
  writer.AddTag(testsupport::kTagPlaceObject2, testsupport::PlaceObjectBody(place));
  writer.ShowFrame();
  writer.AddTag(testsupport::kTagRemoveObject2, testsupport::RemoveObject2Body(1));
  writer.ShowFrame();
  writer.End();
  return writer.Build();
}

}  // namespace apptest
