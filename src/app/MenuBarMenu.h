#pragma once

#include <QKeyEvent>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/MenuTitles.h"
#include "model/AppModel.h"
#include "platform/ShortcutRegistry.h"

namespace quillark {

// What the tray menu's commands do; the delegate supplies them.
struct MenuCommands {
    std::function<void()> showQuickPanel;
    std::function<void()> showLibrary;
    std::function<void()> openSettings;
    std::function<void()> clearHistory;
    std::function<void()> checkForUpdates;
    std::function<void()> openPrivacySettings;
    std::function<void()> quit;
};

// The tray icon's menu, built from the model and rebuilt whenever the start-up
// error, the clipboard access, the recent clips or the pause setting change.
// Each clip row's action carries its clip, so the hover preview and the
// click map rows to clips by identity, never by title. A free-standing popup
// menu never fires its actions' shortcuts, so the menu maps the keys it shows
// (Ctrl+1 to Ctrl+9, Ctrl+comma, Ctrl+Q) to its items itself while it is open,
// with the layout's help where digits need Shift (AZERTY): Ctrl with the key
// that types "1" with Shift is Ctrl+1, with or without the Shift.
// A change that arrives while the menu is open (a copy recorded, a retention
// pass) or while one of its own items is running (the pause toggle, the
// clear-history question) rebuilds it once the menu has closed and the item
// has returned: the rebuild deletes every item.
class MenuBarMenu final : public QObject {
    Q_OBJECT

  public:
    static constexpr double kMaxTitleWidth = 360;
    static inline const QString kQuitTitle = QStringLiteral("Quit Quillark");

    // Which modifier keys are held at the moment of a click.
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;
    // The Qt keys the pressed key types at its first two levels (without and
    // with Shift) in the keyboard layout in use; empty when unknown.
    using KeyLevels = std::function<std::vector<int>(const QKeyEvent&)>;

    MenuBarMenu(AppModel& model, ShortcutRegistry& shortcuts, MenuCommands commands,
                ModifierSource modifiers = {}, TextMeasure measure = menuFontMeasure(),
                KeyLevels keyLevels = {});
    ~MenuBarMenu() override;

    QMenu& menu() { return *menu_; }
    // The clip a row shows; none for every other item.
    std::optional<Clip> clipForAction(const QAction* action) const;
    // Copies the clip, or with Alt held pins or unpins it.
    void activateRecentClip(const Clip& clip);

    // The row's image: the pin mark left of the thumbnail, both centred in a
    // 20-pixel-high image; none for an unpinned clip without a thumbnail.
    static std::optional<QPixmap> menuIcon(const Clip& clip, const ImageStore* store);

  signals:
    // After each rebuild.
    void rebuilt();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void requestRebuild();
    void rebuildIfPending();
    void rebuild();
    // Runs an item's action; rebuilds asked for meanwhile wait for its end.
    void runItem(const std::function<void()>& action);
    QAction* itemForKey(const QKeyEvent& key) const;
    // The shortcuts a key press stands for: as pressed, and as the layout
    // makes it.
    std::vector<QKeyCombination> combinationsOf(const QKeyEvent& key) const;
    void addRecentClips();
    QAction* addCommand(const QString& text, std::function<void()> action);
    // A line of text the user can read but not choose, cut to fit the screen.
    void addStatusLine(const QString& text);

    AppModel& model_;
    ShortcutRegistry& shortcuts_;
    MenuCommands commands_;
    ModifierSource modifiers_;
    TextMeasure measure_;
    KeyLevels keyLevels_;
    std::unique_ptr<QMenu> menu_;
    std::vector<std::pair<QPointer<QAction>, Clip>> rows_;
    int shortcutObserver_ = 0;
    int runningItems_ = 0;
    bool rebuildPending_ = false;
};

}  // namespace quillark
