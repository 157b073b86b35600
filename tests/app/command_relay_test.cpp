#include "app/command_relay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "flash/command_handler.h"

namespace {

// The player posts a movie's command from the converting thread; the relay
// wakes the program's event loop, which then delivers it on its own thread.
TEST(MovieCommandRelay, PostsWakeTheLoopUntilTheWakeUpIsRemoved) {
  flash::TsfCommandHandler& handler = flash::TsfCommandHandler::Instance();
  app::DeliverMovieCommands();
  std::atomic<int> wakeUps{0};
  std::thread::id wokenOn;
  app::SetMovieCommandWakeUp([&] {
    ++wakeUps;
    wokenOn = std::this_thread::get_id();
  });

  // No player has this number: the command is dropped on delivery.
  constexpr std::uint64_t kGonePlayer = 0xFFFFFFFFu;
  std::thread converting([&] { handler.Post(kGonePlayer); });
  const std::thread::id convertingId = converting.get_id();
  converting.join();
  EXPECT_EQ(wakeUps, 1);
  EXPECT_EQ(wokenOn, convertingId) << "the wake-up runs on the posting thread";
  EXPECT_EQ(handler.PendingCount(), 1u);
  EXPECT_EQ(app::DeliverMovieCommands(), 0) << "a player that is gone is not called";
  EXPECT_EQ(handler.PendingCount(), 0u);

  app::SetMovieCommandWakeUp({});
  handler.Post(kGonePlayer);
  EXPECT_EQ(wakeUps, 1);
  app::DeliverMovieCommands();
}

}  // namespace
