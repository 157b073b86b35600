#include "app/flash_player_adapter.h"

#include "app/conversion_driver.h"
#include "flash/flash_player.h"
#include "flash/ole_control.h"
#include "platform/utf16.h"
#include "platform/picture.h"

namespace app {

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
    if (!digest_) {
      const auto hash = picture_->Image()->Digest();
      digest_ = PictureDigest{hash[0], hash[1]};
    }
    return digest_;
  }

  bool SamePicture(const FramePicture& other) const override {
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
    picture->SetQuality(jpegQuality_);
    picture->SetOptimizeCoding(optimizeCoding_);
    return std::make_unique<JpegFramePicture>(std::move(picture));
  }
  bool ShowsLastCapture() const override { return player_->ShowsCapturedFrame(); }
  std::vector<std::string> MovieWarnings() const override { return player_->MovieWarnings(); }
  void SetJpegQuality(int quality) override { jpegQuality_ = quality; }
  void SetJpegOptimizeCoding(bool optimize) override { optimizeCoding_ = optimize; }

 private:
  std::unique_ptr<flash::TsfFlashPlayer> player_;
  int jpegQuality_ = platform::JpegPicture::kQuality;
  bool optimizeCoding_ = false;
};

}  // namespace

std::unique_ptr<MoviePlayer> CreateFlashPlayer() { return std::make_unique<FlashPlayerAdapter>(); }

}  // namespace app
