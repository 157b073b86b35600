#pragma once

// Recording stand-ins for the conversion's collaborators: every call is
// appended to one shared log as text, in the order it happened, so tests can
// compare the whole sequence. Failures are switched on per frame.

#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/collaborators.h"
#include "platform/utf16.h"

namespace apptest {

using Log = std::vector<std::string>;

// A number as the log writes it: whole numbers without decimals.
inline std::string Number(double value) {
  if (value == static_cast<double>(static_cast<long long>(value))) {
    return std::to_string(static_cast<long long>(value));
  }
  return std::to_string(value);
}

struct FakeSettings {
  std::optional<int> captureThrowsOnFrame;  // CaptureFrameJpeg raises
  std::optional<int> captureEmptyOnFrame;   // CaptureFrameJpeg returns no picture
  std::optional<int> saveThrowsOnFrame;     // SaveToStream raises
  std::optional<int> importFailsOnFrame;    // ImportImage returns 0
  std::optional<int> placeFailsOnFrame;     // PlaceImage returns 0
  std::optional<int> textFailsOnFrame;      // PlaceInvisibleText returns 0
  app::FrameText frameText;                 // the text of every frame the player captures
  bool playerCreationThrows = false;
  bool writeFails = false;  // WriteToFile returns 0 with errno EACCES
  int widthAdjust = 0;      // the player reports its size changed by this
  bool trimWorthwhile = true;  // a trimming worker is worth starting between frames
  bool silentPictures = false;  // pictures log nothing (they are saved on other threads)
  std::vector<std::string> movieWarnings;  // what the player found damaged
  std::string movieTitle;                  // what the movie's metadata calls it
  std::optional<int> drawThrowsOnFrame;    // DrawFrameVectors raises
  // Frames whose display is what the frame before them showed: the player
  // says a frame shows the last drawing when only such frames lie between.
  std::set<int> unchangedFrames;
  // What each frame's picture shows: pictures of frames with equal looks
  // have the same pixels. The pictures of frames not listed cannot tell.
  std::map<int, int> looks;
};

class FakePicture : public app::FramePicture {
 public:
  FakePicture(Log& log, int frame, bool saveThrows, bool silent, std::optional<int> look = std::nullopt)
      : log_(log), frame_(frame), saveThrows_(saveThrows), silent_(silent), look_(look) {}
  ~FakePicture() override {
    if (!silent_) log_.push_back("picture.release");
  }
  void SaveToStream(app::ByteStream& stream) const override {
    if (!silent_) log_.push_back("picture.SaveToStream");
    if (saveThrows_) throw std::runtime_error("save failed on frame " + std::to_string(frame_));
    stream += "JPEG of frame " + std::to_string(frame_);
  }
  std::optional<app::PictureDigest> Digest() const override {
    if (!look_) return std::nullopt;
    return app::PictureDigest{static_cast<std::uint64_t>(*look_), 0};
  }
  bool SamePicture(const app::FramePicture& other) const override {
    const auto* fake = dynamic_cast<const FakePicture*>(&other);
    return fake != nullptr && look_ && fake->look_ == look_;
  }

 private:
  Log& log_;
  int frame_;
  bool saveThrows_;
  bool silent_;
  std::optional<int> look_;
};

class FakePlayer : public app::MoviePlayer {
 public:
  FakePlayer(Log& log, const FakeSettings& settings) : log_(log), settings_(settings) {
    log_.push_back("player.create");
  }
  ~FakePlayer() override { log_.push_back("player.release"); }
  void SetMovie(const std::u16string& path) override {
    log_.push_back("player.Movie=" + platform::Utf16ToUtf8(path));
  }
  void SetWidth(std::int32_t width) override {
    width_ = width + settings_.widthAdjust;
    log_.push_back("player.Width=" + std::to_string(width));
  }
  std::int32_t Width() const override { return width_; }
  void SetHeight(std::int32_t height) override {
    height_ = height + settings_.widthAdjust;
    log_.push_back("player.Height=" + std::to_string(height));
  }
  std::int32_t Height() const override { return height_; }
  void SetControlProperty(std::int32_t dispId, std::int32_t value) override {
    if (dispId == app::kDispIdFrameNum) frame_ = value;
    log_.push_back("player.SetControlProperty(" + std::to_string(dispId) + "," + std::to_string(value) + ")");
  }
  void SetJpegQuality(int quality) override { log_.push_back("player.JpegQuality=" + std::to_string(quality)); }
  std::unique_ptr<app::FramePicture> CaptureFrameJpeg() override {
    log_.push_back("player.CaptureFrameJpeg");
    if (settings_.captureThrowsOnFrame == frame_) {
      throw std::runtime_error("capture failed on frame " + std::to_string(frame_));
    }
    if (settings_.captureEmptyOnFrame == frame_) return nullptr;
    drawnFrame_ = frame_;
    const auto look = settings_.looks.find(frame_);
    return std::make_unique<FakePicture>(
        log_, frame_, settings_.saveThrowsOnFrame == frame_, settings_.silentPictures,
        look == settings_.looks.end() ? std::nullopt : std::optional<int>(look->second));
  }
  // Fills the player's rectangle with a grey of 40 levels per frame, so
  // that pages tell their frames apart.
  void DrawFrameVectors(cairo_t* cr, double islandScale) override {
    log_.push_back("player.DrawFrameVectors(" + Number(islandScale) + ")");
    if (settings_.drawThrowsOnFrame == frame_) {
      throw std::runtime_error("drawing failed on frame " + std::to_string(frame_));
    }
    const double grey = (frame_ % 6) * 40 / 255.0;
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_fill(cr);
    drawnFrame_ = frame_;
  }
  bool ShowsLastCapture() const override { return drawnFrame_ && Generation(*drawnFrame_) == Generation(frame_); }
  app::FrameText CapturedFrameText() const override { return textWanted_ ? settings_.frameText : app::FrameText(); }
  void SetFrameTextWanted(bool wanted) override { textWanted_ = wanted; }
  std::vector<std::string> MovieWarnings() const override { return settings_.movieWarnings; }
  std::string MovieTitle() const override { return settings_.movieTitle; }

 private:
  // Changes at every frame that changes the display.
  int Generation(int frame) const {
    int generation = 0;
    for (int f = 0; f <= frame; ++f) generation += settings_.unchangedFrames.count(f) == 0;
    return generation;
  }

  Log& log_;
  const FakeSettings& settings_;
  int width_ = 0;
  int height_ = 0;
  int frame_ = -1;
  std::optional<int> drawnFrame_;  // of the last drawing
  bool textWanted_ = true;
};

class FakeFacade : public app::PdfFacade {
 public:
  FakeFacade(Log& log, const FakeSettings& settings) : log_(log), settings_(settings) {
    log_.push_back("facade.create");
  }
  ~FakeFacade() override { log_.push_back("facade.release"); }
  std::int32_t SetPageSize(double width, double height) override {
    return Record("facade.SetPageSize(" + Number(width) + "," + Number(height) + ")", 1);
  }
  std::int32_t SetOriginCorner(std::int32_t corner) override {
    return Record("facade.SetOriginCorner(" + std::to_string(corner) + ")", 1);
  }
  std::int32_t SetImageImportMode(std::int32_t mode) override {
    return Record("facade.SetImageImportMode(" + std::to_string(mode) + ")", 1);
  }
  std::int32_t SetSpillTarget(const std::u16string& path) override {
    return Record("facade.SetSpillTarget(" + platform::Utf16ToUtf8(path) + ")", 1);
  }
  std::int32_t AddPages(std::int32_t count) override {
    return Record("facade.AddPages(" + std::to_string(count) + ")", count > 0 ? count + 1 : 0);
  }
  std::int32_t SetCurrentPage(std::int32_t page) override {
    page_ = page;
    return Record("facade.SetCurrentPage(" + std::to_string(page) + ")", 1);
  }
  std::int32_t ImportImage(app::ByteStream&& stream, std::int32_t options) override {
    const bool fails = settings_.importFailsOnFrame == page_ - 1;
    return Record("facade.ImportImage(" + stream + "," + std::to_string(options) + ")",
                  fails ? 0 : 0x58000000 + page_);
  }
  std::int32_t SetCurrentImage(std::int32_t handle) override {
    return Record("facade.SetCurrentImage(" + std::to_string(handle - 0x58000000) + ")", 1);
  }
  std::int32_t PlaceImage(double left, double top, double width, double height) override {
    const bool fails = settings_.placeFailsOnFrame == page_ - 1;
    return Record("facade.PlaceImage(" + Number(left) + "," + Number(top) + "," + Number(width) + "," +
                      Number(height) + ")",
                  fails ? 0 : 1);
  }
  // Logs each run's matrix and its glyphs' characters.
  std::int32_t PlaceInvisibleText(const app::FrameText& text) override {
    std::string entry = "facade.PlaceInvisibleText(";
    for (const pdf::TTextRun& run : text) {
      entry += "[" + Number(run.A) + "," + Number(run.B) + "," + Number(run.C) + "," + Number(run.D) + "," +
               Number(run.E) + "," + Number(run.F) + ":";
      for (const pdf::TTextGlyph& glyph : run.Glyphs)
        for (char32_t c : glyph.Text) platform::AppendUtf8(entry, c);
      entry += "]";
    }
    const bool fails = settings_.textFailsOnFrame == page_ - 1;
    return Record(entry + ")", fails ? 0 : 1);
  }
  std::int32_t WriteToFile(const std::u16string& path) override {
    log_.push_back("facade.WriteToFile(" + platform::Utf16ToUtf8(path) + ")");
    if (settings_.writeFails) {
      errno = EACCES;
      return 0;
    }
    return 1;
  }
  void SetInfoEntry(const std::string& key, const std::u16string& value) override {
    log_.push_back("facade.SetInfoEntry(" + key + "," + platform::Utf16ToUtf8(value) + ")");
  }

 private:
  std::int32_t Record(std::string entry, std::int32_t result) {
    log_.push_back(std::move(entry));
    return result;
  }
  Log& log_;
  const FakeSettings& settings_;
  int page_ = 1;
};

// Collaborators that record into `log`.
inline app::ConversionCollaborators RecordingCollaborators(Log& log, const FakeSettings& settings) {
  app::ConversionCollaborators collaborators;
  collaborators.createFacade = [&log, &settings] { return std::make_unique<FakeFacade>(log, settings); };
  collaborators.createPlayer = [&log, &settings]() -> std::unique_ptr<app::MoviePlayer> {
    if (settings.playerCreationThrows) {
      log.push_back("player.create failed");
      throw std::runtime_error("the player cannot be created");
    }
    return std::make_unique<FakePlayer>(log, settings);
  };
  collaborators.startClearMemory = [&log] { log.push_back("worker.start"); };
  collaborators.trimWorthwhile = [&settings] { return settings.trimWorthwhile; };
  return collaborators;
}

}  // namespace apptest
