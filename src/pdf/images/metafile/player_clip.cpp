// The device context's clipping: rectangles, paths and regions.

#include <algorithm>
#include <cmath>
#include <utility>

#include "pdf/images/metafile/player.h"

namespace pdf {

TMetaPath TMetafilePlayer::DeviceRectangle(double left, double top, double right, double bottom) const {
  TMetaPath path;
  const TMetaPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  AddPolyline(path, corners, true);
  return path;
}

void TMetafilePlayer::AddClip(TMetaClipPath path, bool replace) {
  // An empty path or any non-finite point leaves the clip as it is.
  if (path.Path.Empty() || !std::all_of(path.Path.Points.begin(), path.Path.Points.end(), FinitePoint)) return;
  TMetaClip clip;
  // A clip is a list of paths that all apply at once: intersecting copies the current list and
  // appends. Every new list gets a new index, so items that recorded an earlier one keep it.
  if (!replace && FState.Clip != kNoClip) clip = FPicture.Clips[static_cast<std::size_t>(FState.Clip)];
  clip.push_back(std::move(path));
  // Each clip holds copies of the paths it intersects: all count.
  std::size_t points = 0;
  for (const TMetaClipPath& part : clip) points += part.Path.Points.size();
  if (!Count(points)) return;
  FPicture.Clips.push_back(std::move(clip));
  FState.Clip = static_cast<std::int32_t>(FPicture.Clips.size() - 1);
}

void TMetafilePlayer::IntersectClipRect(double left, double top, double right, double bottom) {
  AddClip({DeviceRectangle(left, top, right, bottom), false}, false);
}

void TMetafilePlayer::ExcludeClipRect(double left, double top, double right, double bottom) {
  // Everything but the rectangle: a frame far around the picture with the
  // rectangle as its hole.
  const double reach = 16 * (std::abs(FPicture.Width) + std::abs(FPicture.Height));
  TMetaClipPath outside{DeviceRectangle(left, top, right, bottom), true};
  const TMetaPoint frame[] = {{FPicture.Left - reach, FPicture.Top - reach},
                              {FPicture.Left + reach, FPicture.Top - reach},
                              {FPicture.Left + reach, FPicture.Top + reach},
                              {FPicture.Left - reach, FPicture.Top + reach}};
  outside.Path.MoveTo(frame[0]);
  for (int i = 1; i < 4; ++i) outside.Path.LineTo(frame[i]);
  outside.Path.Close();
  AddClip(std::move(outside), false);
}

void TMetafilePlayer::SelectClipPath(std::uint32_t mode) {
  // The path bracket ends whatever the mode; modes other than 1 (intersect) and 5 (replace) drop
  // the path.
  TMetaPath path = std::exchange(FPath, TMetaPath{});
  FInPath = false;
  FFigureOpen = false;
  if (mode == 1 || mode == 5) AddClip({std::move(path), !FState.Winding}, mode == 5);
}

void TMetafilePlayer::SelectClipRegion(const std::vector<std::array<double, 4>>& deviceRectangles, std::uint32_t mode) {
  // Replacing with an empty region removes all clipping.
  if (mode == 5 && deviceRectangles.empty()) {
    FState.Clip = kNoClip;
    return;
  }
  if (mode != 1 && mode != 5) return;
  TMetaClipPath region;
  // The rectangles are in device units already and go in as they are, one closed subpath each.
  for (const auto& r : deviceRectangles) {
    region.Path.MoveTo({r[0], r[1]});
    region.Path.LineTo({r[2], r[1]});
    region.Path.LineTo({r[2], r[3]});
    region.Path.LineTo({r[0], r[3]});
    region.Path.Close();
  }
  if (region.Path.Empty()) return;
  AddClip(std::move(region), mode == 5);
}

}  // namespace pdf
