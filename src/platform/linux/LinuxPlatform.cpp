#include "platform/linux/LinuxPlatform.h"

#include <QGuiApplication>

#include <unistd.h>

#include "platform/linux/clipboard/LinuxPasteboardAccess.h"
#include "platform/linux/clipboard/QtPasteboard.h"
#include "platform/linux/shell/DesktopEntryIndex.h"
#include "platform/linux/shell/XTestAccessibilityTrust.h"
#include "platform/linux/shell/XTestKeySender.h"
#include "platform/linux/shell/XcbWorkspace.h"
#include "platform/linux/system/CblasVectorMath.h"
#include "platform/linux/system/CurlHttpClient.h"
#include "platform/linux/system/PosixChildProcessLauncher.h"
#include "platform/linux/system/QSettingsUserDefaults.h"
#include "platform/linux/system/QtImageCodec.h"
#include "platform/linux/system/QtMainExecutor.h"
#include "platform/linux/system/QtSystemEvents.h"
#include "platform/linux/system/StderrLog.h"
#include "platform/linux/system/SysfsPowerMonitor.h"
#include "platform/linux/system/SystemClock.h"

namespace quillark {
namespace {

xcb_connection_t* x11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

LinuxPlatform::LinuxPlatform()
    : log_(std::make_unique<StderrLog>()),
      clock_(std::make_unique<SystemClock>()),
      main_(std::make_unique<QtMainExecutor>(&context_)),
      defaults_(std::make_unique<QSettingsUserDefaults>()),
      pasteboard_(std::make_unique<QtPasteboard>(QGuiApplication::clipboard())),
      access_(std::make_unique<LinuxPasteboardAccess>()),
      workspace_(std::make_unique<XcbWorkspace>(
          x11Connection(), DesktopEntryIndex(DesktopEntryIndex::standardDirectories()))),
      systemEvents_(std::make_unique<QtSystemEvents>(Logger(*log_, LogCategory::app))),
      keySender_(std::make_unique<XTestKeySender>(*clock_, Logger(*log_, LogCategory::app))),
      accessibility_(std::make_unique<XTestAccessibilityTrust>(x11Connection())),
      launcher_(std::make_unique<PosixChildProcessLauncher>()),
      imageCodec_(std::make_shared<QtImageCodec>()),
      http_(std::make_shared<CurlHttpClient>()),
      vectorMath_(std::make_shared<CblasVectorMath>()),
      power_(std::make_shared<SysfsPowerMonitor>()) {
    pasteboard_->setLogger(Logger(*log_, LogCategory::capture));
}

LinuxPlatform::~LinuxPlatform() = default;

PlatformServices LinuxPlatform::services() {
    return PlatformServices{*main_,       *clock_,
                            *log_,        *defaults_,
                            *pasteboard_, *access_,
                            *workspace_,  *systemEvents_,
                            *keySender_,  *accessibility_,
                            *launcher_,   imageCodec_,
                            http_,        static_cast<int>(::getpid()),
                            vectorMath_,  power_};
}

}  // namespace quillark
