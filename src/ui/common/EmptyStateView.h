#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QLabel;

namespace quillark::ui {

// Says why a pane is empty: a large symbol, a title and an optional
// description, centred in the space it is given.
class EmptyStateView : public QWidget {
    Q_OBJECT

  public:
    explicit EmptyStateView(QWidget* parent = nullptr);

    // An empty description hides the description line.
    void setContent(std::string_view symbol, const QString& title, const QString& description);
    // The history could not be opened: says so, with `error` in full and free
    // to break anywhere along a path to fit the pane.
    void setDatabaseError(const std::string& error);

    QString title() const;
    QString description() const;
    QString symbolName() const;

  private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* description_;
};

}  // namespace quillark::ui
