/*
 * Holds one parsed movie: the MovieData the parser produced together with the CharacterCache used
 * to draw it. Three Parse overloads build it from a borrowed file, an owned file or raw bytes. All
 * of them go through a helper that lets the cache open DefineFont4 data while the parse runs.
 * ParseTags skips bitmap decoding and font opening. The accessors read fields of the data and fill
 * in a default background colour.
 */
#include "engine/player.h"

#include <utility>

#include "engine/parse/movie_parser.h"
#include "engine/raster/character_cache.h"

namespace engine {

// ---- Movie ----

Movie::Movie(std::unique_ptr<MovieData> data, std::unique_ptr<CharacterCache> characters)
    : data_(std::move(data)), characters_(std::move(characters)) {}
// Defined here, where CharacterCache's header is included, because destroying a unique_ptr needs
// the complete type.
Movie::~Movie() = default;

namespace {

// Parses `file` (lent or given up) with this movie's drawing cache.
template <typename File>
std::shared_ptr<const Movie> ParseWithCharacterCache(File&& file) {
  // The cache exists before the parse so the callback can fill it. The lambda refers to this local
  // pointer, so it is valid only during ParseMovie, before the pointer is moved into the Movie.
  auto characters = std::make_unique<CharacterCache>();
  ParseOptions options;
  // DefineFont4 files are opened by the drawing side as the parse meets
  // them, so that a file FreeType refuses is reported in the movie's order.
  options.openFontData = [&characters](std::uint16_t id, const Font& font) {
    return characters->OpenFontData(id, font.fontData);
  };
  // Forwarding passes a lent file as const and a given-up file as an rvalue to the matching
  // ParseMovie.
  std::unique_ptr<MovieData> data = ParseMovie(std::forward<File>(file), options);
  return std::make_shared<const Movie>(std::move(data), std::move(characters));
}

}  // namespace

std::shared_ptr<const Movie> Movie::Parse(const swf::MovieFile& file) { return ParseWithCharacterCache(file); }

std::shared_ptr<const Movie> Movie::Parse(swf::MovieFile&& file) { return ParseWithCharacterCache(std::move(file)); }

std::shared_ptr<const Movie> Movie::ParseTags(const swf::MovieFile& file) {
  ParseOptions options;
  // This parse sets no font callback and decodes no bitmaps, so the movie gets an empty cache.
  options.decodeBitmaps = false;
  return std::make_shared<const Movie>(ParseMovie(file, options), std::make_unique<CharacterCache>());
}

std::shared_ptr<const Movie> Movie::Parse(const std::vector<std::uint8_t>& bytes) {
  return Parse(swf::OpenMovieFile(bytes));
}

int Movie::Version() const { return data_->version; }
RectTwips Movie::StageRect() const { return data_->stage; }
double Movie::FrameRate() const { return data_->frameRate; }
int Movie::FrameCount() const { return data_->frameCount; }
// A movie without a background colour is drawn over opaque white.
Rgba Movie::BackgroundColor() const { return data_->background.value_or(Rgba{255, 255, 255, 255}); }
const std::vector<std::string>& Movie::Warnings() const { return data_->warnings; }
const std::string& Movie::Title() const { return data_->title; }
Movie::ScriptLanguage Movie::Scripts() const {
  // The ActionScript 3 flag takes precedence over hasScripts.
  if (data_->actionScript3) return ScriptLanguage::kActionScript3;
  return data_->hasScripts ? ScriptLanguage::kActionScript12 : ScriptLanguage::kNone;
}

}  // namespace engine
