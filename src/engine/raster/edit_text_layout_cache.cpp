/*
 * Keeps one layout per field across calls, keyed weakly by the field and checked against the fonts
 * the lookup gives for it now. Get answers a hit under the mutex, lays out a miss outside it, then
 * swaps the result in and calls Evict. Eviction drops entries whose field has expired, then the
 * least recently used, until both the entry count and the glyph total fit. A counter stamps each
 * use, and glyphs_ stays the sum of the kept entries' glyphs.
 */
#include "engine/raster/edit_text_layout_cache.h"

#include <algorithm>

namespace engine {

namespace {

// The fonts the field's layout reads: its own font (its face name and
// style), and with outlines every font its HTML may name.
std::vector<DrawableFont> FontsOf(const EditText& field, const FontLookup& fonts) {
  std::vector<DrawableFont> used;
  if (!fonts) return used;
  // A field without a font still takes a slot (an empty font), so the lists compared on a hit keep
  // their positions.
  used.push_back(field.fontId ? fonts(*field.fontId) : DrawableFont());
  if (field.useOutlines && field.embeddedFonts)
    for (std::uint16_t id : *field.embeddedFonts) used.push_back(fonts(id));
  return used;
}

std::size_t GlyphsOf(const FieldLayout& layout) {
  std::size_t n = 0;
  for (const PlacedText& piece : layout.pieces) {
    // Each piece counts one more than its outlines, plus its shaped glyphs: 3 outlines and one run
    // of 2 glyphs count 6.
    n += piece.outlines.size() + 1;
    for (const ShapedRun& run : piece.runs) n += run.glyphs.size();
  }
  return n;
}

}  // namespace

// A capacity of 0 is raised to 1.
EditTextLayoutCache::EditTextLayoutCache(std::size_t capacity, std::size_t glyphBudget)
    : capacity_(std::max<std::size_t>(1, capacity)), glyphBudget_(glyphBudget) {}

EditTextLayoutCache& EditTextLayoutCache::Shared() {
  static EditTextLayoutCache cache;
  return cache;
}

std::shared_ptr<const FieldLayout> EditTextLayoutCache::Get(const std::shared_ptr<const EditText>& field,
                                                            const FontLookup& fonts) {
  if (!field) return nullptr;
  std::vector<DrawableFont> used = FontsOf(*field, fonts);
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(Key(field));
    // A kept layout made with other fonts counts as a miss and is laid out again.
    if (it != entries_.end() && it->second.fonts == used) {
      it->second.lastUse = ++clock_;
      return it->second.layout;
    }
  }
  // Laid out outside the lock: other fields stay drawable meanwhile.
  std::shared_ptr<const FieldLayout> layout = LayOutEditText(*field, fonts);
  const std::size_t glyphs = GlyphsOf(*layout);
  std::lock_guard lock(mutex_);
  ++made_;
  // Another thread may have kept a layout for this field meanwhile; its glyphs are taken off
  // before it is replaced.
  if (auto stale = entries_.find(Key(field)); stale != entries_.end()) {
    glyphs_ -= stale->second.glyphs;
    entries_.erase(stale);
  }
  // Too large to keep, the layout is still returned to the caller.
  if (glyphs <= glyphBudget_) {
    Entry& entry = entries_[Key(field)];
    entry.fonts = std::move(used);
    entry.layout = layout;
    entry.glyphs = glyphs;
    entry.lastUse = ++clock_;
    glyphs_ += glyphs;
  }
  Evict();
  return layout;
}

void EditTextLayoutCache::Evict() {
  // Layouts of fields whose movie is gone are dropped at once; over the
  // capacity, the least recently used go too.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->first.expired()) {
      ++it;
      continue;
    }
    glyphs_ -= it->second.glyphs;
    it = entries_.erase(it);
  }
  while (entries_.size() > capacity_ || glyphs_ > glyphBudget_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    glyphs_ -= oldest->second.glyphs;
    entries_.erase(oldest);
  }
}

std::size_t EditTextLayoutCache::LayoutsMade() const {
  std::lock_guard lock(mutex_);
  return made_;
}

std::size_t EditTextLayoutCache::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::size_t EditTextLayoutCache::Glyphs() const {
  std::lock_guard lock(mutex_);
  return glyphs_;
}

}  // namespace engine
