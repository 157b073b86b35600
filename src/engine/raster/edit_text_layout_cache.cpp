#include "engine/raster/edit_text_layout_cache.h"

#include <algorithm>

namespace engine {

namespace {

// The fonts the field's layout reads: its own font (its face name and
// style), and with outlines every font its HTML may name.
std::vector<const Font*> FontsOf(const EditText& field, const FontLookup& fonts) {
  std::vector<const Font*> used;
  if (!fonts) return used;
  used.push_back(field.fontId ? fonts(*field.fontId) : nullptr);
  if (field.useOutlines && field.embeddedFonts)
    for (std::uint16_t id : *field.embeddedFonts) used.push_back(fonts(id));
  return used;
}

}  // namespace

EditTextLayoutCache::EditTextLayoutCache(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

EditTextLayoutCache& EditTextLayoutCache::Shared() {
  static EditTextLayoutCache cache;
  return cache;
}

std::shared_ptr<const FieldLayout> EditTextLayoutCache::Get(const std::shared_ptr<const EditText>& field,
                                                            const FontLookup& fonts) {
  if (!field) return nullptr;
  std::vector<const Font*> used = FontsOf(*field, fonts);
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(Key(field));
    if (it != entries_.end() && it->second.fonts == used) {
      it->second.lastUse = ++clock_;
      return it->second.layout;
    }
  }
  // Laid out outside the lock: other fields stay drawable meanwhile.
  std::shared_ptr<const FieldLayout> layout = LayOutEditText(*field, fonts);
  std::lock_guard lock(mutex_);
  ++made_;
  Entry& entry = entries_[Key(field)];
  entry.fonts = std::move(used);
  entry.layout = layout;
  entry.lastUse = ++clock_;
  Evict();
  return layout;
}

void EditTextLayoutCache::Evict() {
  // Layouts of fields whose movie is gone are dropped at once; over the
  // capacity, the least recently used go too.
  for (auto it = entries_.begin(); it != entries_.end();)
    it = it->first.expired() ? entries_.erase(it) : std::next(it);
  while (entries_.size() > capacity_) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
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

}  // namespace engine
