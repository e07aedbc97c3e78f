#include "ui/settings/PrivacySettingsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "capture/PasswordManagers.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/settings/AppLabel.h"
#include "ui/settings/FormSection.h"

namespace quillark::ui {
namespace {

QLabel* captionText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    TextStyles::apply(label, TextStyle::caption);
    TextStyles::setSecondary(label);
    label->setWordWrap(true);
    return label;
}

// A menu or button text shows "&" as written rather than as a mnemonic.
QString plainActionText(QString text) {
    return text.replace('&', QStringLiteral("&&"));
}

}  // namespace

PrivacySettingsView::PrivacySettingsView(ObservableSettings& settings, ApplicationCatalog& catalog,
                                         ApplicationChooser& chooser, FileManager& fileManager,
                                         DataDirectory dataDirectory, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      catalog_(catalog),
      chooser_(chooser),
      fileManager_(fileManager),
      dataDirectory_(std::move(dataDirectory)),
      rows_(new QWidget(this)),
      rowsLayout_(new QVBoxLayout(rows_)),
      addApp_(new QToolButton(this)),
      menu_(new QMenu(addApp_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(18);

    auto* excluded = new FormSection(tr("Never save what's copied in"), this);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    excluded->addRow(rows_);
    addApp_->setText(tr("Add App"));
    addApp_->setPopupMode(QToolButton::InstantPopup);
    addApp_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addApp_->setMenu(menu_);
    addApp_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* addRow = new QWidget(this);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(0, 0, 0, 0);
    addLayout->addWidget(addApp_);
    addLayout->addStretch();
    excluded->addRow(addRow);
    excluded->setFooter(
        tr("Password managers (KeePassXC, Bitwarden, 1Password, GNOME Passwords and Keys) and "
           "anything an app marks as private or temporary are always skipped."));
    layout->addWidget(excluded);

    auto* storage = new FormSection(tr("Storage"), this);
    reveal_ = new QPushButton(tr("Show in File Manager"), this);
    reveal_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    storage->addRow(tr("History"), reveal_);
    storage->addRow(captionText(
        tr("Your history is stored on this computer only, in your data folder, where only your "
           "user account can read it. Quillark connects to the internet only to download its "
           "model, and sends nothing you copy."),
        this));
    layout->addWidget(storage);
    layout->addStretch();

    connect(reveal_, &QPushButton::clicked, this, [this] { showHistoryInFileManager(); });
    // The menu is built each time it opens, so it follows the excluded set and
    // the applications that started or quit while the tab was open.
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    connect(&settings_, &ObservableSettings::excludedBundleIDsChanged, this,
            &PrivacySettingsView::rebuildRows);
    rebuildRows();
    rebuildMenu();
}

std::vector<std::string> PrivacySettingsView::candidateApps() const {
    const std::set<std::string>& skip = settings_.excludedBundleIDs();
    const auto own = catalog_.ownBundleID();

    std::vector<std::string> candidates;
    for (const auto& id : catalog_.runningApplicationIDs()) {
        if ((own && id == *own) || skip.count(id) > 0 ||
            PasswordManagers::findIdentity(id) != nullptr ||
            std::find(candidates.begin(), candidates.end(), id) != candidates.end()) {
            continue;
        }
        candidates.push_back(id);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [this](const std::string& a, const std::string& b) {
                         return appNameOrderedBefore(catalog_, a, b);
                     });
    return candidates;
}

void PrivacySettingsView::exclude(const std::string& bundleID) {
    settings_.insertExcludedBundleID(bundleID);
}

void PrivacySettingsView::stopExcluding(const std::string& bundleID) {
    settings_.removeExcludedBundleID(bundleID);
}

void PrivacySettingsView::chooseApps() {
    chooser_.choose(this, [this](const std::vector<std::filesystem::path>& files) {
        for (const auto& file : files) {
            // A file that describes no application is passed over without a word.
            if (const auto app = catalog_.applicationInFile(file)) {
                settings_.insertExcludedBundleID(app->bundleID);
            }
        }
    });
}

void PrivacySettingsView::showHistoryInFileManager() {
    std::filesystem::path folder;
    try {
        folder = dataDirectory_();
    } catch (const std::exception&) {
        return;  // nothing to show; the button simply does nothing
    }
    fileManager_.reveal({folder});
}

void PrivacySettingsView::rebuildRows() {
    // Later, not now: the row's own button may be the one being clicked.
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    catalog_.reload();
    const auto& excluded = settings_.excludedBundleIDs();
    if (excluded.empty()) {
        auto* none = new QLabel(tr("No apps excluded"), rows_);
        TextStyles::setSecondary(none);
        rowsLayout_->addWidget(none);
        return;
    }
    // A set of UTF-8 texts is in code-point order already.
    QWidget* lastRemove = nullptr;
    for (const auto& id : excluded) {
        auto* row = new QWidget(rows_);
        row->setObjectName(QString::fromStdString(id));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new AppLabel(catalog_, id, row), 1);
        auto* remove = new QToolButton(row);
        SymbolIcons::apply(remove, "minus.circle.fill");
        remove->setAutoRaise(true);
        remove->setAccessibleName(tr("Stop excluding %1").arg(appDisplayName(catalog_, id)));
        remove->setToolTip(remove->accessibleName());
        layout->addWidget(remove);
        connect(remove, &QToolButton::clicked, this, [this, id] { stopExcluding(id); });
        rowsLayout_->addWidget(row);
        lastRemove = remove;
    }
    // Tab reaches new widgets last: the buttons below the rows go after them.
    QWidget::setTabOrder(lastRemove, addApp_);
    QWidget::setTabOrder(addApp_, reveal_);
}

void PrivacySettingsView::rebuildMenu() {
    menu_->clear();
    catalog_.reload();
    for (const auto& id : candidateApps()) {
        QAction* item = menu_->addAction(plainActionText(appDisplayName(catalog_, id)));
        item->setData(QString::fromStdString(id));
        connect(item, &QAction::triggered, this, [this, id] { exclude(id); });
    }
    menu_->addSeparator();
    connect(menu_->addAction(tr("Choose App…")), &QAction::triggered, this,
            [this] { chooseApps(); });
}

}  // namespace quillark::ui
