#pragma once
// Driving the platform layer's Qt dialogs from a test on Qt's offscreen
// platform: the Qt back-end installed for a test suite, an action run once
// the modal dialog is up, widgets found by their controls' ids. For tests
// compiled as plain UTF-8 (Qt's headers do not compile for CP932 literals).
#include <unistd.h>

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/Platform.h"
#include "platform/qt/QtPlatform.h"

namespace qt_dialog_test {

// The Qt back-end on the offscreen platform, its single-instance and window
// sockets in a runtime folder of this process. False when Qt cannot start.
inline bool InstallOffscreenQt(const char* programName) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static std::string rt = "/tmp/sorvane_dialog_rt_" + std::to_string(getpid());
  setenv("SORVANE_RUNTIME_DIR", rt.c_str(), 1);
  platform::SetHeadless(false);
  static int argc = 1;
  static std::string name;
  name = programName;
  static char* argv[] = {name.data(), nullptr};
  return platform::qt::Install(argc, argv);
}

inline void UninstallQt() {
  platform::qt::Uninstall();
  platform::SetHeadless(true);
}

// Runs `act` on the modal dialog once it is up (the timer lives as long as
// the object).
class WhenShown {
 public:
  explicit WhenShown(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* d = QApplication::activeModalWidget()) {
        timer_.stop();
        act_(d);
      }
    });
    timer_.start(10);
  }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
};

// The widget of control `id` below `parent` (ids repeat between the pages
// of a sheet: look below the page, "page<N>").
template <typename T>
T* Child(QWidget* parent, const char* id) {
  return parent ? parent->findChild<T*>(QString::fromLatin1(id)) : nullptr;
}
inline QWidget* Page(QWidget* dialog, int index) {
  return dialog->findChild<QWidget*>(QStringLiteral("page%1").arg(index));
}

}  // namespace qt_dialog_test
