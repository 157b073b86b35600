#include "app/encoding_pool.h"

#include <system_error>
#include <utility>

namespace app {

namespace {

ByteStream Save(const FramePicture& picture) {
  ByteStream stream;
  picture.SaveToStream(stream);
  return stream;
}

}  // namespace

EncodingPool::EncodingPool(int workers) {
  for (int i = 0; i < workers; ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // the workers started so far do the job
    }
  }
}

EncodingPool::~EncodingPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<ByteStream> EncodingPool::Submit(std::shared_ptr<const FramePicture> picture) {
  if (threads_.empty()) {
    return std::async(std::launch::deferred, [picture = std::move(picture)] { return Save(*picture); });
  }
  std::packaged_task<ByteStream()> task([picture = std::move(picture)] { return Save(*picture); });
  std::future<ByteStream> bytes = task.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return bytes;
}

void EncodingPool::Work() {
  for (;;) {
    std::packaged_task<ByteStream()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();  // an error is stored in the future
  }
}

}  // namespace app
