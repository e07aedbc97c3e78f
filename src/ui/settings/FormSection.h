#pragma once

#include <QWidget>

class QGridLayout;
class QLabel;
class QFrame;

namespace quillark::ui {

// One section of a settings form in the grouped style: an optional header,
// a framed box of rows (a label on the left and its control on the right, or
// one control across the row), and an optional footer in the caption style.
class FormSection : public QWidget {
    Q_OBJECT

  public:
    explicit FormSection(const QString& header = {}, QWidget* parent = nullptr);

    // A labelled row; the label is the field's buddy and names it for
    // assistive technology unless the field already has a name. The label
    // stands level with the middle of the field, or at its top with
    // Qt::AlignTop (a field that can grow a line below).
    QLabel* addRow(const QString& label, QWidget* field,
                   Qt::Alignment labelPlace = Qt::AlignVCenter);
    void addRow(QWidget* wide);
    void setFooter(const QString& text);

    QLabel* header() const { return header_; }
    QLabel* footer() const { return footer_; }

  private:
    QLabel* header_;
    QFrame* box_;
    QGridLayout* rows_;
    QLabel* footer_;
    int rowCount_ = 0;
};

}  // namespace quillark::ui
