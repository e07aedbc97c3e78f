#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "store/SourceApp.h"
#include "ui/common/LibraryScope.h"

class QLabel;
class QListView;
class QStandardItem;
class QStandardItemModel;

namespace quillark {
class ApplicationCatalog;
}

namespace quillark::ui {

// The library's sections: All Clips, Pinned, the kinds, the dates and, while
// clips have sources, one row per source application; the search status
// line stays below them. The chosen section is owned by the library: a row
// that disappears does not change it.
class LibrarySidebar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kScopeRole = Qt::UserRole + 1;

    explicit LibrarySidebar(const ApplicationCatalog* catalog, QWidget* parent = nullptr);

    // Called when the user selects a row, or deselects it (no section).
    void setScopeHandler(std::function<void(std::optional<LibraryScope>)> handler);

    void setSourceApps(const std::vector<SourceApp>& apps);
    // Selects the row of `scope`, or none when absent or not listed; tells no one.
    void setScope(const std::optional<LibraryScope>& scope);
    void setStatusText(const QString& text);

    QListView* list() const { return list_; }
    QStandardItemModel* rows() const { return rows_; }
    QString statusText() const;

  private:
    void addRow(const QString& text, std::string_view symbol, const LibraryScope& scope);
    void addHeader(const QString& text);
    void selectionChanged();

    const ApplicationCatalog* catalog_;
    QStandardItemModel* rows_;
    QListView* list_;
    QLabel* status_;
    int appsStart_ = 0;
    std::optional<LibraryScope> scope_ = LibraryScope();
    bool updating_ = false;
    std::function<void(std::optional<LibraryScope>)> handler_;
};

}  // namespace quillark::ui
