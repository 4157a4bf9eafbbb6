#include "platform/Dialog.h"

#include <mutex>

#include "platform/Platform.h"

namespace platform {

namespace {
struct Backends {
  std::mutex lock;
  DialogBackend backend;
  DialogBackend driver;
};
Backends& B() {
  static Backends b;
  return b;
}
}  // namespace

DialogControl* DialogPage::Find(uint32_t id) {
  for (DialogControl& c : controls)
    if (c.id == id && id != 0) return &c;
  return nullptr;
}

void SetDialogBackend(DialogBackend backend) {
  std::lock_guard<std::mutex> g(B().lock);
  B().backend = std::move(backend);
}

void SetHeadlessDialogDriver(DialogBackend driver) {
  std::lock_guard<std::mutex> g(B().lock);
  B().driver = std::move(driver);
}

int RunModalDialog(DialogModel& model) {
  DialogBackend backend, driver;
  {
    std::lock_guard<std::mutex> g(B().lock);
    backend = B().backend;
    driver = B().driver;
  }
  if (!IsHeadless() && backend) return backend(model);
  model.Initialize();
  return driver ? driver(model) : 2;
}

}  // namespace platform
