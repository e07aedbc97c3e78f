// The windows decode pictures on threads of their own, while the capture
// decodes what the user copies under a process-wide allocation limit of its
// own choosing. Showing a picture in the panel must leave that limit alone: a
// copied picture that the capture accepts is still stored after the panel
// showed one.
#include <QApplication>
#include <QImageReader>

#include "model/ModelFixture.h"
#include "support/Images.h"
#include "ui/common/ClipPreview.h"
#include "ui/panel/QuickPanelController.h"
#include "ui/panel/QuickSearchView.h"

namespace quillark::ui {
namespace {

using namespace std::chrono_literals;

class PanelImageLimitTest : public test::ModelFixture {
  protected:
    // Runs the model's GUI-thread jobs and Qt's events until `done` holds.
    bool pump(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            platform.main.runUntilIdle(10ms);
            QApplication::processEvents();
        }
        return true;
    }
    void copyImage(const std::string& png) {
        platform.pasteboard.copyFromOutside(
            {PasteboardEntry{std::string(PasteboardType::png), png}});
        poll();
    }
    std::size_t storedImages() {
        std::size_t count = 0;
        for (const Clip& clip : rows()) {
            count += clip.kind == ClipKind::image && clip.imagePath ? 1 : 0;
        }
        return count;
    }
};

TEST_F(PanelImageLimitTest, APictureTheCaptureAcceptsIsStoredAfterThePanelShowedOne) {
    AppModel& model = started();
    const int limit = QImageReader::allocationLimit();
    copyImage(test::encodeImage(640, 480));
    ASSERT_TRUE(pump([&] { return storedImages() == 1; }));

    QuickPanelController controller(model);
    controller.show();
    ASSERT_TRUE(pump([&] {
        const QuickSearchView* view = controller.view();
        return view->selectedClip() != nullptr && !view->preview()->isImagePending() &&
               !view->preview()->contentMembers().isEmpty();
    }));
    controller.closePanel();
    EXPECT_EQ(QImageReader::allocationLimit(), limit);

    // 8,200 × 8,200 pixels of 32 bits take 269 MB decoded: more than the
    // 256 MB the windows once set for everyone, within what the capture allows.
    constexpr int kSide = 8200;
    static_assert(std::int64_t{kSide} * kSide <= ImageCodec::maxPixels);
    ASSERT_GT(std::int64_t{kSide} * kSide * 4, std::int64_t{256} * 1024 * 1024);
    ASSERT_GE(std::int64_t{limit} * 1024 * 1024, std::int64_t{kSide} * kSide * 4);
    copyImage(test::encodeImage(kSide, kSide));
    EXPECT_TRUE(pump([&] { return storedImages() == 2; }));
}

}  // namespace
}  // namespace quillark::ui
