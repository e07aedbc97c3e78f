/*
 * Asks the session bus's file manager service to show the given files, passed as file URIs,
 * without waiting for the reply. When there is no bus, or the call comes back with an error, the
 * folder of the first file is opened through the desktop's URL handler instead.
 */
#include "platform/linux/shell/DBusFileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace quillark {
namespace {

void openFolderOf(const std::filesystem::path& item) {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(item.parent_path().string())));
}

}  // namespace

void DBusFileManager::reveal(const std::vector<std::filesystem::path>& items) {
    if (items.empty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(items.front());
        return;
    }
    QStringList uris;
    for (const auto& item : items) {
        uris << QUrl::fromLocalFile(QString::fromStdString(item.string())).toString();
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    // ShowItems takes the URI list and a startup id; the empty string passes none.
    call << uris << QString();
    // Asynchronous: a file manager that is slow to start never holds up the interface.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // Copied into the lambda because the caller's vector may be gone when the reply arrives.
    const std::filesystem::path first = items.front();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first](QDBusPendingCallWatcher* done) {
                         if (done->isError()) {
                             openFolderOf(first);
                         }
                         done->deleteLater();
                     });
}

}  // namespace quillark
