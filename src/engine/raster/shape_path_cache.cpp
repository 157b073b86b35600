/*
 * Caches each record's prepared paths by the record's address: the first For call for a record
 * prepares them while holding the lock, and later calls share that one result.
 */
#include "engine/raster/shape_path_cache.h"

namespace engine {

template <typename Record, typename Prepare>
std::shared_ptr<const PreparedShape> ShapePathCache::Find(const Record& record, Prepare prepare) {
  std::lock_guard<std::mutex> lock(mutex_);
  // operator[] inserts an empty pointer for an unseen record, so the check below prepares it once
  // while other threads wait on the lock.
  std::shared_ptr<const PreparedShape>& paths = paths_[&record];
  if (!paths) paths = std::make_shared<const PreparedShape>(prepare(record));
  return paths;
}

std::shared_ptr<const PreparedShape> ShapePathCache::For(const Shape& shape) { return Find(shape, PrepareShape); }

std::shared_ptr<const PreparedShape> ShapePathCache::For(const MorphShape& morph) {
  return Find(morph, PrepareMorphShape);
}

std::size_t ShapePathCache::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_.size();
}

}  // namespace engine
