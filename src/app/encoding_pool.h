#pragma once

// Encoding captured frames on worker threads while the converting thread
// goes on playing and drawing the movie.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/collaborators.h"

namespace app {

// What a worker makes of a captured frame: the JPEG file of its picture,
// or, for a picture an earlier frame already showed, that frame's job.
struct EncodedFrame {
  std::optional<std::size_t> repeats;  // no bytes then
  ByteStream jpeg;
};

// Works on captured frames (digesting and saving their pictures) on a fixed
// set of worker threads, started in the order submitted. Each Submit gives
// a future of the work's result; the caller takes them in whatever order
// it needs (the driver: page order). With no workers, the work runs on the
// thread that asks the future for its result. An error in the work reaches
// whoever asks for the result.
class EncodingPool {
 public:
  // `workers` threads (0: none). Fewer are used when the system refuses
  // to start more.
  explicit EncodingPool(int workers);
  // Work not yet started is dropped (its futures are abandoned); work
  // under way is waited for, so nothing outlives the pool.
  ~EncodingPool();
  EncodingPool(const EncodingPool&) = delete;
  EncodingPool& operator=(const EncodingPool&) = delete;

  int Workers() const { return static_cast<int>(threads_.size()); }
  std::future<EncodedFrame> Submit(std::function<EncodedFrame()> work);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<EncodedFrame()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace app
