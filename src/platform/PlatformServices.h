#pragma once

#include <memory>

#include "platform/AccessibilityTrust.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/Executor.h"
#include "platform/HttpClient.h"
#include "platform/ImageCodec.h"
#include "platform/KeySender.h"
#include "platform/Log.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardAccess.h"
#include "platform/PowerMonitor.h"
#include "platform/SystemEvents.h"
#include "platform/UserDefaults.h"
#include "platform/VectorMath.h"
#include "platform/Workspace.h"

namespace quillark {

// Every platform service the application model uses, handed over as one
// bundle: the Linux implementations in the application, fakes in tests. The
// referenced services must outlive whatever the bundle is given to.
struct PlatformServices {
    MainExecutor& main;
    Clock& clock;
    Log& log;
    UserDefaults& defaults;
    Pasteboard& pasteboard;
    PasteboardAccess& pasteboardAccess;
    Workspace& workspace;
    SystemEvents& systemEvents;
    KeySender& keySender;
    AccessibilityTrust& accessibility;
    ChildProcessLauncher& launcher;
    std::shared_ptr<const ImageCodec> imageCodec;
    std::shared_ptr<HttpClient> http;
    // This process's id: the frontmost application with it is this program.
    int processID;
    // Smart search's vector index and indexer; it cannot be turned on without them.
    std::shared_ptr<const VectorMath> vectorMath = nullptr;
    std::shared_ptr<const PowerMonitor> power = nullptr;
};

}  // namespace quillark
