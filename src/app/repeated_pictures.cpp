#include "app/repeated_pictures.h"

#include <exception>
#include <utility>

namespace app {

namespace {

// The picture's digest, made outside the lock; none when it cannot tell
// or fails to (the picture is then simply stored again: a failure that
// matters shows when it is encoded).
std::optional<PictureDigest> DigestOf(const FramePicture& picture) {
  try {
    return picture.Digest();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::size_t> RepeatedPictures::Match(std::size_t order, std::size_t job,
                                                   std::shared_ptr<const FramePicture> picture) {
  const std::optional<PictureDigest> digest = DigestOf(*picture);
  std::unique_lock<std::mutex> lock(mutex_);
  turn_.wait(lock, [&] { return next_ == order; });
  // The next order's turn comes however this one ends.
  struct NextTurn {
    RepeatedPictures& self;
    std::unique_lock<std::mutex>& lock;
    ~NextTurn() {
      ++self.next_;
      lock.unlock();
      self.turn_.notify_all();
    }
  } nextTurn{*this, lock};
  std::optional<std::size_t> earlier;
  if (digest) {
    for (const Recent& recent : recent_) {
      if (recent.digest == *digest && picture->SamePicture(*recent.picture)) {
        earlier = recent.job;
        break;
      }
    }
    if (!earlier) {
      if (recent_.size() == kRecentPictures) recent_.pop_front();
      recent_.push_back({*digest, std::move(picture), job});
    }
  }
  return earlier;
}

}  // namespace app
