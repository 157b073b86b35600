#pragma once

// Recognising a captured frame whose picture is one the document already
// holds, so that its page shows that image instead of a new one.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "app/collaborators.h"

namespace app {

// The last few distinct pictures of a conversion, to find a later picture
// with exactly their pixels (a slide shown again after another one).
// Pictures are digested on whichever thread asks (the encoding workers);
// the decisions are made strictly in capture order, each waiting for the
// ones before it, so that they are the same whatever the threads and
// their timing. Safe to use from several threads.
class RepeatedPictures {
 public:
  // Distinct pictures kept to compare later ones with.
  static constexpr std::size_t kRecentPictures = 4;

  // Decides for the picture at `order` (0, 1, 2, ... in capture order;
  // every order asked exactly once, each by a thread that does not wait
  // for a later one): the job of a kept picture with the same pixels, or
  // none, and then keeps this picture as `job`'s in place of the oldest.
  // A picture that cannot tell its digest matches nothing and is not kept.
  std::optional<std::size_t> Match(std::size_t order, std::size_t job, std::shared_ptr<const FramePicture> picture);

 private:
  struct Recent {
    PictureDigest digest;
    std::shared_ptr<const FramePicture> picture;
    std::size_t job;
  };

  std::mutex mutex_;
  std::condition_variable turn_;
  std::size_t next_ = 0;  // the order decided next
  std::deque<Recent> recent_;
};

}  // namespace app
