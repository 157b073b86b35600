/*
 * Passes the wake-up callback and each delivery request on to the handler
 * flash::TsfCommandHandler::Instance() returns.
 */
#include "app/command_relay.h"

#include "flash/command_handler.h"

namespace app {

void SetMovieCommandWakeUp(std::function<void()> wakeUp) {
  flash::TsfCommandHandler::Instance().SetWakeUp(std::move(wakeUp));
}

int DeliverMovieCommands() { return flash::TsfCommandHandler::Instance().DeliverPending(); }

}  // namespace app
