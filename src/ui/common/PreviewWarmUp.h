#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace quillark::ui {

class ClipPreview;

// Does ahead, on idle turns, what the first text a process shows in a clip
// preview would otherwise do on the turn that shows it: load the monospaced
// font and the fallback fonts it needs for common scripts, polish the
// preview's widgets, and draw its glyphs and scroll bar once. Each step is
// small and runs on a zero timer of its own, so that the window system's
// events (a clipboard request, a key) go first.
class PreviewWarmUp : public QObject {
    Q_OBJECT

  public:
    explicit PreviewWarmUp(QObject* parent = nullptr);
    ~PreviewWarmUp() override;

    // Runs the steps, one a turn, from the next turn on.
    void start();
    bool isDone() const { return next_ == steps_.size(); }

  signals:
    // The last step has run.
    void finished();

  private:
    void runStep();
    void addFontSteps();
    void addPreviewSteps();

    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    QTimer* turns_;
    std::unique_ptr<ClipPreview> preview_;
};

}  // namespace quillark::ui
