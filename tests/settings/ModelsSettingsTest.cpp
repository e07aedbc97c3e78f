/*
 * Tests the Models settings page. One table test checks how `DownloadStatus::presentation` turns a
 * model state and two optional progress values into a kind, icon, text and button. The fixture
 * tests build the real settings view and switch to the Models page. They then drive the model's
 * state and the files in the data folder's "Models" directory, and check the status row, the
 * "Delete Models…" button, and re-download and delete through the confirmation dialog. Buttons are
 * found by their visible text, so a button that is hidden counts as absent.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <fstream>

#include "SettingsFixture.h"
#include "semantic/LfsPointer.h"
#include "support/Grab.h"
#include "ui/common/ElidedLabel.h"
#include "ui/settings/DownloadStatus.h"
#include "ui/settings/ModelsSettingsView.h"
#include "ui/settings/ProgressRing.h"

namespace quillark {
namespace {

namespace fs = std::filesystem;
using Presentation = ui::DownloadStatus::Presentation;
using Kind = Presentation::Kind;

// The cases are ordered by precedence. A failure wins even when both progress values are set.
// Ready with image progress still shows progress, using the overall value 0.36. Loading shows
// progress at 0. Downloading shows the overall 0.18 rather than the state's own 0.5. The "status"
// argument is the text that a progress presentation carries.
TEST(DownloadStatusTest, ShowsTheFirstPresentationThatHolds) {
    struct Case {
        const char* what;
        ModelState state;
        std::optional<double> image;
        std::optional<double> overall;
        Presentation expected;
    };
    const std::vector<Case> cases = {
        {"failed",
         ModelState::failed("No space left"),
         0.5,
         0.9,
         {Kind::failed, "exclamationmark.triangle.fill", "No space left", "Try Again"}},
        {"not downloaded",
         ModelState::notDownloaded(),
         std::nullopt,
         std::nullopt,
         {Kind::notDownloaded, "arrow.down.circle", "Model not downloaded", "Download"}},
        {"ready",
         ModelState::ready(),
         std::nullopt,
         std::nullopt,
         {Kind::ready, "checkmark.circle.fill", "Model ready", {}}},
        {"ready, image model still coming",
         ModelState::ready(),
         0.0,
         0.36,
         {Kind::progress, {}, "status", {}, 0.36}},
        {"loading",
         ModelState::loading(),
         std::nullopt,
         std::nullopt,
         {Kind::progress, {}, "status", {}, 0}},
        {"downloading",
         ModelState::downloading(0.5),
         std::nullopt,
         0.18,
         {Kind::progress, {}, "status", {}, 0.18}},
    };
    // `SCOPED_TRACE` tags each failure with the case's `what`, because every case runs through the
    // same assertion.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ui::DownloadStatus::presentation(c.state, c.image, c.overall, "status"),
                  c.expected);
    }
}

class ModelsSettingsTest : public test::SettingsFixture {
  protected:
    // Each call builds a new view through `makeView`, so earlier pages and widgets are replaced.
    // Showing the view is needed for the `isVisibleTo` checks in `button` to mean anything.
    ui::ModelsSettingsView& models() {
        auto& tab = *makeView().models();
        view->setCurrentPage(&tab);
        view->show();
        return tab;
    }
    fs::path modelsFolder() const { return data.path() / "Models"; }
    // Only buttons visible within the Models tab count. A returned `nullptr` is how the tests
    // assert that a button such as "Try Again" is gone.
    QPushButton* button(const QString& text) {
        for (auto* b : view->models()->findChildren<QPushButton*>()) {
            if (b->text() == text && b->isVisibleTo(view->models())) {
                return b;
            }
        }
        return nullptr;
    }
};

TEST_F(ModelsSettingsTest, TheStatusRowFollowsTheModel) {
    startModel();
    auto& tab = models();
    auto* status = tab.findChild<ui::DownloadStatus*>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->current().text, "Model not downloaded");
    ASSERT_NE(button("Download"), nullptr);

    // A 300-character failure keeps its full text in `fullText` and the tooltip, while the shown
    // text is cut to one line.
    model->setModelState(ModelState::failed(std::string(300, 'x')));
    auto* text = status->findChild<ui::ElidedLabel*>();
    EXPECT_EQ(text->fullText(), QString(300, 'x'));
    EXPECT_EQ(text->toolTip(), QString(300, 'x'));
    EXPECT_TRUE(text->text().endsWith(QStringLiteral("…")));  // one line, cut
    ASSERT_NE(button("Try Again"), nullptr);
    // Offline, what happened fits on the line in words.
    model->setModelState(ModelState::failed(LfsPointer::kNoNetwork));
    // Pending events are run first so the label's shown text is read after the new state has been
    // handled.
    QApplication::processEvents();
    EXPECT_EQ(text->text(), QString::fromUtf8(LfsPointer::kNoNetwork));
    test::grabForReview(*view, "settings-models-offline");

    // Ready with image progress 0.5 switches the row to the progress ring. Clearing the progress
    // returns it to the ready text.
    model->setModelState(ModelState::ready());
    model->setImageModelProgress(0.5);
    EXPECT_EQ(status->current().kind, Kind::progress);
    EXPECT_TRUE(status->findChild<ui::ProgressRing*>()->isVisibleTo(status));
    model->setImageModelProgress(std::nullopt);
    EXPECT_EQ(status->current().text, "Model ready");
    EXPECT_EQ(button("Try Again"), nullptr);
}

TEST_F(ModelsSettingsTest, DeleteModelsIsEnabledUnlessNothingIsDownloadedOrOnDisk) {
    startModel();
    struct Case {
        ModelState state;
        bool filesOnDisk;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {ModelState::notDownloaded(), false, false},
        {ModelState::notDownloaded(), true, true},
        {ModelState::ready(), false, true},
        {ModelState::downloading(0.2), true, true},
    };
    models();
    for (const auto& c : cases) {
        // The folder is rebuilt for every case so a file written for one case cannot carry into
        // the next.
        fs::remove_all(modelsFolder());
        fs::create_directories(modelsFolder());
        if (c.filesOnDisk) {
            std::ofstream(modelsFolder() / "text.gguf") << std::string(1500, 'm');
        }
        // Cases one and two both set `notDownloaded`. Passing through `loading` makes the second
        // of them a change of state too.
        model->setModelState(ModelState::loading());  // a new state re-measures
        model->setModelState(c.state);
        // On failure, the state's kind as a number and the files flag identify the case.
        EXPECT_EQ(button("Delete Models…")->isEnabled(), c.enabled)
            << static_cast<int>(c.state.kind()) << c.filesOnDisk;
    }
}

TEST_F(ModelsSettingsTest, OnDiskRedownloadAndDelete) {
    startModel();
    fs::create_directories(modelsFolder());
    std::ofstream(modelsFolder() / "text.gguf") << std::string(1500, 'm');
    model->setModelState(ModelState::downloading(0.5));
    auto& tab = models();
    // The 1500 bytes written above are what the tab reports.
    EXPECT_EQ(tab.bytesOnDisk(), 1500);

    // Re-download while downloading: the folder is emptied and a new download starts at 0.
    button("Re-download")->click();
    EXPECT_EQ(model->modelState(), ModelState::downloading(0));
    EXPECT_EQ(tab.bytesOnDisk(), 0);
    EXPECT_TRUE(fs::is_empty(modelsFolder()));
    // Some label on the tab must show the emptied folder's size as "Zero KB".
    bool zeroInWords = false;
    for (auto* label : tab.findChildren<QLabel*>()) {
        zeroInWords = zeroInWords || label->text() == "Zero KB";
    }
    EXPECT_TRUE(zeroInWords);

    // A small file is written so the folder is non-empty, which lets the cancel path be seen to
    // delete nothing.
    std::ofstream(modelsFolder() / "text.gguf") << std::string(10, 'm');
    button("Delete Models…")->click();
    EXPECT_EQ(confirmation()->text(), "Delete the search models?");
    EXPECT_EQ(confirmation()->informativeText(),
              "Search will match words only until you download them again. Your clips stay.");
    answer("Cancel");
    EXPECT_EQ(model->modelState(), ModelState::downloading(0));
    EXPECT_FALSE(fs::is_empty(modelsFolder()));

    // Confirming leaves nothing on disk and the state not downloaded, which is the one case in the
    // table above that disables the button.
    button("Delete Models…")->click();
    answer("Delete Models");
    EXPECT_EQ(model->modelState(), ModelState::notDownloaded());
    EXPECT_TRUE(fs::is_empty(modelsFolder()));
    EXPECT_EQ(tab.bytesOnDisk(), 0);
    EXPECT_FALSE(button("Delete Models…")->isEnabled());
    EXPECT_NE(button("Download"), nullptr);
}

}  // namespace
}  // namespace quillark
