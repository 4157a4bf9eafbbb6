/*
 * Passes process, web address and input method requests to the platform layer, and answers
 * registry and file association lookups with fixed failure codes. CP932 text is converted to UTF-8
 * on the way. The input method part holds one saved state for the whole process, so while one
 * window is detached, detaching another does nothing.
 */
#include "core/OsServices.h"

#include "core/MessageListener.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"

void RegistryKey::Create(const std::string& subkey, uint32_t root) {
  (void)subkey;
  (void)root;
  result_ = kRegistryNotFound;
}

int32_t RegistryKey::QueryString(const std::string& valueName, std::string& out) {
  (void)valueName;
  out.clear();
  return kRegistryNotFound;
}

int32_t RunProcess(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty() || argv[0].empty()) return 1;
  std::vector<std::string> args;
  for (const std::string& a : argv) args.push_back(platform::Cp932ToUtf8(a));
  // These checks use the converted text: in CP932 the second byte of a character can be 0x5C,
  // which the search for a backslash would take for a separator.
  if (args[0][0] != '/') {
    // A bare name is looked up on PATH; a relative path would depend on
    // the current folder and is refused.
    if (args[0].find('/') != std::string::npos || args[0].find('\\') != std::string::npos) return 1;
    args[0] = platform::FindProgram(args[0]);
    if (args[0].empty()) return 1;
  }
  return platform::StartProcess(args, wait) ? 0 : 1;
}

int32_t ShellOpen(const std::string& target) {
  return platform::OpenUrl(platform::Cp932ToUtf8(target)) ? 0 : 1;
}

int32_t FindAssociatedProgram(const std::string& extension, std::string& out) {
  (void)extension;
  out.clear();
  return 11;
}

int32_t FindAssociatedCommand(const std::string& extension, std::string& out) {
  (void)extension;
  out.clear();
  return 11;
}

int32_t OpenWithAssociatedProgram(const std::string& document, const std::string& arguments) {
  (void)document;
  (void)arguments;
  return -1;
}

namespace {
bool g_imeKept = false;
bool g_imeState = true;
}  // namespace

void DisableImeForWindow(WindowHandle window) {
  if (g_imeKept || window == nullptr) return;
  platform::Window* w = ToWindow(window);
  // Must be read before the input method is switched off below, or ReattachIme would restore the
  // disabled state.
  g_imeState = w->IsInputMethodEnabled();
  g_imeKept = true;
  w->SetInputMethodEnabled(false);
}

void ReattachIme(WindowHandle window) {
  if (!g_imeKept || window == nullptr) return;
  // The saved state goes to the window passed in; which window it was read from is not recorded.
  ToWindow(window)->SetInputMethodEnabled(g_imeState);
  g_imeKept = false;
}

bool IsImeDetached() { return g_imeKept; }
