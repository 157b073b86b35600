#pragma once

// Where display objects lie, as scripts ask it (_width, getBounds,
// hitTest): the content's box under a matrix, in twips. Lines and text
// boxes count as the records state them; filters do not.

#include <optional>

#include "engine/parse/records.h"
#include "engine/timeline/display_list.h"

namespace engine {

// The box of `object`'s content (its character, the drawing scripts made,
// its children) mapped by `m`, which takes the object's own twips; none
// when it shows nothing.
std::optional<RectTwips> ContentBounds(const DisplayObject& object, const Matrix& m);

// The box of everything a timeline shows, mapped by `m`.
std::optional<RectTwips> TimelineBounds(const TimelineInstance& timeline, const Matrix& m);

}  // namespace engine
