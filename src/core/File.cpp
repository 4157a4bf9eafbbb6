// Files: whole-file and streamed reads from loose files or packs, atomic
// whole-file writes, the file operations and the file error boxes.
#include "core/File.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/Error.h"
#include "core/Pack.h"
#include "core/String.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {
bool g_saveErrorSuppressed = false;
// Relaxed order is enough for the accesses below, because the flag publishes no other data: a
// reader needs only its current value.
std::atomic<bool> g_readsConfined{false};

// A read the confinement refuses.
bool Refused(const Path& path) { return g_readsConfined.load(std::memory_order_relaxed) && !IsInsideGameFolder(path); }
}  // namespace

void ConfineReadsToGameFolder(bool on) { g_readsConfined.store(on, std::memory_order_relaxed); }
bool AreReadsConfinedToGameFolder() { return g_readsConfined.load(std::memory_order_relaxed); }

// Allocates one byte more than asked and sets it to zero, so text in the block can be read as a C
// string. The extra byte is not part of the size. A size of 0 still gives a one-byte block, which
// keeps an empty file distinct from a failed allocation.
uint8_t* AllocateFileBlock(uint32_t size) {
  if (size == 0xFFFFFFFFu) return nullptr;  // size + 1 would wrap
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size_t(size) + 1));
  if (block) block[size] = 0;
  return block;
}

// The counterpart of the malloc in AllocateFileBlock; delete must not be used on such a block.
// Null is accepted.
void FreeFileBlock(uint8_t* block) { std::free(block); }

// --- File ------------------------------------------------------------------------

File::~File() { Close(); }

// Reads the whole file into a block that this object owns until Close. The loose file is tried
// first if asked for, then the pack. Pack failures come back as kPackErrorBase plus the pack's own
// code.
int32_t File::OpenRead(const Path& path, bool tryLooseFirst) {
  Close();
  path_ = path;
  scrambled_ = false;
  if (Refused(path)) return kOutsideGameFolder;
  uint8_t* block = nullptr;
  uint32_t size = 0;
  if (tryLooseFirst) {
    // Any loose failure except the refusal below falls through to the pack, whether the file is
    // missing or its read broke off.
    const int32_t loose = ReadLooseFileWhole(path, block, size);
    if (loose == 0) {
      NoteFileOpenedForReading(path, false, false);
      base_ = block;
      cursor_ = block;
      size_ = size;
      source_ = kSourceLoose;
      return kOk;
    }
    // A loose file that a link leads out of the game folder is refused,
    // not passed over for the pack.
    if (loose == kLooseOutsideGameFolder) {
      NoteFileOpenedForReading(path, true, false);
      return kOutsideGameFolder;
    }
  }
  const int32_t e = ReadPackEntry(path, block, size);
  // Noted for success and failure alike and marked as a pack lookup, so the error report can name
  // the pack as well.
  NoteFileOpenedForReading(path, e != 0, true);
  if (e != 0) return kPackErrorBase + e;
  base_ = block;
  cursor_ = block;
  size_ = size;
  source_ = kSourcePack;
  return kOk;
}

int32_t File::OpenStream(const Path& path, const std::string& mode, bool tryLooseFirst) {
  Close();
  path_ = path;
  scrambled_ = false;
  // Writing always goes to a file opened by path, never to a pack entry. Any mode without 'w' or
  // 'a' means reading, and the string itself is then not passed on: loose files are opened as
  // "rb".
  if (mode.find('w') != std::string::npos || mode.find('a') != std::string::npos) {
    stream_ = OpenCFile(path, mode.c_str());
    if (!stream_) return kWriteOpenFailed;
    size_ = 0;
    entryOffset_ = 0;
    return kOk;
  }
  if (Refused(path)) return kOutsideGameFolder;
  std::FILE* stream = nullptr;
  uint32_t offset = 0, size = 0;
  if (tryLooseFirst) {
    const int32_t loose = OpenLooseFileStream(path, stream, offset, size);
    if (loose == 0) {
      NoteFileOpenedForReading(path, false, false);
      stream_ = stream;
      entryOffset_ = offset;
      size_ = size;
      source_ = kSourceLoose;
      return kOk;
    }
    if (loose == kLooseStreamOutsideGameFolder) {
      NoteFileOpenedForReading(path, true, false);
      return kOutsideGameFolder;
    }
  }
  bool scrambled = false;
  const int32_t e = OpenPackEntryStream(path, stream, offset, size, scrambled);
  NoteFileOpenedForReading(path, e != 0, true);
  if (e != 0) return kPackErrorBase + e;
  stream_ = stream;
  // Where the entry begins inside the pack's stream. ReadStream, SeekStream and TellStream use it
  // to present the entry as a file of its own; for a loose file it is 0.
  entryOffset_ = offset;
  size_ = size;
  scrambled_ = scrambled;
  source_ = kSourcePack;
  if (!keyTableBorrowed_) {
    keyTable_ = new (std::nothrow) uint8_t[1025];
    // new[] leaves the bytes uninitialised, and ReadStream hands this first byte to
    // DescrambleStreamRead together with the 1024 that follow it.
    if (keyTable_) keyTable_[0] = 0;
  }
  return kOk;
}

int32_t File::Close() {
  source_ = kSourceLoose;
  // A table given through SetKeyTable belongs to the caller. It is not freed and stays in place
  // for the next open.
  if (!keyTableBorrowed_) {
    delete[] keyTable_;
    keyTable_ = nullptr;
  }
  if (stream_) {
    // For a written stream this result matters: fclose flushes buffered data, so a full disk may
    // show up only here.
    int r = std::fclose(stream_);
    stream_ = nullptr;
    return r;
  }
  if (base_) {
    FreeFileBlock(base_);
    base_ = nullptr;
  }
  size_ = 0;
  cursor_ = nullptr;
  return 0;
}

// May deliver less than asked: with 10 bytes and the cursor at 8, a request for 4 returns 2, and
// the next one returns 0.
uint32_t File::ReadMemory(void* buffer, uint32_t count) {
  if (!base_ || !cursor_) return 0;
  const uint8_t* end = base_ + size_;
  if (cursor_ < base_ || cursor_ >= end) return 0;
  uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(end - cursor_));
  std::memcpy(buffer, cursor_, n);
  cursor_ += n;
  return n;
}

// Origins 0, 1 and 2 count from the start, the cursor and the end: in a 100-byte block, offset -4
// from origin 2 puts the cursor at 96. Another origin leaves the cursor alone, and the result is 0
// in every case.
int32_t File::SeekMemory(int32_t offset, int32_t origin) {
  // Computed as integers: callers keep the cursor inside the block, and a
  // cursor outside it only makes ReadMemory return 0.
  uintptr_t b = reinterpret_cast<uintptr_t>(base_);
  uintptr_t c = reinterpret_cast<uintptr_t>(cursor_);
  switch (origin) {
    case 0: cursor_ = reinterpret_cast<const uint8_t*>(b + static_cast<intptr_t>(offset)); break;
    case 1: cursor_ = reinterpret_cast<const uint8_t*>(c + static_cast<intptr_t>(offset)); break;
    case 2: cursor_ = reinterpret_cast<const uint8_t*>(b + size_ + static_cast<intptr_t>(offset)); break;
    default: break;
  }
  return 0;
}

uint32_t File::ReadStream(void* buffer, uint32_t count) {
  if (!stream_) return 0;
  long here = std::ftell(stream_);
  if (here < 0) return 0;
  // Position within the entry: with the entry at 5000 and the stream at 5010, p is 10.
  long long p = static_cast<long long>(here) - entryOffset_;
  if (p < 0 || p >= static_cast<long long>(size_)) return 0;
  // Keeps the read inside the entry; without it, a read near the end would run on into whatever
  // follows in the pack.
  count = std::min<uint32_t>(count, size_ - static_cast<uint32_t>(p));
  if (count == 0) return 0;
  // All or nothing, unlike ReadMemory: a short read returns 0, though the buffer and the stream
  // position may already have changed.
  if (std::fread(buffer, 1, count, stream_) != count) return 0;
  // Descrambling gets the position from before the fread, so a read after a seek is decoded for
  // its actual place in the entry.
  if (scrambled_ && source_ == kSourcePack && keyTable_)
    DescrambleStreamRead(path_, static_cast<uint32_t>(p), static_cast<uint8_t*>(buffer), count, keyTable_[0],
                         keyTable_ + 1);
  return count;
}

int32_t File::SeekStream(int32_t offset, int32_t origin) {
  if (!stream_) return -1;
  switch (origin) {
    case 0: return std::fseek(stream_, static_cast<long>(entryOffset_) + offset, SEEK_SET);
    case 1: return std::fseek(stream_, offset, SEEK_CUR);
    // Measured from the entry's own end. SEEK_END would mean the end of the whole pack: for an
    // entry at 5000 with size 100, offset -4 must lead to 5096.
    case 2: return std::fseek(stream_, static_cast<long>(entryOffset_) + size_ + offset, SEEK_SET);
    default: return 0;
  }
}

int32_t File::TellStream() const {
  if (!stream_) return -1;
  // Relative to the entry, so the value can be passed back to SeekStream with origin 0.
  return static_cast<int32_t>(std::ftell(stream_) - static_cast<long>(entryOffset_));
}

void File::SetKeyTable(uint8_t* table) {
  // Frees only a table this object allocated. The new one must stay alive as long as streamed
  // reads may use it.
  if (!keyTableBorrowed_) delete[] keyTable_;
  keyTable_ = table;
  keyTableBorrowed_ = true;
}

int32_t File::WriteText(const std::string& text) {
  if (!stream_) return 100;
  // Success means that the C library took the bytes; they may still be buffered until Close.
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) return 2;
  return 0;
}

// --- Loose files -------------------------------------------------------------------

int32_t ReadLooseFileWhole(const Path& path, uint8_t*& block, uint32_t& size) {
  // On success the caller owns the block and releases it with FreeFileBlock. On failure block is
  // left untouched.
  bool refused = false;
  std::FILE* f = OpenCFile(path, "rb", &refused);
  if (!f) return refused ? kLooseOutsideGameFolder : 1;
  long long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  // 0xFFFFFFFF itself is excluded too, because AllocateFileBlock needs room for its extra byte.
  if (length < 0 || length >= 0xFFFFFFFFll || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    size = 0;
    return 2;
  }
  uint32_t n = static_cast<uint32_t>(length);
  uint8_t* data = AllocateFileBlock(n);
  if (!data) {
    std::fclose(f);
    return 3;
  }
  // An empty file passes this test, since 0 bytes read equals n = 0.
  if (std::fread(data, 1, n, f) != n) {
    std::fclose(f);
    FreeFileBlock(data);
    return 4;
  }
  if (std::fclose(f) != 0) {
    FreeFileBlock(data);
    return 5;
  }
  block = data;
  size = n;
  return 0;
}

int32_t OpenLooseFileStream(const Path& path, std::FILE*& stream, uint32_t& offset, uint32_t& size) {
  uint64_t length = 0;
  // The same size limit as for whole reads. OpenStream treats this 2 like a failed open and goes
  // on to the pack.
  if (!platform::GetFileSize(path.String(), length) || length >= 0xFFFFFFFFull) return 2;
  bool refused = false;
  std::FILE* f = OpenCFile(path, "rb", &refused);
  if (!f) return refused ? kLooseStreamOutsideGameFolder : 1;
  stream = f;
  offset = 0;
  size = static_cast<uint32_t>(length);
  return 0;
}

int32_t WriteWholeFileUnreported(const Path& path, const void* data, uint32_t size) {
  const int r = platform::WriteFileAtomically(path.String(), data, size, nullptr);
  // Results 1 and 2 pass through and any other failure becomes 3, the same codes as WriteWholeFile
  // but without its box.
  return r == 0 ? 0 : r == 1 || r == 2 ? r : 3;
}

int32_t WriteWholeFile(const Path& path, const void* data, uint32_t size) {
  int error = 0;
  int r = platform::WriteFileAtomically(path.String(), data, size, &error);
  // Each kind of failure puts its own number into the box's code line, which tells them apart in a
  // report. The return code is the same whether the box is shown or silenced.
  switch (r) {
    case 0: return 0;
    case 1: ShowSaveError(kSourceFile, 72, static_cast<uint32_t>(error), path); return 1;
    case 2: ShowSaveError(kSourceFile, 84, static_cast<uint32_t>(error), path); return 2;
    default: ShowSaveError(kSourceFile, 91, static_cast<uint32_t>(error), path); return 3;
  }
}

int32_t WriteFileBytes(const Path& path, const std::vector<uint8_t>& bytes) {
  return WriteWholeFile(path, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int32_t ReadFileBytes(const Path& path, std::vector<uint8_t>& bytes, bool tryLooseFirst) {
  File file;
  // On failure bytes keeps its old content. On success the data is copied, because the File frees
  // its block on leaving this function.
  if (int32_t r = file.OpenRead(path, tryLooseFirst)) return r;
  bytes.assign(file.GetData(), file.GetData() + file.GetSize());
  return 0;
}

bool LooseFileExists(const Path& path) {
  uint32_t a = GetPathAttributes(path);
  return a != kInvalidPathAttributes && !(a & kPathAttributeDirectory);
}

bool PackEntryExists(const Path& path) { return PackHasEntry(path); }

// Tells whether a load is worth trying, not whether it will succeed. An entry in a present but
// unreadable pack counts as true, so the load runs and reports the error instead of the entry
// passing for absent.
bool PackEntryToLoad(const Path& path) {
  const int32_t r = LookupPackEntry(path);
  if (r == 0) return true;
  if (r <= 256 || r >= 512) return false;  // no pack, no such entry, outside
  // A pack that cannot be opened: missing, or there and unreadable.
  if (r == 256 + 1) return GetPathAttributes(Path(PackPathOf(path))) != kInvalidPathAttributes;
  return true;
}

int32_t PackEntryCheck(const Path& path) {
  int32_t r = LookupPackEntry(path);
  NoteFileOpenedForReading(path, r != 0, true);
  // The added bit marks the code as a pack result: 257 (0x101) becomes 0x40000101.
  return r == 0 ? 0 : (r | 0x40000000);
}

int32_t DeleteLooseFile(const Path& path) {
  if (path.Text().empty()) return 1;
  return DeletePathFile(path) ? 0 : 1;
}

int32_t CopyLooseFile(const Path& from, const Path& to, bool failIfExists) {
  return CopyPathFile(from, to, failIfExists) ? 0 : 1;
}

int32_t MoveLooseFile(const Path& from, const Path& to) { return MovePathFile(from, to); }

int32_t CreateDirectoryIfMissing(const Path& path) {
  uint32_t a = GetPathAttributes(path);
  // The invalid value is ruled out before its bits are tested. An existing directory counts as
  // success.
  if (a != kInvalidPathAttributes && (a & kPathAttributeDirectory)) return 0;
  return MakeDirectory(path) ? 0 : 1;
}

// --- Byte streams and files ----------------------------------------------------------

int32_t ByteStream::LoadFromFile(const Path& path, bool tryLooseFirst) {
  SetFile(path);
  std::vector<uint8_t> bytes;
  // The buffer is replaced only after a complete read, so a failed load leaves the old bytes,
  // although SetFile has already run.
  if (int32_t r = ReadFileBytes(path, bytes, tryLooseFirst)) return r;
  *buffer_ = std::move(bytes);
  return 0;
}

int32_t ByteStream::SaveToFile(const Path& path) {
  SetFile(path);
  // Reduces the three write failures to 1. The box has then been shown by WriteWholeFile, unless
  // silenced.
  return WriteFileBytes(path, *buffer_) == 0 ? 0 : 1;
}

int32_t ByteStream::SaveToFileUnreported(const Path& path) {
  SetFile(path);
  return WriteWholeFileUnreported(path, buffer_->data(), static_cast<uint32_t>(buffer_->size()));
}

// --- Error boxes -------------------------------------------------------------------

void ShowSaveError(int sourceFileId, int line, uint32_t code, const Path& file) {
  // Unlike a load error, a save error never ends the program: any answer returns to the caller,
  // and Yes only silences later boxes.
  if (g_saveErrorSuppressed) return;
  std::string text = error_detail::FormatBoxText(
      "ファイル保存エラー\n\nファイルの保存に失敗しました\n%s\n\n"
      "お手数ですが次の点をご確認ください\n"
      "・ハードディスクの空き容量が充分であるか\n"
      "・ファイルが読み取り専用になっていないか\n"
      "・CD,DVDなどの書き込み不可能なメディアからプログラムを実行していないか\n"
      "・UserDataフォルダが存在しているか\n\n"
      "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
      "Code: %s-%d-%d [%08X]\n\n"
      "この種類のエラーを一時的に次回以降報告しないようにしますか？",
      DisplayPath(file).c_str(), ErrorCodeProduct().c_str(), sourceFileId, line, code);
  if (platform::ShowBox(ErrorCaptionPrefix() + "Save Error", text, platform::BoxButtons::YesNo, platform::BoxIcon::Warning, 0) ==
      platform::BoxAnswer::Yes)
    g_saveErrorSuppressed = true;
}

void ShowDataError(int sourceFileId, int line, uint32_t code, const Path& file) {
  std::string text = error_detail::FormatBoxText(
      "データファイル読み込みエラー\n\nデータファイルの読み込みに失敗しました\n"
      "下記のデータファイルが破損している可能性があります\n\n%s\n\n"
      "ファイル名と以下のエラーコードをサポートまでご報告ください\n\n"
      "Code: %s-%d-%d [%08X]\n\n",
      DisplayPath(file).c_str(), ErrorCodeProduct().c_str(), sourceFileId, line, code);
  // Has no silencing flag and does not throw, so the caller must deal with the damaged file
  // itself.
  platform::ShowBox(ErrorCaptionPrefix() + "Data Error", text, platform::BoxButtons::Ok, platform::BoxIcon::Error, 0);
}

// Has the effect of a Yes in the box: failed writes still return their codes but show nothing.
void SuppressSaveErrors() { g_saveErrorSuppressed = true; }
bool IsSaveErrorSuppressed() { return g_saveErrorSuppressed; }
void ResetSaveErrorSuppressionForTesting() { g_saveErrorSuppressed = false; }
