#pragma once

// Encoding captured frames on worker threads while the converting thread
// goes on playing and drawing the movie.

#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/collaborators.h"

namespace app {

// Saves pictures (their JPEG encoding) on a fixed set of worker threads.
// Each Submit gives a future of the saved bytes; the caller takes them in
// whatever order it needs (the driver: page order). With no workers, a
// picture is saved on the thread that asks the future for its bytes.
// An error while saving reaches whoever asks for those bytes.
class EncodingPool {
 public:
  // `workers` threads (0: none). Fewer are used when the system refuses
  // to start more.
  explicit EncodingPool(int workers);
  // Pictures not yet started are dropped (their futures are abandoned);
  // pictures being saved are waited for, so nothing outlives the pool.
  ~EncodingPool();
  EncodingPool(const EncodingPool&) = delete;
  EncodingPool& operator=(const EncodingPool&) = delete;

  int Workers() const { return static_cast<int>(threads_.size()); }
  std::future<ByteStream> Submit(std::shared_ptr<const FramePicture> picture);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<ByteStream()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace app
