#pragma once
// Paths. A Path is a cheap handle to a shared, reference-counted body that
// keeps the given text and, computed on first use, its absolute form
// (against the base directory, with backslashes), its lower-case form, its
// form relative to the base directory and its UTF-16 form.
//
// The algebra is the classic drive-and-backslash one ("C:\Game\a.png",
// "\\server\share"); on POSIX the base directory is the program's folder in
// the same form ("\home\me\game\"), and the platform file layer maps a path
// to the file system ("\" to "/", CP932 to UTF-8, case-insensitive match).

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/ByteStream.h"

struct PathData {
  std::atomic<uint32_t> refs{1};
  std::atomic<uint32_t> filled{0};  // which caches hold their value
  std::string text;
  std::string absolute;
  std::string lower;
  std::string relative;
  std::u16string wide;
};

class Path : public Serializable {
 public:
  Path();
  Path(const char* text);         // NOLINT: implicit like a string
  Path(const std::string& text);  // NOLINT
  Path(const Path& other);
  Path& operator=(const Path& other);
  ~Path() override;

  const std::string& Text() const { return data_->text; }
  bool Empty() const { return data_->text.empty(); }
  const std::string& String() const;       // absolute form
  const std::string& LowerString() const;  // absolute, lower-cased
  const std::string& RelativeString() const;
  const std::u16string& WideString() const;
  std::string Extension() const;
  std::string FileName() const;
  std::string GetDirectory() const;

  // Write: the relative form + NUL. Read: binds to a new body.
  void Serialize(ByteStream& stream) override;

  // Tests: whether two paths share one body.
  bool SharesBodyWith(const Path& other) const { return data_ == other.data_; }

 private:
  void Release();
  PathData* data_;
};

// Base directory: ends with "\" or "/" once set.
void SetBaseDirectory(const std::string& directory);
std::string GetBaseDirectory();
// The program's folder with a trailing "\"; computed once.
std::string GetProgramDirectory();
// The program file, in the backslash form; computed once.
std::string GetProgramFilePath();

// Whether the path, "." and ".." folded, names something strictly inside the
// base directory (the game folder): absolute, drive and network names
// elsewhere and a ".." climbing above the folder are outside. The names are
// compared as written (a link inside the folder is installed content, not a
// name, and is not followed).
bool IsInsideGameFolder(const Path& path);
// Whether the pack the path's entry would be read from (the pack of its
// folder, beside that folder) lies inside the game folder too: the path
// lies in a folder below it.
bool IsPackInsideGameFolder(const Path& path);
// Whether an open file, every symbolic link resolved, lies strictly inside
// the game folder or inside the player's "UserData" folder (wherever that
// folder itself leads): a name inside the folder can still lead out of it
// through a link (a folder or a pack that is a link to elsewhere), so the
// confined reads compare the real path of what they opened. A file whose
// name lies in "UserData" (or a folder inside it) counts as inside wherever
// it leads: the player may keep a save elsewhere through a link.
// nativePath: the name it was opened by.
bool IsOpenFileInsideGameFolder(std::FILE* file, const std::string& nativePath);

// The path as a person finds it on this system, for boxes and messages:
// the file system's own form (absolute, "/" separators, the letter case of
// the names on disk), as engine text (CP932). The backslash form is the
// engine's own spelling, which a player cannot use.
std::string DisplayPath(const Path& path);
std::string DisplayPath(const std::string& absolutePath);  // an absolute engine path

// Text functions; every scan steps over double-byte characters.
std::string MakeAbsolutePath(const std::string& text);
std::string RelativeToBaseDirectory(const std::string& text);
std::string NormalizePath(const std::string& text);
std::string CombinePath(const std::string& base, const std::string& relative);
std::string DirectoryPart(const std::string& text);
std::string FileNamePart(const std::string& text);
std::string DrivePart(const std::string& text);
std::string StripExtension(const std::string& text);
std::string StemOf(const std::string& text);
std::string ExtensionOf(const std::string& text);
void SlashesToBackward(std::string& text);
void SlashesToForward(std::string& text);
// ToLowerSjis lives in core/String.h.

// File-system calls on paths (through the platform file layer).
constexpr uint32_t kInvalidPathAttributes = 0xFFFFFFFFu;
constexpr uint32_t kPathAttributeDirectory = 0x10;
constexpr uint32_t kPathAttributeNormal = 0x80;
bool UseWideFileApi();  // always true here
uint32_t GetPathAttributes(const Path& path);
bool MakeDirectory(const Path& path);
bool CopyPathFile(const Path& from, const Path& to, bool failIfExists);
int MovePathFile(const Path& from, const Path& to);  // 0 success, -1 failure
bool DeletePathFile(const Path& path);
// C runtime open ("rb", "wb", "ab", ...); null on failure. While reads are
// confined to the game folder (core/File.h), a file opened for reading only
// that lies, links resolved, outside it (IsOpenFileInsideGameFolder) is
// closed again: null, with *refused true.
std::FILE* OpenCFile(const Path& path, const char* mode, bool* refused = nullptr);
// The program file as a Path; returns its length, 0 on failure.
int GetModuleFilePath(Path& out);
// The last error of the file layer (an errno value), for the error codes.
uint32_t LastFileError();
