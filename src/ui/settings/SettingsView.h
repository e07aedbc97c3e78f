#pragma once

#include <QTabWidget>

#include "model/AppModel.h"
#include "ui/settings/SettingsServices.h"

class QLabel;

namespace quillark::ui {

class GeneralSettingsView;
class PrivacySettingsView;
class HistorySettingsView;
class ModelsSettingsView;
class AboutView;

// The settings window's content: the General, Privacy, History, Models and
// About tabs, 500 wide, as tall as the tab shown, and a notice below them
// while settings can't be saved. As a window it follows its content: a tab
// whose content grows or shrinks (rows added, a section shown) resizes the
// window, up to the height of its screen; past that the tab scrolls. A shown
// window that changes size keeps its whole frame on its screen.
class SettingsView : public QTabWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 500;

    SettingsView(AppModel& model, SettingsServices services, QWidget* parent = nullptr);

    GeneralSettingsView* general() const { return general_; }
    PrivacySettingsView* privacy() const { return privacy_; }
    HistorySettingsView* history() const { return history_; }
    ModelsSettingsView* models() const { return models_; }
    AboutView* about() const { return about_; }
    // Shown below the tabs while changes can't be written to disk.
    QLabel* unsavedNotice() const { return unsaved_; }

    // Sizes the window to the tab shown, at most as tall as its screen.
    void fitContent();

    // The content of the tab shown (the tab itself is a scroller around it),
    // and showing the tab of a content.
    QWidget* currentPage() const;
    void setCurrentPage(QWidget* page);

    // The tab shown decides the height; Qt's tab view would take the tallest.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void addPage(QWidget* page, const char* symbol, const QString& title);
    void fitSoon();
    void showUnsavedNotice(bool shown);
    // Over the strip each tab keeps free below its page while the notice shows.
    void placeUnsavedNotice();
    int unsavedNoticeHeight() const;
    QSize fitted(int pageHeight) const;
    // The window manager's frame once shown; before, a guess at it.
    QMargins frameMarginsOnScreen() const;
    void keepFrameOnScreen();

    GeneralSettingsView* general_;
    PrivacySettingsView* privacy_;
    HistorySettingsView* history_;
    ModelsSettingsView* models_;
    AboutView* about_;
    QLabel* unsaved_;
    bool fitPending_ = false;
};

}  // namespace quillark::ui
