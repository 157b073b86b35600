#pragma once

// What the desktop does with a written PDF: open it in the user's PDF
// viewer, or show it in the file manager.

#include <QStringList>

namespace gui {

class TDesktop {
 public:
  virtual ~TDesktop() = default;
  // Opens the file with the desktop's program for its type; false when
  // there is none.
  virtual bool Open(const QString& file);
  // Shows the files in the desktop's file manager, selected where the file
  // manager can do that, otherwise by opening their folders; false when
  // nothing could be shown.
  virtual bool ShowInFolder(const QStringList& files);
};

}  // namespace gui
