// Screen saver and sleep inhibition through the desktop's services on the
// session bus: org.freedesktop.ScreenSaver (the screen saver and the
// monitor's blanking) and org.freedesktop.PowerManagement.Inhibit
// (suspend). Each request replaces the previous one; without a session bus
// or without the service nothing happens.
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "platform/SystemServices.h"

namespace platform::qt {

namespace {

struct Cookie {
  const char* service;
  const char* path;
  const char* interface;
  uint32_t cookie = 0;
  bool held = false;

  void Set(bool on) {
    if (on == held) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface iface(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface), bus);
    if (!iface.isValid()) return;
    if (on) {
      QDBusReply<uint32_t> reply =
          iface.call(QStringLiteral("Inhibit"), QStringLiteral("Sorvane"), QStringLiteral("The game is running"));
      if (reply.isValid()) {
        cookie = reply.value();
        held = true;
      }
    } else {
      iface.call(QStringLiteral("UnInhibit"), cookie);
      held = false;
    }
  }
};

Cookie g_screenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"};
Cookie g_sleep{"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
               "org.freedesktop.PowerManagement.Inhibit"};

}  // namespace

void InhibitWithDBus(bool screenSaver, bool sleep) {
  g_screenSaver.Set(screenSaver);
  g_sleep.Set(sleep);
}

}  // namespace platform::qt
