#pragma once
// The POSIX file layer under the engine's paths. Engine paths are CP932 in
// the classic backslash form ("\home\me\game\SVGeneral\Title.txt"); here
// "\" becomes "/", the text becomes UTF-8, a leading drive ("C:") is
// dropped, and when a component does not exist under its exact name, a
// component of the same name in another letter case (ASCII letters) is used:
// game data written on Windows mixes case.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The file-system path (UTF-8) of an engine path, resolving letter case
// component by component; components that match nothing are kept as given
// (so new files are created under the given name).
std::string NativePath(std::string_view enginePath);

enum class PathKind { Missing, File, Directory, Other };
PathKind GetPathKind(std::string_view enginePath);
// Size of a regular file; false when it is missing or not a file.
bool GetFileSize(std::string_view enginePath, uint64_t& size);

// fopen of the resolved path ("rb", "wb", "ab", "r+b"...), for regular
// files only: anything else (a folder, a named pipe, a device, or a link to
// one) is refused at once, never waited on.
std::FILE* OpenFile(std::string_view enginePath, const char* mode);
// The same for a file-system path (UTF-8) already resolved.
std::FILE* OpenNativeFile(const std::string& nativePath, const char* mode);

// The real path (UTF-8, absolute, every symbolic link, "." and ".."
// resolved) of an engine path that exists; empty when it cannot be
// resolved.
std::string RealPath(std::string_view enginePath);
// The same for a file-system path (UTF-8).
std::string RealNativePath(const std::string& nativePath);
// The real path of the file an open stream reads (the file itself, however
// it was reached); nativePath is the name it was opened by, used where the
// system cannot tell. Empty when unknown.
std::string RealPathOfOpenFile(std::FILE* file, std::string_view nativePath);

// Writes a temporary file in the target's folder, flushes it to disk and
// renames it over the target. A target that is a symbolic link (a save kept
// in a synced folder) is written where the link leads, in that file's
// folder, and stays a link. 0, or 1 cannot create the temporary file (or
// the links lead round in a loop), 2 writing or flushing failed, 3 the
// rename failed. errorCode gets errno.
int WriteFileAtomically(std::string_view enginePath, const void* data, size_t size, int* errorCode);
// Removes the temporary files that writes killed half-way left in the
// folder (".<name>.tmpXXXXXX", as WriteFileAtomically names them). Only the
// program that owns the folder calls it, at start, before it writes there.
// The number removed.
int RemoveStaleWriteFiles(std::string_view engineFolder);

struct DirectoryEntry {
  std::string name;  // CP932
  PathKind kind = PathKind::Other;
  bool nameConverts = true;  // false when the name has no exact CP932 form
};
// The entries of a folder (without "." and ".."), sorted by name.
bool ListDirectory(std::string_view enginePath, std::vector<DirectoryEntry>& out);

// An operating-system path (UTF-8, relative to the current directory or
// absolute) in the engine form: absolute, CP932, backslashes.
std::string EnginePathFromNative(std::string_view nativePath);

bool MakeDirectory(std::string_view enginePath);
// A new private folder under the system's temporary folder, with a unique
// name starting with prefix: its engine path, or "" when none could be made.
std::string MakeTemporaryDirectory(std::string_view prefix);
bool RemoveFile(std::string_view enginePath);
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool RenameFile(std::string_view from, std::string_view to);

// The errno of the last failed call of this layer on this thread.
int LastFileError();
// strerror text (CP932).
std::string ErrorText(int code);

// The running program's file, in the engine form (CP932, backslashes);
// empty on failure. SORVANE_BASE_DIR, when set, names the folder the
// program counts as its own (tests and development runs).
std::string ProgramFilePath();
std::string ProgramDirectoryOverride();  // engine form or empty

// Total physical memory in bytes (0 when unknown).
uint64_t PhysicalMemoryBytes();

// vsnprintf with the "C" locale's number format whatever the process
// locale (a toolkit may have set the user's locale).
int FormatV(char* buffer, size_t size, const char* format, va_list args);

}  // namespace platform
