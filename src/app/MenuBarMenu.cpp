#include "app/MenuBarMenu.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "ui/common/RegularFile.h"
#include "ui/common/SymbolIcons.h"

namespace quillark {
namespace {

constexpr double kIconHeight = 20;
constexpr int kPinFontSize = 15;
constexpr int kPinSymbolSize = 14;
// The share of the screen's width a status line may take; the rest is left to
// the menu's frame, margins and columns.
constexpr double kStatusLineShare = 0.6;
const QString kPin = QString::fromUtf8("\xF0\x9F\x93\x8C");  // 📌

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// The menu reads thumbnails as it is built, on the GUI thread. Stored
// thumbnails are small; whatever else another program put in a thumbnail's
// place (a FIFO, which would block the open for good, a device, a large
// picture) shows as none.
constexpr int kMaxThumbnailSide = 2 * ImageStore::thumbnailMaxPixelSize;
constexpr qint64 kMaxThumbnailBytes = 4 * 1024 * 1024;

std::optional<QImage> thumbnail(const Clip& clip, const ImageStore* store) {
    if (!clip.thumbPath || store == nullptr || !ImageStore::isConfined(*clip.thumbPath)) {
        return std::nullopt;  // a path that would leave the data folder
    }
    QFile file;
    if (!ui::RegularFile::open(QString::fromStdString(store->fileURL(*clip.thumbPath).string()),
                               file) ||
        file.size() > kMaxThumbnailBytes) {
        return std::nullopt;
    }
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide) {
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

MenuBarMenu::MenuBarMenu(AppModel& model, ShortcutRegistry& shortcuts, MenuCommands commands,
                         ModifierSource modifiers, TextMeasure measure, KeyLevels keyLevels)
    : model_(model),
      shortcuts_(shortcuts),
      commands_(std::move(commands)),
      modifiers_(modifiers ? std::move(modifiers)
                           : [] { return QGuiApplication::queryKeyboardModifiers(); }),
      measure_(std::move(measure)),
      keyLevels_(std::move(keyLevels)),
      menu_(std::make_unique<QMenu>()) {
    menu_->setAccessibleName("Quillark");
    menu_->installEventFilter(this);
    menu_->setToolTipsVisible(true);
    // Qt closes a shown popup whose items are all removed, and rows moving
    // under the pointer would change what a click chooses: a change that
    // arrives while the menu is open waits until it closes.
    connect(menu_.get(), &QMenu::aboutToHide, this, [this] {
        if (rebuildPending_) {
            // Queued: a click still triggers its item after the menu hides.
            QMetaObject::invokeMethod(this, &MenuBarMenu::rebuildIfPending, Qt::QueuedConnection);
        }
    });
    connect(&model_, &AppModel::startupErrorChanged, this, &MenuBarMenu::requestRebuild);
    connect(&model_, &AppModel::accessBehaviorChanged, this, &MenuBarMenu::requestRebuild);
    connect(&model_, &AppModel::recentClipsChanged, this, &MenuBarMenu::requestRebuild);
    connect(&model_, &AppModel::storeProblemChanged, this, &MenuBarMenu::requestRebuild);
    connect(&model_, &AppModel::settingsUnsavedChanged, this, &MenuBarMenu::requestRebuild);
    connect(&model_.settings(), &ObservableSettings::isPausedChanged, this,
            &MenuBarMenu::requestRebuild);
    shortcutObserver_ = shortcuts_.addChangeObserver([this](const std::string& name) {
        if (name == "quickSearch") {
            requestRebuild();
        }
    });
    rebuild();
}

MenuBarMenu::~MenuBarMenu() {
    shortcuts_.removeChangeObserver(shortcutObserver_);
}

QAction* MenuBarMenu::addCommand(const QString& text, std::function<void()> action) {
    QAction* item = menu_->addAction(text);
    connect(item, &QAction::triggered, this,
            [this, action = std::move(action)] { runItem(action); });
    return item;
}

void MenuBarMenu::runItem(const std::function<void()>& action) {
    if (!action) {
        return;
    }
    struct Running {
        int& count;
        explicit Running(int& c) : count(c) { ++count; }
        ~Running() { --count; }
    };
    {
        const Running running(runningItems_);
        action();
    }
    if (runningItems_ == 0 && rebuildPending_) {
        // Queued: the menu still uses the triggered item once its handlers have returned.
        QMetaObject::invokeMethod(this, &MenuBarMenu::rebuildIfPending, Qt::QueuedConnection);
    }
}

void MenuBarMenu::requestRebuild() {
    if (runningItems_ > 0 || menu_->isVisible()) {
        rebuildPending_ = true;
        return;
    }
    rebuildPending_ = false;
    rebuild();
}

void MenuBarMenu::rebuildIfPending() {
    if (rebuildPending_) {
        requestRebuild();
    }
}

bool MenuBarMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched != menu_.get() || event->type() != QEvent::KeyPress) {
        return false;
    }
    QAction* item = itemForKey(*static_cast<QKeyEvent*>(event));
    if (item == nullptr) {
        return false;
    }
    // As a click would: the menu closes, then the item runs.
    menu_->hide();
    item->trigger();
    return true;
}

QAction* MenuBarMenu::itemForKey(const QKeyEvent& key) const {
    if (!key.modifiers().testFlag(Qt::ControlModifier)) {
        return nullptr;  // letters and arrows stay the menu's own navigation
    }
    for (const QKeyCombination pressed : combinationsOf(key)) {
        for (QAction* item : menu_->actions()) {
            if (item->isEnabled() && !item->shortcut().isEmpty() &&
                item->shortcut() == QKeySequence(pressed)) {
                return item;
            }
        }
    }
    return nullptr;
}

std::vector<QKeyCombination> MenuBarMenu::combinationsOf(const QKeyEvent& key) const {
    // A digit from the keypad is the same digit.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const int pressed = key.key();
    std::vector<QKeyCombination> combinations{
        QKeyCombination(modifiers, static_cast<Qt::Key>(pressed))};
    const std::vector<int> levels = keyLevels_ ? keyLevels_(key) : std::vector<int>{};
    if (levels.size() < 2 || levels[0] == levels[1]) {
        return combinations;
    }
    const auto isDigit = [](int k) { return k >= Qt::Key_0 && k <= Qt::Key_9; };
    if (modifiers.testFlag(Qt::ShiftModifier) && pressed == levels[1]) {
        // As Qt's shortcut map has it, the Shift that chose the key's second
        // character is no part of the shortcut: Ctrl+Shift+& is Ctrl+1 on AZERTY.
        combinations.emplace_back(modifiers & ~Qt::ShiftModifier, static_cast<Qt::Key>(pressed));
    } else if (!modifiers.testFlag(Qt::ShiftModifier) && pressed == levels[0] &&
               !isDigit(levels[0]) && isDigit(levels[1])) {
        // The key a digit is on stands for it without the Shift, as the row
        // of digits does on a layout that types them directly.
        combinations.emplace_back(modifiers, static_cast<Qt::Key>(levels[1]));
    }
    return combinations;
}

void MenuBarMenu::addStatusLine(const QString& text) {
    // A menu as wide as the text could run off the screen: the line is cut
    // to fit and the whole of it is its tooltip.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const int room =
        screen ? static_cast<int>(screen->availableGeometry().width() * kStatusLineShare) : 600;
    const QString shown = QFontMetrics(menu_->font()).elidedText(text, Qt::ElideRight, room);
    QAction* line = menu_->addAction(menuItemText(shown));
    line->setEnabled(false);
    line->setToolTip(text);
}

void MenuBarMenu::rebuild() {
    menu_->clear();
    rows_.clear();
    if (const auto& error = model_.startupError()) {
        addStatusLine("Database error: " + fromStd(*error));
        menu_->addSeparator();
    }
    if (const auto problems = model_.saveProblemTexts(); !problems.empty()) {
        for (const std::string& problem : problems) {
            addStatusLine(fromStd(problem));
        }
        menu_->addSeparator();
    }
    const int access = model_.accessBehavior();
    if (access != 0 && access != 2) {
        addCommand(QString::fromUtf8("Capture Off: Allow Clipboard Access\u2026"),
                   commands_.openPrivacySettings);
        menu_->addSeparator();
    }
    QString search = QString::fromUtf8("Smart Search\u2026");
    const std::string hotkey = shortcuts_.displayString("quickSearch");
    if (!hotkey.empty()) {
        // Shown in the shortcut column only: outside the menu the key is the global hotkey.
        search += '\t' + fromStd(hotkey);
    }
    QAction* smartSearch = addCommand(search, commands_.showQuickPanel);
    ui::SymbolIcons::apply(smartSearch, "sparkle.magnifyingglass");
    menu_->addSeparator();
    addRecentClips();
    menu_->addSeparator();
    addCommand("Open Quillark", commands_.showLibrary);
    QAction* pause = menu_->addAction("Pause Capture");
    pause->setCheckable(true);
    pause->setChecked(model_.settings().isPaused());
    connect(pause, &QAction::toggled, this, [this](bool checked) {
        runItem([this, checked] { model_.settings().setIsPaused(checked); });
    });
    menu_->addSeparator();
    addCommand(QString::fromUtf8("Settings\u2026"), commands_.openSettings)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    addCommand(QString::fromUtf8("Clear History\u2026"), commands_.clearHistory);
    addCommand(QString::fromUtf8("Check for Updates\u2026"), commands_.checkForUpdates);
    menu_->addSeparator();
    addCommand(kQuitTitle, commands_.quit)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    emit rebuilt();
}

void MenuBarMenu::addRecentClips() {
    const std::vector<Clip>& clips = model_.recentClips();
    if (clips.empty()) {
        menu_->addAction("No clips yet")->setEnabled(false);
        return;
    }
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const Clip& clip = clips[i];
        if (i >= 1 && !clip.pinned && clips[i - 1].pinned) {
            menu_->addSeparator();
        }
        const QString title = truncatedMenuTitle(fromStd(clip.title()), kMaxTitleWidth, measure_);
        QAction* row = menu_->addAction(menuItemText(title));
        if (auto icon = menuIcon(clip, model_.imageStore())) {
            row->setIcon(QIcon(*icon));
        }
        if (i < 9) {
            row->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
        }
        connect(row, &QAction::triggered, this, [this, row] {
            if (auto c = clipForAction(row)) {
                runItem([this, clip = *c] { activateRecentClip(clip); });
            }
        });
        rows_.emplace_back(row, clip);
    }
}

std::optional<Clip> MenuBarMenu::clipForAction(const QAction* action) const {
    if (action == nullptr) {
        return std::nullopt;
    }
    for (const auto& [row, clip] : rows_) {
        if (row == action) {
            return clip;
        }
    }
    return std::nullopt;
}

void MenuBarMenu::activateRecentClip(const Clip& clip) {
    if (!modifiers_().testFlag(Qt::AltModifier) || !clip.id) {
        model_.copyClips({clip});
        return;
    }
    if (AppDatabase* database = model_.database()) {
        model_.setPinned(*database, !clip.pinned, {*clip.id});
    }
}

std::optional<QPixmap> MenuBarMenu::menuIcon(const Clip& clip, const ImageStore* store) {
    const std::optional<QImage> thumb = thumbnail(clip, store);
    double tw = 0;
    double th = 0;
    if (thumb) {
        const double s =
            kIconHeight / std::max<double>(std::max(thumb->width(), thumb->height()), 1);
        tw = thumb->width() * s;
        th = thumb->height() * s;
    }
    QFont pinFont = QApplication::font("QMenu");
    pinFont.setPixelSize(kPinFontSize);
    const QFontMetricsF pinMetrics(pinFont);
    // Without a font for the pushpin the pin symbol stands in its place.
    const bool pinGlyph = clip.pinned && fontsDraw(pinFont, kPin);
    const double pinWidth = pinGlyph ? pinMetrics.horizontalAdvance(kPin) : kPinSymbolSize;
    const double offset = clip.pinned ? pinWidth + 4 : 0;
    if (!thumb && !clip.pinned) {
        return std::nullopt;
    }
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap image(QSize(static_cast<int>(std::ceil((tw + offset) * ratio)),
                        static_cast<int>(kIconHeight * ratio)));
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (pinGlyph) {
        painter.setFont(pinFont);
        const double top = (kIconHeight - pinMetrics.height()) / 2;
        painter.drawText(QPointF(0, top + pinMetrics.ascent()), kPin);
    } else if (clip.pinned) {
        const double top = (kIconHeight - kPinSymbolSize) / 2;
        ui::SymbolIcons::icon("pin.fill")
            .paint(&painter, QRectF(0, top, kPinSymbolSize, kPinSymbolSize).toRect());
    }
    if (thumb) {
        painter.drawImage(QRectF(offset, (kIconHeight - th) / 2, tw, th), *thumb);
    }
    return image;
}

}  // namespace quillark
