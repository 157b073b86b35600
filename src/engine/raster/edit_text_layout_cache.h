#pragma once

// Text field layouts kept across frames. A field's text, formats and fonts
// do not change once its movie is parsed, and its layout is in the field's
// own twips with unhinted metrics, so the same layout serves every frame,
// matrix and scale the field is drawn at: line breaking and shaping run
// once per field instead of once per frame.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/raster/edit_text_renderer.h"

namespace engine {

class EditTextLayoutCache {
 public:
  // Layouts kept at most, and their glyphs at most (a hostile movie's
  // fields of a million characters each must not pile up in memory); the
  // least recently used go first. A layout larger than the glyph budget by
  // itself is handed out without being kept.
  static constexpr std::size_t kDefaultCapacity = 1024;
  static constexpr std::size_t kDefaultGlyphBudget = std::size_t{1} << 21;

  explicit EditTextLayoutCache(std::size_t capacity = kDefaultCapacity,
                               std::size_t glyphBudget = kDefaultGlyphBudget);

  // The cache the display list draws through unless it is given another.
  static EditTextLayoutCache& Shared();

  // The field's layout with `fonts`, laid out on first use. Entries are
  // keyed by the field object (held weakly: a field freed with its movie
  // is never matched again) and checked against the fonts `fonts` gives
  // for the field now. Safe to call from several threads.
  std::shared_ptr<const FieldLayout> Get(const std::shared_ptr<const EditText>& field, const FontLookup& fonts);

  // How many layouts this cache has made (its misses).
  std::size_t LayoutsMade() const;
  std::size_t Size() const;
  std::size_t Glyphs() const;  // held by the kept layouts

 private:
  struct Entry {
    std::vector<DrawableFont> fonts;
    std::shared_ptr<const FieldLayout> layout;
    std::size_t glyphs = 0;
    std::uint64_t lastUse = 0;
  };
  using Key = std::weak_ptr<const EditText>;

  void Evict();

  const std::size_t capacity_, glyphBudget_;
  mutable std::mutex mutex_;
  std::map<Key, Entry, std::owner_less<Key>> entries_;
  std::uint64_t clock_ = 0;
  std::size_t made_ = 0, glyphs_ = 0;
};

}  // namespace engine
