/*
 * Tests cli::RunJobs, which runs each job's function outside the parent process (the first test
 * proves it with getpid) and reports each job's start, progress and outcome to a cli::JobListener.
 * RecordingListener stores those callbacks so each test can compare them after RunJobs returns.
 * The tests cover normal outcomes and a thrown exception, children that die by a signal or exit
 * without a result, and a stop signal that cancels running jobs and keeps the rest from starting.
 * The stop state outlives a single test, so the stop test resets it before and after.
 */
#include "cli/job_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "cli/stop_signals.h"

namespace {

using cli::JobOutcome;

// Keyed by job index; tests read it only after RunJobs has returned.
class RecordingListener : public cli::JobListener {
 public:
  void Started(std::size_t job) override { started.push_back(job); }
  // Keeps (done, total) pairs in arrival order, so a job's three reports can be compared as one
  // sequence.
  void Progress(std::size_t job, int done, int total) override { progress[job].push_back({done, total}); }
  // A second report for a job would overwrite the first; the size checks of 5 and 2 show one
  // outcome per job.
  void Finished(std::size_t job, const JobOutcome& outcome) override { finished[job] = outcome; }

  std::vector<std::size_t> started;
  std::map<std::size_t, std::vector<std::pair<int, int>>> progress;
  std::map<std::size_t, JobOutcome> finished;
};

TEST(JobPool, EveryJobRunsInItsOwnProcessAndReportsBack) {
  RecordingListener listener;
  const pid_t parent = ::getpid();
  // Five jobs are asked for; the return value counts the jobs that were started.
  const std::size_t started = cli::RunJobs(5, 2,
                                           [parent](std::size_t job, cli::JobChannel& channel) {
                                             JobOutcome outcome;
                                             // A run in the parent would return this default
                                             // outcome, which the test expects to be kFailed, so
                                             // each kDone below shows the job ran in another
                                             // process.
                                             if (::getpid() == parent) return outcome;  // stays kFailed
                                             for (int i = 1; i <= 3; ++i) channel.Progress(i, 3);
                                             // Job 3 throws after its progress; the newline in the
                                             // message comes back as a space ("movie 3: broken"),
                                             // as it does in the warning "second\nline".
                                             if (job == 3) throw std::runtime_error("movie 3:\nbroken");
                                             outcome.status = JobOutcome::Status::kDone;
                                             outcome.pages = static_cast<int>(job) + 1;
                                             outcome.warnings = {"first", "second\nline"};
                                             return outcome;
                                           },
                                           listener);
  EXPECT_EQ(started, 5u);
  EXPECT_EQ(listener.started, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  ASSERT_EQ(listener.finished.size(), 5u);
  // Job 3 is left out here because its outcome is the failure checked below.
  for (std::size_t job : {0u, 1u, 2u, 4u}) {
    SCOPED_TRACE(job);
    EXPECT_EQ(listener.finished[job].status, JobOutcome::Status::kDone);
    EXPECT_EQ(listener.finished[job].pages, static_cast<int>(job) + 1);
    EXPECT_EQ(listener.finished[job].warnings, (std::vector<std::string>{"first", "second line"}));
    EXPECT_EQ(listener.progress[job], (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
  }
  EXPECT_EQ(listener.finished[3].status, JobOutcome::Status::kFailed);
  EXPECT_EQ(listener.finished[3].error, "movie 3: broken");
}

TEST(JobPool, AJobThatDiesSaysHow) {
  RecordingListener listener;
  cli::RunJobs(2, 2,
               [](std::size_t job, cli::JobChannel&) -> JobOutcome {
                 // Job 0 kills itself, so its error names signal 9 and its description; job 1
                 // exits with status 3 and never returns an outcome.
                 if (job == 0) ::raise(SIGKILL);
                 ::_exit(3);
               },
               listener);
  ASSERT_EQ(listener.finished.size(), 2u);
  EXPECT_EQ(listener.finished[0].status, JobOutcome::Status::kFailed);
  EXPECT_EQ(listener.finished[0].error, "the conversion process was killed by signal 9 (Killed)");
  EXPECT_EQ(listener.finished[1].error, "the conversion process ended without a result (exit status 3)");
}

// A stop signal to the parent reaches the running jobs, and no further job
// starts.
TEST(JobPool, StopSignalReachesRunningJobsAndStartsNoMore) {
  // Resetting first clears a stop left by an earlier test; the reset at the end does the same for
  // later tests.
  cli::ResetStopSignal();
  cli::CatchStopSignals();
  RecordingListener listener;
  // Sends SIGTERM to this process after 300 ms, while the first jobs are still waiting.
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(::getpid(), SIGTERM);
  });
  const std::size_t started = cli::RunJobs(6, 2,
                                           [](std::size_t, cli::JobChannel&) {
                                             JobOutcome outcome;
                                             // Each job waits up to 20 seconds for a stop to
                                             // become visible in its own process, and reports
                                             // kCancelled only if that stop is SIGTERM.
                                             const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                             while (cli::StopSignal() == 0 && std::chrono::steady_clock::now() < until) {
                                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                             }
                                             outcome.status = cli::StopSignal() == SIGTERM ? JobOutcome::Status::kCancelled
                                                                                           : JobOutcome::Status::kDone;
                                             return outcome;
                                           },
                                           listener);
  sender.join();
  // Only the jobs already running when the signal came were started; none of the other four began.
  EXPECT_EQ(started, 2u);
  EXPECT_EQ(cli::StopSignal(), SIGTERM);
  // 143 is 128 plus 15, SIGTERM's number.
  EXPECT_EQ(cli::StopExitCode(), 143);
  ASSERT_EQ(listener.finished.size(), 2u);
  for (const auto& [job, outcome] : listener.finished) EXPECT_EQ(outcome.status, JobOutcome::Status::kCancelled);
  cli::ResetStopSignal();
}

}  // namespace
