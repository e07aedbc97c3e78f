#pragma once

#include <QAccessible>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

namespace quillark::test {

// The widgets inside `root` that Tab visits, in the order it visits them
// (the focus chain, skipping what Tab skips: hidden, disabled, click-only).
inline std::vector<QWidget*> tabChain(QWidget* root) {
    std::vector<QWidget*> chain;
    QWidget* widget = root;
    while ((widget = widget->nextInFocusChain()) != root) {
        if (root->isAncestorOf(widget) && widget->isVisibleTo(root) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) && widget->focusProxy() == nullptr) {
            chain.push_back(widget);
        }
    }
    return chain;
}

// Where Tab goes against the reading order of `root` (top to bottom, then left
// to right within a row): a description of such a step, or empty. Tab goes
// round, so the one step back from the last control to the first is no fault.
inline std::string tabOrderAgainstLayout(QWidget* root) {
    const std::vector<QWidget*> chain = tabChain(root);
    const auto rectOf = [root](const QWidget* widget) {
        return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
    };
    const auto name = [](const QWidget* widget) {
        return QString("%1 '%2'").arg(widget->metaObject()->className(), widget->accessibleName());
    };
    std::vector<std::string> backSteps;
    for (std::size_t i = 0; i < chain.size() && chain.size() > 1; ++i) {
        const QWidget* from = chain[i];
        const QWidget* to = chain[(i + 1) % chain.size()];
        const QRect before = rectOf(from);
        const QRect after = rectOf(to);
        const bool sameRow = after.top() < before.bottom() && before.top() < after.bottom();
        if (sameRow ? after.left() < before.left() : after.top() < before.top()) {
            backSteps.push_back(QString("Tab goes from %1 at (%2,%3) back to %4 at (%5,%6)")
                                    .arg(name(from))
                                    .arg(before.left())
                                    .arg(before.top())
                                    .arg(name(to))
                                    .arg(after.left())
                                    .arg(after.top())
                                    .toStdString());
        }
    }
    if (backSteps.size() <= 1) {
        return {};
    }
    std::string all;
    for (const std::string& step : backSteps) {
        all += (all.empty() ? "" : "; ") + step;
    }
    return all;
}

// The controls Tab reaches in `root` that give assistive technology no name
// (class and object name of each).
inline std::vector<std::string> unnamedControls(QWidget* root) {
    std::vector<std::string> unnamed;
    for (QWidget* widget : tabChain(root)) {
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(widget);
        if (control == nullptr || control->text(QAccessible::Name).trimmed().isEmpty()) {
            unnamed.push_back(std::string(widget->metaObject()->className()) + "#" +
                              widget->objectName().toStdString());
        }
    }
    return unnamed;
}

}  // namespace quillark::test
