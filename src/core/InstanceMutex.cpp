/*
 * Turns the program's path into a lock name, tries to take that lock, and when it is already held
 * brings the running instance's window to the front.
 */
#include "core/InstanceMutex.h"

#include <algorithm>

#include "core/Path.h"
#include "core/String.h"
#include "core/WindowFinder.h"
#include "platform/TextCodec.h"

InstanceMutex::~InstanceMutex() { Release(); }

bool InstanceMutex::Acquire(const std::string& name) {
  Release();
  return lock_.Acquire(platform::Cp932ToUtf8(name));
}

void InstanceMutex::Release() { lock_.Release(); }

std::string MakeInstanceMutexName(const std::string& programPath) {
  // The cut may split a double-byte character; the loop's skip then just runs past the end.
  std::string name = programPath.substr(0, std::min<size_t>(programPath.size(), 512));
  for (size_t i = 0; i < name.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(name[i]);
    if (IsSjisLeadByte(c)) {
      ++i;  // the trail byte is never changed
      continue;
    }
    if (c == '\\' || c == '/') name[i] = '+';
  }
  if (name.empty()) name = "Sorvane";  // the path could not be read
  return name;
}

void CheckSingleInstance(SingleInstanceGuard& guard, bool matchExecutable, const std::string* programPath,
                         const char* windowClass) {
  std::string path = programPath ? *programPath : GetProgramFilePath();
  std::string name = MakeInstanceMutexName(path);
  // Acquire answers true when another process holds the name, so false here means this start is
  // the first.
  if (!guard.Acquire(name)) {
    guard.SetFirstInstance(true);
    return;
  }
  guard.SetFirstInstance(false);
  WindowFinder finder;
  if (finder.Find(matchExecutable ? &path : nullptr, windowClass)) finder.RaiseFound();
}
