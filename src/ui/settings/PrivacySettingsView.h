#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/ObservableSettings.h"
#include "platform/ApplicationCatalog.h"
#include "platform/FileManager.h"
#include "ui/settings/ApplicationChooser.h"

class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quillark::ui {

// The Privacy tab: the applications whose copies are never recorded (their
// rows, sorted by identity; "Add App" with the running applications, sorted
// by name, and "Choose App…"), what is always skipped, and where the history
// is kept. Every change goes straight to the capture settings.
class PrivacySettingsView : public QWidget {
    Q_OBJECT

  public:
    using DataDirectory = std::function<std::filesystem::path()>;

    // `dataDirectory` gives the history's folder, creating it, or throws.
    PrivacySettingsView(ObservableSettings& settings, ApplicationCatalog& catalog,
                        ApplicationChooser& chooser, FileManager& fileManager,
                        DataDirectory dataDirectory, QWidget* parent = nullptr);

    // The running applications that may still be excluded, by name.
    std::vector<std::string> candidateApps() const;
    void exclude(const std::string& bundleID);
    void stopExcluding(const std::string& bundleID);
    void chooseApps();
    void showHistoryInFileManager();

    QMenu* addAppMenu() const { return menu_; }

  private:
    void rebuildRows();
    void rebuildMenu();

    ObservableSettings& settings_;
    ApplicationCatalog& catalog_;
    ApplicationChooser& chooser_;
    FileManager& fileManager_;
    DataDirectory dataDirectory_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QToolButton* addApp_;
    QPushButton* reveal_ = nullptr;
    QMenu* menu_;
};

}  // namespace quillark::ui
