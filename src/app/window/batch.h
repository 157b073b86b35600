#pragma once

// The movies of one conversion batch: where each PDF goes, and what became
// of each movie.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace gui {

struct TBatchMovie {
  enum class TState {
    Waiting,    // to be converted
    Written,    // its PDF was written
    Failed,     // not converted; `error` says why
    Skipped,    // its PDF existed and the user kept it
    Cancelled,  // the user stopped its conversion; nothing was written
  };

  std::string swfPath;  // absolute, UTF-8
  std::string pdfPath;  // absolute, UTF-8
  TState state = TState::Waiting;
  QString error;                      // Failed: the reason, naming the file
  std::vector<std::string> warnings;  // Written: what the movie holds that could not be read
};

class TBatchPlan {
  Q_DECLARE_TR_FUNCTIONS(gui::TBatchPlan)

 public:
  // One entry per movie, in the order given; a movie named twice is
  // converted once. Each PDF goes next to its movie, or into
  // `outputFolder` when one is given, named by the window's rule. A movie
  // whose PDF would replace the movie itself or another movie's PDF of the
  // batch, or whose output folder is missing, starts as Failed.
  static std::vector<TBatchMovie> Make(const QStringList& movies, const QString& outputFolder);
};

// How many movies of the batch are in `state`.
int CountIn(const std::vector<TBatchMovie>& batch, TBatchMovie::TState state);

}  // namespace gui
