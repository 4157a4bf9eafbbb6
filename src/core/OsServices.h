#pragma once
// Thin services over the operating system for the application frame:
// processes, web addresses, the (absent) registry, menu flags and the input
// method of a window.
//
// There is no registry on this system: keys answer "not found" and nothing
// is ever created. Processes start from an argument vector with an absolute
// program file, never from a command line handed to a shell.

#include <cstdint>
#include <string>
#include <vector>

#include "core/AppRegistry.h"

constexpr int32_t kRegistryNotFound = 2;

class RegistryKey {
 public:
  // Opens nothing and creates nothing: the result is "not found".
  void Create(const std::string& subkey, uint32_t root);
  // The code of the last lookup (kRegistryNotFound); out becomes empty.
  int32_t QueryString(const std::string& valueName, std::string& out);
  void Close() {}
  int32_t Result() const { return result_; }

 private:
  int32_t result_ = kRegistryNotFound;
};

// Starts a program: argv[0] is an absolute program file or a bare program
// name found on PATH (a relative path with a folder is refused). CP932
// texts. 0 started, 1 failed. With wait, waits for the process to end.
int32_t RunProcess(const std::vector<std::string>& argv, bool wait);

// Opens a web address (http:// or https://) with the desktop's opener:
// 0 done, 1 failed. Other targets are refused (1).
int32_t ShellOpen(const std::string& target);

// File associations: results 0 found, 11 the first key cannot be opened,
// 12 its value is missing, 21 the second key cannot be opened. With no
// registry, always 11.
int32_t FindAssociatedProgram(const std::string& extension, std::string& out);
int32_t FindAssociatedCommand(const std::string& extension, std::string& out);
// -1: no program is registered for the document's extension.
int32_t OpenWithAssociatedProgram(const std::string& document, const std::string& arguments);

// Menu item flags (disabled items are grey; checked items carry the mark).
constexpr uint32_t kMenuEnabled = 0;
constexpr uint32_t kMenuGrayed = 1;
constexpr uint32_t kMenuChecked = 8;
constexpr uint32_t kMenuUnchecked = 0;
inline uint32_t MenuEnableFlag(bool enabled) { return enabled ? kMenuEnabled : kMenuGrayed; }
inline uint32_t MenuCheckFlag(bool checked) { return checked ? kMenuChecked : kMenuUnchecked; }

// Detaches the input method from a window (kept: the state it had);
// detaching twice keeps the first state; reattaching without one does
// nothing.
void DisableImeForWindow(WindowHandle window);
void ReattachIme(WindowHandle window);
bool IsImeDetached();
