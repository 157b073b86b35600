/*
 * Relays FSCommand messages from any thread to the event loop. Post appends a player id under the
 * queue lock and calls the wake-up after releasing it. DeliverPending swaps the whole queue out,
 * then looks up each id under the recursive players lock, so a player unregistered in the meantime
 * is skipped. Because the same lock is held during each delivery, Unregister waits for one in
 * progress.
 */
#include "flash/command_handler.h"

#include "flash/flash_player.h"

namespace flash {

TsfCommandHandler& TsfCommandHandler::Instance() {
  static TsfCommandHandler handler;
  return handler;
}

void TsfCommandHandler::Post(std::uint64_t playerId) {
  std::function<void()> wakeUp;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(playerId);
    // The wake-up is copied under the lock and called outside it, so a wake-up that posts or calls
    // SetWakeUp does not block on queueMutex_.
    wakeUp = wakeUp_;
  }
  if (wakeUp) wakeUp();
}

int TsfCommandHandler::DeliverPending() {
  std::deque<std::uint64_t> messages;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    messages.swap(queue_);
  }
  int delivered = 0;
  for (const std::uint64_t id : messages) {
    // The mutex is recursive, so HandleFSCommandMessage may take PlayersMutex() again on this
    // thread.
    std::lock_guard<std::recursive_mutex> lock(playersMutex_);
    const auto found = players_.find(id);
    if (found == players_.end()) continue;
    found->second->HandleFSCommandMessage();
    ++delivered;
  }
  return delivered;
}

void TsfCommandHandler::SetWakeUp(std::function<void()> wakeUp) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  wakeUp_ = std::move(wakeUp);
}

std::size_t TsfCommandHandler::PendingCount() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return queue_.size();
}

std::uint64_t TsfCommandHandler::Register(TsfFlashPlayer* player) {
  std::lock_guard<std::recursive_mutex> lock(playersMutex_);
  const std::uint64_t id = nextId_++;
  players_[id] = player;
  return id;
}

void TsfCommandHandler::Unregister(std::uint64_t playerId) {
  std::lock_guard<std::recursive_mutex> lock(playersMutex_);
  players_.erase(playerId);
}

}  // namespace flash
