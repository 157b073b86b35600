/*
 * Plans a conversion batch from the movies the user named. Each path is reduced to a key that
 * names one file however the path is spelled; repeats of a movie are dropped. Each PDF path is
 * chosen beside its movie or in the chosen folder. Movie keys and claimed PDF keys build up in
 * list order, so the first movie to claim a PDF path keeps it. A later movie whose PDF would land
 * on itself, on a movie listed before it, or on a claimed PDF starts as Failed. CountIn tallies
 * the states for the window.
 */
#include "app/window/batch.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "app/pdf_path.h"

namespace gui {

namespace {

// Names the same file for two spellings of one path, whether or not the
// file exists yet: its folder resolved through links, then its name.
QString FileKey(const QString& path) {
  // When the folder does not exist, canonicalFilePath gives an empty string and the absolute path
  // is used as written. The file name is never resolved, so "link/a.swf" and "real/a.swf" match
  // only through their folder.
  const QFileInfo file(path);
  const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  return (folder.isEmpty() ? file.absolutePath() : folder) + QLatin1Char('/') + file.fileName();
}

QString Shown(const std::string& path) { return QDir::toNativeSeparators(QString::fromStdString(path)); }

}  // namespace

std::vector<TBatchMovie> TBatchPlan::Make(const QStringList& movies, const QString& outputFolder) {
  // Empty means each PDF goes beside its movie.
  const QString folder = outputFolder.isEmpty() ? QString() : QFileInfo(outputFolder).absoluteFilePath();
  // A folder that is named but is not a directory fails every movie, yet each still gets an entry,
  // so each shows the error.
  const bool folderMissing = !folder.isEmpty() && !QFileInfo(folder).isDir();

  std::vector<TBatchMovie> batch;
  QSet<QString> movieKeys;
  QSet<QString> pdfKeys;
  for (const QString& movie : movies) {
    const QFileInfo movieFile(movie);
    const QString movieKey = FileKey(movieFile.absoluteFilePath());
    // A repeated movie gets no entry at all, not even a Failed one.
    if (movieKeys.contains(movieKey)) continue;
    movieKeys.insert(movieKey);

    TBatchMovie entry;
    entry.swfPath = QDir::cleanPath(movieFile.absoluteFilePath()).toStdString();
    // With a folder, the naming rule sees only the bare file name, so "x/a.swf" and "y/a.swf" both
    // map to the same PDF in the folder; the second is caught by the claimed-PDF check below.
    entry.pdfPath = folder.isEmpty()
                        ? app::PdfPathFor(entry.swfPath)
                        : QDir(folder).filePath(QString::fromStdString(app::PdfPathFor(movieFile.fileName().toStdString())))
                              .toStdString();
    const QString pdfKey = FileKey(QString::fromStdString(entry.pdfPath));
    // A missing folder takes precedence over the other checks, and the PDF key is not claimed.
    if (folderMissing) {
      entry.state = TBatchMovie::TState::Failed;
      entry.error = tr("%1: the folder for the PDFs, %2, does not exist")
                        .arg(Shown(entry.swfPath), QDir::toNativeSeparators(folder));
    } else if (pdfKey == movieKey) {
      entry.state = TBatchMovie::TState::Failed;
      entry.error = tr("%1: the PDF would replace the movie itself").arg(Shown(entry.swfPath));
    } else if (pdfKeys.contains(pdfKey) || movieKeys.contains(pdfKey)) {
      entry.state = TBatchMovie::TState::Failed;
      entry.error = tr("%1: its PDF %2 would replace a file of another movie in this batch")
                        .arg(Shown(entry.swfPath), Shown(entry.pdfPath));
    } else {
      // Only an entry that passes claims its PDF path, so a failed entry blocks no later movie.
      pdfKeys.insert(pdfKey);
    }
    batch.push_back(std::move(entry));
  }
  return batch;
}

int CountIn(const std::vector<TBatchMovie>& batch, TBatchMovie::TState state) {
  return static_cast<int>(
      std::count_if(batch.begin(), batch.end(), [state](const TBatchMovie& movie) { return movie.state == state; }));
}

}  // namespace gui
