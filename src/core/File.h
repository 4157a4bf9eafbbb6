#pragma once
// Files: one asset or user file read whole into memory or streamed, from a
// loose file or from the pack of its folder; whole-file writes (atomic);
// the small file operations; the "Save Error" and "Data Error" boxes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Path.h"

class File {
 public:
  enum : uint32_t { kSourceLoose = 0, kSourcePack = 5 };
  // Result codes of the open operations: 0, 1 (write open failed), 2 (a
  // read of a name that leads out of the game folder, refused while reads
  // are confined to it), or 1000 + the pack reader's code.
  enum : int32_t { kOk = 0, kWriteOpenFailed = 1, kOutsideGameFolder = 2, kPackErrorBase = 1000 };

  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Reads the whole file into one block (size + 1 bytes, the extra byte 0).
  int32_t OpenRead(const Path& path, bool tryLooseFirst);
  // Mode holding "w" or "a": writes the loose file. Otherwise reads as a
  // stream (loose first when asked, else the pack entry).
  int32_t OpenStream(const Path& path, const std::string& mode, bool tryLooseFirst);
  int32_t Close();

  const Path& GetPath() const { return path_; }
  const uint8_t* GetData() const { return base_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetSource() const { return source_; }
  bool IsScrambled() const { return scrambled_; }
  bool IsStream() const { return stream_ != nullptr; }

  uint32_t ReadMemory(void* buffer, uint32_t count);
  // origin 0 begin, 1 current, 2 end; no bounds check (callers keep the
  // cursor inside the block).
  int32_t SeekMemory(int32_t offset, int32_t origin);
  void SetMemoryCursor(const uint8_t* cursor) { cursor_ = cursor; }
  const uint8_t* GetMemoryCursor() const { return cursor_; }

  uint32_t ReadStream(void* buffer, uint32_t count);
  int32_t SeekStream(int32_t offset, int32_t origin);
  int32_t TellStream() const;
  // Borrows a 1025-byte key table (built flag + 1024 bytes) owned by the
  // caller, shared by several files streaming one entry.
  void SetKeyTable(uint8_t* table);
  // 100 without an open stream, 2 when the write fails, else 0.
  int32_t WriteText(const std::string& text);

 private:
  Path path_;
  uint32_t size_ = 0;
  uint32_t source_ = kSourceLoose;
  uint8_t* base_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  std::FILE* stream_ = nullptr;
  uint32_t entryOffset_ = 0;
  bool scrambled_ = false;
  bool keyTableBorrowed_ = false;
  uint8_t* keyTable_ = nullptr;
};

// Reads confined to the game folder. The names the game's own files hold
// (pictures, scripts, sounds, movies, maps, included scenario files) reach
// the file layer as paths against the base directory; while confined, a
// read whose name leads out of the game folder (IsInsideGameFolder: an
// absolute, drive or network name elsewhere, a ".." climbing above it) is
// refused before anything is opened: File::OpenRead and File::OpenStream
// for reading answer kOutsideGameFolder, and every pack look-up (for a pack
// that would lie outside, IsPackInsideGameFolder) kPackOutsideGameFolder, so
// each reader shows its usual "Load Error" box. A name inside can still lead
// out through a symbolic link (a folder or a pack that is a link to
// elsewhere): every file opened for reading, loose file and pack alike, is
// also refused, with the same codes, when its real path lies outside
// (IsOpenFileInsideGameFolder). The player's files in "UserData" count as
// inside, wherever that folder or a file's link in it leads, and are read as
// before; writes are not concerned. The game confines its reads as it
// starts (StoreStartupArguments); tools that read files a person names leave
// them free.
void ConfineReadsToGameFolder(bool on);
bool AreReadsConfinedToGameFolder();

// Whole-file blocks: size + 1 bytes, last byte 0. Free with FreeFileBlock.
uint8_t* AllocateFileBlock(uint32_t size);
void FreeFileBlock(uint8_t* block);

// 0, or 1 open failed, 2 size unknown, 3 no memory, 4 read failed, 5 close
// failed, 6 (kLooseOutsideGameFolder) the file lies, links resolved, outside
// the game folder while reads are confined to it.
enum : int32_t { kLooseOutsideGameFolder = 6 };
int32_t ReadLooseFileWhole(const Path& path, uint8_t*& block, uint32_t& size);
// 0, or 2 cannot open to size, 1 cannot open the stream, 3
// (kLooseStreamOutsideGameFolder) outside the game folder as above.
enum : int32_t { kLooseStreamOutsideGameFolder = 3 };
int32_t OpenLooseFileStream(const Path& path, std::FILE*& stream, uint32_t& offset, uint32_t& size);
// Writes a temporary file beside the target, flushes it to disk and renames
// it over the target, so the last good file survives a crash or a full disk.
// 0, or 1 cannot create, 2 write failed, 3 could not replace the target; a
// failure offers the "Save Error" box (unless silenced) and is always
// returned.
int32_t WriteWholeFile(const Path& path, const void* data, uint32_t size);
// The same write without the box: the caller reports a failure with the
// "Save Error" box of its own code (the game's player files, whose codes
// tell the player which save failed). 0, or 1, 2, 3 as above.
int32_t WriteWholeFileUnreported(const Path& path, const void* data, uint32_t size);
int32_t WriteFileBytes(const Path& path, const std::vector<uint8_t>& bytes);
int32_t ReadFileBytes(const Path& path, std::vector<uint8_t>& bytes, bool tryLooseFirst);
bool LooseFileExists(const Path& path);
bool PackEntryExists(const Path& path);
// For a file loaded only when its pack holds it: true when the pack holds
// it, and also when the pack is there but cannot be opened or read far
// enough to tell (a damaged head or index). The load then fails with the
// file layer's code and shows its "Load Error" (the box's file note names
// the pack), where going on without the file would only fail later, and
// elsewhere. False when there is no pack or the intact pack lacks the file.
bool PackEntryToLoad(const Path& path);
int32_t PackEntryCheck(const Path& path);  // 0, or the lookup code | 0x40000000
int32_t DeleteLooseFile(const Path& path);
int32_t CopyLooseFile(const Path& from, const Path& to, bool failIfExists);
int32_t MoveLooseFile(const Path& from, const Path& to);
int32_t CreateDirectoryIfMissing(const Path& path);

// "Sorvane - Save Error" Yes-No box; Yes silences later ones.
void ShowSaveError(int sourceFileId, int line, uint32_t code, const Path& file);
// "Sorvane - Data Error" OK box, every time.
void ShowDataError(int sourceFileId, int line, uint32_t code, const Path& file);
// Silences the "Save Error" box (the application's start-up does this when
// the user-data folder cannot be created). Writes still return failures.
void SuppressSaveErrors();
bool IsSaveErrorSuppressed();
void ResetSaveErrorSuppressionForTesting();
