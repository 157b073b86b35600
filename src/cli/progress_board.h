#pragma once

// Progress on a terminal: one line per movie being converted, updated in
// place, with frames done of all, percentage, frames per second and the
// time left; lines that stay (results, messages) are printed above them.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

namespace cli {

// "12/24 frames  50%  8.3 fps  ETA 0:02" for `done` of `total` frames
// after `seconds`; the rate and the time left appear once a frame is done.
std::string ProgressText(int done, int total, double seconds);

// "0:07", "12:30", "1:02:03".
std::string ClockText(double seconds);

class ProgressBoard {
 public:
  // Draws on `terminal` (stderr) when `shown`; otherwise only prints the
  // lines that stay, to whichever stream each names.
  ProgressBoard(std::FILE* terminal, bool shown);
  ~ProgressBoard();
  ProgressBoard(const ProgressBoard&) = delete;
  ProgressBoard& operator=(const ProgressBoard&) = delete;

  void Start(std::size_t job, const std::string& name);
  void Update(std::size_t job, int done, int total);
  void Finish(std::size_t job);
  // Redraws when the shown times are stale.
  void Refresh();
  // Prints a line that stays, above the progress lines.
  void Print(std::FILE* stream, const std::string& line);

 private:
  struct Line {
    std::string name;
    int done = 0;
    int total = 0;
    std::chrono::steady_clock::time_point start;
  };
  void Erase();
  void Draw();
  std::size_t Columns() const;

  std::FILE* terminal_;
  bool shown_;
  std::map<std::size_t, Line> lines_;
  std::size_t drawn_ = 0;  // progress lines on the screen now
  std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace cli
