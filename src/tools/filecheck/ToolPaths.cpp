#include "tools/filecheck/ToolPaths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <vector>

#include "core/FolderBounds.h"

namespace hashwick {
namespace {

std::string& ToolFolderStore() {
  static std::string folder;
  return folder;
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The path with every link, "." and ".." resolved; false when it cannot be.
bool RealPath(const std::string& path, std::string& out) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

}  // namespace

std::string ProgramPath() {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size() - 1) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string ModuleFolder() {
  std::string path = ProgramPath();
  const size_t slash = path.find_last_of('/');
  if (path.empty() || slash == std::string::npos) {
    std::vector<char> cwd(PATH_MAX + 1);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) return "./";
    path = cwd.data();
    if (path.empty() || path.back() != '/') path += '/';
    return path;
  }
  return path.substr(0, slash + 1);
}

void SetToolFolder(const std::string& folder) {
  std::string& store = ToolFolderStore();
  store = folder;
  if (store.empty() || (store.back() != '/' && store.back() != '\\')) store += '/';
  if (store.back() == '\\') store.back() = '/';
}

const std::string& ToolFolder() { return ToolFolderStore(); }

std::string MakeAbsolute(std::string_view name, std::string_view folder) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty()) return std::string();

  std::string full;
  // A name put under the folder is folded, the folder itself is not: its
  // components are taken as written. Only ".." in the name can go up
  // through them.
  size_t folderEnd = 0;
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    full = path;  // network form
  } else if (path[0] == '/') {
    full = path;  // from the root
  } else if (path.find(':') == std::string::npos) {
    full.assign(folder);
    for (char& c : full) {
      if (c == '\\') c = '/';
    }
    if (!full.empty() && full.back() != '/') full += '/';
    folderEnd = full.size();
    full += path;
  } else {
    full = path;
    const size_t colon = full.find(':');
    if (colon + 1 >= full.size() || full[colon + 1] != '/') {
      full = full.substr(0, colon + 1) + "/" + full.substr(colon + 1);
    }
  }

  // The prefix that folding never removes.
  std::string prefix;
  size_t pos = 0;
  size_t keep = 0;  // components that ".." may not remove
  if (full.size() >= 2 && full[0] == '/' && full[1] == '/') {
    prefix = "//";
    pos = 2;
    keep = 2;  // server and share
  } else if (full[0] == '/') {
    prefix = "/";
    pos = 1;
  } else {
    const size_t colon = full.find(':');
    if (colon != std::string::npos) {
      prefix = full.substr(0, colon + 1) + "/";
      pos = colon + 1;
    }
  }
  const bool trailing = full.back() == '/';

  std::vector<std::string> parts;
  while (pos < full.size()) {
    if (full[pos] == '/') {
      ++pos;
      continue;
    }
    size_t end = full.find('/', pos);
    if (end == std::string::npos) end = full.size();
    std::string_view comp(full.data() + pos, end - pos);
    const bool ofFolder = pos < folderEnd;
    pos = end;
    // Only a component that is exactly "." or ".." is path syntax; any
    // other, ".hidden" or "..x" among them, is a name as the file system
    // reads it (a folder such as "/home/u/.local/..." holds such names, and
    // an absolute name of the list runs through them).
    if (ofFolder) {
      parts.emplace_back(comp);
    } else if (comp == "..") {
      if (parts.size() > keep) parts.pop_back();
    } else if (comp != ".") {
      parts.emplace_back(comp);
    }
  }

  std::string result = prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) result += '/';
    result += parts[i];
  }
  if (trailing && !parts.empty()) result += '/';
  return result;
}

std::string MakeAbsolute(std::string_view name) { return MakeAbsolute(name, ToolFolder()); }

bool IsInsideFolder(std::string_view absolute, std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return false;
  // The shared test looks at every component below the folder once more: a
  // "." or ".." left there (by a folder written with them) leads nowhere
  // inside. UTF-8 puts no "/" inside a character.
  return folder_bounds::IsStrictlyInside(absolute, folder, '/', [](unsigned char) { return false; });
}

bool ResolveInsideFolder(const std::string& path, std::string_view folder, std::string& real) {
  std::string base;
  if (folder.empty() || !RealPath(std::string(folder), base) || !RealPath(path, real)) return false;
  if (base.back() != '/') base += '/';
  return real.size() > base.size() && real.compare(0, base.size(), base) == 0;
}

std::string ResolveLetterCase(const std::string& absolute, std::string_view folder) {
  if (Exists(absolute)) return absolute;
  std::string base(folder);
  if (base.empty() || base.back() != '/') base += '/';
  if (absolute.size() <= base.size() || absolute.compare(0, base.size(), base) != 0) {
    return absolute;
  }
  std::string current = base;
  size_t pos = base.size();
  while (pos < absolute.size()) {
    size_t end = absolute.find('/', pos);
    if (end == std::string::npos) end = absolute.size();
    const std::string comp = absolute.substr(pos, end - pos);
    std::string next = current + comp;
    if (!comp.empty() && !Exists(next)) {
      // The first match in byte order, so that the answer does not depend
      // on the order of the directory.
      std::string found;
      if (DIR* dir = opendir(current.c_str())) {
        while (const dirent* entry = readdir(dir)) {
          const std::string_view candidate(entry->d_name);
          if (AsciiEqualNoCase(candidate, comp) && (found.empty() || candidate < found)) {
            found = std::string(candidate);
          }
        }
        closedir(dir);
      }
      if (found.empty()) return absolute;
      next = current + found;
    }
    current = next;
    if (end < absolute.size()) current += '/';
    pos = end + 1;
  }
  return current;
}

}  // namespace hashwick
