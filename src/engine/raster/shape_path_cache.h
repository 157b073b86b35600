#pragma once

// Paths prepared from shape records, kept so that a shape drawn on every
// frame has its edges chained into contours once.

#include <memory>
#include <mutex>
#include <unordered_map>

#include "engine/parse/shape.h"
#include "engine/raster/shape_paths.h"

namespace engine {

// One movie's prepared paths, keyed by the record they were made from (a
// shape or morph shape character, or a font's glyph outline). Records are
// immutable once parsed and live as long as their movie, so the cache must
// not outlive the movie it serves. Safe to use from several threads.
class ShapePathCache {
 public:
  std::shared_ptr<const PreparedShape> For(const Shape& shape);
  std::shared_ptr<const PreparedShape> For(const MorphShape& morph);

  std::size_t Size() const;

 private:
  template <typename Record, typename Prepare>
  std::shared_ptr<const PreparedShape> Find(const Record& record, Prepare prepare);

  mutable std::mutex mutex_;
  std::unordered_map<const void*, std::shared_ptr<const PreparedShape>> paths_;
};

}  // namespace engine
