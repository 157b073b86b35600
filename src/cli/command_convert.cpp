// swf2pdf [convert] MOVIE|DIR... [options]: the default command, one PDF per
// movie, converted as the window converts it unless options say otherwise.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/conversion_options.h"
#include "app/convert.h"
#include "app/pdf_path.h"
#include "cli/command.h"
#include "cli/job_pool.h"
#include "cli/json_line.h"
#include "cli/movie_file.h"
#include "cli/output_files.h"
#include "cli/progress_board.h"
#include "cli/stop_signals.h"
#include "swf/swf_header.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStandardOutput = "-";

// The parsed command line, filled by the CLI11 bindings in DefineConvert. An empty output,
// outputDir, frames or report means the option was not given. jobs is set to the number of cores
// before parsing.
struct ConvertSettings {
  std::vector<std::string> movies;
  std::string output;
  std::string outputDir;
  bool recursive = false;
  std::string frames;
  int quality = app::kDefaultJpegQuality;
  std::string pageSize = "double";
  app::DocumentInfo info;
  bool textLayer = true;
  bool vector = false;
  double islandResolution = app::kDefaultIslandResolution;
  int jobs = 1;
  // Per the --threads help, 0 means one fewer than the cores.
  int threads = 0;
  bool optimizeJpeg = false;
  bool deduplicate = true;
  // False only with --no-overwrite, which makes RunConvert skip movies whose PDF exists.
  bool overwrite = true;
  bool quiet = false;
  bool verbose = false;
  std::string report;
};

// One movie of the run and what became of it.
struct Entry {
  std::string movie;   // as the user gave it (or as found in a directory)
  std::string output;  // the PDF, or "-" for standard output
  // The frame count read from the movie's header in PlanEntries. It stays empty for a refused
  // movie and is written to the report as null.
  std::optional<long long> frames;
  // Set in PlanEntries when the movie is a directory or its header cannot be read. RunConvert then
  // counts the movie as failed without starting a job, and OutputConflicts ignores its output.
  std::optional<std::string> refusal;  // known to fail before converting
};

// hardware_concurrency may return 0 when the count is unknown; one core is assumed then.
int Cores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}

// --- the conversion in its own process ----------------------------------------

std::string Absolute(const std::string& path) {
  // On error the path is returned as given. Otherwise "." and ".." are resolved, e.g.
  // "a/./b/../m.swf" run from /w gives "/w/a/m.swf".
  std::error_code error;
  const auto absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty `from` would match forever, and `from == to` would change nothing.
  if (from.empty() || from == to) return;
  // The search resumes after the inserted text, so a `to` that contains `from` is not rewritten
  // again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// What went wrong, naming the files as the user gave them, the movie first.
std::string Presented(std::string text, const Entry& entry, const std::string& absoluteMovie,
                      const std::string& target) {
  // The absolute paths the conversion worked with are turned back into what the user typed; a
  // scratch file becomes "standard output".
  ReplaceAll(text, target, entry.output == kStandardOutput ? "standard output" : entry.output);
  ReplaceAll(text, absoluteMovie, entry.movie);
  // A message that still does not name the movie gets it as a prefix, e.g. "out of memory" for
  // a.swf becomes "a.swf: out of memory".
  return text.find(entry.movie) == std::string::npos ? entry.movie + ": " + text : text;
}

// Connects one conversion to its job: each drawn frame is sent as progress, and cancellation is
// asked for once a stop signal has been caught.
class ChannelObserver : public app::ConversionObserver {
 public:
  explicit ChannelObserver(cli::JobChannel& channel) : channel_(channel) {}
  void FrameDone(int done, int total) override { channel_.Progress(done, total); }
  bool CancelRequested() override { return cli::StopSignal() != 0; }

 private:
  cli::JobChannel& channel_;
};

// Copies a finished PDF to standard output.
void CopyToStandardOutput(const std::string& path) {
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("cannot read back the PDF: " + std::string(std::strerror(errno)));
  char buffer[1 << 16];
  ssize_t n;
  // read returns 0 at the end of the file, which ends the loop; a read error also ends it quietly.
  while ((n = ::read(in, buffer, sizeof buffer)) > 0) {
    // write may send fewer bytes than asked, so the rest of the buffer is sent until all n bytes
    // are out.
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, buffer + sent, static_cast<std::size_t>(n - sent));
      // A write interrupted by a signal before sending anything is retried.
      if (w < 0 && errno == EINTR) continue;
      // A write that sends nothing is treated as a failure. errno is saved first because close may
      // change it.
      if (w <= 0) {
        const int error = errno;
        ::close(in);
        throw std::runtime_error("cannot write the PDF to standard output: " + std::string(std::strerror(error)));
      }
      sent += w;
    }
  }
  ::close(in);
}

// A file of its own in the temporary directory for a PDF bound for
// standard output; removed when the conversion is over.
class ScratchPdf {
 public:
  // An unset or empty TMPDIR falls back to /tmp.
  ScratchPdf() {
    const char* directory = std::getenv("TMPDIR");
    path_ = std::string(directory && *directory ? directory : "/tmp") + "/swf2pdf-XXXXXX.pdf";
    // mkstemps keeps the last 4 characters (".pdf") and replaces the six X's with a unique name,
    // creating the file.
    const int fd = ::mkstemps(path_.data(), 4);
    if (fd < 0) throw std::runtime_error("cannot make a temporary file: " + std::string(std::strerror(errno)));
    ::close(fd);
  }
  // The file is removed whether the conversion succeeded or threw.
  ~ScratchPdf() { ::unlink(path_.c_str()); }
  // Copying is forbidden so that exactly one object unlinks the file.
  ScratchPdf(const ScratchPdf&) = delete;
  ScratchPdf& operator=(const ScratchPdf&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Converts one queued movie and reports the result as a JobOutcome rather than throwing, so one
// failed movie does not stop the others. The help text says each job runs in its own process.
cli::JobOutcome ConvertEntry(const Entry& entry, const app::ConversionOptions& options, bool makeDirectories,
                             cli::JobChannel& channel) {
  cli::JobOutcome outcome;
  const std::string movie = Absolute(entry.movie);
  std::optional<ScratchPdf> scratch;
  // A PDF bound for standard output is first written to a scratch file, then copied out whole.
  if (entry.output == kStandardOutput) scratch.emplace();
  const std::string target = scratch ? scratch->Path() : Absolute(entry.output);
  try {
    // Directories are created only with -d, where PdfPathBelow may name subdirectories that do not
    // exist yet.
    if (makeDirectories) fs::create_directories(fs::path(target).parent_path());
    ChannelObserver observer(channel);
    const app::ConversionResult result = app::ConvertMovieToPdf(movie, target, options, &observer);
    // The warnings are kept even if the copy below fails. pages and kDone are set only after the
    // copy succeeds.
    outcome.warnings = result.warnings;
    if (scratch) CopyToStandardOutput(target);
    outcome.pages = result.pages;
    outcome.status = cli::JobOutcome::Status::kDone;
  } catch (const app::ConversionCancelled&) {
    outcome.status = cli::JobOutcome::Status::kCancelled;
  } catch (const fs::filesystem_error& error) {
    outcome.status = cli::JobOutcome::Status::kFailed;
    outcome.error = entry.movie + ": cannot make the directory " + error.path1().string() + ": " +
                    error.code().message();
  } catch (const std::exception& error) {
    outcome.status = cli::JobOutcome::Status::kFailed;
    outcome.error = Presented(error.what(), entry, movie, target);
  }
  return outcome;
}

// --- the run in the parent -----------------------------------------------------

// Appends one JSON line per movie; "-" is standard output. Each line is one
// write, so runs that share a report file do not mix their lines.
class Report {
 public:
  // An empty path makes no report: fd_ stays -1 and Add does nothing.
  explicit Report(const std::string& path) {
    if (path.empty()) return;
    if (path == kStandardOutput) {
      // Standard output is borrowed, not owned, so the destructor leaves it open.
      fd_ = STDOUT_FILENO;
      return;
    }
    // O_APPEND adds each line at the end, even when several runs share the file. The file is
    // created if missing; mode 0666 is reduced by the umask.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) throw cli::CommandError(cli::WriteFailure(path, errno));
    owned_ = true;
    path_ = path;
  }
  ~Report() {
    if (owned_) ::close(fd_);
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  void Add(const Entry& entry, const char* status, int pages, double seconds, const std::vector<std::string>& warnings,
           const std::optional<std::string>& error) {
    if (fd_ < 0) return;
    const std::string line = cli::JsonObject()
                                 .Text("path", entry.movie)
                                 .Text("output", entry.output)
                                 .Text("status", status)
                                 .NullableInteger("frames", entry.frames)
                                 .Integer("pages", pages)
                                 .Real("seconds", seconds, 3)
                                 .Texts("warnings", warnings)
                                 .NullableText("error", error)
                                 .Line();
    // A short or failed write is reported only once per report, so later failures stay silent.
    // path_ is empty for standard output, hence "the report".
    if (::write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()) && !failed_) {
      failed_ = true;
      std::fprintf(stderr, "swf2pdf: %s\n", cli::WriteFailure(path_.empty() ? "the report" : path_, errno).c_str());
    }
  }

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool failed_ = false;
  std::string path_;
};

// Expects at least one problem. For example, {"a", "b", "c"} gives "... damaged (a) and 2 more
// problems; the PDF shows ...".
std::string DamageLine(const std::string& movie, const std::vector<std::string>& problems) {
  std::string text = "swf2pdf: " + movie + ": warning: the movie is damaged (" + problems.front() + ")";
  if (problems.size() > 1)
    text += " and " + std::to_string(problems.size() - 1) + " more problem" + (problems.size() == 2 ? "" : "s");
  return text + "; the PDF shows what could be read and drawn (--verbose lists every problem)";
}

// Expects at least one report. For example, {"x", "y"} gives "...: its scripts reported: x (and 1
// more warning)".
std::string ScriptLine(const std::string& movie, const std::vector<std::string>& reports) {
  std::string text = "swf2pdf: " + movie + ": warning: its scripts reported: " + reports.front();
  if (reports.size() > 1)
    text += " (and " + std::to_string(reports.size() - 1) + " more warning" + (reports.size() == 2 ? ")" : "s)");
  return text;
}

// The conversion's warnings in three kinds: what is damaged in the movie,
// what its scripts reported, and their trace lines.
struct WarningKinds {
  std::vector<std::string> damage, script, traces;
};

// Script warnings lose their prefix before being summarised; trace lines keep theirs. Anything
// with neither prefix counts as damage. Traces are printed only by the --verbose listing of every
// warning.
WarningKinds SortWarnings(const std::vector<std::string>& warnings) {
  WarningKinds kinds;
  for (const std::string& warning : warnings) {
    const std::string_view text = warning;
    if (text.substr(0, app::kScriptWarningPrefix.size()) == app::kScriptWarningPrefix)
      kinds.script.emplace_back(text.substr(app::kScriptWarningPrefix.size()));
    else if (text.substr(0, app::kScriptTracePrefix.size()) == app::kScriptTracePrefix)
      kinds.traces.push_back(warning);
    else
      kinds.damage.push_back(warning);
  }
  return kinds;
}

// One decimal place, e.g. 2.36 becomes "2.4 s".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

// Takes the job pool's events and turns them into the progress board, the lines for people and the
// report, counting each outcome. Job numbers index entries_, which is the queued list.
class BatchRun : public cli::JobListener {
 public:
  BatchRun(const std::vector<Entry>& entries, const ConvertSettings& settings, Report& report)
      : entries_(entries),
        settings_(settings),
        report_(report),
        board_(stderr, !settings.quiet && ::isatty(STDERR_FILENO) == 1),
        stdoutIsData_(settings.output == kStandardOutput || settings.report == kStandardOutput),
        start_(std::chrono::steady_clock::now()) {}

  void Started(std::size_t job) override {
    // Each job's start time is kept so that every movie's seconds count from its own start, not
    // the run's.
    starts_[job] = std::chrono::steady_clock::now();
    board_.Start(job, entries_[job].movie);
  }
  void Progress(std::size_t job, int done, int total) override { board_.Update(job, done, total); }
  void Tick() override { board_.Refresh(); }

  void Finished(std::size_t job, const cli::JobOutcome& outcome) override {
    board_.Finish(job);
    const Entry& entry = entries_[job];
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - starts_[job]).count();
    switch (outcome.status) {
      case cli::JobOutcome::Status::kDone:
        ++converted_;
        pages_ += outcome.pages;
        Say(stdout, "wrote " + entry.output);
        if (settings_.verbose)
          board_.Print(stderr, entry.movie + ": " + std::to_string(outcome.pages) + " pages in " + Seconds(seconds));
        if (!settings_.quiet) {
          const WarningKinds kinds = SortWarnings(outcome.warnings);
          if (!kinds.damage.empty()) board_.Print(stderr, DamageLine(entry.movie, kinds.damage));
          if (!kinds.script.empty()) board_.Print(stderr, ScriptLine(entry.movie, kinds.script));
        }
        if (settings_.verbose) {
          // With --verbose every warning is listed, trace lines included, besides the two summary
          // lines above.
          for (const std::string& warning : outcome.warnings) board_.Print(stderr, "  " + warning);
        }
        report_.Add(entry, "converted", outcome.pages, seconds, outcome.warnings, std::nullopt);
        break;
      case cli::JobOutcome::Status::kFailed: Fail(entry, outcome.error, seconds); break;
      case cli::JobOutcome::Status::kCancelled:
        ++cancelled_;
        board_.Print(stderr, "swf2pdf: " + entry.movie + ": cancelled");
        report_.Add(entry, "cancelled", 0, seconds, {}, std::nullopt);
        break;
    }
  }

  // Counts and prints the failure, then records it in the report. seconds defaults to 0 for movies
  // refused before any job started.
  void Fail(const Entry& entry, const std::string& error, double seconds = 0) {
    Fail(error);
    report_.Add(entry, "failed", 0, seconds, {}, error);
  }
  // A problem that concerns no one movie (a directory without movies).
  void Fail(const std::string& error) {
    ++failed_;
    board_.Print(stderr, "swf2pdf: " + error);
  }

  void Skip(const Entry& entry) {
    ++skipped_;
    Say(stdout, "skipped " + entry.movie + ": " + entry.output + " exists (--no-overwrite)");
    report_.Add(entry, "skipped", 0, 0, {}, std::nullopt);
  }

  // notStarted is nonzero when a stop signal kept queued movies from starting. The totals line is
  // printed only when not quiet and either stderr is a terminal or --verbose is given, e.g.
  // "swf2pdf: 3 converted, 1 failed, 0 skipped; 1 page in 4.2 s".
  void Summarise(std::size_t notStarted) {
    if (notStarted > 0) {
      board_.Print(stderr, "swf2pdf: stopped; " + std::to_string(notStarted) + " movie" +
                               (notStarted == 1 ? "" : "s") + " not converted");
    }
    if (settings_.quiet || !(::isatty(STDERR_FILENO) == 1 || settings_.verbose)) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::string line = "swf2pdf: " + std::to_string(converted_) + " converted, " + std::to_string(failed_) +
                       " failed, " + std::to_string(skipped_) + " skipped";
    if (cancelled_ > 0) line += ", " + std::to_string(cancelled_) + " cancelled";
    line += "; " + std::to_string(pages_) + " page" + (pages_ == 1 ? "" : "s") + " in " + Seconds(seconds);
    board_.Print(stderr, line);
  }

  bool AnyFailed() const { return failed_ > 0; }

 private:
  // A line for people on standard output, unless it carries data or -q.
  void Say(std::FILE* stream, const std::string& line) {
    if (settings_.quiet || (stream == stdout && stdoutIsData_)) return;
    board_.Print(stream, line);
  }

  const std::vector<Entry>& entries_;
  const ConvertSettings& settings_;
  Report& report_;
  cli::ProgressBoard board_;
  bool stdoutIsData_;
  std::chrono::steady_clock::time_point start_;
  // Keyed by job number, filled in Started and read in Finished.
  std::map<std::size_t, std::chrono::steady_clock::time_point> starts_;
  int converted_ = 0, failed_ = 0, skipped_ = 0, cancelled_ = 0;
  long long pages_ = 0;
};

app::ConversionOptions OptionsOf(const ConvertSettings& settings) {
  app::ConversionOptions options;
  options.jpegQuality = settings.quality;
  // Dereferenced without a check: the --page-size check in DefineConvert lets through only names
  // that PageSizeFromName accepts.
  options.pageSize = *app::PageSizeFromName(settings.pageSize);
  // The --frames check has already parsed this text once, so parsing it here is expected to
  // succeed.
  if (!settings.frames.empty()) options.frames = app::ParseFrameList(settings.frames);
  options.info = settings.info;
  options.textLayer = settings.textLayer;
  options.vector = settings.vector;
  options.islandResolution = settings.islandResolution;
  // The scripts' trace lines are collected only with --verbose, the only mode that prints them.
  options.scriptTraces = settings.verbose;
  options.threads = settings.threads;
  options.optimizeJpeg = settings.optimizeJpeg;
  options.deduplicate = settings.deduplicate;
  return options;
}

// The movies and where their PDFs go. Usage errors throw; problems that
// concern files (a directory without movies, a movie that cannot be read)
// are kept per movie.
std::vector<Entry> PlanEntries(const ConvertSettings& settings, std::vector<std::string>& problems) {
  // Directories are expanded into their movies. A directory without movies adds a line to
  // `problems` rather than throwing.
  const std::vector<cli::MovieSource> sources = cli::ExpandMovieArguments(settings.movies, settings.recursive, problems);
  // Counted after expansion, so a single directory that holds two movies is refused with -o too.
  if (!settings.output.empty() && sources.size() > 1) {
    throw cli::UsageError("-o names one PDF, but " + std::to_string(sources.size()) +
                          " movies were given; -d DIR puts several PDFs in one directory");
  }
  std::vector<Entry> entries;
  for (const cli::MovieSource& source : sources) {
    Entry entry;
    entry.movie = source.path;
    // -o wins; otherwise -d names a path below DIR; otherwise the PDF goes next to the movie.
    if (!settings.output.empty()) {
      entry.output = settings.output;
    } else if (!settings.outputDir.empty()) {
      entry.output = cli::PdfPathBelow(settings.outputDir, source);
    } else {
      entry.output = app::PdfPathFor(source.path);
    }
    std::error_code error;
    // If the check itself fails, is_directory returns false and the header read below reports the
    // problem.
    if (fs::is_directory(entry.movie, error)) {
      entry.refusal = entry.movie + ": is a directory";
    } else {
      try {
        // Only the header is read here. A failure becomes the entry's refusal instead of ending
        // the run.
        entry.frames = swf::LoadSwfHeader(entry.movie).FrameCount;
      } catch (const std::exception& refused) {
        entry.refusal = refused.what();
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Everything that must hold before anything is written: no PDF replaces a
// movie of this run or the report, no two movies share a PDF, no PDF is a
// directory. Each problem is one line.
std::vector<std::string> OutputConflicts(const std::vector<Entry>& entries, const ConvertSettings& settings) {
  // Runs before any job starts, so a conflict leaves every file untouched.
  std::vector<std::string> conflicts;
  cli::InputFiles inputs;
  // Every movie is added, refused ones included, so no PDF may replace any movie named in the run.
  for (const Entry& entry : entries) inputs.Add(entry.movie);
  std::map<std::string, const Entry*> byOutput;
  for (const Entry& entry : entries) {
    if (entry.refusal || entry.output == kStandardOutput) continue;
    // The -d hint is added only when -o named the PDF.
    if (auto refusal = cli::DirectoryRefusal(entry.output, settings.output.empty() ? "" : "; -d DIR puts PDFs in a directory")) {
      conflicts.push_back(*refusal);
      continue;
    }
    if (auto input = inputs.ReplacedBy(entry.output)) {
      conflicts.push_back(*input == entry.movie
                              ? entry.movie + ": its PDF " + entry.output + " would replace the movie itself"
                              : entry.movie + ": its PDF " + entry.output + " would replace the movie " + *input);
      continue;
    }
    // The first movie to claim an output key keeps it; each later one with the same key adds a
    // conflict line.
    const auto [at, inserted] = byOutput.emplace(cli::OutputKey(entry.output), &entry);
    if (!inserted) {
      conflicts.push_back(at->second->movie + " and " + entry.movie + " would both be written to " + entry.output +
                          "; nothing was converted");
    }
  }
  // Only a report written to a file can collide with the movies or the PDFs.
  if (!settings.report.empty() && settings.report != kStandardOutput) {
    if (auto input = inputs.ReplacedBy(settings.report)) {
      conflicts.push_back(settings.report + ": the report would be written into the movie " + *input);
    } else if (auto refusal = cli::DirectoryRefusal(settings.report)) {
      conflicts.push_back(*refusal);
    }
    for (const Entry& entry : entries) {
      if (!entry.refusal && entry.output != kStandardOutput &&
          cli::OutputKey(entry.output) == cli::OutputKey(settings.report)) {
        conflicts.push_back(settings.report + ": the report and the PDF of " + entry.movie + " are one file");
      }
    }
  }
  return conflicts;
}

int RunConvert(const ConvertSettings& settings) {
  // Signal handlers are installed first, so that a stop during planning or conversion is recorded
  // for StopSignal.
  cli::CatchStopSignals();
  if (settings.output == kStandardOutput && settings.report == kStandardOutput) {
    throw cli::UsageError("-o - and --report - cannot both use standard output");
  }
  const app::ConversionOptions options = OptionsOf(settings);

  std::vector<std::string> problems;
  const std::vector<Entry> entries = PlanEntries(settings, problems);
  const std::vector<std::string> conflicts = OutputConflicts(entries, settings);
  // Any conflict ends the run with kExitFailure, not kExitUsage, before the report file is opened
  // or any PDF is written.
  if (!conflicts.empty()) {
    for (const std::string& conflict : conflicts) std::fprintf(stderr, "swf2pdf: %s\n", conflict.c_str());
    return cli::kExitFailure;
  }

  // Opened only after the conflict checks, so a report file is not created when nothing will run.
  Report report(settings.report);
  std::vector<Entry> queued;
  // run keeps a reference to `queued`, which is filled below before RunJobs, so the job numbers
  // match its indexes.
  BatchRun run(queued, settings, report);
  // Problems that concern no one movie count as failures but produce no report line.
  for (const std::string& problem : problems) run.Fail(problem);
  for (const Entry& entry : entries) {
    if (entry.refusal) {
      run.Fail(entry, *entry.refusal);
    } else if (!settings.overwrite && entry.output != kStandardOutput && fs::exists(entry.output)) {
      run.Skip(entry);
    } else {
      queued.push_back(entry);
    }
  }
  const bool makeDirectories = !settings.outputDir.empty();
  // RunJobs returns how many jobs were started; a stop signal can leave the rest of the queue
  // unstarted.
  const std::size_t started = cli::RunJobs(
      queued.size(), settings.jobs,
      [&](std::size_t job, cli::JobChannel& channel) {
        return ConvertEntry(queued[job], options, makeDirectories, channel);
      },
      run);
  run.Summarise(queued.size() - started);
  // A stop signal decides the exit code even if some movies failed; the header gives 128 plus the
  // signal's number.
  if (cli::StopSignal() != 0) return cli::StopExitCode();
  return run.AnyFailed() ? cli::kExitFailure : cli::kExitSuccess;
}

}  // namespace

namespace {

// settings is shared by the option bindings and the returned runner, so it outlives this function
// until the line has been parsed and the command run. jobs is given its default before parsing, so
// -j overrides it.
std::function<int()> DefineConvert(CLI::App& command) {
  auto settings = std::make_shared<ConvertSettings>();
  settings->jobs = Cores();
  command.description(
      "Converts each movie into a PDF with one page per frame: by default a picture of the frame at twice the "
      "stage's size. The PDF goes next to its movie with the extension replaced by .pdf. A directory converts the "
      ".swf movies in it. A movie that fails is reported and the others are still converted; an existing PDF is "
      "replaced only by a complete new one. Ctrl-C, SIGTERM and SIGHUP stop without leaving a half-written PDF.");
  // At least one movie or directory must be given.
  command.add_option("MOVIE", settings->movies, "movies (.swf) or directories holding them")->required();
  command.add_option("-o,--output", settings->output, "the PDF to write for the one movie given; - writes it to standard output")
      ->type_name("FILE");
  command.add_option("-d,--output-dir", settings->outputDir,
                     "put the PDFs in DIR, named after their movies (created when missing)")
      ->type_name("DIR")
      ->excludes("-o");
  command.add_flag("-r,--recursive", settings->recursive,
                   "walk the subdirectories of directories given; with -d the tree is mirrored");
  command.add_option("--frames", settings->frames,
                     "convert only these frames, counted from 1 like pages: 1-10,15,20- (default: all)")
      ->type_name("LIST")
      ->check([](const std::string& text) {
        try {
          app::ParseFrameList(text);
          return std::string();
        } catch (const app::OptionError& error) {
          return std::string(error.what());
        }
      });
  command.add_option("--quality", settings->quality, "JPEG quality of the pages' pictures, 1 to 100 (default 90)")
      ->type_name("1..100")
      ->check(CLI::Range(app::kMinJpegQuality, app::kMaxJpegQuality));
  command
      .add_option("--page-size", settings->pageSize,
                  "double: twice the stage in points (default); stage: the stage's size in points with the same "
                  "pixels, so that it prints at its size; A4, letter: the frame fitted and centred on the paper, "
                  "turned the way the frame is")
      ->type_name("SIZE")
      ->check([](const std::string& name) {
        return app::PageSizeFromName(name) ? std::string() : "must be double, stage, A4 or letter, not \"" + name + "\"";
      });
  // The leading ! makes --no-text set textLayer to false.
  command.add_flag("!--no-text", settings->textLayer,
                   "leave out the invisible text over each page that makes the movie's text searchable and "
                   "selectable (the pages look the same either way)");
  // The option is kept so that --island-resolution can require it below.
  auto* vector = command.add_flag(
      "--vector", settings->vector,
      "draw each frame as PDF graphics (paths, real text, the movie's own images) instead of a picture: sharp at "
      "any zoom, searchable, and much smaller; what only pixels can show (filters, some blend modes) becomes "
      "pictures over just those parts. --quality, --optimize-jpeg, --threads and --no-text concern the pictures "
      "of the default pages and change nothing here");
  command
      .add_option("--island-resolution", settings->islandResolution,
                  "with --vector: pixels per point of the pictures a page holds where only pixels will do "
                  "(default 2: twice the page's points, as sharp as the default pages)")
      ->type_name("N")
      ->check(CLI::Range(app::kMinIslandResolution, app::kMaxIslandResolution))
      ->needs(vector);
  command.add_option("--title", settings->info.title,
                     "the document's title (default: the movie's file name; with --vector, the title the movie's "
                     "metadata gives when it gives one)");
  command.add_option("--author", settings->info.author, "the document's author");
  command.add_option("--subject", settings->info.subject, "the document's subject");
  command.add_option("--keywords", settings->info.keywords, "the document's keywords");
  command.add_option("-j,--jobs", settings->jobs, "movies converted at once, each in its own process (default: the number of cores)")
      ->type_name("N")
      ->check(CLI::Range(1, 1024));
  command.add_option("--threads", settings->threads,
                     "threads inside one conversion that encode the pages' pictures while the movie is drawn; 1 "
                     "does everything on one thread (default 0: one fewer than the cores, the drawing thread "
                     "taking the last); the PDF is the same whatever the number")
      ->type_name("N")
      ->check(CLI::Range(0, 256));
  command.add_flag("--optimize-jpeg,!--no-optimize-jpeg", settings->optimizeJpeg,
                   "optimised Huffman tables in the pages' pictures: smaller files, the same pixels, still baseline "
                   "JPEG, for more encoding time (default: off)");
  command.add_flag("--dedup,!--no-dedup", settings->deduplicate,
                   "store a frame that shows exactly an earlier frame's picture once, its pages sharing the image "
                   "(the default); --no-dedup stores every page's picture");
  command.add_flag("--overwrite,!--no-overwrite", settings->overwrite,
                   "replace existing PDFs (the default); --no-overwrite skips movies whose PDF exists and says so, so "
                   "that an interrupted batch can be run again and does only what is missing");
  // Kept so that --verbose can exclude it.
  auto* quiet = command.add_flag("-q,--quiet", settings->quiet, "print nothing but errors");
  command.add_flag("-v,--verbose", settings->verbose,
                   "say what each movie gave, its warnings and its scripts' trace lines, with a summary, even when "
                   "stderr is no terminal")
      ->excludes(quiet);
  command.add_option("--report", settings->report,
                     "append one JSON line per movie to FILE (path, output, status, frames, pages, seconds, warnings, "
                     "error); - writes them to standard output")
      ->type_name("FILE.jsonl");
  command.footer(
      "Progress (frames, percentage, frames per second, time left) and a summary are\n"
      "shown when stderr is a terminal; otherwise only errors and warnings, and one\n"
      "line per written PDF on standard output.\n"
      "\n"
      "examples:\n"
      "  swf2pdf intro.swf                         writes intro.pdf\n"
      "  swf2pdf movies/ -d pdf/ -r -j 4           a tree of movies, four at a time\n"
      "  swf2pdf talk.swf --frames 1-10,15 --page-size A4 --title \"Talk\" -o talk.pdf");
  // The runner reads the settings only when called, after CLI11 has parsed the line into them.
  return [settings] { return RunConvert(*settings); };
}

// Registers the command during static initialisation, under the default command's name; the bool
// only forces the call to run.
const bool registered = cli::RegisterCommand({cli::kDefaultCommand, "convert movies to PDF, one page per frame", DefineConvert});

}  // namespace
