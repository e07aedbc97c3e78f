#pragma once

#include <QLabel>

namespace quillark::ui {

// A one-line label that cuts its text with "…" to the width it is given,
// keeping the whole text for fullText() and assistive technology. It asks for
// the width of the whole text and takes less where the layout has no more.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();
    QString line() const;

    QString full_;
};

}  // namespace quillark::ui
