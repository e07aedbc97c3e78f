#pragma once

#include <QString>
#include <QWidget>
#include <string>

#include "platform/ApplicationCatalog.h"

class QLabel;

namespace quillark::ui {

// An application's name with its icon at 18 × 18, looked up in the catalog
// when built; an application the catalog does not know shows its identity
// and the "app.dashed" symbol.
class AppLabel : public QWidget {
    Q_OBJECT

  public:
    AppLabel(const ApplicationCatalog& catalog, const std::string& bundleID,
             QWidget* parent = nullptr);

    QString name() const;
    // The icon shown: the application's icon name or path, else "app.dashed".
    QString iconName() const;

  private:
    QLabel* icon_;
    QLabel* name_;
};

// The name an application is shown by: its catalog name with every ".app"
// taken out, or its identity when the catalog does not know it.
QString appDisplayName(const ApplicationCatalog& catalog, const std::string& bundleID);

// Whether a's name comes before b's, by the locale's order without regard to case.
bool appNameOrderedBefore(const ApplicationCatalog& catalog, const std::string& a,
                          const std::string& b);

}  // namespace quillark::ui
