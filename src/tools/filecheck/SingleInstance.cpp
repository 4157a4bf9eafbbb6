#include "tools/filecheck/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

}  // namespace

std::string LockNameForPath(const std::string& programPath) {
  std::string name = programPath;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '+';
  }
  constexpr size_t kMaxName = 200;  // room for ".lock" within NAME_MAX
  if (name.size() > kMaxName) name = name.substr(0, 160) + "-" + HexDigestOf(programPath);
  return name;
}

std::string DefaultLockDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    struct stat st;
    if (runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  }
  if (const char* tmp = std::getenv("TMPDIR")) {
    struct stat st;
    if (tmp[0] == '/' && stat(tmp, &st) == 0 && S_ISDIR(st.st_mode)) return tmp;
  }
  return "/tmp";
}

SingleInstance::SingleInstance(std::string directory, std::string name)
    : directory_(std::move(directory)), name_(std::move(name)) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
}

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::SocketPath() const {
  // A socket's path holds at most 107 bytes, and the local server refuses
  // one of exactly 107 (it keeps a byte more); a folder too deep for one
  // falls back to the temporary folder, under a name made from the lock's
  // path.
  constexpr size_t kMaxSocketPath = 106;
  const std::string tag = HexDigestOf(LockPath()).substr(0, 16);
  std::string path = directory_ + "/hashwick-" + tag + ".sock";
  if (path.size() <= kMaxSocketPath) return path;
  path = "/tmp/hashwick-" + tag + ".sock";
  return path;
}

bool SingleInstance::Acquire() {
  if (fd_ >= 0) return true;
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
