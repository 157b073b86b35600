// swf2pdf MOVIE.swf... [-o OUT.pdf]: the default command, one PDF per movie,
// converted exactly as the window converts it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/convert.h"
#include "app/pdf_path.h"
#include "cli/command.h"

namespace {

constexpr int kExitInterrupted = 130;  // the shell's code for a SIGINT stop

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

// Ctrl-C only raises the flag: the conversion stops before its next frame
// and writes nothing, instead of the process dying with a half-written file.
void CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// Shows "MOVIE: frame i of n" on stderr, rewritten in place, when a person
// watches a terminal; logs and pipes get no progress noise.
class ProgressLine : public app::ConversionObserver {
 public:
  explicit ProgressLine(std::string movie) : movie_(std::move(movie)), shown_(isatty(STDERR_FILENO) == 1) {}
  ~ProgressLine() override { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void FrameDone(int done, int total) override {
    if (!shown_) return;
    std::fprintf(stderr, "\r%s: frame %d of %d\x1b[K", movie_.c_str(), done, total);
    std::fflush(stderr);
    written_ = true;
  }
  bool CancelRequested() override { return interrupted != 0; }

  // Removes the line so that messages after it start on a clean line.
  void Clear() {
    if (!written_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    written_ = false;
  }

 private:
  std::string movie_;
  bool shown_;
  bool written_ = false;
};

// True when both names lead to the same file, whether or not it exists yet.
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  const auto left = std::filesystem::weakly_canonical(a, error);
  if (error) return false;
  const auto right = std::filesystem::weakly_canonical(b, error);
  return !error && left == right;
}

std::string CanonicalKey(const std::string& path) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

// The conversion is given absolute names, so that the player's movie
// directory and every message name the file fully.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void ReportFailure(const std::string& text) { std::fprintf(stderr, "swf2pdf: %s\n", text.c_str()); }

void ReportDamage(const std::string& movie, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  std::string text = movie + ": warning: the movie is damaged (" + problems.front() + ")";
  if (problems.size() > 1)
    text += " and " + std::to_string(problems.size() - 1) + " more problem" + (problems.size() == 2 ? "" : "s");
  text += "; the PDF shows what could be read (swf2pdf info lists the damage)";
  std::fprintf(stderr, "swf2pdf: %s\n", text.c_str());
}

// Every failure names the movie; messages from below that name only a
// player URL or nothing at all get the movie's name in front.
std::string NamingTheMovie(const std::string& movie, const std::string& absolute, const std::string& text) {
  if (text.find(movie) != std::string::npos || text.find(absolute) != std::string::npos) return text;
  return movie + ": " + text;
}

int RunConvert(const std::vector<std::string>& args) {
  const cli::ParsedArguments parsed = cli::ParseArguments(args, {"-o"});
  const std::vector<std::string>& movies = parsed.positionals;
  const std::optional<std::string> output = parsed.Value("-o");
  if (movies.empty()) throw cli::UsageError("no movie given");
  if (output && movies.size() != 1) {
    throw cli::UsageError("-o needs exactly one movie; without it each PDF goes next to its movie");
  }
  if (output && output->empty()) throw cli::UsageError("-o needs a file name");

  CatchInterrupt();
  bool anyFailed = false;
  std::set<std::string> written;  // so that a later movie never replaces an earlier one's PDF
  for (const std::string& movie : movies) {
    if (interrupted) {
      ReportFailure(movie + ": cancelled");
      return kExitInterrupted;
    }
    const std::string pdf = output ? *output : app::PdfPathFor(movie);
    if (SameFile(pdf, movie)) {
      ReportFailure(movie + ": the PDF would replace the movie itself (" + pdf + ")");
      anyFailed = true;
      continue;
    }
    if (!written.insert(CanonicalKey(pdf)).second) {
      ReportFailure(movie + ": its PDF " + pdf + " was already written from another movie in this run");
      anyFailed = true;
      continue;
    }
    ProgressLine progress(movie);
    const std::string absoluteMovie = Absolute(movie);
    try {
      const app::ConversionResult result = app::ConvertMovieToPdf(absoluteMovie, Absolute(pdf), &progress);
      progress.Clear();
      std::printf("wrote %s\n", pdf.c_str());
      std::fflush(stdout);
      // A PDF made from a cut-off or broken movie says so.
      ReportDamage(movie, result.warnings);
    } catch (const app::ConversionCancelled&) {
      progress.Clear();
      ReportFailure(movie + ": cancelled");
      return kExitInterrupted;
    } catch (const std::exception& error) {
      progress.Clear();
      written.erase(CanonicalKey(pdf));
      ReportFailure(NamingTheMovie(movie, absoluteMovie, error.what()));
      anyFailed = true;
    }
  }
  return anyFailed ? cli::kExitFailure : cli::kExitSuccess;
}

const bool registered = cli::RegisterCommand({
    "",
    "convert movies to PDF, one page per frame",
    "usage: swf2pdf MOVIE.swf... [-o OUT.pdf]\n"
    "\n"
    "Converts each movie into a PDF with one page per frame. The PDF goes next\n"
    "to the movie with the extension replaced by .pdf, or to OUT.pdf when one\n"
    "movie is given with -o. Each written PDF is named on stdout; while frames\n"
    "are captured, progress is shown on stderr when it is a terminal.\n"
    "A movie that fails is reported and the others are still converted.\n"
    "Ctrl-C stops the current conversion without writing its PDF.\n"
    "\n"
    "exit status: 0 all converted, 1 any failed, 2 usage error, 130 cancelled\n",
    RunConvert,
});

}  // namespace
