#include "engine/player.h"

#include "engine/parse/movie_parser.h"
#include "engine/timeline/movie_data.h"

namespace engine {

// ---- Movie ----

Movie::Movie(std::unique_ptr<MovieData> data) : data_(std::move(data)) {}
Movie::~Movie() = default;

std::shared_ptr<const Movie> Movie::Parse(const std::vector<std::uint8_t>& bytes) {
  return std::make_shared<const Movie>(ParseMovie(bytes));
}

int Movie::Version() const { return data_->version; }
RectTwips Movie::StageRect() const { return data_->stage; }
double Movie::FrameRate() const { return data_->frameRate; }
int Movie::FrameCount() const { return data_->frameCount; }
Rgba Movie::BackgroundColor() const { return data_->background.value_or(Rgba{255, 255, 255, 255}); }

}  // namespace engine
