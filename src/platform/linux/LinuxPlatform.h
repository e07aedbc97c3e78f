// linux/: LinuxPlatform wires clipboard/, shell/, system/ and ocr/ together; beside it are
// the X helpers clipboard/ and shell/ share (which program a window belongs to).

#pragma once

#include <QObject>

#include <memory>

#include "platform/PlatformServices.h"

namespace quillark {

class LinuxPasteboardAccess;
class PosixChildProcessLauncher;
class QSettingsUserDefaults;
class QtMainExecutor;
class QtPasteboard;
class QtSystemEvents;
class StderrLog;
class SystemClock;
class XTestAccessibilityTrust;
class XTestKeySender;
class XcbWorkspace;

// The Linux implementation of every platform service, owned in one place.
// Create it on the GUI thread after the QGuiApplication; it must outlive
// everything its services are handed to.
class LinuxPlatform {
  public:
    LinuxPlatform();
    ~LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    PlatformServices services();

  private:
    QObject context_;
    std::unique_ptr<StderrLog> log_;
    std::unique_ptr<SystemClock> clock_;
    std::unique_ptr<QtMainExecutor> main_;
    std::unique_ptr<QSettingsUserDefaults> defaults_;
    std::unique_ptr<QtPasteboard> pasteboard_;
    std::unique_ptr<LinuxPasteboardAccess> access_;
    std::unique_ptr<XcbWorkspace> workspace_;
    std::unique_ptr<QtSystemEvents> systemEvents_;
    std::unique_ptr<XTestKeySender> keySender_;
    std::unique_ptr<XTestAccessibilityTrust> accessibility_;
    std::unique_ptr<PosixChildProcessLauncher> launcher_;
    std::shared_ptr<const ImageCodec> imageCodec_;
    std::shared_ptr<HttpClient> http_;
    std::shared_ptr<const VectorMath> vectorMath_;
    std::shared_ptr<const PowerMonitor> power_;
};

}  // namespace quillark
