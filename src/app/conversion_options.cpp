/*
 * Reads option text into conversion settings and writes it back. A frame list is split at commas,
 * and each trimmed item is parsed into a FrameRange. SelectedFrames then expands those ranges
 * against the movie's frame count into sorted frame indices counted from 0. Page size names are
 * matched case-insensitively against PageSizeName, so names and parsing stay in step. LayoutFor
 * turns the player's pixel size into page and picture rectangles in points, and the Checked
 * functions return valid values or raise OptionError naming the value.
 */
#include "app/conversion_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <sstream>

namespace app {

namespace {

// Narrows the view rather than copying; the cast to unsigned char keeps isspace defined for bytes
// above 127.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A frame number from 1; nullopt for anything else.
std::optional<int> FrameNumber(std::string_view text) {
  text = Trimmed(text);
  int value = 0;
  // The end check refuses trailing text such as "3x". A sign is parsed, so "-2" becomes -2 and
  // fails the value < 1 test.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

FrameRange ParseFrameItem(std::string_view item, std::string_view whole) {
  const auto bad = [&](const std::string& why) {
    return OptionError("frame list \"" + std::string(whole) + "\": \"" + std::string(item) + "\" " + why);
  };
  // The first dash splits the item: "5-" is open-ended, while "-5" fails because its empty start
  // is no frame number.
  const std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) {
    const auto frame = FrameNumber(item);
    if (!frame) throw bad("is not a frame number (frames count from 1)");
    return {*frame, *frame};
  }
  const auto first = FrameNumber(item.substr(0, dash));
  const std::string_view rest = Trimmed(item.substr(dash + 1));
  if (!first) throw bad("does not start with a frame number (frames count from 1)");
  // FrameListText and SelectedFrames read an open end as any last smaller than first.
  if (rest.empty()) return {*first, FrameRange::kToEnd};
  const auto last = FrameNumber(rest);
  if (!last) throw bad("does not end with a frame number");
  if (*last < *first) throw bad("runs backwards");
  return {*first, *last};
}

}  // namespace

std::vector<FrameRange> ParseFrameList(std::string_view text) {
  std::vector<FrameRange> ranges;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // For the last item, substr takes the rest of the text, so "1-10,15,20-" yields "1-10", "15"
    // and "20-".
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    // A doubled or trailing comma, as in "1,,3" or "1,", gives an empty item and is refused rather
    // than skipped.
    if (Trimmed(item).empty()) {
      throw OptionError("frame list \"" + std::string(text) + "\" has an empty item; write it like 1-10,15,20-");
    }
    ranges.push_back(ParseFrameItem(Trimmed(item), text));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ranges;
}

std::string FrameListText(const std::vector<FrameRange>& ranges) {
  std::string text;
  for (const FrameRange& range : ranges) {
    if (!text.empty()) text += ',';
    text += std::to_string(range.first);
    // Open ranges are written as "20-" and single frames without a dash, so ParseFrameList reads
    // the text back.
    if (range.last < range.first) {
      text += '-';
    } else if (range.last != range.first) {
      text += '-' + std::to_string(range.last);
    }
  }
  return text;
}

std::vector<std::int32_t> SelectedFrames(const std::vector<FrameRange>& ranges, std::int32_t frameCount) {
  std::vector<std::int32_t> frames;
  // A frameCount of 0 or less gives an empty list here without error.
  if (ranges.empty()) {
    for (std::int32_t frame = 0; frame < frameCount; ++frame) frames.push_back(frame);
    return frames;
  }
  // The set drops overlaps and keeps order: "3-5,4" gives 2, 3, 4.
  std::set<std::int32_t> chosen;
  for (const FrameRange& range : ranges) {
    if (range.first < 1) throw OptionError("frame " + std::to_string(range.first) + ": frames count from 1");
    // Ends are clipped to the movie: "8-20" on 10 frames takes frames 8 to 10, stored as 7 to 9. A
    // range starting past the end adds nothing.
    const std::int32_t last = range.last < range.first ? frameCount : std::min<std::int32_t>(range.last, frameCount);
    for (std::int32_t frame = range.first; frame <= last; ++frame) chosen.insert(frame - 1);
  }
  // Empty only when every range lies beyond the movie.
  if (chosen.empty()) {
    throw OptionError("frames " + FrameListText(ranges) + " select no frame of a movie of " +
                      std::to_string(std::max<std::int32_t>(frameCount, 0)) + " frames");
  }
  return {chosen.begin(), chosen.end()};
}

std::optional<PageSize> PageSizeFromName(std::string_view name) {
  std::string lower;
  for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (PageSize size : {PageSize::kDouble, PageSize::kStage, PageSize::kA4, PageSize::kLetter}) {
    std::string known = PageSizeName(size);
    for (char& c : known) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == known) return size;
  }
  return std::nullopt;
}

const char* PageSizeName(PageSize size) {
  switch (size) {
    case PageSize::kDouble: return "double";
    case PageSize::kStage: return "stage";
    case PageSize::kA4: return "A4";
    case PageSize::kLetter: return "letter";
  }
  // Reached only for a value outside the enumerators.
  return "double";
}

PageLayout LayoutFor(PageSize size, std::int32_t playerWidth, std::int32_t playerHeight) {
  const double width = playerWidth;
  const double height = playerHeight;
  PageLayout layout;
  switch (size) {
    case PageSize::kDouble:
      // Fields in order: pageWidth, pageHeight, left, top, width, height.
      layout = {width, height, 0, 0, width, height};
      break;
    case PageSize::kStage:
      layout = {width / 2, height / 2, 0, 0, width / 2, height / 2};
      break;
    case PageSize::kA4:
    case PageSize::kLetter: {
      const double shortSide = size == PageSize::kA4 ? 595 : 612;
      const double longSide = size == PageSize::kA4 ? 842 : 792;
      // A square frame counts as portrait.
      const bool landscape = width > height;
      layout.pageWidth = landscape ? longSide : shortSide;
      layout.pageHeight = landscape ? shortSide : longSide;
      if (width <= 0 || height <= 0) break;  // nothing to fit: a blank page
      // The smaller ratio fits both sides. For example, a 1000 x 500 frame on landscape A4 (842 x
      // 595) gets scale 0.842, a picture of 842 x 421, and top (595 - 421) / 2 = 87.
      const double scale = std::min(layout.pageWidth / width, layout.pageHeight / height);
      layout.width = width * scale;
      layout.height = height * scale;
      layout.left = (layout.pageWidth - layout.width) / 2;
      layout.top = (layout.pageHeight - layout.height) / 2;
      break;
    }
  }
  return layout;
}

int CheckedJpegQuality(int quality) {
  // The bounds 1 and 100 themselves pass.
  if (quality < kMinJpegQuality || quality > kMaxJpegQuality) {
    throw OptionError("JPEG quality " + std::to_string(quality) + " is outside 1..100");
  }
  return quality;
}

double CheckedIslandResolution(double pixelsPerPoint) {
  // Written to be false for NaN too.
  if (!(pixelsPerPoint >= kMinIslandResolution && pixelsPerPoint <= kMaxIslandResolution)) {
    std::ostringstream text;
    text << "island resolution " << pixelsPerPoint << " is outside " << kMinIslandResolution << ".."
         << kMaxIslandResolution << " pixels per point";
    throw OptionError(text.str());
  }
  return pixelsPerPoint;
}

}  // namespace app
