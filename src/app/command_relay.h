#pragma once

// Movies may send commands to their host while they are converted. The
// player posts them from the converting thread; a program with an event
// loop delivers them on the loop's thread.

#include <functional>

namespace app {

// Called after each command is posted, on the posting thread, so that the
// event loop can schedule DeliverMovieCommands. Empty stops the calls.
void SetMovieCommandWakeUp(std::function<void()> wakeUp);

// Delivers every posted command to its player, if that still exists, on
// the calling thread; answers how many were delivered.
int DeliverMovieCommands();

}  // namespace app
