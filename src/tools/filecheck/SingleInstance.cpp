#include "tools/filecheck/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/filecheck/Md5Hasher.h"

namespace hashwick {
namespace {

std::string HexDigestOf(const std::string& text) {
  Md5Hasher hasher;
  hasher.SetMode(Md5Hasher::kBuffer);
  uint8_t digest[16];
  if (hasher.Digest(text.data(), text.size(), digest) != 0) return "0";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool IsDirectory(const char* path) {
  struct stat st;
  return path != nullptr && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Refused(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return std::string();
}

}  // namespace

std::string PrivateDirectory(const std::string& parent, std::string* why) {
  const uid_t uid = geteuid();
  std::string dir = parent;
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  dir += "/hashwick-" + std::to_string(uid);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Refused(why, "cannot make the folder " + dir + " (" + std::strerror(errno) + ")");
  // Checked without following a link: the folder must be the user's own,
  // closed to everyone else, or another user could have made it (or a link
  // in its place) to take our names or answer our socket.
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0)
    return Refused(why, "cannot examine the folder " + dir + " (" + std::strerror(errno) + ")");
  if (S_ISLNK(st.st_mode)) return Refused(why, dir + " is a symbolic link, not a folder of its own");
  if (!S_ISDIR(st.st_mode)) return Refused(why, dir + " is not a folder");
  if (st.st_uid != uid) return Refused(why, "the folder " + dir + " belongs to another user");
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
    return Refused(why, "the folder " + dir + " has the mode " + mode + ", not 700 (closed to other users)");
  }
  return dir;
}

std::string LockNameForPath(const std::string& programPath) {
  std::string name = programPath;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '+';
  }
  constexpr size_t kMaxName = 200;  // room for ".lock" within NAME_MAX
  if (name.size() > kMaxName) name = name.substr(0, 160) + "-" + HexDigestOf(programPath);
  return name;
}

std::string DefaultLockDirectory(std::string* why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (IsDirectory(runtime)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return PrivateDirectory(IsDirectory(tmp) ? std::string(tmp) : std::string("/tmp"), why);
}

SingleInstance::SingleInstance(std::string directory, std::string name)
    : directory_(std::move(directory)), name_(std::move(name)) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::SocketPath(std::string* why) const {
  if (directory_.empty()) return std::string();
  // A socket's path holds at most 107 bytes, and the local server refuses
  // one of exactly 107 (it keeps a byte more); a folder too deep for one
  // falls back to the user's runtime folder, else to the user's private
  // folder in /tmp (a name in the shared /tmp itself could be taken, or
  // answered, by another user), under a name made from the lock's path.
  constexpr size_t kMaxSocketPath = 106;
  const std::string name = "/hashwick-" + HexDigestOf(LockPath()).substr(0, 16) + ".sock";
  std::string path = directory_ + name;
  if (path.size() <= kMaxSocketPath) return path;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (IsDirectory(runtime)) {
    path = runtime + name;
    if (path.size() <= kMaxSocketPath) return path;
  }
  const std::string dir = PrivateDirectory("/tmp", why);
  if (dir.empty()) return std::string();
  return dir + name;  // at most 55 bytes
}

bool SingleInstance::Acquire() {
  if (fd_ >= 0 || directory_.empty()) return true;
  const std::string path = LockPath();
  // The holder removes the file when it ends; a copy that locked a file
  // just removed tries again on the new one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return true;  // no lock possible here: run unguarded
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      close(fd);
      if (err == EWOULDBLOCK) return false;
      return true;
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      fd_ = fd;
      const std::string pid = std::to_string(getpid()) + "\n";
      if (ftruncate(fd, 0) == 0) {
        [[maybe_unused]] ssize_t w = write(fd, pid.data(), pid.size());
      }
      return true;
    }
    close(fd);
  }
  return true;
}

void SingleInstance::Release() {
  if (fd_ < 0) return;
  unlink(LockPath().c_str());  // while still locked, see Acquire
  close(fd_);
  fd_ = -1;
}

}  // namespace hashwick
