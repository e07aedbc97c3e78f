#include "ui/settings/FileDialogApplicationChooser.h"

#include <QFileDialog>

namespace quillark::ui {

void FileDialogApplicationChooser::choose(QWidget* parent, Chosen chosen) {
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(QFileDialog::tr("Applications (*.desktop)"));
    dialog->setDirectory(QStringLiteral("/usr/share/applications"));
    dialog->setLabelText(QFileDialog::Accept, QFileDialog::tr("Exclude"));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList& files) {
                         std::vector<std::filesystem::path> paths;
                         for (const auto& file : files) {
                             paths.emplace_back(file.toStdString());
                         }
                         chosen(paths);
                     });
    dialog->open();
}

}  // namespace quillark::ui
