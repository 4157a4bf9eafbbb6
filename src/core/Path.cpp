// Paths: the shared path body with its cached forms, the base directory and
// the text functions on path strings.
#include "core/Path.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "core/FolderBounds.h"
#include "core/String.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"

namespace {

// Implements Path as a handle on a reference-counted body that holds the original text and, once
// asked for, its absolute, lower-case, relative and wide forms. These forms rest on the text
// functions further down, which step through Shift-JIS characters, and on the base directory,
// which defaults to the program's folder. A form once cached is not recomputed, so the base
// directory should be set before paths are used. The last part tests whether paths and opened
// files lie in the game folder and passes file operations on to the platform layer.
std::mutex g_baseMutex;
std::string g_baseDirectory;
// One lock for the caches of all paths. It is held just to store a finished value: LowerString,
// RelativeString and WideString call String(), which takes it too, and a std::mutex must not be
// locked twice by one thread.
std::mutex g_cacheMutex;
// The cached getters return references, so an empty answer needs an object that outlives the call.
const std::string kEmpty;
const std::u16string kEmptyWide;

// Bits of PathData::filled, one for each cached form.
enum : uint32_t { kAbsolute = 1, kLower = 2, kRelative = 4, kWide = 8 };

// The second byte of a Shift-JIS pair can be 0x5C, the code of "\"; 表 is 95 5C. The loops below
// therefore step over a lead byte and its partner together.
inline bool Lead(const std::string& s, size_t i) { return IsSjisLeadByte(static_cast<uint8_t>(s[i])); }
inline bool IsSep(char c) { return c == '\\' || c == '/'; }

// Index of the last "\" or "/" (Shift-JIS aware), or npos.
size_t LastSeparator(const std::string& text) {
  // Scans from the front, since a byte met from the back does not tell whether it is the second
  // half of a pair. "a\b/c" gives 3.
  size_t found = std::string::npos;
  for (size_t i = 0; i < text.size();) {
    if (Lead(text, i)) {
      i += 2;
      continue;
    }
    if (IsSep(text[i])) found = i;
    ++i;
  }
  return found;
}

// Splits at "\" (Shift-JIS aware), dropping empty components.
std::vector<std::string> SplitComponents(const std::string& text, size_t from) {
  // Expects "\" separators; a "/" would stay inside a component. A lead byte at the very end is
  // taken alone, as append stops at the end of the text.
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = from; i < text.size();) {
    if (Lead(text, i)) {
      cur.append(text, i, 2);
      i += 2;
      continue;
    }
    if (text[i] == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A string that was moved from has an unspecified value, so it is emptied before reuse.
      cur.clear();
    } else {
      cur.push_back(text[i]);
    }
    ++i;
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// For the base "C:\Game\" this is "C:"; a base without a colon, such as a network share, gives an
// empty text.
std::string DriveOfBase() {
  std::string base = GetBaseDirectory();
  int colon = FindSjisChar(base, ':');
  return colon < 0 ? std::string() : base.substr(0, static_cast<size_t>(colon) + 1);
}

}  // namespace

// --- Path ------------------------------------------------------------------

Path::Path() : data_(new PathData) {}
Path::Path(const char* text) : data_(new PathData) {
  if (text) data_->text = text;
}
Path::Path(const std::string& text) : data_(new PathData) { data_->text = text; }
// Relaxed order is enough here: the source path holds a reference, so the body cannot go away
// during the increment.
Path::Path(const Path& other) : data_(other.data_) { data_->refs.fetch_add(1, std::memory_order_relaxed); }

// Paths that already share a body return early, which also covers self-assignment. Otherwise the
// new reference is taken before the old one is given up.
Path& Path::operator=(const Path& other) {
  if (data_ == other.data_) return *this;
  other.data_->refs.fetch_add(1, std::memory_order_relaxed);
  Release();
  data_ = other.data_;
  return *this;
}

Path::~Path() { Release(); }

// The thread that drops the last reference deletes the body; acq_rel makes it see what other
// threads did with the body before they let go. The pointer is cleared, so a second call does
// nothing.
void Path::Release() {
  if (data_ && data_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete data_;
  data_ = nullptr;
}

// Caches are filled under one lock and published by their bit, so a path
// shared with the sound timer thread can be asked from both threads. An
// empty value is not cached (it is computed again on each request).
const std::string& Path::String() const {
  // Pairs with the release below: a thread that sees the bit also sees the finished string,
  // without taking the lock.
  if (data_->filled.load(std::memory_order_acquire) & kAbsolute) return data_->absolute;
  std::string value = MakeAbsolutePath(data_->text);
  if (value.empty()) return kEmpty;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  // Two threads may have computed the value at once. The later one must not store its copy,
  // because a reference to the first may already be in use.
  if (!(data_->filled.load(std::memory_order_relaxed) & kAbsolute)) {
    data_->absolute = std::move(value);
    data_->filled.fetch_or(kAbsolute, std::memory_order_release);
  }
  return data_->absolute;
}

const std::string& Path::LowerString() const {
  if (data_->filled.load(std::memory_order_acquire) & kLower) return data_->lower;
  // A copy, because it is lowered in place and the cached absolute form has to keep its case.
  std::string value = String();
  if (value.empty()) return kEmpty;
  ToLowerSjis(value);
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (!(data_->filled.load(std::memory_order_relaxed) & kLower)) {
    data_->lower = std::move(value);
    data_->filled.fetch_or(kLower, std::memory_order_release);
  }
  return data_->lower;
}

const std::string& Path::RelativeString() const {
  if (data_->filled.load(std::memory_order_acquire) & kRelative) return data_->relative;
  // RelativeToBaseDirectory lowers its result, so this form loses the case of the original text.
  std::string value = RelativeToBaseDirectory(String());
  if (value.empty()) return kEmpty;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (!(data_->filled.load(std::memory_order_relaxed) & kRelative)) {
    data_->relative = std::move(value);
    data_->filled.fetch_or(kRelative, std::memory_order_release);
  }
  return data_->relative;
}

const std::u16string& Path::WideString() const {
  if (data_->filled.load(std::memory_order_acquire) & kWide) return data_->wide;
  std::u16string value = WideFromNarrow(String());
  if (value.empty()) return kEmptyWide;
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  if (!(data_->filled.load(std::memory_order_relaxed) & kWide)) {
    data_->wide = std::move(value);
    data_->filled.fetch_or(kWide, std::memory_order_release);
  }
  return data_->wide;
}

std::string Path::Extension() const { return ExtensionOf(String()); }
std::string Path::FileName() const { return FileNamePart(String()); }
// The result has no separator at its end: "C:\Game\a.txt" gives "C:\Game".
std::string Path::GetDirectory() const { return DirectoryPart(String()); }

// Stores the relative form, so that written data can be read under a different base directory,
// where the text is resolved afresh.
void Path::Serialize(ByteStream& stream) {
  if (stream.IsWriting()) {
    std::string relative = RelativeString();
    stream.SerializeString(relative);
  } else {
    std::string text;
    stream.SerializeString(text);
    // Reading makes a new body instead of changing the old one, which other Path copies may share
    // and whose cached forms belong to the old text.
    PathData* body = new PathData;
    body->text = std::move(text);
    Release();
    data_ = body;
  }
}

// --- Base directory and program file ----------------------------------------

void SetBaseDirectory(const std::string& directory) {
  std::string value = directory;
  std::string last = GetLastSjisChar(value);
  // MakeAbsolutePath appends relative texts directly to the base, so it has to end in a separator.
  if (last != "\\" && last != "/") value += '\\';
  std::lock_guard<std::mutex> lock(g_baseMutex);
  g_baseDirectory = std::move(value);
}

// Falls back to the program's folder on first use. The lock is released before SetBaseDirectory is
// called, because that takes the same mutex.
std::string GetBaseDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_baseMutex);
    if (!g_baseDirectory.empty()) return g_baseDirectory;
  }
  SetBaseDirectory(GetProgramDirectory());
  std::lock_guard<std::mutex> lock(g_baseMutex);
  return g_baseDirectory;
}

std::string GetProgramDirectory() {
  static const std::string directory = [] {
    std::string over = platform::ProgramDirectoryOverride();
    if (!over.empty()) return over;
    return DirectoryPart(GetProgramFilePath()) + "\\";
  }();
  return directory;
}

std::string GetProgramFilePath() {
  // Runs once. Nothing in this initializer may reach GetBaseDirectory: with no base set, that can
  // lead through GetProgramDirectory back here and enter the initializer again while it is still
  // running.
  static const std::string file = [] {
    Path module;
    if (GetModuleFilePath(module) == 0)
      ReportFatalError(kSourcePath, 241, platform::LastFileError(), "FileI/O Error",
                       "ファイル処理中に不正な処理を行いました");
    // The module's name is already absolute; asked directly so that the
    // base directory (which depends on this answer) is not needed.
    const std::string& text = module.Text();
    platform::PathKind kind = platform::GetPathKind(text);
    if (kind != platform::PathKind::Missing && kind != platform::PathKind::Directory) return text;
    std::string message = FormatString(
        "プログラムファイルの位置の取得に失敗しました\n\n"
        "プログラムは下記の位置に現在実行中のプログラムファイルがあると\n"
        "認識しましたが、該当するプログラムファイルは存在しません\n\n%s\n\n"
        "お手数ですが現在実行中のプログラムファイルを指定してください\n\n"
        "問題が解決しない場合は、サポートまでご連絡ください\n",
        text.c_str());
    platform::ShowBox("Sorvane", message, platform::BoxButtons::Ok, platform::BoxIcon::Warning);
    // No file chooser is offered here: the program cannot go on.
    platform::ShowBox("Sorvane",
                      "プログラムファイルの位置が指定されていません\n処理の続行が不可能なため強制終了します",
                      platform::BoxButtons::Ok, platform::BoxIcon::Error);
    std::exit(1);
  }();
  return file;
}

// --- Text functions ------------------------------------------------------------

void SlashesToBackward(std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (Lead(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] == '/') text[i] = '\\';
    ++i;
  }
}

void SlashesToForward(std::string& text) {
  // Without the step over pairs, the second byte of a character such as 表 would be turned into "/"
  // and the character destroyed.
  for (size_t i = 0; i < text.size();) {
    if (Lead(text, i)) {
      i += 2;
      continue;
    }
    if (text[i] == '\\') text[i] = '/';
    ++i;
  }
}

// With the base "C:\Game\": "a\b" becomes "C:\Game\a\b", "\a" becomes "C:\a", "D:" becomes "D:\"
// and "D:a" becomes "D:\a"; a text starting with "\\" stays as it is. "." and ".." are kept, and
// an empty text stays empty.
std::string MakeAbsolutePath(const std::string& text) {
  std::string t = text;
  SlashesToBackward(t);
  if (t.empty()) return t;
  if (t.size() >= 2 && t[0] == '\\' && t[1] == '\\') return t;
  if (t[0] == '\\') return DriveOfBase() + t;
  int colon = FindSjisChar(t, ':');
  if (colon >= 0) {
    size_t c = static_cast<size_t>(colon);
    if (c + 1 == t.size()) return t + "\\";
    if (t[c + 1] == '\\') return t;
    return t.substr(0, c + 1) + "\\" + t.substr(c + 1);
  }
  return GetBaseDirectory() + t;
}

// Walks the common beginning of both lower-case paths, then climbs from the base and descends to
// the target. With the base "C:\Game\", "C:\Game\Data\A.txt" gives "data\a.txt" and
// "C:\Other\a.txt" gives "..\other\a.txt".
std::string RelativeToBaseDirectory(const std::string& text) {
  std::string a = MakeAbsolutePath(text);
  std::string b = GetBaseDirectory();
  ToLowerSjis(a);
  ToLowerSjis(b);
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  size_t lastSep = std::string::npos;
  int seps = 0;
  while (i < common) {
    if (Lead(a, i)) {
      if (i + 1 < common && a[i] == b[i] && a[i + 1] == b[i + 1]) {
        i += 2;
        continue;
      }
      break;
    }
    if (a[i] != b[i]) break;
    if (a[i] == '\\') {
      // The cut is made at the last common separator, not at the first difference: "C:\Games\x"
      // agrees with "C:\Game\" up to the "s", yet the result must be "..\games\x".
      lastSep = i;
      ++seps;
    }
    ++i;
  }
  // No common separator, as with another drive: no relative form exists and the absolute one is
  // returned in lower case.
  if (lastSep == std::string::npos) return a;
  // A share root such as "\\srv\data\" holds four separators. A path on the same server but
  // another share is returned in full, as ".." cannot climb from one share to another.
  if (b.size() >= 2 && b[0] == '\\' && b[1] == '\\' && lastSep >= 2 && seps < 4) return a;
  int up = 0;
  // The base ends in "\", so counting its separators from the difference on counts the folders to
  // climb out of.
  for (size_t j = i; j < b.size();) {
    if (Lead(b, j)) {
      j += 2;
      continue;
    }
    if (b[j] == '\\') ++up;
    ++j;
  }
  std::string result;
  for (int k = 0; k < up; ++k) result += "..\\";
  result += a.substr(lastSep + 1);
  return result;
}

// Folds "." and ".." by text alone, without asking the file system: "C:\a\..\b\.\c" becomes
// "C:\b\c". A relative text stays relative.
std::string NormalizePath(const std::string& text) {
  std::string t = text;
  SlashesToBackward(t);
  if (t.empty()) return t;
  // Noted now, because the split drops empty components and with them a separator at the end.
  const bool endsWithSep = GetLastSjisChar(t) == "\\";
  std::string prefix;
  size_t restFrom = 0;
  size_t fixedComponents = 0;
  bool drive = false;
  if (t.size() >= 2 && t[0] == '\\' && t[1] == '\\') {
    prefix = "\\\\";
    restFrom = 2;
    fixedComponents = 2;  // server and share
  } else if (t[0] == '\\') {
    prefix = "\\";
    restFrom = 1;
  } else {
    int colon = FindSjisChar(t, ':');
    if (colon >= 0) {
      prefix = t.substr(0, static_cast<size_t>(colon) + 1);
      restFrom = static_cast<size_t>(colon) + 1;
      drive = true;
    }
  }
  std::vector<std::string> kept;
  size_t index = 0;
  for (std::string& part : SplitComponents(t, restFrom)) {
    const bool fixed = index++ < fixedComponents;
    if (!fixed && part == ".") continue;
    if (!fixed && part == "..") {
      // ".." removes the component before it, but not the server and share, nor an earlier ".."
      // that was kept, so "..\..\x" stays whole. At a root it has nothing to remove and is
      // dropped: "C:\..\x" becomes "C:\x".
      if (kept.size() > fixedComponents && kept.back() != "..") {
        kept.pop_back();
      } else if (prefix.empty()) {
        kept.push_back(part);  // stays a step up of a relative text
      }
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string result = prefix;
  if (drive) result += '\\';
  result += JoinStrings("\\", kept);
  if (endsWithSep && GetLastSjisChar(result) != "\\") result += '\\';
  return result;
}

// A relative part with its own root or drive replaces the base and merely has its slashes turned.
// An empty one gives an empty result, not the base. "C:\Game" with "..\x" gives "C:\x".
std::string CombinePath(const std::string& base, const std::string& relative) {
  std::string r = relative;
  SlashesToBackward(r);
  if (base.empty()) return r;
  if (r.empty()) return r;
  if (r[0] == '\\' || FindSjisChar(r, ':') >= 0) return r;
  std::string b = base;
  if (GetLastSjisChar(b) != "\\") b += '\\';
  return NormalizePath(b + r);
}

std::string DirectoryPart(const std::string& text) {
  size_t sep = LastSeparator(text);
  // Without a separator the whole text is returned, as FileNamePart does too, so "a.txt" is its
  // own directory part.
  return sep == std::string::npos ? text : text.substr(0, sep);
}

std::string FileNamePart(const std::string& text) {
  size_t sep = LastSeparator(text);
  return sep == std::string::npos ? text : text.substr(sep + 1);
}

std::string DrivePart(const std::string& text) {
  // Made absolute first, so a relative text answers with the drive of the base directory.
  std::string abs = MakeAbsolutePath(text);
  int colon = FindSjisChar(abs, ':');
  return colon < 0 ? std::string() : abs.substr(0, static_cast<size_t>(colon) + 1);
}

std::string StripExtension(const std::string& text) {
  int dot = RFindSjisChar(text, '.');
  return dot < 0 ? text : text.substr(0, static_cast<size_t>(dot));
}

// The file name is cut out first, so that a dot in a folder name is not taken for the start of an
// extension.
std::string StemOf(const std::string& text) { return StripExtension(FileNamePart(text)); }

// Lower case and without the dot: "A.TAR.GZ" gives "gz". A name with no dot, or with one at its
// end, gives an empty text.
std::string ExtensionOf(const std::string& text) {
  std::string name = FileNamePart(text);
  int dot = RFindSjisChar(name, '.');
  if (dot < 0) return std::string();
  std::string ext = name.substr(static_cast<size_t>(dot) + 1);
  ToLowerSjis(ext);
  return ext;
}

// --- The game folder ----------------------------------------------------------------

namespace {

// The base directory and a path in one spelling: "\" separators, "." and
// ".." folded.
std::string FoldedBase() {
  std::string base = NormalizePath(GetBaseDirectory());
  if (GetLastSjisChar(base) != "\\") base += '\\';
  return base;
}

// Both texts must be folded beforehand; a ".." left inside could begin with the base and still
// lead out of it.
bool InsideFolded(const std::string& folded, const std::string& base) {
  return folder_bounds::IsStrictlyInside(folded, base, '\\',
                                         [](unsigned char c) { return IsSjisLeadByte(c); });
}

}  // namespace

// Judges the name alone and does not resolve links; IsOpenFileInsideGameFolder does that for an
// opened file.
bool IsInsideGameFolder(const Path& path) {
  if (path.Empty()) return false;
  return InsideFolded(NormalizePath(path.String()), FoldedBase());
}

bool IsPackInsideGameFolder(const Path& path) {
  if (path.Empty()) return false;
  const std::string folded = NormalizePath(path.String());
  // A pack lies beside the folder of its files. For "C:\Game\a.txt" it would be "C:\Game.dat",
  // next to the game folder, so the directory has to pass the test as well as the file.
  return InsideFolded(folded, FoldedBase()) && InsideFolded(DirectoryPart(folded), FoldedBase());
}

// Asks for the real path of the file already open, so the answer concerns what was opened even if
// the name leads elsewhere by now. If no real path can be found the answer is false.
bool IsOpenFileInsideGameFolder(std::FILE* file, const std::string& nativePath) {
  const std::string real = platform::RealPathOfOpenFile(file, nativePath);
  if (real.empty()) return false;
  // Real paths are UTF-8 with "/" alone, nothing left to fold.
  const auto noLead = [](unsigned char) { return false; };
  const std::string base = FoldedBase();
  // "UserData" is tried as a root of its own, because it may be a link whose target lies outside
  // the base.
  for (const std::string& folder : {base, base + "UserData"}) {
    const std::string realFolder = platform::RealPath(folder);
    if (!realFolder.empty() && folder_bounds::IsStrictlyInside(real, realFolder, '/', noLead)) return true;
  }
  // The player's own files: a file of "UserData" that is a link (a save
  // kept in a synced folder) is read wherever it leads. What counts is the
  // folder the name lies in, links resolved: "UserData" itself or a folder
  // inside it.
  const size_t slash = nativePath.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  // Just the folder is resolved here, leaving out the last component, so a link in the file's own
  // place does not count against it.
  const std::string namedFolder = platform::RealNativePath(nativePath.substr(0, slash));
  const std::string userData = platform::RealPath(base + "UserData");
  if (namedFolder.empty() || userData.empty()) return false;
  return namedFolder == userData || folder_bounds::IsStrictlyInside(namedFolder, userData, '/', noLead);
}

// --- File-system calls ------------------------------------------------------------

std::string DisplayPath(const std::string& absolutePath) {
  return platform::Utf8ToCp932(platform::NativePath(absolutePath));
}

std::string DisplayPath(const Path& path) { return DisplayPath(path.String()); }

bool UseWideFileApi() { return true; }

// Whatever is neither missing nor a directory is reported as a normal file.
uint32_t GetPathAttributes(const Path& path) {
  switch (platform::GetPathKind(path.String())) {
    case platform::PathKind::Missing: return kInvalidPathAttributes;
    case platform::PathKind::Directory: return kPathAttributeDirectory;
    default: return kPathAttributeNormal;
  }
}

bool MakeDirectory(const Path& path) { return platform::MakeDirectory(path.String()); }

bool CopyPathFile(const Path& from, const Path& to, bool failIfExists) {
  return platform::CopyFile(from.String(), to.String(), failIfExists);
}

int MovePathFile(const Path& from, const Path& to) {
  return platform::RenameFile(from.String(), to.String()) ? 0 : -1;
}

bool DeletePathFile(const Path& path) { return platform::RemoveFile(path.String()); }

// A null result with refused set means that the file opened but lies outside the permitted
// folders; without it, that the open failed.
std::FILE* OpenCFile(const Path& path, const char* mode, bool* refused) {
  if (refused) *refused = false;
  std::FILE* f = platform::OpenFile(path.String(), mode);
  // "w", "a" and "+" mark modes that can write; files opened with them skip the folder test.
  const bool readOnly = std::strpbrk(mode, "wa+") == nullptr;
  if (f != nullptr && readOnly && AreReadsConfinedToGameFolder() &&
      !IsOpenFileInsideGameFolder(f, platform::NativePath(path.String()))) {
    std::fclose(f);
    if (refused) *refused = true;
    return nullptr;
  }
  return f;
}

// Returns the length of the path in bytes. On 0 there is none, and out is left unchanged.
int GetModuleFilePath(Path& out) {
  std::string file = platform::ProgramFilePath();
  if (file.empty()) return 0;
  out = Path(file);
  return static_cast<int>(file.size());
}

uint32_t LastFileError() { return static_cast<uint32_t>(platform::LastFileError()); }
