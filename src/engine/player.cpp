#include "engine/player.h"

#include <algorithm>
#include <cmath>

#include "engine/parse/movie_data.h"
#include "engine/raster/character_cache.h"
#include "engine/raster/display_renderer.h"
#include "engine/raster/video_decoders.h"
#include "engine/timeline/display_list.h"

namespace engine {

// ---- Player ----

namespace {

struct Layer {
  std::shared_ptr<const Movie> movie;
  PlayContext context;
  std::unique_ptr<TimelineInstance> root;
  // Drawing's decoders of the video objects on the display lists (object
  // serials start again with each restart, and so do they).
  VideoDecoders videos;

  void Restart() {
    context = PlayContext();
    context.movie = &movie->Data();
    root = std::make_unique<TimelineInstance>(movie->Data().root, 0);
    videos = VideoDecoders();
  }
  void Step() {
    if (root->CurrentFrame() < 0)
      root->Start(context);
    else
      root->Advance(context);
  }
};

}  // namespace

class PlayerState {
 public:
  std::map<int, Layer> layers;
  int current = -1;
  std::vector<std::string> warnings;  // from drawing
};

Player::Player() : state_(std::make_unique<PlayerState>()) {}
Player::~Player() = default;

void Player::LoadMovie(int layer, std::shared_ptr<const Movie> movie) {
  if (!movie) {
    UnloadMovie(layer);
    return;
  }
  Layer& slot = state_->layers[layer];
  slot.movie = std::move(movie);
  slot.Restart();
  if (layer == 0) {
    // A new main movie starts from its beginning, with nothing yet met
    // while drawing it.
    state_->current = -1;
    state_->warnings.clear();
    for (auto& [n, other] : state_->layers) other.Restart();
  } else if (state_->current >= 0) {
    slot.Step();  // shows its first frame straight away
  }
}

void Player::UnloadMovie(int layer) {
  state_->layers.erase(layer);
  if (layer == 0) state_->current = -1;
}

bool Player::HasMovie() const { return state_->layers.count(0) != 0; }

std::shared_ptr<const Movie> Player::MainMovie() const {
  auto it = state_->layers.find(0);
  return it == state_->layers.end() ? nullptr : it->second.movie;
}

void Player::GotoFrame(int frame) {
  if (!HasMovie() || frame < 0) return;
  if (frame < state_->current) {
    for (auto& [n, layer] : state_->layers) layer.Restart();
    state_->current = -1;
  }
  while (state_->current < frame) {
    for (auto& [n, layer] : state_->layers) layer.Step();
    ++state_->current;
  }
}

int Player::CurrentFrame() const { return state_->current; }

const std::vector<std::string>& Player::Warnings() const { return state_->warnings; }

int Player::FrameCount() const {
  auto movie = MainMovie();
  return movie ? movie->FrameCount() : 0;
}

namespace {

// Maps the stage's twips onto the rectangle as the control's scale modes do.
Matrix StageToRect(const RectTwips& stage, double x, double y, double width, double height, ScaleMode mode) {
  const double stageW = std::max<double>(1.0, static_cast<double>(stage.Width()));
  const double stageH = std::max<double>(1.0, static_cast<double>(stage.Height()));
  double sx = width / stageW, sy = height / stageH;
  switch (mode) {
    case ScaleMode::kShowAll:
      sx = sy = std::min(sx, sy);
      break;
    case ScaleMode::kNoBorder:
      sx = sy = std::max(sx, sy);
      break;
    case ScaleMode::kExactFit:
      break;
    case ScaleMode::kNoScale:
      sx = sy = 1.0 / kTwipsPerPixel;
      break;
  }
  // Centred where the mode leaves space or crops.
  const double offsetX = x + (width - stageW * sx) / 2.0;
  const double offsetY = y + (height - stageH * sy) / 2.0;
  return Matrix{sx, 0, 0, sy, offsetX - stage.xmin * sx, offsetY - stage.ymin * sy};
}

}  // namespace

DrawReport Player::Draw(cairo_t* cr, int x, int y, int width, int height, ScaleMode mode) const {
  auto main = MainMovie();
  if (!main || width <= 0 || height <= 0) return {};
  DrawAccount account(budget_);
  cairo_save(cr);
  const Rgba bg = main->BackgroundColor();
  cairo_rectangle(cr, x, y, width, height);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, bg.r / 255.0, bg.g / 255.0, bg.b / 255.0);
  cairo_paint(cr);

  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  const Matrix userToDevice{ctm.xx, ctm.yx, ctm.xy, ctm.yy, ctm.x0, ctm.y0};
  const Matrix toDevice = userToDevice * StageToRect(main->StageRect(), x, y, width, height, mode);
  cairo_identity_matrix(cr);
  for (auto& [n, layer] : state_->layers) {
    if (!layer.root) continue;
    const MovieData& data = layer.movie->Data();
    CharacterCache& characters = layer.movie->Characters();
    RenderTarget target;
    target.cr = cr;
    target.bitmaps = characters.Bitmaps(data);
    target.fonts = characters.Fonts(data);
    target.paths = &characters.Paths();
    target.account = &account;
    layer.videos.KeepOnly(*layer.root);
    target.videos = &layer.videos;
    target.warnings = &state_->warnings;
    // The stage-to-device scale: twips scale × 20.
    target.stageScaleX = std::hypot(toDevice.a, toDevice.b) * kTwipsPerPixel;
    target.stageScaleY = std::hypot(toDevice.c, toDevice.d) * kTwipsPerPixel;
    DrawTimeline(target, *layer.root, toDevice, ColorTransform());
  }
  cairo_restore(cr);
  return account.Report();
}

std::string DescribeOverBudget(int frame, const DrawReport& report) {
  if (!report.OverBudget()) return {};
  std::vector<std::string> parts;
  auto count = [&parts](int n, const char* one, const char* many) {
    if (n > 0) parts.push_back(std::to_string(n) + " " + (n == 1 ? one : many));
  };
  count(report.filtersSkipped, "filter was drawn without its effect", "filters were drawn without their effect");
  count(report.effectsSkipped, "object was drawn without its blend mode or filters",
        "objects were drawn without their blend modes or filters");
  count(report.masksSkipped, "mask was left out (its content drawn unmasked)",
        "masks were left out (their content drawn unmasked)");
  std::string text = "frame " + std::to_string(frame) + ": the frame's effects need more drawing work than one frame may take; ";
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

}  // namespace engine
