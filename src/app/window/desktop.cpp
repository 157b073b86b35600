/*
 * Hands written PDFs to the desktop. Opening a file goes through Qt's desktop services. Showing
 * files first asks the freedesktop FileManager1 service on the session bus to show and select
 * them. It falls back to opening each distinct folder when no bus is connected or the call returns
 * an error.
 */
#include "app/window/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace gui {

namespace {

// Folders come out in first-seen order, without repeats, so two PDFs in one folder open it once.
QList<QUrl> FolderUrls(const QStringList& files) {
  QList<QUrl> folders;
  for (const QString& file : files) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    if (!folders.contains(folder)) folders << folder;
  }
  return folders;
}

bool OpenFolders(const QList<QUrl>& folders) {
  // An empty list gives false. openUrl is called before the && so every folder is tried even after
  // one fails.
  bool opened = !folders.isEmpty();
  for (const QUrl& folder : folders) opened = QDesktopServices::openUrl(folder) && opened;
  return opened;
}

}  // namespace

bool TDesktop::Open(const QString& file) { return QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }

bool TDesktop::ShowInFolder(const QStringList& files) {
  if (files.isEmpty()) return false;
  const QList<QUrl> folders = FolderUrls(files);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return OpenFolders(folders);

  // File managers that select the files they show answer on the session
  // bus; without one, opening the folders is the best the desktop offers.
  QStringList uris;
  for (const QString& file : files) uris << QUrl::fromLocalFile(file).toString();
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // The second argument is the empty startup id that ShowItems takes.
  call << uris << QString();
  // The watcher deletes itself when the reply arrives.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folders](QDBusPendingCallWatcher* finished) {
    if (QDBusPendingReply<>(*finished).isError()) OpenFolders(folders);
    finished->deleteLater();
  });
  // This gives true before the reply arrives; if the call fails later, the fallback's result
  // reaches no caller.
  return true;
}

}  // namespace gui
