/*
 * Answers questions about the machine and its mounts, starts programs, opens web addresses and
 * lets running copies of the program find each other. The instance code works from one runtime
 * folder: a lock file there shows a start that another copy holds the name, sockets there or in a
 * short folder derived from it stand for windows, and a raise request goes to one such socket. Web
 * addresses and idle requests go to installed callbacks, copied under a mutex and called after its
 * release. Termination signals set a flag for the program to poll. Failures come back as false,
 * empty or default values.
 */
#include "platform/SystemServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include "platform/Clock.h"
#include "platform/Platform.h"

// Handed to posix_spawn, so a started program inherits this process's environment.
extern char** environ;

namespace platform {

// --- Processor ---------------------------------------------------------------

bool Cpuid(uint32_t leaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // The top bit of the leaf picks the basic or the extended range, and each range has its own
  // highest leaf. Leaf 0x80000002 is therefore checked against the limit reported for 0x80000000.
  unsigned maxLeaf = __get_cpuid_max(leaf & 0x80000000u, nullptr);
  if (maxLeaf == 0 || leaf > maxLeaf) {
    // An unsupported leaf gives zeroed registers and false, so a caller that tests feature bits
    // without looking at the result finds none set.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    return maxLeaf != 0 && leaf <= maxLeaf;
  }
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  (void)leaf;
  return false;
#endif
}

bool OsSupportsSimd() {
#if defined(__x86_64__)
  // Every x86-64 system saves the SSE registers across task switches.
  return true;
#elif defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse");
#else
  return false;
#endif
}

uint32_t ReadTimeStampCounter() {
  if (IsVirtualClock()) return static_cast<uint32_t>(ReadVirtualTimeStamp());
#if defined(__x86_64__) || defined(__i386__)
  uint32_t r[4];
  // Bit 4 of EDX in leaf 1 says that the processor has a time stamp counter; without it the result
  // is 0.
  if (!Cpuid(1, r) || (r[3] & (1u << 4)) == 0) return 0;
  // Only the low 32 bits are kept, so the value wraps: at 3 GHz after about 1.4 seconds.
  // Differences must be taken in unsigned 32-bit arithmetic.
  return static_cast<uint32_t>(__rdtsc());
#else
  return 0;
#endif
}

// --- Memory and version -----------------------------------------------------

MemoryStatus QueryMemoryStatus() {
  MemoryStatus m;
  struct sysinfo si;
  if (sysinfo(&si) != 0) return m;
  // The counts are in units of mem_unit bytes; a 0 there is taken as 1 so that the sizes do not
  // all become 0. Widening before the multiplication avoids overflow where long has 32 bits.
  uint64_t unit = si.mem_unit ? si.mem_unit : 1;
  m.totalPhysical = uint64_t(si.totalram) * unit;
  m.availablePhysical = (uint64_t(si.freeram) + uint64_t(si.bufferram)) * unit;
  m.totalSwap = uint64_t(si.totalswap) * unit;
  m.availableSwap = uint64_t(si.freeswap) * unit;
  return m;
}

OsVersion QueryOsVersion() {
  OsVersion v;
  struct utsname u;
  if (uname(&u) != 0) return v;
  v.sysname = u.sysname;
  v.release = u.release;
  v.version = u.version;
  v.machine = u.machine;
  v.nodename = u.nodename;
  // Reading stops at the first part that does not fit: "6.8.0-45-generic" gives 6, 8 and 0, while
  // "6.8" leaves the patch number at its default.
  std::sscanf(u.release, "%d.%d.%d", &v.major, &v.minor, &v.patch);
  return v;
}

// --- File systems -------------------------------------------------------------

namespace {

// Magic numbers of statfs's f_type.
MountKind KindOfMagic(unsigned long magic) {
  switch (magic) {
    case 0x9660:         // ISO 9660
    case 0x15013346:     // UDF
      return MountKind::Optical;
    case 0x6969:         // NFS
    case 0x517B:         // SMB
    case 0xFF534D42:     // CIFS
    case 0xFE534D42:     // SMB2
    case 0x564C:         // NCP
    case 0x47504653:     // GPFS
    case 0x65735546:     // FUSE (sshfs and the like)
    case 0x61756673:     // AFS
    case 0x6B414653:     // kAFS
    case 0x01021997:     // 9P
      return MountKind::Network;
    case 0x01021994:     // tmpfs
    case 0x858458F6:     // ramfs
      return MountKind::RamDisk;
    case 0x4D44:         // FAT
    case 0x2011BAB0:     // exFAT
      return MountKind::Removable;
    // A magic number not listed above counts as a fixed disk, so Fixed also covers file systems
    // unknown to this table.
    default: return MountKind::Fixed;
  }
}

// Types are compared whole. tmpfs is not in the list, so such mounts are still reported, while an
// overlay mount is left out even when it is the root.
bool IsPseudoFileSystem(const std::string& type) {
  static const char* const kPseudo[] = {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
                                        "pstore", "debugfs", "tracefs", "mqueue", "hugetlbfs", "configfs",
                                        "fusectl", "bpf", "binfmt_misc", "autofs", "rpc_pipefs", "nsfs", "overlay",
                                        "efivarfs", "selinuxfs"};
  for (const char* p : kPseudo)
    if (type == p) return true;
  return false;
}

}  // namespace

MountKind FileSystemKindOf(const std::string& nativePath) {
  struct statfs s;
  if (statfs(nativePath.c_str(), &s) != 0) return MountKind::Unknown;
  return KindOfMagic(static_cast<unsigned long>(s.f_type));
}

std::vector<MountInfo> ListMounts() {
  std::vector<MountInfo> out;
  std::FILE* f = std::fopen("/proc/mounts", "r");
  if (!f) return out;
  char device[1024], point[1024], type[256];
  // The widths are one less than the buffers, leaving room for the terminator. The last part drops
  // the rest of the line, so the next read starts at the next mount.
  while (std::fscanf(f, "%1023s %1023s %255s %*[^\n]", device, point, type) == 3) {
    MountInfo m;
    m.mountPoint = point;
    m.type = type;
    if (IsPseudoFileSystem(m.type)) continue;
    // "\040" and the like stand for blanks in /proc/mounts.
    std::string decoded;
    for (size_t i = 0; i < m.mountPoint.size(); ++i) {
      // A backslash needs three characters after it to be decoded: "\040" is octal 40, that is 32,
      // a blank. The loop's own step then passes the last digit.
      if (m.mountPoint[i] == '\\' && i + 3 < m.mountPoint.size()) {
        decoded += static_cast<char>(std::strtol(m.mountPoint.substr(i + 1, 3).c_str(), nullptr, 8));
        i += 3;
      } else {
        decoded += m.mountPoint[i];
      }
    }
    m.mountPoint = decoded;
    struct statfs s;
    // The decoded path is needed here, as the escaped one names no folder. When the call fails the
    // mount is still listed, with its kind and sizes at their defaults.
    if (statfs(m.mountPoint.c_str(), &s) == 0) {
      m.kind = KindOfMagic(static_cast<unsigned long>(s.f_type));
      m.totalBytes = static_cast<uint64_t>(s.f_blocks) * static_cast<uint64_t>(s.f_bsize);
      // f_bavail counts the blocks open to ordinary users, so space reserved for root is not
      // reported as free.
      m.freeBytes = static_cast<uint64_t>(s.f_bavail) * static_cast<uint64_t>(s.f_bsize);
    }
    out.push_back(m);
  }
  std::fclose(f);
  return out;
}

// --- The program --------------------------------------------------------------

std::string ProgramPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return std::string();
  // readlink writes no terminator, so the length it returns must be used.
  return std::string(buf, static_cast<size_t>(n));
}

std::string PathStem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  // Only the last extension goes: "/opt/a.tar.gz" gives "a.tar". A dot in first place is kept, so
  // ".profile" stays whole.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

// --- Processes --------------------------------------------------------------

std::string FindProgram(const std::string& name) {
  if (name.empty()) return std::string();
  // A name with a slash is not searched for: it is accepted only as an absolute path that can be
  // executed. Results are thus absolute or empty, which is what StartProcess requires of its first
  // argument.
  if (name.find('/') != std::string::npos) {
    if (name[0] == '/' && access(name.c_str(), X_OK) == 0) return name;
    return std::string();
  }
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    // Only absolute folders: a relative PATH entry would depend on the
    // current directory.
    if (!dir.empty() && dir[0] == '/') {
      std::string full = dir + "/" + name;
      struct stat st;
      // Folders can pass the X_OK test too, so the entry must also be a regular file.
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
        return full;
    }
    start = end + 1;
  }
  return std::string();
}

// True means that the program was started. Its exit status is not passed on, even when the call
// waits for the end.
bool StartProcess(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return false;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which stay alive through the spawn; the cast is
  // there because posix_spawn takes non-const pointers. The list must end with a null pointer.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0)
    return false;
  if (wait) {
    int status = 0;
    // A signal can break off the wait with EINTR before the child has ended, so it is tried again;
    // any other error ends the loop.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Reap it in the background so no zombie stays behind.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return true;
}

// --- Web addresses ------------------------------------------------------------

namespace {
struct UrlState {
  std::mutex lock;
  UrlOpener opener;
  std::vector<std::string> recorded;
};
UrlState& Urls() {
  static UrlState s;
  return s;
}
bool IsWebAddress(const std::string& url) {
  auto starts = [&](const char* p) { return url.compare(0, std::strlen(p), p) == 0; };
  if (!(starts("http://") || starts("https://"))) return false;
  // The bytes must be unsigned: as negative chars, those from 0x80 up would fall under the 0x20
  // limit and be refused.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;  // no blanks or controls
  return true;
}
}  // namespace

bool OpenUrl(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  UrlOpener opener;
  {
    std::lock_guard<std::mutex> g(Urls().lock);
    if (IsHeadless()) {
      Urls().recorded.push_back(url);
      return true;
    }
    opener = Urls().opener;
  }
  // Called after the lock is released, so an opener may itself use the functions that take this
  // lock.
  if (opener) return opener(url);
  std::string xdg = FindProgram("xdg-open");
  if (xdg.empty()) return false;
  // The address is passed as one argument without a shell, so characters such as "&" keep their
  // plain meaning. True means only that xdg-open was started.
  return StartProcess({xdg, url}, false);
}

void SetUrlOpener(UrlOpener opener) {
  std::lock_guard<std::mutex> g(Urls().lock);
  Urls().opener = std::move(opener);
}

std::vector<std::string> RecordedUrls() {
  std::lock_guard<std::mutex> g(Urls().lock);
  return Urls().recorded;
}

void ClearRecordedUrls() {
  std::lock_guard<std::mutex> g(Urls().lock);
  Urls().recorded.clear();
}

// --- Single instance ------------------------------------------------------------

namespace {
// A socket's path holds at most 107 bytes, and the toolkit's local server
// refuses one of exactly 107 (it keeps a byte more).
constexpr size_t kMaxSocketPath = 106;
// Room kept for a socket's own name ("win-KX_SORVANE_CONFIG.4194304" is
// 29 bytes): a folder longer than this cannot hold the sockets.
constexpr size_t kSocketNameRoom = 40;
// 106 - 1 - 40 = 65 bytes for the folder; the 1 is the slash before the socket's name.
constexpr size_t kMaxSocketDir = kMaxSocketPath - 1 - kSocketNameRoom;

// A folder of our own, closed to other users.
bool UsableDir(const std::string& dir) {
  struct stat st;
  // lstat does not follow links, so a symbolic link in the folder's place is refused even when it
  // leads to a folder of this user.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  // Any right of group or others is taken away: 0755 & 077 is 055, so the mode becomes 0700. If
  // that fails the folder is not used.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

// The user's own short folder: $XDG_RUNTIME_DIR/sorvane, else
// /tmp/sorvane-<uid>; made when missing, refused when another user owns
// it. Short enough for the sockets whatever folder the program lies in.
std::string UserRuntimeDir() {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x && x[0] == '/') {
    std::string dir = std::string(x) + "/sorvane";
    if (dir.size() <= kMaxSocketDir) {
      // The result is ignored because the folder usually exists already; UsableDir decides whether
      // it will do.
      mkdir(dir.c_str(), 0700);
      if (UsableDir(dir)) return dir;
    }
  }
  std::string dir = "/tmp/sorvane-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  if (UsableDir(dir)) return dir;
  return std::string();
}

std::string HashHex(const std::string& text) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  // Arithmetic on the unsigned 64-bit value wraps by design. The digits must be the same in every
  // process, since lock files and socket folders are found by names built from them.
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(h));
  return hex;
}
}  // namespace

std::string RuntimeDir() {
  if (const char* d = std::getenv("SORVANE_RUNTIME_DIR"); d && *d) {
    mkdir(d, 0700);
    return d;
  }
  return UserRuntimeDir();
}

std::string SocketDir() {
  std::string dir = RuntimeDir();
  if (dir.empty() || dir.size() <= kMaxSocketDir) return dir;
  // A runtime folder too deep for a socket (one named by
  // SORVANE_RUNTIME_DIR): its sockets go to a folder of the user's short
  // one named from a hash of it, so that two runtime folders never share
  // their windows.
  std::string base = UserRuntimeDir();
  if (base.empty()) return std::string();
  std::string sub = base + "/rt-" + HashHex(dir);
  mkdir(sub.c_str(), 0700);
  return UsableDir(sub) ? sub : std::string();
}

std::string InstanceLock::LockPath(const std::string& name) {
  std::string n;
  for (char c : name) n.push_back(c == '/' ? '+' : c);
  // File names are limited to 255 bytes: keep the tail and add a hash of
  // the whole name.
  if (n.size() > 200) n = HashHex(name) + n.substr(n.size() - 160);
  std::string dir = RuntimeDir();
  if (dir.empty()) return std::string();
  return dir + "/" + n + ".lock";
}

InstanceLock::~InstanceLock() { Release(); }

// Returns true when the lock is held elsewhere, not when it was taken. False covers both a lock
// now held in fd_ and a failure to open or lock the file, so a start goes ahead in either case.
bool InstanceLock::Acquire(const std::string& name) {
  // Must come first: flock belongs to the open file, so a second open of the same name would find
  // this object's own lock busy.
  Release();
  std::string path = LockPath(name);
  if (path.empty()) return false;
  // O_CLOEXEC keeps programs started from here from inheriting the descriptor, which would hold
  // the lock after this process has ended.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno.
    bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy;
  }
  fd_ = fd;
  return false;
}

// The lock file itself stays. Removing it would let one process lock a new file of the same name
// while another still holds the old one.
void InstanceLock::Release() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
  }
}

std::string InstanceWindowSocketPath(const std::string& className, int pid) {
  std::string dir = SocketDir();
  if (dir.empty()) return std::string();
  // ListInstanceWindows takes this form apart again, so the prefix and the dot before the pid must
  // change in both places.
  std::string path = dir + "/win-" + className + "." + std::to_string(pid);
  // A class name too long for a socket publishes no window.
  if (path.size() > kMaxSocketPath) return std::string();
  return path;
}

std::vector<InstanceWindow> ListInstanceWindows() {
  std::vector<InstanceWindow> out;
  std::string dir = SocketDir();
  if (dir.empty()) return out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, 4, "win-") != 0) continue;
    // The last dot splits the name, so a class name may hold dots: "win-a.b.123" gives class "a.b"
    // and pid 123. An empty class or a pid that is not positive is skipped.
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot <= 4) continue;
    int pid = std::atoi(name.c_str() + dot + 1);
    if (pid <= 0) continue;
    // A socket left behind by an ended process.
    if (kill(pid, 0) != 0 && errno == ESRCH) continue;
    InstanceWindow w;
    w.pid = pid;
    w.className = name.substr(4, dot - 4);
    w.socketPath = dir + "/" + name;
    char buf[4096];
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    ssize_t n = readlink(exe.c_str(), buf, sizeof(buf) - 1);
    // If the link cannot be read the window is still listed, without a program path.
    if (n > 0) w.programPath.assign(buf, static_cast<size_t>(n));
    out.push_back(w);
  }
  closedir(d);
  return out;
}

bool SendRaiseRequest(const std::string& socketPath) {
  struct sockaddr_un addr;
  // An equal length is refused too, since one byte must remain for the terminator that the memset
  // below supplies.
  if (socketPath.size() >= sizeof(addr.sun_path)) return false;
  // Non-blocking: a window that does not accept never holds up a start.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
  bool ok = connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)) == 0;
  if (ok) {
    const char* req = kRaiseRequest;
    size_t len = std::strlen(req);
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
    // program. Success means that all bytes were handed over, not that the window was raised.
    ok = send(fd, req, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len);
  }
  close(fd);
  return ok;
}

// --- Ending on request ---------------------------------------------------------

namespace {
volatile sig_atomic_t g_terminate = 0;
// Only sets the flag, because little else is allowed inside a signal handler; the program must
// poll TerminationRequested to act on it.
extern "C" void OnTerminationSignal(int) { g_terminate = 1; }
}  // namespace

void InstallTerminationHandler() {
  struct sigaction sa;
  // Leaves sa_flags at 0, without SA_RESTART, so a signal can end a blocking call with EINTR and
  // let its caller look at the flag.
  std::memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

bool TerminationRequested() { return g_terminate != 0; }
void ClearTerminationRequest() { g_terminate = 0; }
void RequestTermination() { g_terminate = 1; }

}  // namespace platform

namespace platform {

namespace {
struct Inhibit {
  std::mutex lock;
  IdleInhibitor inhibitor;
  bool screenSaver = false, sleep = false;
};
Inhibit& I() {
  static Inhibit i;
  return i;
}
}  // namespace

void InhibitIdle(bool screenSaver, bool sleep) {
  IdleInhibitor f;
  {
    std::lock_guard<std::mutex> g(I().lock);
    // Stored even when headless or without an inhibitor, so LastIdleInhibit reports the last
    // request, not whether it took effect.
    I().screenSaver = screenSaver;
    I().sleep = sleep;
    if (!IsHeadless()) f = I().inhibitor;
  }
  if (f) f(screenSaver, sleep);
}

void SetIdleInhibitor(IdleInhibitor inhibitor) {
  std::lock_guard<std::mutex> g(I().lock);
  I().inhibitor = std::move(inhibitor);
}

void LastIdleInhibit(bool& screenSaver, bool& sleep) {
  std::lock_guard<std::mutex> g(I().lock);
  screenSaver = I().screenSaver;
  sleep = I().sleep;
}

}  // namespace platform
