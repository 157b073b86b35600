/*
 * Adapts the Flash player component to the driver's MoviePlayer interface. FlashPlayerAdapter
 * forwards most calls and keeps the JPEG quality and coding choice, which it stamps on each
 * capture. It wraps each capture in a JpegFramePicture, which hands its bytes to the PDF stream,
 * digests its image once and compares pictures for deduplication. PageText reshapes the engine's
 * text runs into the PDF library's runs for the invisible text layer.
 */
#include "app/flash_player_adapter.h"

#include "app/conversion_driver.h"
#include "engine/raster/draw_target.h"
#include "flash/flash_player.h"
#include "flash/ole_control.h"
#include "platform/utf16.h"
#include "platform/picture.h"

namespace app {

// The build fails if the two defaults ever differ, so the default option always hands the engine
// its own default scale.
static_assert(kDefaultIslandResolution == engine::kDefaultIslandScale,
              "the conversion's default island resolution is the engine's default island scale");

namespace {

class JpegFramePicture : public FramePicture {
 public:
  explicit JpegFramePicture(std::unique_ptr<platform::JpegPicture> picture) : picture_(std::move(picture)) {}

  // The encoded bytes move into an empty stream instead of being copied.
  void SaveToStream(ByteStream& stream) const override {
    if (stream.empty()) {
      stream = picture_->TakeJpegData();
    } else {
      stream += picture_->JpegData();
    }
  }

  std::optional<PictureDigest> Digest() const override {
    // The digest is worked out once and cached in the mutable field; the hash's first two values
    // make the PictureDigest.
    if (!digest_) {
      const auto hash = picture_->Image()->Digest();
      digest_ = PictureDigest{hash[0], hash[1]};
    }
    return digest_;
  }

  bool SamePicture(const FramePicture& other) const override {
    // A FramePicture of another kind never matches. Quality, coding and pixels must all agree, so
    // that a reused image is the one this picture's own settings would have stored.
    const auto* jpeg = dynamic_cast<const JpegFramePicture*>(&other);
    if (jpeg == nullptr) return false;
    const platform::JpegPicture& mine = *picture_;
    const platform::JpegPicture& theirs = *jpeg->picture_;
    return mine.Quality() == theirs.Quality() && mine.OptimizeCoding() == theirs.OptimizeCoding() &&
           mine.Image()->SamePixels(*theirs.Image());
  }

 private:
  std::unique_ptr<platform::JpegPicture> picture_;
  mutable std::optional<PictureDigest> digest_;
};

// The frame's text in the form the PDF library shows it: each run's text
// space turned so that y points up from the baseline, and a space glyph
// over the gap of every word break.
FrameText PageText(const engine::FrameText& frame) {
  FrameText runs;
  runs.reserve(frame.runs.size());
  for (const engine::TextRun& run : frame.runs) {
    const engine::Matrix& m = run.matrix;
    // Negating c and d flips the run's y axis. For example, an identity matrix (1, 0, 0, 1)
    // becomes (1, 0, 0, -1) with the same translation.
    pdf::TTextRun out{m.a, m.b, -m.c, -m.d, m.tx, m.ty, {}};
    out.Glyphs.reserve(run.glyphs.size());
    for (const engine::TextGlyph& glyph : run.glyphs) {
      // A break on a run's first glyph adds nothing. A space is added only over a real gap: a
      // previous glyph at X 10 with width 5, followed by a glyph at x 18, gives a space at 15 of
      // width 3.
      if (glyph.wordBreak && !out.Glyphs.empty()) {
        const pdf::TTextGlyph& previous = out.Glyphs.back();
        const double end = previous.X + previous.Width;
        if (glyph.x > end) out.Glyphs.push_back({U" ", end, glyph.x - end, glyph.size});
      }
      out.Glyphs.push_back({glyph.text, glyph.x, glyph.advance, glyph.size});
    }
    runs.push_back(std::move(out));
  }
  return runs;
}

class FlashPlayerAdapter : public MoviePlayer {
 public:
  FlashPlayerAdapter() : player_(std::make_unique<flash::TsfFlashPlayer>()) {}

  // A movie the player cannot load is named as the caller named it: the
  // player's own message names its internal address for the file.
  void SetMovie(const std::u16string& path) override {
    try {
      player_->SetMovie(path);
    } catch (const flash::ControlError& error) {
      throw ConversionError(platform::Utf16ToUtf8(path) + ": " + error.reason());
    }
  }
  void SetWidth(std::int32_t width) override { player_->SetWidth(width); }
  std::int32_t Width() const override { return player_->Width(); }
  void SetHeight(std::int32_t height) override { player_->SetHeight(height); }
  std::int32_t Height() const override { return player_->Height(); }
  void SetControlProperty(std::int32_t dispId, std::int32_t value) override {
    player_->SetControlProperty(dispId, value);
  }
  std::unique_ptr<FramePicture> CaptureFrameJpeg() override {
    std::unique_ptr<platform::JpegPicture> picture = player_->CaptureFrameJpeg();
    // Both settings are stamped on every capture, so a later SetJpegQuality applies from the next
    // capture on.
    picture->SetQuality(jpegQuality_);
    picture->SetOptimizeCoding(optimizeCoding_);
    return std::make_unique<JpegFramePicture>(std::move(picture));
  }
  FrameText CapturedFrameText() const override { return PageText(player_->LastFrameText()); }
  void SetFrameTextWanted(bool wanted) override { player_->GatherFrameText(wanted); }
  void DrawFrameVectors(cairo_t* cr, double islandScale) override { player_->DrawFrameVectors(cr, islandScale); }
  bool ShowsLastCapture() const override { return player_->ShowsCapturedFrame(); }
  std::vector<std::string> MovieWarnings() const override { return player_->MovieWarnings(); }
  std::string MovieTitle() const override { return player_->MovieTitle(); }
  std::vector<std::string> ScriptWarnings() const override { return player_->ScriptWarnings(); }
  std::vector<std::string> ScriptTraces() const override { return player_->ScriptTraces(); }
  void SetJpegQuality(int quality) override { jpegQuality_ = quality; }
  void SetJpegOptimizeCoding(bool optimize) override { optimizeCoding_ = optimize; }

 private:
  std::unique_ptr<flash::TsfFlashPlayer> player_;
  // Holds the picture type's own default quality until the driver sets one.
  int jpegQuality_ = platform::JpegPicture::kQuality;
  bool optimizeCoding_ = false;
};

}  // namespace

std::unique_ptr<MoviePlayer> CreateFlashPlayer() { return std::make_unique<FlashPlayerAdapter>(); }

}  // namespace app
