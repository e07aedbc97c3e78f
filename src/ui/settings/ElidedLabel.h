#pragma once

#include <QLabel>

namespace quillark::ui {

// A one-line label that cuts its text with "…" to the width it is given,
// keeping the whole text for text() and assistive technology.
class ElidedLabel : public QLabel {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return full_; }

    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString full_;
};

}  // namespace quillark::ui
