#include "core/WindowFinder.h"

#include "platform/TextCodec.h"

bool WindowFinder::Find(const std::string* executablePath, const std::string& windowClass) {
  found_ = platform::InstanceWindow{};
  // The stem is compared with the process's program file as the system
  // names it (UTF-8); a CP932 path is converted first, "\" read as "/".
  stem_.clear();
  if (executablePath) {
    std::string p = platform::Cp932ToUtf8(*executablePath);
    for (char& c : p)
      if (c == '\\') c = '/';
    stem_ = platform::PathStem(p);
  }
  windowClass_ = windowClass;
  for (const platform::InstanceWindow& w : platform::ListInstanceWindows()) {
    if (!stem_.empty()) {
      if (w.programPath.empty() || platform::PathStem(w.programPath) != stem_) continue;
    }
    if (!windowClass_.empty() && w.className != windowClass_) continue;
    found_ = w;
    return true;
  }
  return false;
}

bool WindowFinder::RaiseFound() const {
  if (found_.socketPath.empty()) return false;
  return platform::SendRaiseRequest(found_.socketPath);
}
