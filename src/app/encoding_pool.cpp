/*
 * Runs frame-encoding jobs on a fixed set of threads that share one mutex-guarded FIFO queue.
 * Submit wraps each job in a packaged_task, queues it and wakes one worker. Work takes tasks from
 * the front until the stop flag is set. The destructor sets that flag, empties the queue and joins
 * every thread.
 */
#include "app/encoding_pool.h"

#include <system_error>
#include <utility>

namespace app {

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
    // Queued tasks are destroyed without running, so asking their futures for a result raises
    // std::future_error (broken_promise).
    queue_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::future<EncodedFrame> EncodingPool::Submit(std::function<EncodedFrame()> work) {
  if (threads_.empty()) return std::async(std::launch::deferred, std::move(work));
  std::packaged_task<EncodedFrame()> task(std::move(work));
  std::future<EncodedFrame> result = task.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return result;
}

void EncodingPool::Work() {
  for (;;) {
    std::packaged_task<EncodedFrame()> task;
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
