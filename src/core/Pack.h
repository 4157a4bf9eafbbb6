#pragma once
// Pack archives: one "QuorPack" file per folder, beside the folder under its
// name with ".dat". Entries are found by the MD5 of their lower-case file
// name; names and records are scrambled, the first 1024 bytes of every entry
// are XORed with a key table derived from its name, and an entry may be
// LZSS-compressed. Each pack's index is read once and kept.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/PackFormat.h"
#include "core/Path.h"

struct PackEntry {
  uint8_t digest[16] = {};
  uint32_t offset = 0;
  uint32_t storedSize = 0;
  uint32_t unpackedSize = 0;
  uint32_t spare = 0;
};

// The records of one pack, found by digest through an open-addressed table
// built once when the index is read (no string keys, one allocation for all
// records). When a digest occurs twice, the later record is the one found.
// Digests that crowd one part of the table (never MD5s of names; a damaged or
// hostile index) switch the index to sorted order and binary search, so that
// no index costs more than O(n log n) to build.
class PackIndex {
 public:
  // Probes one record may take before the sorted order is used instead.
  static constexpr size_t kMaxProbes = 64;

  // Adds the records in order, then builds the table.
  void Assign(std::vector<PackEntry> records);
  // The record of a digest, or null.
  const PackEntry* Find(const uint8_t digest[16]) const;
  // The record of a digest written as 32 hex digits (Md5Hex); throws
  // std::out_of_range when there is none.
  const PackEntry& at(const std::string& hexDigest) const;
  // Distinct digests held.
  size_t size() const { return distinct_; }
  // Whether the records are searched in sorted order (crowded digests).
  bool IsSorted() const { return !order_.empty(); }

 private:
  void AssignSorted();

  std::vector<PackEntry> records_;
  std::vector<uint32_t> slots_;  // record index + 1; 0 empty
  std::vector<uint32_t> order_;  // sorted mode: one record index per digest, by digest
  size_t distinct_ = 0;
};

// Reader codes (File adds 1000):
//  LoadPackIndex: 1 open, 2 magic unreadable, 3 not a pack, 4/5 version,
//   6 name length (unreadable or above 255), 7 name, 8 name mismatch,
//   9 entry count, 10 record, 11 the pack file lies (links resolved) outside
//   the game folder while reads are confined to it (the look-ups answer 8
//   for it, as for a pack named outside). A pack whose index is damaged
//   after its name (9, 10, or 12: a record whose data starts inside the
//   head and index or past the end of the file) stays loaded with the
//   records read, and answers a look-up of any name it does not show with
//   that code (100 + code, 200 + code, 256 + code) rather than "no such
//   entry": the name may be one the damage hid.
//  ReadPackEntry: 100 + load code, 2 no pack, 3 no such entry (also for an
//   empty file name), 4 cannot open, 5 read failed, 6 compressed data
//   damaged (or stored bytes said to unpack to nothing), 7 entry lies
//   outside the pack file, 8 the pack would lie
//   outside the game folder while reads are confined to it (File.h).
//  OpenPackEntryStream: 200 + load code, 2, 3, 4, 5 seek failed,
//   6 entry compressed (cannot be streamed), 7 entry outside the pack, 8.
enum : int32_t {
  kPackNoPack = 2,
  kPackNoEntry = 3,
  kPackOpenFailed = 4,
  kPackReadFailed = 5,
  kPackDamagedData = 6,
  kPackEntryOutside = 7,
  kPackOutsideGameFolder = 8,
};
enum : int32_t { kPackLoadOutsideGameFolder = 11, kPackLoadDamagedIndex = 12 };

// The pack file of a path: GetDirectory() + ".dat", lower-cased.
std::string PackPathOf(const Path& file);
// Md5Hex of the lower-case file name; empty for an empty file name.
std::string PackEntryKeyOf(const Path& file);
// The same digest as 16 bytes; false for an empty file name.
bool PackEntryDigestOf(const Path& file, uint8_t digest[16]);

int32_t LoadPackIndex(const Path& pack);
// Development runs: the pack of a folder (its path as PackPathOf gives it)
// is read from another file, which must hold a pack of the same name (a loose
// folder packed elsewhere). An empty file ends the substitution. Loaded
// indexes are not touched: clear them (ClearPackIndex) around a change.
void SubstitutePackFile(const std::string& packPath, const std::string& file);
// block: AllocateFileBlock(size) (core/File.h), size + 1 bytes, last 0.
int32_t ReadPackEntry(const Path& file, uint8_t*& block, uint32_t& size);
int32_t OpenPackEntryStream(const Path& file, std::FILE*& stream, uint32_t& offset, uint32_t& size,
                            bool& scrambled);
// Descrambles the part of a streamed read that lies below 1024; builds the
// table (1024 bytes after the built-flag byte) on first use.
void DescrambleStreamRead(const Path& file, uint32_t position, uint8_t* data, uint32_t count,
                          uint8_t& builtFlag, uint8_t* table);
// 0, 256 + load code, 512 no pack, 768 no entry, 1024 the pack would lie
// outside the game folder (reads confined).
int32_t LookupPackEntry(const Path& file);
bool PackHasEntry(const Path& file);
// The loaded index of one pack (lower-case absolute path), or null.
const PackIndex* FindPackIndex(const std::string& lowerPackPath);
void ClearPackIndex();

// Scrambling.
void DescrambleWords(uint8_t* words, uint32_t byteCount, uint32_t seed, uint32_t mix);
void ScrambleWords(uint8_t* words, uint32_t byteCount, uint32_t seed, uint32_t mix);
// 1024-byte key table from a lower-case file name of at least one byte.
void BuildPackKeyTable(const std::string& lowerName, uint8_t table[1024]);
void XorWithKeyTable(uint8_t* data, uint32_t position, uint32_t count, const uint8_t* table,
                     uint32_t tableSize);

// LZSS decode of src into exactly dstSize bytes. 0 success; 1 dstSize 0
// (nothing decoded); 2 the input ran out before dstSize bytes were made.
// Never reads past src + srcSize nor writes past dst + dstSize.
int LzssDecode(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize);
// The same decode without the vector instructions LzssDecode uses where the
// processor has them (the path of processors without them).
int LzssDecodePlain(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize);
