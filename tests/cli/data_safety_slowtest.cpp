// No command destroys or half-writes a file it did not mean to replace: a
// table of unlucky command lines run against the real program, with the
// SHA-256 of every file in the directory before and after each run.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "examples/demo_movie.h"
#include "tests/support/process.h"
#include "tests/support/swf_writer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunProcess;
using testsupport::TempDir;

// Checks that no command line replaces, deletes or partly writes a file it was not meant to
// replace. Each SafetyCase builds files in a TempDir, runs a shell line through RunLine with
// SWF2PDF replaced by the quoted program path, and compares Fingerprints of the whole tree taken
// before and after. Fingerprints keys every entry by its relative path and records SHA-256 for
// files, the target text for links and a marker for directories. An entry listed in changed may
// differ, created must equal exactly the set of new entries, and the optional check runs last. The
// cases cover self-overwrites, name clashes, file-size limits, symbolic links and signals.
std::string Sha256(const testsupport::Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  // Two lowercase hex digits per byte, high nibble first: 0xa7 becomes "a7", giving 64 characters
  // for SHA-256's 32 bytes.
  for (unsigned int i = 0; i < length; ++i) text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
  return text;
}

// Every entry below `dir` (hidden ones too): a file by the SHA-256 of its
// bytes, a link by what it points to, a directory as such.
std::map<std::string, std::string> Fingerprints(const std::string& dir) {
  std::map<std::string, std::string> prints;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    // Tested before is_directory, which follows links; a link is recorded by its target text, so
    // replacing the file it points to shows up under the target's own key instead.
    if (entry.is_symlink()) {
      prints[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      prints[name] = "directory";
    } else {
      prints[name] = Sha256(testsupport::ReadFile(entry.path().string()));
    }
  }
  return prints;
}

// The command as a shell line run in the case's directory; SWF2PDF stands
// for the program.
testsupport::ProcessResult RunLine(const TempDir& dir, std::string line) {
  const std::string program = "'" SWF2PDF_CLI_PATH "'";
  // 7 is the length of "SWF2PDF", and every occurrence is replaced with the single-quoted program
  // path.
  for (std::size_t at; (at = line.find("SWF2PDF")) != std::string::npos;) line.replace(at, 7, program);
  // Changing directory first makes every relative name in a case resolve inside that case's
  // directory.
  return RunProcess("/bin/sh", {"-c", "cd '" + dir.path() + "' && " + line});
}

void Movie(const TempDir& dir, const std::string& name, int frames) {
  // Creates parent directories for nested names such as "sub/b.png".
  fs::create_directories(fs::path(dir.File(name)).parent_path());
  testsupport::WriteFile(dir.File(name), demo::DemoMovie(frames));
}

void Text(const TempDir& dir, const std::string& name, const std::string& text) {
  fs::create_directories(fs::path(dir.File(name)).parent_path());
  testsupport::WriteFile(dir.File(name), testsupport::Bytes(text.begin(), text.end()));
}

// A real PNG picture, drawn by the program from a movie.
void Picture(const TempDir& dir, const std::string& name) {
  // The movie is rendered through the program itself and removed afterwards, so the setup leaves
  // only the picture behind; a failed ASSERT returns only from this helper.
  Movie(dir, ".source.swf", 1);
  fs::create_directories(fs::path(dir.File(name)).parent_path());
  ASSERT_EQ(RunLine(dir, "SWF2PDF render .source.swf --frame 0 -o '" + name + "'").exitCode, 0);
  fs::remove(dir.File(".source.swf"));
}

struct SafetyCase {
  const char* name;
  std::function<void(const TempDir&)> setup;
  std::string line;
  int exitCode;
  std::string message;            // a fragment of stderr
  // A listed entry is skipped by the before and after comparison, so it may change or even
  // disappear.
  std::set<std::string> changed;  // entries whose fingerprint may change
  // Compared as a whole set, so any stray file, such as a leftover temporary, fails the case.
  std::set<std::string> created;  // entries that must appear (no others may)
  // Checked after the run, beyond the fingerprints.
  std::function<void(const TempDir&)> check = [](const TempDir&) {};
};

class DataSafety : public testing::TestWithParam<SafetyCase> {};

TEST_P(DataSafety, FilesBeforeAndAfter) {
  const SafetyCase& c = GetParam();
  TempDir dir;
  c.setup(dir);
  const auto before = Fingerprints(dir.path());
  const auto run = RunLine(dir, c.line);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << "stderr lacks \"" << c.message << "\":\n" << run.err;
  EXPECT_EQ(run.err.find("swf2pdf.invalid"), std::string::npos) << run.err;
  const auto after = Fingerprints(dir.path());
  // Every entry from before, except those in changed, must still exist with the same fingerprint.
  for (const auto& [name, print] : before) {
    if (c.changed.count(name)) continue;
    const auto now = after.find(name);
    ASSERT_NE(now, after.end()) << name << " was removed";
    EXPECT_EQ(now->second, print) << name << " was changed";
  }
  std::set<std::string> appeared;
  for (const auto& [name, print] : after) {
    if (!before.count(name)) appeared.insert(name);
  }
  // New entries are those absent before, and they must equal created exactly.
  EXPECT_EQ(appeared, c.created) << "files that appeared";
  c.check(dir);
}

bool IsPdf(const TempDir& dir, const std::string& name) {
  // Validity means a zero exit from qpdf --check.
  return RunProcess("qpdf", {"--check", dir.File(name)}).exitCode == 0;
}

const std::string kLongMovie = "long.swf";

// out.pdf, a link to real/target.pdf, an old file.
void LinkToAnOldFile(const TempDir& dir) {
  Text(dir, "real/target.pdf", "old");
  // The link target is relative, so it resolves from out.pdf's own directory to real/target.pdf.
  fs::create_symlink("real/target.pdf", dir.File("out.pdf"));
}

// The link stays; the file it names is now the new PDF.
void LinkKeptAndTargetReplaced(const TempDir& dir) {
  EXPECT_TRUE(fs::is_symlink(dir.File("out.pdf")));
  EXPECT_TRUE(IsPdf(dir, "real/target.pdf"));
}

// Fields in order: name, setup, shell line, exit code, stderr fragment, changed, created and an
// optional check. Cases with empty changed and created sets require the directory to be byte for
// byte the same after the run. The signal cases expect 128 plus the signal number: 143 for TERM
// (15) and 129 for HUP (1). The ulimit lines use exec so that the limit and the exit status belong
// to the program itself. TerminatedImages builds 3000 copies of p.png as arguments with set --
// before sending TERM.
const SafetyCase kCases[] = {
    {"RenderOverItsOwnMovie", [](const TempDir& d) { Movie(d, "in.png", 2); }, "SWF2PDF render in.png --frame 0 -o in.png",
     1, "in.png: the picture in.png would replace the movie itself", {}, {}},
    {"RenderOverAHardLinkOfItsMovie",
     [](const TempDir& d) {
       Movie(d, "m.swf", 2);
       fs::create_hard_link(d.File("m.swf"), d.File("frame.png"));
     },
     "SWF2PDF render m.swf --frame 0 -o frame.png", 1, "would replace the movie itself", {}, {}},
    {"ImagesOverItsOwnPicture", [](const TempDir& d) { Picture(d, "pic.png"); }, "SWF2PDF images pic.png -o pic.png", 1,
     "pic.png: the PDF would replace the picture pic.png", {}, {}},
    {"ImagesOverAPictureThroughDotDot",
     [](const TempDir& d) {
       Picture(d, "a.png");
       Picture(d, "sub/b.png");
     },
     "SWF2PDF images a.png sub/b.png -o sub/../sub/b.png", 1, "would replace the picture sub/b.png", {}, {}},
    {"TwoMoviesDifferingInCase",
     [](const TempDir& d) {
       Movie(d, "a.swf", 2);
       Movie(d, "a.SWF", 3);
     },
     "SWF2PDF a.swf a.SWF", 1, "a.swf and a.SWF would both be written to a.pdf", {}, {}},
    {"MovieAndSplashOfOneName",
     [](const TempDir& d) {
       Movie(d, "x.spl", 2);
       Movie(d, "x.swf", 3);
     },
     "SWF2PDF x.spl x.swf", 1, "x.spl and x.swf would both be written to x.pdf", {}, {}},
    {"NameWithoutExtensionAndWithOne",
     [](const TempDir& d) {
       Movie(d, "m", 2);
       Movie(d, "m.swf", 3);
     },
     "SWF2PDF m m.swf", 1, "m and m.swf would both be written to m.pdf", {}, {}},
    {"OneMovieNamedRelativeAndAbsolute", [](const TempDir& d) { Movie(d, "a.swf", 2); },
     "SWF2PDF a.swf \"$PWD/a.swf\"", 1, "would both be written to", {}, {}},
    {"ExistingPdfWithSharedName",
     [](const TempDir& d) {
       Movie(d, "a.swf", 2);
       Movie(d, "a.SWF", 3);
       Text(d, "a.pdf", "the user's own PDF");
     },
     "SWF2PDF a.swf a.SWF", 1, "would both be written to a.pdf", {}, {}},
    {"RenderUnderAFileSizeLimitKeepsTheOldPicture",
     [](const TempDir& d) {
       Movie(d, "a.swf", 2);
       Text(d, "old.png", "the old picture");
     },
     "ulimit -f 1; exec SWF2PDF render a.swf --frame 0 --scale 4 -o old.png", 1, "cannot write old.png: File too large",
     {}, {}},
    {"ConvertUnderAFileSizeLimitLeavesNothingBehind",
     [](const TempDir& d) {
       Movie(d, "a.swf", 4);
       Text(d, "a.pdf", "the old PDF");
     },
     "ulimit -f 8; exec SWF2PDF a.swf", 1, "a.swf: cannot write PDF a.pdf: File too large", {}, {}},
    {"ImagesUnderAFileSizeLimitNamesTheReason", [](const TempDir& d) { Picture(d, "p.png"); },
     "ulimit -f 1; exec SWF2PDF images p.png p.png p.png p.png -o out.pdf", 1, "cannot write out.pdf: File too large",
     {}, {}},
    {"ConvertThroughASymbolicLink",
     [](const TempDir& d) {
       Movie(d, "a.swf", 2);
       LinkToAnOldFile(d);
     },
     "SWF2PDF a.swf -o out.pdf", 0, "", {"real/target.pdf"}, {}, LinkKeptAndTargetReplaced},
    {"ImagesThroughASymbolicLink",
     [](const TempDir& d) {
       Picture(d, "p.png");
       LinkToAnOldFile(d);
     },
     "SWF2PDF images p.png -o out.pdf", 0, "", {"real/target.pdf"}, {}, LinkKeptAndTargetReplaced},
    {"TerminatedConversion",
     [](const TempDir& d) {
       Movie(d, kLongMovie, 2000);
       Text(d, "long.pdf", "the old PDF");
     },
     "timeout --preserve-status -s TERM 1.5 SWF2PDF long.swf", 143, "long.swf: cancelled", {}, {}},
    {"HungUpConversion",
     [](const TempDir& d) {
       Movie(d, kLongMovie, 2000);
       Text(d, "long.pdf", "the old PDF");
     },
     "timeout --preserve-status -s HUP 1.5 SWF2PDF long.swf", 129, "long.swf: cancelled", {}, {}},
    {"TerminatedImages",
     [](const TempDir& d) {
       Picture(d, "p.png");
       Text(d, "out.pdf", "the old PDF");
     },
     "set --; for i in $(seq 3000); do set -- \"$@\" p.png; done; "
     "timeout --preserve-status -s TERM 1 SWF2PDF images \"$@\" -o out.pdf",
     143, "stopped; out.pdf was not written", {}, {}},
    {"ReportOverAMovie", [](const TempDir& d) { Movie(d, "a.swf", 2); }, "SWF2PDF a.swf --report a.swf", 1,
     "a.swf: the report would be written into the movie a.swf", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, DataSafety, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
