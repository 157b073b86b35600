#pragma once

// TsfCommandHandler: the one process-wide relay that defers a player's
// FSCommand handler to the program's event loop. A control's FSCommand
// event posts a message naming the player; the event loop drains the
// queue and calls each player that still exists.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace flash {

class TsfFlashPlayer;

class TsfCommandHandler {
 public:
  // The message number an FSCommand is posted with.
  static constexpr std::uint32_t kMessageFSCommand = 2244;

  static TsfCommandHandler& Instance();

  // Queues an FSCommand message for the player with that id. Safe from any
  // thread; calls the wake-up function afterwards, on the posting thread.
  void Post(std::uint64_t playerId);

  // Handles every queued message on the calling thread: each player that
  // still exists gets its pending FSCommand delivered. Answers how many
  // messages were delivered.
  int DeliverPending();

  // Called after each post, so an event loop can schedule DeliverPending
  // (e.g. by posting an event to itself). May be empty.
  void SetWakeUp(std::function<void()> wakeUp);

  std::size_t PendingCount();

  // Players enter at creation and leave at destruction; a player leaving
  // waits for a delivery to it in progress on another thread.
  std::uint64_t Register(TsfFlashPlayer* player);
  void Unregister(std::uint64_t playerId);

  // Held while a player's pending FSCommand texts are read or written.
  std::recursive_mutex& PlayersMutex() { return playersMutex_; }

 private:
  TsfCommandHandler() = default;

  std::mutex queueMutex_;
  std::deque<std::uint64_t> queue_;
  std::function<void()> wakeUp_;

  std::recursive_mutex playersMutex_;
  std::map<std::uint64_t, TsfFlashPlayer*> players_;
  std::uint64_t nextId_ = 1;
};

}  // namespace flash
