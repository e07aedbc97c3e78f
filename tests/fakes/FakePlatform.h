#pragma once

#include <memory>

#include "fakes/FakeAccessibilityTrust.h"
#include "fakes/FakeChildProcessLauncher.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeKeySender.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakePasteboardAccess.h"
#include "fakes/FakePowerMonitor.h"
#include "fakes/FakeSystemEvents.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/ManualExecutor.h"
#include "fakes/MemoryLog.h"
#include "fakes/MemoryUserDefaults.h"
#include "platform/PlatformServices.h"

namespace quillark::test {

// Every platform service as a fake, for the application model and the
// windows: the main thread's jobs run when the test says, time moves when the
// test says. Public fields so tests can set and inspect each one.
struct FakePlatform {
    static constexpr int ownProcessID = 4242;

    ManualExecutor main;
    FakeClock clock;
    MemoryLog log;
    MemoryUserDefaults defaults;
    FakePasteboard pasteboard{&clock};
    FakePasteboardAccess access;
    FakeWorkspace workspace;
    FakeSystemEvents systemEvents;
    FakeKeySender keySender;
    FakeAccessibilityTrust accessibility;
    FailingChildProcessLauncher launcher;
    // What the services start children with: `launcher` unless a test wants real ones.
    ChildProcessLauncher* childLauncher = &launcher;
    // Image clips need a real codec (QtImageCodec); none by default.
    std::shared_ptr<const ImageCodec> imageCodec;
    std::shared_ptr<HttpClient> http;
    // Smart search needs vector arithmetic (CblasVectorMath); none by default.
    std::shared_ptr<const VectorMath> vectorMath;
    std::shared_ptr<FakePowerMonitor> power = std::make_shared<FakePowerMonitor>();

    PlatformServices services() { return services(defaults); }
    // The same over other user defaults (a real settings file).
    PlatformServices services(UserDefaults& userDefaults) {
        return PlatformServices{
            main,      clock,        log,        userDefaults,  pasteboard,     access,
            workspace, systemEvents, keySender,  accessibility, *childLauncher, imageCodec,
            http,      ownProcessID, vectorMath, power};
    }
};

}  // namespace quillark::test
