#pragma once
// Machine and operating-system services: processor identification, memory,
// the system's version, the program's own path, starting processes,
// opening web addresses, the single-instance lock and the channel through
// which a second start asks the first instance to raise its window.
// Texts here are UTF-8 (the engine converts its CP932 text at the call).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// --- Processor ---
// Runs CPUID (leaf, subleaf 0); false on processors without it.
bool Cpuid(uint32_t leaf, uint32_t regs[4]);  // eax, ebx, ecx, edx
// Whether the system lets programs use SSE registers.
bool OsSupportsSimd();
// Low 32 bits of the time-stamp counter, 0 where there is none. On the
// virtual clock: the virtual counter (platform/Clock.h,
// ReadVirtualTimeStamp), so headless runs repeat exactly.
uint32_t ReadTimeStampCounter();

// --- Memory ---
struct MemoryStatus {
  uint64_t totalPhysical = 0;
  uint64_t availablePhysical = 0;
  uint64_t totalSwap = 0;
  uint64_t availableSwap = 0;
};
MemoryStatus QueryMemoryStatus();

// --- System version (uname) ---
struct OsVersion {
  std::string sysname;  // "Linux"
  std::string release;  // "6.1.0-13-amd64"
  std::string version;
  std::string machine;
  std::string nodename;  // the computer's name
  int major = 0, minor = 0, patch = 0;  // parsed from release
};
OsVersion QueryOsVersion();

// --- File systems ---
enum class MountKind { Fixed, Removable, Network, Optical, RamDisk, Unknown };
struct MountInfo {
  std::string mountPoint;  // native path
  std::string type;        // the file system's type ("ext4", "nfs", ...)
  MountKind kind = MountKind::Unknown;
  uint64_t totalBytes = 0;
  uint64_t freeBytes = 0;
};
// The mounted file systems (from /proc/mounts), pseudo file systems left out.
std::vector<MountInfo> ListMounts();
// The kind of file system holding a native path (statfs).
MountKind FileSystemKindOf(const std::string& nativePath);

// --- The program ---
// Absolute path of the running program file (empty when unknown).
std::string ProgramPath();
// Stem of a path's file name ("/a/b/Sorvane.bin" -> "Sorvane").
std::string PathStem(const std::string& path);

// --- Processes ---
// Searches PATH for an executable; an absolute result, or empty.
std::string FindProgram(const std::string& name);
// Starts argv[0] with the arguments argv[1..] (no shell). argv[0] must be an
// absolute path. With wait, waits for the process to end. False when the
// process could not be started.
bool StartProcess(const std::vector<std::string>& argv, bool wait);

// --- Web addresses ---
// Opens an http:// or https:// address with the desktop's URL opener.
// Other schemes are refused. Headless: recorded, nothing started.
bool OpenUrl(const std::string& url);
using UrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(UrlOpener opener);  // the toolkit back-end's opener
std::vector<std::string> RecordedUrls();
void ClearRecordedUrls();

// --- Single instance ---
// Folder for the program's locks: $SORVANE_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/sorvane when that is short enough for the sockets, else
// /tmp/sorvane-<uid> (created, mode 0700, refused when another user owns
// it). Never below the program's own folder, so that a deep install does
// not matter.
std::string RuntimeDir();
// Folder for the windows' sockets, whose paths hold at most 106 bytes: the
// runtime folder, or when that is too deep (a long $SORVANE_RUNTIME_DIR)
// "rt-<hash of it>" in the user's short folder above. Empty when none can
// be had.
std::string SocketDir();

// An exclusive lock file in the runtime folder named after `name`. Holding
// it marks the first instance; it is released on Release or destruction
// (and by the system when the process ends).
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // Returns true when another process already holds the name. A lock that
  // cannot be created counts as free (nothing to defer to).
  bool Acquire(const std::string& name);
  void Release();
  bool IsHeld() const { return fd_ >= 0; }
  // The file used for a name (long names are shortened with a hash).
  static std::string LockPath(const std::string& name);

 private:
  int fd_ = -1;
};

// Windows of running instances that listen for a raise request: each
// window of a toolkit back-end publishes a socket named
// "win-<class>.<pid>" in the socket folder (SocketDir).
struct InstanceWindow {
  int pid = 0;
  std::string className;
  std::string socketPath;
  std::string programPath;  // the process's program file ("" when unknown)
};
// Empty when no socket folder can be had or the path would be too long for
// a socket.
std::string InstanceWindowSocketPath(const std::string& className, int pid);
// Live published windows (stale sockets of ended processes are skipped).
std::vector<InstanceWindow> ListInstanceWindows();
// Asks the window behind a published socket to show itself and come to the
// front. False when nobody answers.
bool SendRaiseRequest(const std::string& socketPath);
// The request line a window expects on its socket.
constexpr const char* kRaiseRequest = "raise\n";

// --- Screen saver and sleep ---
// Asks the desktop not to start the screen saver (nor blank the monitor)
// and not to suspend, while the flags are on. The toolkit back-end asks the
// desktop's services on the session bus; without one nothing happens.
// Headless: the last request is only remembered.
void InhibitIdle(bool screenSaver, bool sleep);
using IdleInhibitor = std::function<void(bool screenSaver, bool sleep)>;
void SetIdleInhibitor(IdleInhibitor inhibitor);
void LastIdleInhibit(bool& screenSaver, bool& sleep);

// --- Ending on request ---
// SIGTERM, SIGINT and SIGHUP ask the program to end like a window close;
// the main loop polls the flag.
void InstallTerminationHandler();
bool TerminationRequested();
void ClearTerminationRequest();
// Asks the program to end as the signals do (the window destroyed from
// outside).
void RequestTermination();

}  // namespace platform
