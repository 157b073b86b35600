/*
 * Draws one progress line per job at the bottom of a terminal with ANSI escapes, and keeps lasting
 * output above those lines. Each Draw first erases the previous drawing, using drawn_ to move back
 * up, then writes the lines in lines_ in job order. Print erases, writes its line, then redraws.
 * Update throttles redraws, and Refresh lets an idle caller advance the times. When shown_ is
 * false, only Print writes anything.
 */
#include "cli/progress_board.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>

namespace cli {

namespace {

constexpr std::size_t kDefaultColumns = 80;
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

}  // namespace

std::string ClockText(double seconds) {
  // Negative times show as 0:00, and lround rounds to whole seconds. For example, 3723.4 becomes
  // 3723, shown as "1:02:03".
  const long total = seconds < 0 ? 0 : std::lround(seconds);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string ProgressText(int done, int total, double seconds) {
  char text[96];
  // The percentage is truncated, so 2 of 3 shows 66%. A total of 0 shows 0% instead of dividing by
  // zero.
  const int percent = total > 0 ? static_cast<int>(100.0 * done / total) : 0;
  std::snprintf(text, sizeof text, "%d/%d frames %3d%%", done, total, percent);
  std::string line = text;
  if (done > 0 && seconds > 0) {
    const double rate = done / seconds;
    // For example, 10 of 30 frames after 4 s gives 2.5 fps and 20 / 2.5 = 8 s left, shown as
    // "0:08".
    std::snprintf(text, sizeof text, "  %.1f fps  ETA %s", rate, ClockText((total - done) / rate).c_str());
    line += text;
  }
  return line;
}

ProgressBoard::ProgressBoard(std::FILE* terminal, bool shown) : terminal_(terminal), shown_(shown) {}

ProgressBoard::~ProgressBoard() { Erase(); }

std::size_t ProgressBoard::Columns() const {
  winsize size{};
  // When the size cannot be read, for example on a stream that is not a terminal, 80 columns are
  // assumed.
  if (::ioctl(::fileno(terminal_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

void ProgressBoard::Erase() {
  if (!shown_ || drawn_ == 0) return;
  // Up to the first progress line, then clear from there to the end.
  std::fprintf(terminal_, "\r");
  // The cursor sits on the last drawn line, so moving up drawn_ - 1 lines reaches the first. With
  // only one line, the carriage return is enough.
  if (drawn_ > 1) std::fprintf(terminal_, "\x1b[%zuA", drawn_ - 1);
  std::fprintf(terminal_, "\x1b[J");
  std::fflush(terminal_);
  drawn_ = 0;
}

void ProgressBoard::Draw() {
  if (!shown_) return;
  Erase();
  const std::size_t columns = Columns();
  const auto now = std::chrono::steady_clock::now();
  std::size_t count = 0;
  for (const auto& [job, line] : lines_) {
    const double seconds = std::chrono::duration<double>(now - line.start).count();
    // The frame count is known once the first frame is done.
    std::string text = line.name + ": " + (line.total > 0 ? ProgressText(line.done, line.total, seconds) : "starting");
    // A line that wraps would break moving back up over the lines.
    if (text.size() >= columns) text.resize(columns - 1);
    // "\x1b[K" clears the rest of each line. No line feed follows the last line, so the cursor
    // stays on it for Erase.
    std::fprintf(terminal_, "%s%s\x1b[K", count ? "\n" : "", text.c_str());
    ++count;
  }
  drawn_ = count;
  std::fflush(terminal_);
  lastDraw_ = now;
}

void ProgressBoard::Start(std::size_t job, const std::string& name) {
  lines_[job] = Line{name, 0, 0, std::chrono::steady_clock::now()};
}

void ProgressBoard::Update(std::size_t job, int done, int total) {
  auto line = lines_.find(job);
  if (line == lines_.end()) return;
  line->second.done = done;
  line->second.total = total;
  // Frames can come faster than a person reads; the first and the last are
  // always shown.
  if (done <= 1 || done == total || std::chrono::steady_clock::now() - lastDraw_ >= kRedrawInterval / 2) Draw();
}

void ProgressBoard::Finish(std::size_t job) {
  lines_.erase(job);
  // Redrawing at once removes the finished job's line.
  Draw();
}

void ProgressBoard::Refresh() {
  // Refresh waits the full interval, while Update waits only half of it.
  if (shown_ && !lines_.empty() && std::chrono::steady_clock::now() - lastDraw_ >= kRedrawInterval) Draw();
}

void ProgressBoard::Print(std::FILE* stream, const std::string& line) {
  Erase();
  std::fprintf(stream, "%s\n", line.c_str());
  std::fflush(stream);
  // The progress lines return below the printed line, whichever stream that line went to.
  if (!lines_.empty()) Draw();
}

}  // namespace cli
