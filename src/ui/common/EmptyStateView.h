#pragma once

#include <QWidget>
#include <string_view>

class QLabel;

namespace quillark::ui {

// Says why a pane is empty: a large symbol, a title and an optional one-line
// description, centred in the space it is given.
class EmptyStateView : public QWidget {
    Q_OBJECT

  public:
    explicit EmptyStateView(QWidget* parent = nullptr);

    // An empty description hides the description line.
    void setContent(std::string_view symbol, const QString& title, const QString& description);

    QString title() const;
    QString description() const;
    QString symbolName() const;

  private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
};

}  // namespace quillark::ui
