/*
 * Turns Qt's application-state changes and logind's sleep signal into calls to the two handlers.
 * The handlers are read when each signal arrives, so they may be set after construction.
 */
#include "platform/linux/system/QtSystemEvents.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace quillark {

QtSystemEvents::QtSystemEvents(Logger log, QObject* parent) : QObject(parent) {
    // Only a QGuiApplication reports application state; under any other application the
    // became-active handler is never called.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive && becameActive_) {
                        becameActive_();
                    }
                });
    }
    QDBusConnection bus = QDBusConnection::systemBus();
    const bool watching =
        bus.isConnected() && bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                                         SLOT(prepareForSleep(bool)));
    if (!watching) {
        log.info("No system bus: wake from sleep will not be noticed");
    }
}

void QtSystemEvents::prepareForSleep(bool sleeping) {
    // The signal carries true before sleep and false after resume; only the resume is reported.
    if (!sleeping && woke_) {
        woke_();
    }
}

}  // namespace quillark
