/*
 * Runs numbered jobs in forked child processes, at most `parallel` at a time, and collects what
 * each one reports through its own pipe. A child writes newline-ended text messages through
 * JobChannel: progress, warnings, an error and a final "R" line. The parent polls every pipe's
 * read end, cuts the incoming bytes into lines, and Interpret turns each line into a listener call
 * or into the job's outcome. End of file on a pipe means the child is finished. The parent then
 * reaps it, and if no "R" line arrived, marks the job failed with how the process ended. A stop
 * signal halts new starts and is forwarded once to every running child.
 */
#include "cli/job_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <sstream>

#include "cli/stop_signals.h"

namespace cli {

namespace {

// Bounds each poll wait, so Tick fires about ten times a second and a stop signal is noticed
// within one tick.
constexpr int kTickMilliseconds = 100;

// Messages are lines: "P done total", "W text", "E text", "R status pages".
std::string OneLine(std::string text) {
  // A message must stay on one line, because the parent splits the stream at line feeds. An
  // embedded newline would produce a second, misread message.
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

struct RunningJob {
  std::size_t index = 0;
  pid_t pid = -1;
  // A single read can end in the middle of a line, so the partial tail waits here for the next
  // read.
  std::string pending;  // bytes after the last complete line
  JobOutcome outcome;
  // Set only by an "R" line. Without it, the parent treats the job as failed when its pipe ends.
  bool reported = false;
};

// Reads one message line into the job's outcome or the listener.
void Interpret(RunningJob& job, const std::string& line, JobListener& listener) {
  // A line is a tag character, a space and text, so anything shorter than two characters carries
  // nothing.
  if (line.size() < 2) return;
  const std::string text = line.substr(2);
  switch (line[0]) {
    case 'P': {
      std::istringstream numbers(text);
      int done = 0, total = 0;
      // A progress line whose two numbers do not parse is dropped.
      if (numbers >> done >> total) listener.Progress(job.index, done, total);
      break;
    }
    case 'W': job.outcome.warnings.push_back(text); break;
    // If several "E" lines arrive, the last one wins.
    case 'E': job.outcome.error = text; break;
    case 'R': {
      std::istringstream fields(text);
      int status = 0;
      fields >> status >> job.outcome.pages;
      job.outcome.status = static_cast<JobOutcome::Status>(status);
      job.reported = true;
      break;
    }
    default: break;
  }
}

// Used only when a child ended without an "R" line. It distinguishes death by signal from an
// ordinary exit and reports either the signal or the exit status.
std::string HowItEnded(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) {
    return std::string("the conversion process was killed by signal ") + std::to_string(WTERMSIG(waitStatus)) + " (" +
           strsignal(WTERMSIG(waitStatus)) + ")";
  }
  return "the conversion process ended without a result (exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
}

// Runs in the forked child and never returns. An exception from `work` becomes a failed outcome
// with its message. The process always exits with status 0, because the parent judges the job by
// its "R" line, not by the exit status.
[[noreturn]] void RunChild(std::size_t index, int fd, const std::function<JobOutcome(std::size_t, JobChannel&)>& work) {
  // Ends with the parent, whatever ends the parent.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  JobChannel channel(fd);
  JobOutcome outcome;
  try {
    outcome = work(index, channel);
  } catch (const std::exception& error) {
    outcome.status = JobOutcome::Status::kFailed;
    outcome.error = error.what();
  }
  channel.Finish(outcome);
  ::close(fd);
  ::_exit(0);
}

}  // namespace

// Loops because a write may take only part of the line, and retries after EINTR.
void JobChannel::Send(const std::string& message) {
  const std::string line = OneLine(message) + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + sent, line.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the parent is gone; nobody to tell
    sent += static_cast<std::size_t>(n);
  }
}

void JobChannel::Progress(int done, int total) { Send("P " + std::to_string(done) + " " + std::to_string(total)); }

// Warnings and the error are sent first and "R" last. When the parent marks the job reported,
// everything else is already in its outcome.
void JobChannel::Finish(const JobOutcome& outcome) {
  for (const std::string& warning : outcome.warnings) Send("W " + warning);
  if (!outcome.error.empty()) Send("E " + outcome.error);
  Send("R " + std::to_string(static_cast<int>(outcome.status)) + " " + std::to_string(outcome.pages));
}

std::size_t RunJobs(std::size_t count, int parallel, const std::function<JobOutcome(std::size_t, JobChannel&)>& work,
                    JobListener& listener) {
  // Keyed by the read end, so each ready poll entry leads straight to its job.
  std::map<int, RunningJob> running;  // by the read end of the job's pipe
  std::size_t next = 0;
  int forwarded = 0;
  std::fflush(nullptr);  // nothing buffered is written twice by a child
  while (next < count || !running.empty()) {
    const int stop = StopSignal();
    // `forwarded` records that the signal was sent, so running children receive it only once, even
    // though the stop stays visible on every later pass.
    if (stop != 0 && forwarded == 0) {
      for (const auto& [fd, job] : running) ::kill(job.pid, stop);
      forwarded = stop;
    }
    // Starts jobs in index order until `parallel` are running, but only while no stop has arrived.
    while (stop == 0 && next < count && static_cast<int>(running.size()) < parallel) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot start a job: ") + std::strerror(errno));
      const pid_t pid = ::fork();
      if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error(std::string("cannot start a job: ") + std::strerror(errno));
      }
      // The child needs only the write end. RunChild ends the process, so the child never runs the
      // parent code below.
      if (pid == 0) {
        ::close(fds[0]);
        RunChild(next, fds[1], work);
      }
      ::close(fds[1]);
      // With the parent's write end closed just above, the child holds the only one left. End of
      // file on fds[0] therefore means the child closed it or exited.
      running[fds[0]] = RunningJob{next, pid, {}, {}, false};
      listener.Started(next);
      ++next;
    }
    // Reached with nothing running only when no job could start: either a stop arrived or every
    // job has already finished.
    if (running.empty()) break;

    std::vector<pollfd> watched;
    for (const auto& [fd, job] : running) watched.push_back({fd, POLLIN, 0});
    const int ready = ::poll(watched.data(), watched.size(), kTickMilliseconds);
    listener.Tick();
    // Zero means the tick ran out, and a negative value means a signal interrupted poll. In both
    // cases the loop goes back and re-checks the stop signal.
    if (ready <= 0) continue;  // a tick, or a signal arrived
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      RunningJob& job = running.at(entry.fd);
      char buffer[4096];
      // At most one read per ready pipe in each round. Data left in the pipe makes poll report it
      // again next time.
      const ssize_t n = ::read(entry.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // Every complete line in `pending` is handled in order, and the unfinished tail stays for
      // later.
      if (n > 0) {
        job.pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = job.pending.find('\n')) != std::string::npos) {
          Interpret(job, job.pending.substr(0, end), listener);
          job.pending.erase(0, end + 1);
        }
        continue;
      }
      // End of the pipe: the child has finished or died.
      int waitStatus = 0;
      // Blocks until the child is reaped, retrying after EINTR. Its status is needed only when no
      // "R" line arrived.
      while (::waitpid(job.pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      if (!job.reported) {
        job.outcome.status = JobOutcome::Status::kFailed;
        job.outcome.error = HowItEnded(waitStatus);
      }
      // Copied before erase, because erase destroys the `job` that the reference points to.
      const std::size_t index = job.index;
      const JobOutcome outcome = job.outcome;
      ::close(entry.fd);
      running.erase(entry.fd);
      listener.Finished(index, outcome);
    }
  }
  // Equals `count` unless a stop prevented the later jobs from starting.
  return next;
}

}  // namespace cli
