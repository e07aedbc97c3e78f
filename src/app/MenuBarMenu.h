#pragma once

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
// click map rows to clips by identity, never by title.
class MenuBarMenu final : public QObject {
    Q_OBJECT

  public:
    static constexpr double kMaxTitleWidth = 360;
    static inline const QString kQuitTitle = QStringLiteral("Quit Quillark");

    // Which modifier keys are held at the moment of a click.
    using ModifierSource = std::function<Qt::KeyboardModifiers()>;

    MenuBarMenu(AppModel& model, ShortcutRegistry& shortcuts, MenuCommands commands,
                ModifierSource modifiers = {}, TextMeasure measure = menuFontMeasure());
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

  private:
    void rebuild();
    void addRecentClips();
    QAction* addCommand(const QString& text, std::function<void()> action);

    AppModel& model_;
    ShortcutRegistry& shortcuts_;
    MenuCommands commands_;
    ModifierSource modifiers_;
    TextMeasure measure_;
    std::unique_ptr<QMenu> menu_;
    std::vector<std::pair<QPointer<QAction>, Clip>> rows_;
    int shortcutObserver_ = 0;
};

}  // namespace quillark
