#pragma once

// Runs jobs in child processes, a given number at once. A conversion is a
// pure function of one file to one file, so processes share nothing: one
// movie's failure, memory or crash never touches another's. Each child
// tells the parent about its progress and its outcome through a pipe.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cli {

// How one job ended.
struct JobOutcome {
  enum class Status { kDone, kFailed, kCancelled };
  Status status = Status::kFailed;
  int pages = 0;
  std::vector<std::string> warnings;
  std::string error;  // one line, for kFailed
};

// The child's side of the pipe.
class JobChannel {
 public:
  explicit JobChannel(int fd) : fd_(fd) {}
  void Progress(int done, int total);
  void Finish(const JobOutcome& outcome);

 private:
  void Send(const std::string& message);
  int fd_;
};

// What the parent hears, on its own thread, in the order it happened.
class JobListener {
 public:
  virtual ~JobListener() = default;
  virtual void Started(std::size_t job) = 0;
  virtual void Progress(std::size_t job, int done, int total) = 0;
  virtual void Finished(std::size_t job, const JobOutcome& outcome) = 0;
  // Called about ten times a second while jobs run (progress lines that
  // show a rate or a time left refresh here).
  virtual void Tick() {}
};

// Runs work(i, channel) for i = 0..count-1, each in its own child process,
// at most `parallel` at once, in order of i. When a stop signal arrives
// (stop_signals.h) no further job starts and the running ones receive the
// same signal; they report themselves cancelled. A child that dies
// without reporting fails with a line saying how it ended. Returns the
// number of jobs that were started.
std::size_t RunJobs(std::size_t count, int parallel, const std::function<JobOutcome(std::size_t, JobChannel&)>& work,
                    JobListener& listener);

}  // namespace cli
