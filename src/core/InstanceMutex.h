#pragma once
// The single-instance guard: a lock named after the program's own path,
// taken before the window exists and held until the program entry returns.
// A second start of the same program file finds the lock taken, asks the
// first instance's window (by default of the game's class "KX_SORVANE") to
// come to the front and ends.

#include <cstdint>
#include <string>

#include "platform/SystemServices.h"

class InstanceMutex {
 public:
  InstanceMutex() = default;
  virtual ~InstanceMutex();
  // Releases any lock held, then takes the named one. True when another
  // process already holds that name.
  bool Acquire(const std::string& name);
  void Release();
  bool IsHeld() const { return lock_.IsHeld(); }

 private:
  platform::InstanceLock lock_;
};

class SingleInstanceGuard : public InstanceMutex {
 public:
  bool IsFirstInstance() const { return firstInstance_; }
  void SetFirstInstance(bool first) { firstInstance_ = first; }

 private:
  bool firstInstance_ = false;
};

// The lock name for a program path (CP932): every "\" and "/" becomes "+",
// stepping over double-byte characters so that a trail byte 0x5C stays; at
// most 512 bytes are looked at.
std::string MakeInstanceMutexName(const std::string& programPath);

// The game's main window class, the one the guard looks for by default.
constexpr const char* kMainWindowClass = "KX_SORVANE";

// Fills the guard for the running program (or for `programPath` when given,
// for tests). When another instance holds the lock, its window of class
// `windowClass` (with matchExecutable, only one of the same program file) is
// raised.
void CheckSingleInstance(SingleInstanceGuard& guard, bool matchExecutable,
                         const std::string* programPath = nullptr,
                         const char* windowClass = kMainWindowClass);
