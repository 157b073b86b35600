// Static texts that keep their bytes in the movie's scratch file draw the
// same frames as texts kept in memory; a scratch file that cannot be made
// or written keeps the texts in memory, and one that no longer gives back
// what was written fails the frame with an error instead of drawing other
// text.

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/frame_image.h"
#include "engine/parse/movie_parser.h"
#include "engine/parse/scratch_file.h"
#include "engine/parse/text.h"
#include "engine/player.h"
#include "engine/raster/character_cache.h"
#include "examples/document_movie.h"

namespace {

// Number of pages in the generated document; SetUp requires at least this many static texts, and
// both tests compare frames 0 through kPages − 1.
constexpr int kPages = 4;
// Every frame is rendered at this one size, so two movies' pixel buffers are equal only when their
// drawing matches.
constexpr int kWidth = 400, kHeight = 300;

// Each parsed movie gets its own fresh CharacterCache, so a movie under test never draws from
// masks the reference movie built.
std::shared_ptr<const engine::Movie> ParseWith(const std::vector<std::uint8_t>& bytes,
                                               const engine::ParseOptions& options) {
  return std::make_shared<const engine::Movie>(engine::ParseMovie(bytes, options),
                                               std::make_unique<engine::CharacterCache>());
}

// Collects the static text of each dictionary character that has one, in the dictionary's
// iteration order; the damage test relies on back() being a text whose bytes went to the file.
std::vector<const engine::StoredStaticText*> Texts(const engine::Movie& movie) {
  std::vector<const engine::StoredStaticText*> texts;
  for (const auto& [id, character] : movie.Data().dictionary)
    if (character.text) texts.push_back(character.text.get());
  return texts;
}

// Copies stride × kHeight bytes of the rendered frame, so comparing two results with == checks
// every row byte for byte.
std::vector<std::uint8_t> Pixels(const std::shared_ptr<const engine::Movie>& movie, int frame) {
  const engine::Surface image = engine::RenderFrameImage(movie, frame, kWidth, kHeight);
  cairo_surface_flush(image.get());
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  return {data, data + static_cast<std::size_t>(cairo_image_surface_get_stride(image.get())) * kHeight};
}

// An anonymous file the test keeps a descriptor of, to damage it later.
struct SharedScratch {
  // The test's own descriptor: it is kept apart from the ScratchFile's duplicate, so the file can
  // be truncated or overwritten behind the engine's back.
  int descriptor = -1;
  std::shared_ptr<engine::ScratchFile> file;
  SharedScratch() {
    // With no O_TMPFILE support under /tmp, the descriptor stays negative and file stays null,
    // which the damage test asserts on.
    descriptor = ::open("/tmp", O_TMPFILE | O_RDWR, 0600);
    if (descriptor >= 0) file = std::make_shared<engine::ScratchFile>(::dup(descriptor));
  }
  ~SharedScratch() {
    // Only the test's descriptor is closed here; the duplicate given to ScratchFile is not
    // touched.
    if (descriptor >= 0) ::close(descriptor);
  }
};

class TextScratchFile : public ::testing::Test {
 protected:
  // A null makeScratchFile makes the reference keep every text in memory, which the loop below
  // asserts; every other parse is judged against its frames.
  void SetUp() override {
    if (document::FindTextFontFile().empty()) GTEST_SKIP() << "no installed font to take glyph outlines from";
    document::DocumentOptions options;
    options.pages = kPages;
    movie_ = document::DocumentMovie(options);
    engine::ParseOptions inMemory;
    inMemory.makeScratchFile = nullptr;
    reference_ = ParseWith(movie_, inMemory);
    ASSERT_GE(Texts(*reference_).size(), static_cast<std::size_t>(kPages));
    for (const engine::StoredStaticText* text : Texts(*reference_)) ASSERT_FALSE(text->InScratchFile());
  }

  std::vector<std::uint8_t> movie_;
  std::shared_ptr<const engine::Movie> reference_;
};

TEST_F(TextScratchFile, DrawsTheFramesOfTextsKeptInMemory) {
  const std::size_t texts = Texts(*reference_).size();
  struct Case {
    const char* name;
    std::size_t bytesInMemory;
    std::function<std::shared_ptr<engine::ScratchFile>()> make;
    std::size_t wantInFile;  // texts whose bytes went to the file
  };
  // With a budget of 0 every text goes to the file, and with 1 the expectation is that exactly one
  // stays in memory; a missing file, or one opened read-only on /dev/null, must leave every text
  // in memory with unchanged frames.
  const std::vector<Case> cases = {
      {"every text in the file", 0, engine::ScratchFile::Create, texts},
      {"the first text in memory, the others in the file", 1, engine::ScratchFile::Create, texts - 1},
      {"the file cannot be made", 0, [] { return std::shared_ptr<engine::ScratchFile>(); }, 0},
      {"the file refuses writes", 0,
       [] { return std::make_shared<engine::ScratchFile>(::open("/dev/null", O_RDONLY | O_CLOEXEC)); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::ParseOptions options;
    options.textBytesInMemory = c.bytesInMemory;
    options.makeScratchFile = c.make;
    const auto movie = ParseWith(movie_, options);
    std::size_t inFile = 0;
    // InScratchFile's bool adds 0 or 1, counting the texts stored in the file.
    for (const engine::StoredStaticText* text : Texts(*movie)) inFile += text->InScratchFile();
    EXPECT_EQ(inFile, c.wantInFile);
    for (int frame = 0; frame < kPages; ++frame)
      EXPECT_TRUE(Pixels(movie, frame) == Pixels(reference_, frame)) << "frame " << frame;
  }
}

TEST_F(TextScratchFile, FailsTheFrameWhenTheFileNoLongerHoldsTheText) {
  struct Case {
    const char* name;
    std::function<void(int descriptor)> damage;
    const char* says;
  };
  // One case truncates the file to 16 bytes and the other overwrites its first 64 KiB with 0x5A;
  // each expects its own phrase in the error.
  const std::vector<Case> cases = {
      {"cut short", [](int descriptor) { ASSERT_EQ(::ftruncate(descriptor, 16), 0); }, "ends before"},
      {"overwritten",
       [](int descriptor) {
         const std::vector<std::uint8_t> junk(1 << 16, 0x5A);
         ASSERT_EQ(::pwrite(descriptor, junk.data(), junk.size(), 0), static_cast<ssize_t>(junk.size()));
       },
       "no longer holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedScratch scratch;
    ASSERT_TRUE(scratch.file) << "no anonymous file under /tmp";
    engine::ParseOptions options;
    options.textBytesInMemory = 0;
    // Returning the shared file means the parse writes into the file the test can later damage.
    options.makeScratchFile = [&scratch] { return scratch.file; };
    const auto movie = ParseWith(movie_, options);
    ASSERT_TRUE(Texts(*movie).back()->InScratchFile());
    // Drawing the last page before any damage shows that the later error comes from the damage,
    // not from the parse.
    EXPECT_TRUE(Pixels(movie, kPages - 1) == Pixels(reference_, kPages - 1)) << "before the damage";
    c.damage(scratch.descriptor);
    // After damage, drawing must throw ScratchFileError; a frame that is returned counts as a
    // failure, and the message must carry both the cause and the common prefix.
    try {
      Pixels(movie, kPages - 1);
      ADD_FAILURE() << "the frame was drawn from a damaged scratch file";
    } catch (const engine::ScratchFileError& e) {
      EXPECT_NE(std::strstr(e.what(), c.says), nullptr) << e.what();
      EXPECT_NE(std::strstr(e.what(), "a static text cannot be drawn: the engine's scratch file"), nullptr)
          << e.what();
    }
  }
}

}  // namespace
