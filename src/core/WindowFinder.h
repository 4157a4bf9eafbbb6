#pragma once
// Finds the top-level window of another running instance: every window of
// the toolkit back-end publishes itself in the runtime folder with its class
// and process, which this finder walks.

#include <string>

#include "platform/SystemServices.h"

class WindowFinder {
 public:
  // executablePath: when given, the window's process must run a program
  // file with the same stem (exact, case-sensitive); windowClass: when not
  // empty, the class must match exactly. False when no window matches.
  bool Find(const std::string* executablePath, const std::string& windowClass);
  const platform::InstanceWindow& Found() const { return found_; }
  // Asks the found window to show itself normally and come to the front.
  bool RaiseFound() const;

 private:
  std::string stem_;
  std::string windowClass_;
  platform::InstanceWindow found_;
};
