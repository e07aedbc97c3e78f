/*
 * Builds the library sidebar: fixed sections under Kinds and Date headers, then an Apps header
 * with one row per source application from setSourceApps, above a status line. Each selectable row
 * carries its LibraryScope in kScopeRole. setScope selects the row matching a scope, and the
 * user's selection changes report that row's scope, or none, to the handler. The updating_ flag
 * keeps selections made by the code itself from reaching the handler.
 */
#include "ui/library/LibrarySidebar.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "ui/common/SymbolIcons.h"
#include "ui/common/TextStyles.h"
#include "ui/library/AppIcon.h"

namespace quillark::ui {

namespace {

using Case = LibraryScope::Case;

// One fixed section row: its optional header is added just before it, its text is translated, and
// symbol names its icon.
struct FixedRow {
    const char* header;  // nullptr: no header before the row
    const char* text;
    std::string_view symbol;
    Case scope;
};

// Order matters: appsStart_ is the row count after these rows and their headers, so app rows
// always follow them.
constexpr FixedRow kFixedRows[] = {
    {nullptr, "All Clips", "tray.full", Case::all},
    {nullptr, "Pinned", "pin", Case::pinned},
    {"Kinds", "Text", "text.alignleft", Case::text},
    {nullptr, "Links", "link", Case::links},
    {nullptr, "Images", "photo", Case::images},
    {nullptr, "Files", "doc", Case::files},
    {"Date", "Today", "calendar", Case::today},
    {nullptr, "Yesterday", "calendar", Case::yesterday},
    {nullptr, "Last 7 Days", "calendar", Case::lastWeek},
};

// Rows no wider than the sidebar: Qt's list makes every row as wide as its
// widest text, so a long application name ran past the edge under a scroll
// bar. Each row now takes the sidebar's width and a longer name ends in "…".
class SidebarRows final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {0, QStyledItemDelegate::sizeHint(option, index).height()};
    }
};

}  // namespace

LibrarySidebar::LibrarySidebar(const ApplicationCatalog* catalog, QWidget* parent)
    : QWidget(parent),
      catalog_(catalog),
      rows_(new QStandardItemModel(this)),
      list_(new QListView(this)),
      status_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    list_->setModel(rows_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setAccessibleName(tr("Library sections"));
    list_->setFrameShape(QFrame::NoFrame);
    // Symbol rows and app rows alike draw their icons at AppIcon::kSize, the size app icons are
    // rendered at.
    list_->setIconSize(QSize(AppIcon::kSize, AppIcon::kSize));
    list_->setSpacing(1);
    list_->setItemDelegate(new SidebarRows(list_));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setTextElideMode(Qt::ElideRight);
    layout->addWidget(list_, 1);
    status_->setObjectName("statusLine");
    status_->setContentsMargins(12, 8, 12, 8);
    status_->setWordWrap(true);
    TextStyles::apply(status_, TextStyle::caption);
    TextStyles::setSecondary(status_);
    layout->addWidget(status_);
    setMinimumWidth(160);

    // Each header goes in before its row, so the nine fixed rows plus the Kinds and Date headers
    // make eleven model rows, and appsStart_ becomes 11.
    for (const FixedRow& row : kFixedRows) {
        if (row.header != nullptr) {
            addHeader(tr(row.header));
        }
        addRow(tr(row.text), row.symbol, LibraryScope(row.scope));
    }
    appsStart_ = rows_->rowCount();
    // Connected only after the fixed rows are in; setScope then selects the starting scope_ with
    // updating_ set, so the handler does not hear it.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &LibrarySidebar::selectionChanged);
    setScope(scope_);
}

void LibrarySidebar::setScopeHandler(std::function<void(std::optional<LibraryScope>)> handler) {
    handler_ = std::move(handler);
}

void LibrarySidebar::addHeader(const QString& text) {
    auto* item = new QStandardItem(text);
    // Neither a click nor an arrow key lands on a header: a disabled row is
    // skipped by the keys and a click on it changes nothing. It keeps the
    // colour of enabled text.
    item->setFlags(Qt::NoItemFlags);
    item->setForeground(list_->palette().brush(QPalette::Active, QPalette::Text));
    QFont font = TextStyles::font(TextStyle::caption);
    font.setBold(true);
    item->setFont(font);
    rows_->appendRow(item);
}

void LibrarySidebar::addRow(const QString& text, std::string_view symbol,
                            const LibraryScope& scope) {
    auto* item = new QStandardItem(SymbolIcons::icon(symbol), text);
    // setScope finds a row by comparing this role's value with the wanted scope; headers have no
    // value here and are passed over.
    item->setData(QVariant::fromValue(scope), kScopeRole);
    item->setData(QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size())),
                  Qt::UserRole + 2);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    rows_->appendRow(item);
}

void LibrarySidebar::setSourceApps(const std::vector<SourceApp>& apps) {
    updating_ = true;
    // Everything from appsStart_ down is dropped, the old Apps header included, so repeated calls
    // never pile up rows; updating_ hides the selection changes this removal causes.
    rows_->removeRows(appsStart_, rows_->rowCount() - appsStart_);
    if (!apps.empty()) {
        addHeader(tr("Apps"));
        for (const SourceApp& app : apps) {
            // A missing name falls back to the bundle identifier as the row's text.
            const QString text = QString::fromStdString(app.name.value_or(app.bundleID));
            // Looked up on each call; without a catalog or an icon for the entry the row gets the
            // generic symbol.
            const AppIcon::Result icon = AppIcon::forApplication(catalog_, app.bundleID);
            auto* item = new QStandardItem(icon.icon, text);
            item->setToolTip(text);  // what a narrow sidebar cuts
            item->setData(QVariant::fromValue(LibraryScope::app(app.bundleID)), kScopeRole);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            rows_->appendRow(item);
        }
    }
    updating_ = false;
    // A removed row must not reset the section: select it again if still there.
    setScope(scope_);
}

void LibrarySidebar::setScope(const std::optional<LibraryScope>& scope) {
    updating_ = true;
    scope_ = scope;
    // Cleared first, so a scope with no matching row, or no scope at all, leaves nothing selected;
    // the first matching row wins.
    list_->selectionModel()->clearSelection();
    if (scope) {
        for (int row = 0; row < rows_->rowCount(); ++row) {
            const QVariant tag = rows_->item(row)->data(kScopeRole);
            if (tag.isValid() && tag.value<LibraryScope>() == *scope) {
                const QModelIndex index = rows_->index(row, 0);
                // setCurrentIndex also moves the keyboard's place to the row, so arrow keys
                // continue from it.
                list_->selectionModel()->setCurrentIndex(index,
                                                         QItemSelectionModel::ClearAndSelect);
                break;
            }
        }
    }
    updating_ = false;
}

void LibrarySidebar::setStatusText(const QString& text) {
    status_->setText(text);
}

QString LibrarySidebar::statusText() const {
    return status_->text();
}

void LibrarySidebar::selectionChanged() {
    if (updating_) {
        return;
    }
    // Single selection leaves at most one index; an empty selection reports no scope to the
    // handler.
    const QModelIndexList selected = list_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        scope_.reset();
    } else {
        scope_ = selected.first().data(kScopeRole).value<LibraryScope>();
    }
    if (handler_) {
        handler_(scope_);
    }
}

}  // namespace quillark::ui
