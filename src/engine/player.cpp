#include "engine/player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include "engine/avm1/movie_scripts.h"
#include "engine/parse/movie_data.h"
#include "engine/raster/character_cache.h"
#include "engine/raster/display_renderer.h"
#include "engine/raster/video_decoders.h"
#include "engine/script_services.h"
#include "engine/timeline/display_list.h"
#include "platform/clock.h"

namespace engine {

// ---- Player ----

namespace {

// Trace output kept between two takes; a script tracing in a loop must
// not fill memory.
constexpr std::size_t kMaxKeptTraceBytes = 1u << 20;

// What the scripts of every layer share: their clock and what they report.
struct ScriptReports {
  double startTime = 0;
  int timezoneOffsetMinutes = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> traces;
  // A warning is reported once per player, however often its script
  // repeats it (every frame, or again after a replay from the start).
  std::set<std::string> warned;
  std::size_t traceBytes = 0;
  std::size_t tracesDropped = 0;

  void Warn(std::string warning) {
    if (warned.insert(warning).second) warnings.push_back(std::move(warning));
  }
  // A new main movie: nothing reported yet.
  void Forget() {
    warnings.clear();
    traces.clear();
    warned.clear();
    traceBytes = 0;
    tracesDropped = 0;
  }
  void Trace(std::string text) {
    // Each line also costs its own bookkeeping, so that empty lines count.
    const std::size_t cost = text.size() + sizeof(std::string);
    if (traceBytes + cost > kMaxKeptTraceBytes) {
      ++tracesDropped;
      return;
    }
    traceBytes += cost;
    traces.push_back(std::move(text));
  }
};

struct Layer {
  std::shared_ptr<const Movie> movie;
  PlayContext context;
  std::unique_ptr<TimelineInstance> root;
  // ActionScript 1/2 of the movie; null for movies without scripts and
  // for ActionScript 3 movies, whose scripts are not run.
  std::unique_ptr<avm1::MovieScripts> scripts;
  // Drawing's decoders of the video objects on the display lists (object
  // serials start again with each restart, and so do they).
  VideoDecoders videos;

  void Restart(const ScriptReports& reports) {
    scripts.reset();
    context = PlayContext();
    context.movie = &movie->Data();
    root = std::make_unique<TimelineInstance>(movie->Data().root, 0);
    videos = VideoDecoders();
    const MovieData& data = movie->Data();
    if (data.hasScripts && !data.actionScript3) {
      avm1::ScriptOptions options;
      options.startTime = reports.startTime;
      options.timezoneOffsetMinutes = reports.timezoneOffsetMinutes;
      options.services = MakeScriptServices(*movie);
      scripts = std::make_unique<avm1::MovieScripts>(data, context, *root, options);
      context.scripts = scripts.get();
    }
  }
  void Step(ScriptReports& reports) {
    if (scripts) scripts->BeforeStep();
    if (root->CurrentFrame() < 0)
      root->Start(context);
    else
      root->Advance(context);
    if (!scripts) return;
    scripts->AfterStep();
    for (std::string& w : scripts->TakeWarnings()) reports.Warn(std::move(w));
    for (std::string& t : scripts->TakeTraces()) reports.Trace(std::move(t));
  }
};

}  // namespace

class PlayerState {
 public:
  std::map<int, Layer> layers;
  int current = -1;
  ScriptReports scripts;
  std::uint64_t generation = 0;
  std::vector<std::string> warnings;  // from drawing
};

Player::Player() : state_(std::make_unique<PlayerState>()) {
  const auto now = std::chrono::system_clock::now();
  state_->scripts.startTime =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  state_->scripts.timezoneOffsetMinutes =
      static_cast<int>(platform::ToLocal(std::chrono::system_clock::to_time_t(now)).utcOffsetSeconds / 60);
}

void Player::SetScriptClock(double startTime, int timezoneOffsetMinutes) {
  state_->scripts.startTime = startTime;
  state_->scripts.timezoneOffsetMinutes = timezoneOffsetMinutes;
}

std::vector<std::string> Player::TakeScriptWarnings() {
  std::vector<std::string> out = std::move(state_->scripts.warnings);
  state_->scripts.warnings.clear();
  return out;
}

std::vector<std::string> Player::TakeScriptTraces() {
  ScriptReports& reports = state_->scripts;
  std::vector<std::string> out = std::move(reports.traces);
  reports.traces.clear();
  if (reports.tracesDropped)
    out.push_back(std::to_string(reports.tracesDropped) + " more trace lines were left out");
  reports.traceBytes = 0;
  reports.tracesDropped = 0;
  return out;
}
Player::~Player() = default;

void Player::LoadMovie(int layer, std::shared_ptr<const Movie> movie) {
  if (!movie) {
    UnloadMovie(layer);
    return;
  }
  ++state_->generation;
  Layer& slot = state_->layers[layer];
  slot.movie = std::move(movie);
  slot.Restart(state_->scripts);
  if (layer == 0) {
    // A new main movie starts from its beginning, with nothing yet met
    // while drawing it.
    state_->current = -1;
    state_->warnings.clear();
    state_->scripts.Forget();
    for (auto& [n, other] : state_->layers) other.Restart(state_->scripts);
  } else if (state_->current >= 0) {
    slot.Step(state_->scripts);  // shows its first frame straight away
  }
}

void Player::UnloadMovie(int layer) {
  if (state_->layers.erase(layer) != 0) ++state_->generation;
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
    for (auto& [n, layer] : state_->layers) layer.Restart(state_->scripts);
    state_->current = -1;
    ++state_->generation;
  }
  while (state_->current < frame) {
    for (auto& [n, layer] : state_->layers) {
      const std::uint64_t before = layer.context.changes;
      layer.Step(state_->scripts);
      // Scripts may change any object's look without a tag: a layer that
      // runs them counts as changed on every step.
      if (layer.context.changes != before || layer.scripts) ++state_->generation;
    }
    ++state_->current;
  }
}

std::uint64_t Player::DisplayGeneration() const { return state_->generation; }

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

DrawReport Player::Draw(cairo_t* cr, int x, int y, int width, int height, ScaleMode mode, FrameText* text) const {
  if (text) *text = FrameText();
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
  TextCollector collector;
  // Text outside the rectangle is not shown.
  if (text) collector.PushClip(userToDevice, x, y, static_cast<double>(x) + width, static_cast<double>(y) + height);
  for (auto& [n, layer] : state_->layers) {
    if (!layer.root) continue;
    const MovieData& data = layer.movie->Data();
    CharacterCache& characters = layer.movie->Characters();
    RenderTarget target;
    target.cr = cr;
    target.bitmaps = characters.Bitmaps(data);
    target.fonts = characters.Fonts(data);
    target.paths = &characters.Paths();
  target.glyphs = &characters.Glyphs();
    target.account = &account;
    layer.videos.KeepOnly(*layer.root);
    target.videos = &layer.videos;
    target.warnings = &state_->warnings;
    // The stage-to-device scale: twips scale × 20.
    target.stageScaleX = std::hypot(toDevice.a, toDevice.b) * kTwipsPerPixel;
    target.stageScaleY = std::hypot(toDevice.c, toDevice.d) * kTwipsPerPixel;
    if (text) target.text = &collector;
    if (layer.scripts) {
      // Scripts may move, tint, hide and draw on a level's root.
      if (!layer.scripts->RootVisible()) continue;
      const Matrix rootToDevice = toDevice * layer.scripts->RootMatrix();
      const ColorTransform& rootColors = layer.scripts->RootColors();
      target.maskRoot = layer.root.get();
      target.maskRootToDevice = rootToDevice;
      DrawScriptedDrawing(target, layer.scripts->RootState(), rootToDevice, rootColors);
      DrawTimeline(target, *layer.root, rootToDevice, rootColors);
      continue;
    }
    DrawTimeline(target, *layer.root, toDevice, ColorTransform());
  }
  cairo_restore(cr);
  if (text) {
    cairo_matrix_t deviceToUser = ctm;
    if (cairo_matrix_invert(&deviceToUser) == CAIRO_STATUS_SUCCESS)
      *text = collector.Finish(Matrix{deviceToUser.xx, deviceToUser.yx, deviceToUser.xy, deviceToUser.yy,
                                      deviceToUser.x0, deviceToUser.y0});
  }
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
