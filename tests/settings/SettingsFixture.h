#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FakeApplicationChooser.h"
#include "model/AppModel.h"
#include "fakes/FakeApplicationCatalog.h"
#include "fakes/FakeFileManager.h"
#include "fakes/FakeLoginItem.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeShortcutRegistry.h"
#include "store/AppDatabase.h"
#include "store/Clip.h"
#include "support/TempDir.h"
#include "ui/settings/SettingsView.h"

namespace quillark::test {

// The real application model over a database in a temporary folder, the fake
// platform, and the settings window's own services as fakes.
class SettingsFixture : public ::testing::Test {
  protected:
    SettingsFixture() {
        options.dataDirectory = [this] { return data.path(); };
    }

    AppModel& startModel() {
        model = std::make_unique<AppModel>(platform.services(), options);
        model->start();
        settle();
        return *model;
    }

    ui::SettingsServices services() {
        return {shortcuts, loginItem,   catalog,
                chooser,   fileManager, [this] { return data.path(); }};
    }

    ui::SettingsView& makeView() {
        if (!model) {
            startModel();
        }
        view = std::make_unique<ui::SettingsView>(*model, services());
        return *view;
    }

    // Runs the GUI thread's jobs until the database and the other threads
    // have been quiet for a moment.
    void settle() {
        platform.main.runAll();
        while (platform.main.runUntilIdle(std::chrono::milliseconds(200)) > 0) {
        }
    }

    Clip insert(Clip clip) {
        return model->database()->writer().write(
            [&](Connection& db) { return AppDatabase::insertClip(db, clip); });
    }

    std::vector<std::string> storedTexts() {
        return model->database()->writer().read([](Connection& db) {
            Statement select = db.prepare("SELECT text FROM clips ORDER BY text");
            std::vector<std::string> texts;
            while (select.step()) {
                texts.push_back(select.row().get<std::string>("text"));
            }
            return texts;
        });
    }

    // The confirmation the view opened (modal to its window, never waited for).
    QMessageBox* confirmation() const { return view ? view->findChild<QMessageBox*>() : nullptr; }
    void answer(const QString& buttonText) {
        QMessageBox* box = confirmation();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
                QApplication::processEvents();
                // The dialog deletes itself once closed.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return;
            }
        }
        FAIL() << "no button " << buttonText.toStdString();
    }

    TempDir data;
    FakePlatform platform;
    AppModel::Options options;
    FakeShortcutRegistry shortcuts;
    FakeLoginItem loginItem;
    FakeApplicationCatalog catalog;
    FakeApplicationChooser chooser;
    FakeFileManager fileManager;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ui::SettingsView> view;
};

}  // namespace quillark::test
