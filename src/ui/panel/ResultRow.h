#pragma once

#include <cstdint>
#include <optional>

#include "ui/common/ClipRow.h"

namespace quillark::ui {

// A clip row of the panel's results: the highlighted clip gets a rounded
// accent background. The highlight is the panel's own selection, by clip
// identifier, not the list view's.
class ResultRow : public ClipRow {
    Q_OBJECT

  public:
    using ClipRow::ClipRow;

    void setSelection(std::optional<std::int64_t> selection) { selection_ = selection; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // No width of its own: the list gives each row its whole visible width
    // (less a scroll bar when one shows), and the texts elide to fit.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    std::optional<std::int64_t> selection_;
};

}  // namespace quillark::ui
