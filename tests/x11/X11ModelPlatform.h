#pragma once

#include <QGuiApplication>
#include <QObject>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "fakes/FakeAccessibilityTrust.h"
#include "fakes/FakeChildProcessLauncher.h"
#include "fakes/FakeKeySender.h"
#include "fakes/FakePasteboardAccess.h"
#include "fakes/FakeSystemEvents.h"
#include "fakes/MemoryLog.h"
#include "fakes/MemoryUserDefaults.h"
#include "platform/PlatformServices.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/shell/XcbWorkspace.h"
#include "platform/linux/system/QtImageCodec.h"
#include "platform/linux/system/QtMainExecutor.h"
#include "platform/linux/system/SystemClock.h"

namespace quillark::test {

inline xcb_connection_t* guiConnection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Writes the desktop entry that names the test helper program.
inline void writeHelperDesktopEntry(const std::filesystem::path& dir) {
    std::ofstream(dir / "org.example.QuillarkHelper.desktop")
        << "[Desktop Entry]\nType=Application\nName=Quillark Test Helper\n"
           "StartupWMClass=quillark-test-helper\nExec=x11_helper\n";
}

// The session's clipboard, counting how often its change count was read: a
// read after a change shows that the watcher has polled since.
class CountingPasteboard final : public Pasteboard {
  public:
    explicit CountingPasteboard(Pasteboard& real) : real_(real) {}
    std::int64_t changeCount() const override {
        ++changeCountReads;
        return real_.changeCount();
    }
    std::int64_t ownerChangeCount() const override { return real_.ownerChangeCount(); }
    std::function<bool()> unchangedCheck() override { return real_.unchangedCheck(); }
    bool notifyChanges(std::function<void()> handler) override {
        return real_.notifyChanges(std::move(handler));
    }
    std::shared_ptr<const PasteboardContents> contents() const override { return real_.contents(); }
    std::optional<ProgramTraits> owner() const override { return real_.owner(); }
    std::int64_t write(const std::vector<PasteboardItem>& items) override {
        return real_.write(items);
    }
    void writeTextSelection(const std::string& text) override { real_.writeTextSelection(text); }
    void snapshotTextSelection(std::function<void(TextSelectionSnapshot)> done) override {
        real_.snapshotTextSelection(std::move(done));
    }
    void restoreTextSelection(const TextSelectionSnapshot& saved) override {
        real_.restoreTextSelection(saved);
    }
    void snapshot(std::function<void(PasteboardSnapshot)> done) override {
        real_.snapshot(std::move(done));
    }
    void readAhead(bool on) override { real_.readAhead(on); }
    std::int64_t restore(const PasteboardSnapshot& snapshot) override {
        return real_.restore(snapshot);
    }

    mutable int changeCountReads = 0;

  private:
    Pasteboard& real_;
};

// The GUI thread's executor, counting the jobs put off until later that
// have run: a count that stays put shows that no timer fired (nothing polled).
class CountingMainExecutor final : public MainExecutor {
  public:
    explicit CountingMainExecutor(MainExecutor& real) : real_(real) {}
    void post(Job job) override { real_.post(std::move(job)); }
    void postAfter(std::chrono::milliseconds delay, Job job) override {
        real_.postAfter(delay, [this, job = std::move(job)] {
            ++delayedJobsRun;
            job();
        });
    }

    int delayedJobsRun = 0;

  private:
    MainExecutor& real_;
};

// The application model's platform with the real X11 clipboard, workspace and
// event loop; the services the session cannot provide (access permission,
// system events, keystrokes, the index helper) are fakes.
struct X11ModelPlatform {
    explicit X11ModelPlatform(const std::filesystem::path& applicationsDir)
        : workspace(guiConnection(), DesktopEntryIndex({applicationsDir})) {}

    PlatformServices services() {
        return PlatformServices{counted,   clock,
                                log,       defaults,
                                counting,  access,
                                workspace, events,
                                keys,      trust,
                                launcher,  std::make_shared<QtImageCodec>(),
                                nullptr,   static_cast<int>(::getpid())};
    }

    SystemClock clock;
    QObject context;
    QtMainExecutor main{&context};
    CountingMainExecutor counted{main};
    MemoryLog log;
    MemoryUserDefaults defaults;
    QtPasteboard pasteboard{QGuiApplication::clipboard()};
    CountingPasteboard counting{pasteboard};
    FakePasteboardAccess access;
    XcbWorkspace workspace;
    FakeSystemEvents events;
    FakeKeySender keys;
    FakeAccessibilityTrust trust;
    FailingChildProcessLauncher launcher;
};

}  // namespace quillark::test
