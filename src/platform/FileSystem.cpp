// POSIX file layer: maps engine paths (CP932, backslashes) to the file
// system and does the few file operations the engine needs.
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/TextCodec.h"

namespace platform {
namespace {

// Set on failure only and not cleared by a success, so it means something only right after a call
// has failed.
thread_local int t_lastError = 0;

// First byte of a two-byte CP932 character. Half-width katakana, 0xA1 to 0xDF, are single bytes
// and lie between the two ranges.
bool IsLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

bool Exists(const std::string& p) {
  struct stat st;
  // lstat, not stat: a link whose target is gone still counts as an existing name.
  return ::lstat(p.c_str(), &st) == 0;
}

// CP932 engine path -> UTF-8 path with "/" separators, drive dropped.
std::string ToPosixText(std::string_view enginePath) {
  std::string s;
  s.reserve(enginePath.size());
  for (size_t i = 0; i < enginePath.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(enginePath[i]);
    // A trail byte can be 0x5C, the backslash code, as in the pair 0x95 0x5C. Copying both bytes
    // together keeps it from being taken for a separator.
    if (IsLead(b) && i + 1 < enginePath.size()) {
      s.push_back(enginePath[i]);
      s.push_back(enginePath[++i]);
    } else {
      s.push_back(b == '\\' ? '/' : static_cast<char>(b));
    }
  }
  // "C:/x" -> "/x": the drive has no meaning here.
  if (s.size() >= 2 && s[1] == ':' &&
      ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    s.erase(0, 2);
    // "C:" and "C:x" also become absolute, as "/" and "/x".
    if (s.empty() || s[0] != '/') s.insert(s.begin(), '/');
  }
  return Cp932ToUtf8(s);
}

}  // namespace

// The common case is one look-up of the whole path; only when that fails are folders scanned for a
// name in another letter case. With /Game/Title.txt on disk, "\game\title.txt" first becomes
// "/game/title.txt", then "game" is matched to "Game" and "title.txt" to "Title.txt".
std::string NativePath(std::string_view enginePath) {
  std::string full = ToPosixText(enginePath);
  if (full.empty() || Exists(full)) return full;

  // Walk the components, replacing each missing one by a case variant.
  std::string out = full[0] == '/' ? "/" : "";
  size_t pos = 0;
  while (pos < full.size()) {
    size_t slash = full.find('/', pos);
    size_t end = slash == std::string::npos ? full.size() : slash;
    std::string_view comp(full.data() + pos, end - pos);
    pos = end + (slash == std::string::npos ? 0 : 1);
    if (comp.empty()) continue;
    std::string candidate = out + std::string(comp);
    if (comp == "." || comp == ".." || Exists(candidate)) {
      out = candidate;
    } else {
      std::string found;
      if (DIR* d = ::opendir(out.empty() ? "." : out.c_str())) {
        while (dirent* e = ::readdir(d)) {
          // The first match in readdir order wins when several names differ only in case.
          if (EqualsIgnoringAsciiCase(e->d_name, comp)) {
            found = e->d_name;
            break;
          }
        }
        ::closedir(d);
      }
      if (found.empty()) {
        // Nothing matches: the rest stays as given.
        out = candidate;
        // pos is already past the slash, so it is put back: for New/Sub/a.txt with New missing,
        // out is "New" and the rest is "Sub/a.txt".
        if (pos < full.size()) out += "/" + full.substr(pos);
        if (!full.empty() && full.back() == '/' && out.back() != '/') out += '/';
        return out;
      }
      out += found;
    }
    if (pos < full.size() || full.back() == '/') out += '/';
  }
  return out;
}

// Follows links, so one that leads nowhere is Missing.
PathKind GetPathKind(std::string_view enginePath) {
  std::string p = NativePath(enginePath);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) != 0) {
    t_lastError = errno;
    return PathKind::Missing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::File;
  if (S_ISDIR(st.st_mode)) return PathKind::Directory;
  return PathKind::Other;
}

bool GetFileSize(std::string_view enginePath, uint64_t& size) {
  std::string p = NativePath(enginePath);
  struct stat st;
  if (p.empty() || ::stat(p.c_str(), &st) != 0) {
    t_lastError = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    // Used for whatever is not a regular file, devices and pipes included; size is left untouched.
    t_lastError = EISDIR;
    return false;
  }
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

std::FILE* OpenFile(std::string_view enginePath, const char* mode) {
  std::string p = NativePath(enginePath);
  if (p.empty()) {
    t_lastError = ENOENT;
    return nullptr;
  }
  return OpenNativeFile(p, mode);
}

namespace {
// Opens without waiting and refuses what is not a regular file: a named pipe
// (or a link to one) would hold the open, or the first read, until a writer
// came, and a directory or a device is no file to read. The descriptor
// blocks again once it is known to be a file. -1 with t_lastError set.
int OpenRegularFile(const std::string& nativePath, int flags, mode_t perm) {
  // O_NONBLOCK is for the open itself: a pipe does not hold it up and is then refused below.
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal, and O_CLOEXEC keeps
  // the descriptor out of programs started with exec.
  int fd = ::open(nativePath.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, perm);
  if (fd < 0) {
    t_lastError = errno;
    return -1;
  }
  struct stat st;
  // Asks about the descriptor, not the name, so the file checked is the file opened even if the
  // name changes meanwhile.
  if (::fstat(fd, &st) != 0) {
    t_lastError = errno;
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    t_lastError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    t_lastError = errno;
    ::close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

std::FILE* OpenNativeFile(const std::string& nativePath, const char* mode) {
  // The flags fopen would use for the mode ("rb", "wb", "ab", "r+b"...).
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  std::string fdMode;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; fdMode = "r"; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; fdMode = "w"; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; fdMode = "a"; break;
    default: t_lastError = EINVAL; return nullptr;
  }
  // The x is served by O_EXCL and left out of fdMode; "r+b" gives O_RDWR here and "r+b" for
  // fdopen.
  if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
  if (plus) fdMode += '+';
  fdMode += 'b';
  const int fd = OpenRegularFile(nativePath, flags, 0666);
  if (fd < 0) return nullptr;
  // fdopen does not truncate for "w"; O_TRUNC has done that in the open. On success the stream
  // owns fd, on failure it is closed here.
  std::FILE* f = ::fdopen(fd, fdMode.c_str());
  if (f == nullptr) {
    t_lastError = errno;
    ::close(fd);
  }
  return f;
}

namespace {
std::string RealPathOfNative(const std::string& native) {
  if (native.empty()) return std::string();
  char* real = ::realpath(native.c_str(), nullptr);
  if (real == nullptr) {
    t_lastError = errno;
    return std::string();
  }
  std::string out(real);
  std::free(real);
  return out;
}
}  // namespace

std::string RealPath(std::string_view enginePath) { return RealPathOfNative(NativePath(enginePath)); }

std::string RealNativePath(const std::string& nativePath) { return RealPathOfNative(nativePath); }

std::string RealPathOfOpenFile(std::FILE* file, std::string_view nativePath) {
  if (file == nullptr) return std::string();
#if defined(__linux__)
  // The system's own record of what the descriptor reads: no second look-up
  // of the name, which could lead elsewhere by now.
  const std::string link = "/proc/self/fd/" + std::to_string(::fileno(file));
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  // A count equal to the buffer size may be a cut-off path, and pipes or sockets give text without
  // a leading slash; both go to the look-up by name.
  if (n > 0 && static_cast<size_t>(n) < target.size() && target[0] == '/') {
    target.resize(static_cast<size_t>(n));
    // A file removed since it was opened is named with this mark: not a
    // name to compare.
    if (target.size() < 10 || target.compare(target.size() - 10, 10, " (deleted)") != 0) return target;
  }
#endif
  return RealPathOfNative(std::string(nativePath));
}

// Until the rename the target keeps its old content, so a failure at an earlier step leaves it as
// it was. A size of 0 skips the write loop and gives an empty file.
int WriteFileAtomically(std::string_view enginePath, const void* data, size_t size, int* errorCode) {
  auto fail = [&](int code) {
    // Reads errno, so a caller that first cleans up with close or unlink must save the code and
    // put it back.
    t_lastError = errno;
    if (errorCode) *errorCode = errno;
    return code;
  };
  std::string target = NativePath(enginePath);
  if (target.empty() || target.back() == '/') {
    errno = EISDIR;
    return fail(1);
  }
  // A link is written through: the file it leads to is replaced (in its own
  // folder, where the rename can be atomic) and the link stays. Followed
  // link by link, so that a link to a file not made yet creates it there.
  for (int hops = 0;; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    // Forty links are followed; one more counts as a loop.
    if (hops == 40) {
      errno = ELOOP;
      return fail(1);
    }
    std::vector<char> link(4096);
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) {
      if (n >= 0) errno = ENAMETOOLONG;
      return fail(1);
    }
    std::string next(link.data(), static_cast<size_t>(n));
    if (next[0] != '/') {
      const size_t at = target.rfind('/');
      // A relative link counts from the folder that holds it: /s/a.sav linked to b.sav gives
      // /s/b.sav.
      next = (at == std::string::npos ? std::string() : target.substr(0, at + 1)) + next;
    }
    target = std::move(next);
  }
  if (target.back() == '/') {
    errno = EISDIR;
    return fail(1);
  }
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // In the target's own folder, since rename cannot cross file systems. For /s/a.sav the pattern
  // is /s/.a.sav.tmpXXXXXX, the form RemoveStaleWriteFiles looks for.
  std::string tmpl = (dir.empty() ? std::string() : dir) + "/." + name + ".tmpXXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) return fail(1);
  std::string tmp(buf.data());

  // Keep the permissions of the file being replaced, else the usual ones.
  struct stat st;
  // mkstemp makes the file with mode 0600, so the mode is set explicitly; fchmod is not cut by the
  // umask.
  mode_t perm = 0644;
  if (::stat(target.c_str(), &st) == 0) perm = st.st_mode & 07777;
  ::fchmod(fd, perm);

  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    // write may take fewer bytes than asked, so p and left move on by what was written; an
    // interrupted call is repeated.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = e;
      return fail(2);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Must come before the rename, or a crash could leave the target name on data that never reached
  // the disk.
  if (::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    errno = e;
    return fail(2);
  }
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail(2);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    errno = e;
    return fail(3);
  }
  // Make the rename itself durable.
  int dfd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY);
  // Best effort: the target is already replaced, so a failure here still returns 0.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  if (errorCode) *errorCode = 0;
  return 0;
}

int RemoveStaleWriteFiles(std::string_view engineFolder) {
  std::string dir = NativePath(engineFolder);
  if (dir.empty()) dir = ".";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  // Names are gathered first, so nothing is removed from the folder while readdir walks it.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    // "." + name + ".tmp" + the six characters mkstemp chose.
    const std::string_view n(e->d_name);
    // The shortest match has 12 characters, such as .a.tmpAbC123, with .tmp starting 10 from the
    // end. The last six characters are not examined.
    if (n.size() < 1 + 1 + 4 + 6 || n[0] != '.' || n.compare(n.size() - 10, 4, ".tmp") != 0) continue;
    stale.emplace_back(n);
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string& n : stale) {
    const std::string native = dir + "/" + n;
    struct stat st;
    // lstat keeps links and folders with such a name from being removed.
    if (::lstat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(native.c_str()) == 0) ++removed;
  }
  return removed;
}

bool ListDirectory(std::string_view enginePath, std::vector<DirectoryEntry>& out) {
  std::string dir = NativePath(enginePath);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    t_lastError = errno;
    return false;
  }
  std::vector<DirectoryEntry> entries;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry;
    entry.name = Utf8ToCp932(name);
    // Converted there and back: a name that returns changed has no exact CP932 form, so entry.name
    // would not spell the entry exactly.
    entry.nameConverts = Cp932ToUtf8(entry.name) == name;
    struct stat st;
    std::string full = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    if (::stat(full.c_str(), &st) == 0)
      entry.kind = S_ISREG(st.st_mode) ? PathKind::File : S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::Other;
    else
      entry.kind = PathKind::Missing;
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  // Replaced only on success; a folder that cannot be opened leaves out as it was.
  out = std::move(entries);
  return true;
}

std::string EnginePathFromNative(std::string_view nativePath) {
  std::string p(nativePath);
  if (p.empty() || p[0] != '/') {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size())) p = std::string(cwd.data()) + "/" + p;
  }
  std::string s = Utf8ToCp932(p);
  for (char& c : s)
    if (c == '/') c = '\\';  // 0x2F is never a CP932 trail byte
  return s;
}

bool MakeDirectory(std::string_view enginePath) {
  std::string p = NativePath(enginePath);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Makes the last component only: the parent must exist, and an existing folder fails with
  // EEXIST.
  if (p.empty() || ::mkdir(p.c_str(), 0755) != 0) {
    t_lastError = p.empty() ? ENOENT : errno;
    return false;
  }
  return true;
}

std::string MakeTemporaryDirectory(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored in favour of /tmp.
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/";
  pattern.append(prefix);
  pattern += "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    t_lastError = errno;
    return std::string();
  }
  return EnginePathFromNative(buffer.data());
}

bool RemoveFile(std::string_view enginePath) {
  std::string p = NativePath(enginePath);
  // unlink takes away a link itself, not its target, and refuses a folder.
  if (p.empty() || ::unlink(p.c_str()) != 0) {
    t_lastError = p.empty() ? ENOENT : errno;
    return false;
  }
  return true;
}

bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
  std::string src = NativePath(from);
  std::string dst = NativePath(to);
  int in = OpenRegularFile(src, O_RDONLY, 0);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0) {
    t_lastError = errno;
    ::close(in);
    return false;
  }
  // With O_EXCL the check for an existing file and its creation are one step, so no other program
  // can slip in between.
  int flags = O_WRONLY | O_CREAT | (failIfExists ? O_EXCL : O_TRUNC);
  // The source's mode applies only to a new file, less the umask; an existing one keeps its own.
  int out = OpenRegularFile(dst, flags, st.st_mode & 0777);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (!ok) t_lastError = errno;
  ::close(in);
  // Some file systems report a failed write only at close, so this counts too.
  if (::close(out) != 0) ok = false;
  return ok;
}

bool RenameFile(std::string_view from, std::string_view to) {
  std::string src = NativePath(from);
  std::string dst = NativePath(to);
  // Replaces an existing destination file in one step, but fails with EXDEV between file systems.
  if (::rename(src.c_str(), dst.c_str()) != 0) {
    t_lastError = errno;
    return false;
  }
  return true;
}

int LastFileError() { return t_lastError; }

std::string ErrorText(int code) {
  char buf[256];
  // This form may return a static string and leave buf unused, so only the returned pointer
  // counts.
  const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU form
  return Utf8ToCp932(text ? text : "");
}

std::string ProgramFilePath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) {
    t_lastError = errno;
    return std::string();
  }
  std::string s = Utf8ToCp932(std::string_view(buf.data(), static_cast<size_t>(n)));
  for (char& c : s)
    if (c == '/') c = '\\';  // 0x2F is never a CP932 trail byte
  return s;
}

std::string ProgramDirectoryOverride() {
  const char* env = std::getenv("SORVANE_BASE_DIR");
  if (!env || !*env) return std::string();
  std::string s = Utf8ToCp932(env);
  for (char& c : s)
    if (c == '/') c = '\\';
  if (s.back() != '\\') s.push_back('\\');
  return s;
}

uint64_t PhysicalMemoryBytes() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes; it is widened first so that the product is computed
  // in 64 bits.
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

int FormatV(char* buffer, size_t size, const char* format, va_list args) {
  // Made once and kept for the whole run; when newlocale fails, the text is formatted in the
  // current locale.
  static locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // uselocale switches this thread only, so other threads keep their number format. Without it a
  // locale with a decimal comma would print 1.5 as 1,5.
  locale_t old = cLocale ? ::uselocale(cLocale) : static_cast<locale_t>(0);
  int n = std::vsnprintf(buffer, size, format, args);
  if (cLocale) ::uselocale(old);
  return n;
}

}  // namespace platform
