#pragma once

#include <QToolButton>
#include <string_view>
#include <vector>

#include "ui/common/LibraryScope.h"

class QActionGroup;

namespace quillark::ui {

// The pull-down that narrows a search to one kind of clip. It edits a scope
// its container owns: the container sets it with setKind and hears the user's
// choice through kindChanged, emitted only when the choice changes the value.
class KindPicker : public QToolButton {
    Q_OBJECT

  public:
    struct Option {
        LibraryScope scope;
        QString title;
        std::string_view symbol;
    };

    // All, Pinned, Text, Links, Images, Files; a divider follows Pinned.
    static const std::vector<Option>& options();

    explicit KindPicker(QWidget* parent = nullptr);

    const LibraryScope& kind() const { return kind_; }
    // Shows `kind`; a scope that is no option shows as "All" with no item checked.
    void setKind(const LibraryScope& kind);

    // The menu's actions, dividers included, in menu order.
    QList<QAction*> menuActions() const;

  signals:
    void kindChanged(const quillark::ui::LibraryScope& kind);

  private:
    void choose(const LibraryScope& scope);
    void refresh();

    LibraryScope kind_;
    QActionGroup* group_;
};

}  // namespace quillark::ui
