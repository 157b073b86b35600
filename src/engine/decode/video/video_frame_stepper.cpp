/*
 * Keeps a stream's frames sorted by frame number with a key-frame flag each, and steps a decoder
 * to any of them. VideoFrameTable builds that list once; VideoFrameStepper only reads it by
 * reference, so the table must not change while a stepper uses it. Show maps a frame number to a
 * table index. It then either goes on decoding from the current index or resets the decoder and
 * starts at the last key frame at or before the target. DecodeRange does the decoding, counts each
 * frame it hands to the decoder and records the index reached in current_.
 */
#include "engine/decode/video/video_frame_stepper.h"

#include <algorithm>

namespace engine {

// Frame numbers are vector positions and empty payloads are skipped, so payloads {a, empty, b}
// give entries numbered 0 and 2.
VideoFrameTable VideoFrameTable::Make(int codecId, const std::vector<std::span<const std::uint8_t>>& payloads) {
  VideoFrameTable table;
  for (std::size_t i = 0; i < payloads.size(); ++i)
    if (!payloads[i].empty()) table.Add(codecId, static_cast<int>(i), payloads[i]);
  return table;
}

void VideoFrameTable::Add(int codecId, int number, std::span<const std::uint8_t> payload) {
  // upper_bound finds the first entry numbered above `number`, so frames added in order land at
  // the end; the entry just before it is the only possible duplicate.
  auto after = std::upper_bound(entries_.begin(), entries_.end(), number,
                                [](int n, const Entry& entry) { return n < entry.number; });
  if (after != entries_.begin() && std::prev(after)->number == number) return;
  entries_.insert(after, Entry{number, payload, IsVideoKeyFrame(codecId, payload)});
}

void VideoFrameTable::MoveViews(const std::uint8_t* from, const std::uint8_t* to) {
  if (from == to) return;
  for (Entry& entry : entries_)
    entry.payload = std::span<const std::uint8_t>(to + (entry.payload.data() - from), entry.payload.size());
}

int VideoFrameTable::IndexAtOrBefore(int frame) const {
  auto after = std::upper_bound(entries_.begin(), entries_.end(), frame,
                                [](int n, const Entry& entry) { return n < entry.number; });
  // With entries numbered {0, 2, 5} and frame 4, upper_bound stops at the entry numbered 5 (index
  // 2), giving index 1; a frame below the first number gives -1.
  return static_cast<int>(after - entries_.begin()) - 1;
}

VideoFrameStepper::VideoFrameStepper(const VideoStreamInfo& stream, const VideoFrameTable& frames,
                                     VideoPixelFormat format)
    : frames_(frames), decoder_(stream, format) {}

// current_ is a table index, so it is turned into the entry's frame number here.
int VideoFrameStepper::CurrentFrame() const { return current_ < 0 ? -1 : frames_.Entries()[current_].number; }

int VideoFrameStepper::LastKeyIndexAtOrBefore(int index) const {
  // Scans back from `index`; -1 when no entry at or before it is a key frame.
  for (int i = index; i >= 0; --i)
    if (frames_.Entries()[i].keyFrame) return i;
  return -1;
}

void VideoFrameStepper::DecodeRange(int first, int last, std::vector<std::string>& problems) {
  for (int i = first; i <= last; ++i) {
    const VideoFrameTable::Entry& entry = frames_.Entries()[i];
    ++framesDecoded_;
    VideoDecodeResult result = decoder_.Decode(entry.payload);
    if (!result.Ok()) problems.push_back("frame " + std::to_string(entry.number) + ": " + result.message);
    if (result.status == VideoDecodeStatus::kUnsupportedCodec) break;  // every frame would say the same
  }
  // The index is recorded even when frames failed, so asking again for the same frame decodes
  // nothing and returns no problems.
  current_ = last;
}

std::vector<std::string> VideoFrameStepper::Show(int frame) {
  std::vector<std::string> problems;
  const int target = frames_.IndexAtOrBefore(frame);
  // A negative target means the frame lies before every entry the table holds; an equal target is
  // already shown.
  if (target < 0 || target == current_) return problems;
  // With key frames at indices 0 and 10 and current_ at 4: target 8 goes on from 5 to 8, target 12
  // resets and decodes 10 to 12, and target 2 resets and decodes 0 to 2.
  const int key = LastKeyIndexAtOrBefore(target);
  // Going on from the current frame is right when no key frame lies
  // between it and the target: the decoder's references are the ones the
  // next frames need.
  if (current_ >= 0 && current_ < target && current_ >= key) {
    DecodeRange(current_ + 1, target, problems);
  } else {
    decoder_.Reset();
    // With no key frame at or before the target, decoding starts at the first entry.
    DecodeRange(std::max(key, 0), target, problems);
  }
  return problems;
}

}  // namespace engine
