#pragma once

// Ctrl-C (SIGINT), SIGTERM and SIGHUP stop a command the same way: the
// signal is only recorded, the work stops at its next safe point, every
// temporary file is removed, and the program exits with 128 + the signal.
// A file-size limit (SIGXFSZ) and a closed pipe (SIGPIPE) become write
// errors instead of killing the process halfway through a file.

namespace cli {

// Installs the handlers; safe to call more than once.
void CatchStopSignals();

// The first stop signal received, or 0.
int StopSignal();

// 128 + StopSignal(): the shell's code for a process stopped by it.
int StopExitCode();

// Forgets a received signal (for tests).
void ResetStopSignal();

}  // namespace cli
