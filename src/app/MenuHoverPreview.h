#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "model/AppModel.h"

class QMenu;
class QAction;
class QLabel;

namespace quillark {

namespace ui {
class ClipImageLoader;
class ClipPreview;
}  // namespace ui

// While the tray menu is open, shows the highlighted recent clip in a
// floating window beside it, with the hint that Alt-click pins or unpins it.
// It takes on only a menu whose last item is "Quit Quillark" (the tray menu;
// never the taskbar menu or a context menu), each time such a menu opens.
// Qt reports no highlight change onto a separator or off every item, so the
// highlight is read again on every mouse move and key press as well.
class MenuHoverPreview final : public QObject {
    Q_OBJECT

  public:
    // The clip a menu item shows, by identity; none for every other item.
    using ClipLookup = std::function<std::optional<Clip>(const QAction*)>;

    MenuHoverPreview(AppModel& model, ClipLookup lookup);
    ~MenuHoverPreview() override;

    // The floating window; made on first use and kept.
    QWidget& panel();
    // The clip shown now; none while hidden.
    const std::optional<Clip>& shownClip() const { return shown_; }

    static QString hint(const Clip& clip);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void adopt(QMenu* menu);
    void highlightChanged(QMenu* menu);
    void show(const Clip& clip, const QMenu& menu);
    void hide();

    AppModel& model_;
    ClipLookup lookup_;
    ui::ClipImageLoader* images_;  // shared by every preview shown, for its cache
    std::unique_ptr<QWidget> panel_;
    // One preview for every clip shown: it frees the last clip's content on
    // a later turn and lays a long text out in parts.
    ui::ClipPreview* preview_ = nullptr;
    QLabel* hint_ = nullptr;
    QPointer<QMenu> adopted_;
    std::optional<Clip> shown_;
};

}  // namespace quillark
