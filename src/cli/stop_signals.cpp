/*
 * Stop signals only set a sig_atomic_t flag, which the program polls through StopSignal. SIGXFSZ
 * and SIGPIPE are ignored so that writes fail instead.
 */
#include "cli/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace cli {

namespace {

volatile std::sig_atomic_t received = 0;

extern "C" void RecordStop(int signal) {
  // Only the first signal is kept, so a second Ctrl-C does not change the exit code.
  if (received == 0) received = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = RecordStop;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : {SIGXFSZ, SIGPIPE}) sigaction(signal, &ignore, nullptr);
}

int StopSignal() { return received; }

int StopExitCode() { return 128 + received; }

void ResetStopSignal() { received = 0; }

}  // namespace cli
