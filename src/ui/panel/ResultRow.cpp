#include "ui/panel/ResultRow.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/common/ClipListModel.h"

namespace quillark::ui {

namespace {
constexpr int kInset = 6;
constexpr int kRadius = 6;
}  // namespace

void ResultRow::paint(QPainter* painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const {
    if (selection_ && index.data(ClipListModel::IdRole).toLongLong() == *selection_) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor tint = option.palette.color(QPalette::Highlight);
        tint.setAlphaF(0.25f);
        QPainterPath background;
        background.addRoundedRect(QRectF(option.rect.adjusted(kInset, 0, -kInset, 0)), kRadius,
                                  kRadius);
        painter->fillPath(background, tint);
        painter->restore();
    }
    QStyleOptionViewItem plain = option;
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    paintContent(painter, plain, index);
}

QSize ResultRow::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {0, ClipRow::sizeHint(option, index).height()};
}

}  // namespace quillark::ui
