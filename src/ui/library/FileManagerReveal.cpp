/*
 * Reveals files in the file manager through an asynchronous D-Bus ShowItems call with their file
 * URIs. With no session bus, or when the call later fails or passes its five-second timeout, it
 * opens the folder of the first path instead. The watcher deletes itself once the answer arrives.
 */
#include "ui/library/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace quillark::ui {

namespace {

void openContainingFolder(const QString& path) {
    const QFileInfo file(path);
    // A directory opens itself; a file opens its parent, e.g. /home/a/notes.txt opens /home/a.
    const QString folder = file.isDir() ? file.absoluteFilePath() : file.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace

void FileManagerReveal::reveal(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(paths.first());
        return;
    }
    QStringList uris;
    for (const QString& path : paths) {
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes the URI list and a startup id, sent empty here.
    call << uris << QString();
    // Asked without waiting: the answer, or its failure, comes back later.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first = paths.first()](QDBusPendingCallWatcher* done) {
                         if (done->isError()) {
                             openContainingFolder(first);
                         }
                         done->deleteLater();
                     });
}

}  // namespace quillark::ui
