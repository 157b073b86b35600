#include "app/repeated_pictures.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "tests/app/recording_fakes.h"

namespace {

// Pictures arriving out of capture order (each on a thread of its own,
// started last first) are decided as if they came in order: a picture
// matches one of the last four distinct ones, the oldest giving way.
TEST(RepeatedPictures, DecidesInCaptureOrderWhateverOrderPicturesArriveIn) {
  struct Case {
    std::optional<int> look;               // none: the picture cannot tell its digest
    std::optional<std::size_t> expected;   // the job it repeats
  };
  const std::vector<Case> cases = {
      {1, std::nullopt}, {2, std::nullopt}, {1, 0},  {3, std::nullopt}, {4, std::nullopt},
      {5, std::nullopt}, {1, std::nullopt},  // look 1 was pushed out by 2, 3, 4 and 5
      {std::nullopt, std::nullopt}, {std::nullopt, std::nullopt},  // never taken for each other
      {3, 3},  {2, std::nullopt}, {5, 5},
  };
  for (int round = 0; round < 20; ++round) {
    apptest::Log log;
    app::RepeatedPictures repeated;
    std::vector<std::optional<std::size_t>> results(cases.size());
    std::vector<std::thread> threads;
    for (std::size_t order = cases.size(); order-- > 0;) {
      // Jobs count pages, pictures count captures: here job = 10 × order.
      threads.emplace_back([&, order] {
        auto picture = std::make_shared<apptest::FakePicture>(log, static_cast<int>(order), false, true,
                                                              cases[order].look);
        results[order] = repeated.Match(order, 10 * order, picture);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t order = 0; order < cases.size(); ++order) {
      const std::optional<std::size_t> expected =
          cases[order].expected ? std::optional<std::size_t>(10 * *cases[order].expected) : std::nullopt;
      EXPECT_EQ(results[order], expected) << "picture " << order << ", round " << round;
    }
  }
}

}  // namespace
