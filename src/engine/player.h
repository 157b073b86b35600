#pragma once

// The engine's public face: a parsed movie and a player that steps movies
// frame by frame and draws the current frame with Cairo. The Flash control
// adapter, the `render` command and the tests use only this header.

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/parse/movie_error.h"
#include "engine/parse/records.h"
#include "engine/raster/text_runs.h"
#include "engine/raster/draw_budget.h"
#include "engine/raster/draw_target.h"
#include "swf/movie_file.h"

namespace engine {

class MovieData;       // the parsed dictionary and timelines (parse/)
class CharacterCache;  // what drawing keeps of the movie's characters (raster/)

// A parsed movie: its records are immutable once parsed, and it is shared
// by players.
class Movie {
 public:
  // Parses a whole file ("FWS", "CWS" or "ZWS"). Throws MovieError.
  static std::shared_ptr<const Movie> Parse(const std::vector<std::uint8_t>& bytes);
  // The same for a file already read and decompressed. A movie with
  // embedded video keeps the body: taken from a file given up, copied from
  // one that is only lent.
  static std::shared_ptr<const Movie> Parse(const swf::MovieFile& file);
  static std::shared_ptr<const Movie> Parse(swf::MovieFile&& file);
  // Reads the tags as Parse does but decodes no bitmap pixels and opens no
  // font files: for what a movie holds and what of it is damaged in its
  // tags, at the cost of reading them. Its bitmaps draw nothing.
  static std::shared_ptr<const Movie> ParseTags(const swf::MovieFile& file);

  int Version() const;
  RectTwips StageRect() const;
  double FrameRate() const;
  int FrameCount() const;        // as stored in the header
  Rgba BackgroundColor() const;  // first SetBackgroundColor; white when none
  // The scripts the movie holds: ActionScript 1/2 is run while it plays;
  // ActionScript 3 is not (its timeline is drawn without them).
  enum class ScriptLanguage { kNone, kActionScript12, kActionScript3 };
  ScriptLanguage Scripts() const;
  // What was found damaged or left out while reading the movie, which
  // still plays what is readable ("tag 20 at byte 1234: ...").
  const std::vector<std::string>& Warnings() const;
  // The title the movie's metadata gives (UTF-8); empty when it gives none.
  const std::string& Title() const;

  const MovieData& Data() const { return *data_; }
  // Drawing's paths, bitmap surfaces and font faces for this movie.
  CharacterCache& Characters() const { return *characters_; }

  Movie(std::unique_ptr<MovieData> data, std::unique_ptr<CharacterCache> characters);
  ~Movie();

 private:
  std::unique_ptr<MovieData> data_;
  std::unique_ptr<CharacterCache> characters_;
};

// The control's ScaleMode values.
enum class ScaleMode : int { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };

class PlayerState;  // display lists of every layer (timeline/)

// Plays a stack of movies, one per layer. Layer 0 is the main movie: it
// sets the stage size, frame rate and stage colour. A movie loaded into
// layer n > 0 is drawn above lower layers and replaces only layer n.
class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The folder of the main movie: its scripts may load the movies in it
  // and below it (loadMovie, loadMovieNum), nothing else. Empty (the
  // default): scripts load no movies.
  void SetMovieFolder(std::filesystem::path folder);

  void LoadMovie(int layer, std::shared_ptr<const Movie> movie);
  void UnloadMovie(int layer);
  bool HasMovie() const;                            // layer 0 loaded
  std::shared_ptr<const Movie> MainMovie() const;  // layer 0 or null

  // Shows root frame `frame` (from 0) as it looks after playing from the
  // start: frames 0..frame applied, nested clips advanced once per root
  // frame. Beyond the frame count the movie keeps playing (the root loops).
  // Stepping forward applies only the new frames; going back replays.
  void GotoFrame(int frame);
  int CurrentFrame() const;  // -1 before the first GotoFrame
  // Changes whenever what Draw shows may have changed: a movie loaded or
  // unloaded, a replay from the start, or a step that placed, moved,
  // changed or removed anything on any layer. Equal values mean Draw
  // gives the same picture (for the same target and rectangle).
  std::uint64_t DisplayGeneration() const;
  int FrameCount() const;    // the main movie's, 0 without one

  // The clock scripts see (Date): the conversion's start in ms since 1970
  // UTC and the local zone's offset. By default the time the player was
  // made; the next LoadMovie or restart uses what is set.
  void SetScriptClock(double startTime, int timezoneOffsetMinutes);
  // What the movies' scripts reported since the last call: warnings
  // (budgets spent, uncaught exceptions, what was not loaded) and trace()
  // output, in order.
  std::vector<std::string> TakeScriptWarnings();
  std::vector<std::string> TakeScriptTraces();

  // Draws the current frame into the device rectangle (x, y, width, height)
  // of `cr`: the stage colour fills the rectangle, then every layer from 0
  // upwards, with the stage rectangle fitted by `mode` (centred where the
  // mode leaves space). Without a movie it fills nothing. Leaves the
  // cairo state as it found it. Each draw has the drawing budget (below);
  // the report says what it spent and what it drew without its effect.
  //
  // With `text`, also gives the frame's visible text as this drawing shows
  // it, in cr's user space (the units of x, y, width and height): every
  // static text and text field painted, in display order, less what is
  // invisible, fully transparent, masked out or outside the rectangle
  // (text_runs.h). Without a movie the text is empty.
  DrawReport Draw(cairo_t* cr, int x, int y, int width, int height, ScaleMode mode,
                  FrameText* text = nullptr) const;

  // The budget of every later draw (draw_budget.h); the named defaults
  // until set.
  void SetDrawBudget(const DrawBudget& budget) { budget_ = budget; }

  // What the cairo target of later draws can take (draw_target.h): pixels
  // until set. With a vector target Draw keeps shapes, gradients, bitmaps
  // and text as such on cr's surface and draws only what needs pixels as
  // raster islands.
  void SetDrawTarget(const DrawTarget& target) { drawTarget_ = target; }

  // What drawing the main movie has met so far and could not draw (video
  // frames that do not decode, video objects past the decoder budget),
  // each text once; the movie's own warnings list what parsing found.
  const std::vector<std::string>& Warnings() const;

 private:
  std::unique_ptr<PlayerState> state_;
  DrawBudget budget_;
  DrawTarget drawTarget_;
};

// What a report left out, as one line naming the frame as the caller
// counts it: "frame 12: the frame's effects need more drawing work than
// one frame may take; 30 filters were drawn without their effect". Empty
// when nothing was left out.
std::string DescribeOverBudget(int frame, const DrawReport& report);

}  // namespace engine
