#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

#include "platform/Log.h"

class QMenu;

namespace quillark {

// The tray icon "Quillark". Its menu is our own popup, opened at the pointer on
// a click or a context request: a menu handed to the tray (setContextMenu)
// may be drawn by the tray host in another process, where hovering and held
// modifier keys never reach us. A middle click opens the taskbar menu, built
// anew each time. Without a tray the icon waits for one to start, which is
// logged once; the global hotkeys work all the same.
class TrayIcon final : public QObject {
    Q_OBJECT

  public:
    using MenuFactory = std::function<std::unique_ptr<QMenu>()>;

    TrayIcon(QMenu& menu, MenuFactory dockMenu, Log& log);
    ~TrayIcon() override;

    // Shows the icon, at once or when a tray starts; false (and one line in the
    // log) when no tray is there yet.
    bool show();
    QSystemTrayIcon& icon() { return icon_; }
    // While capture is paused the icon is pale with a pause mark, and its
    // tooltip says so, as the menu's check mark does.
    void setPaused(bool paused);
    QMenu* dockMenu() const { return dockMenu_.get(); }

    static QIcon applicationIcon();
    static QIcon pausedIcon();

  private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QMenu& menu_;
    MenuFactory makeDockMenu_;
    Logger log_;
    QSystemTrayIcon icon_;
    std::unique_ptr<QMenu> dockMenu_;
    bool reportedMissingTray_ = false;
    bool paused_ = false;
};

}  // namespace quillark
