// Pack archives: index loading, entry lookup, descrambling and LZSS.
#include "core/Pack.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/File.h"
#include "core/Md5.h"
#include "core/String.h"
#include "platform/FileSystem.h"

namespace {

struct PackData {
  PackIndex entries;
  // Where the pack lies on disk, found once when its index is read: opening
  // an entry then needs no new search of the folders for letter case (game
  // data written on Windows mixes case, so the lower-case pack path usually
  // has to be matched folder by folder), and its data is read from the file
  // its index came from.
  std::string nativePath;
  // The load code of an index that is damaged though its name was read (cut
  // short, or records that point into the pack's head or past its end), 0
  // for a sound one. An entry such a pack does not show may be one the
  // damage hid: its look-up answers this code rather than "no such entry".
  int32_t damage = 0;
};

std::mutex g_indexMutex;
std::map<std::string, PackData>& Index() {
  static auto* index = new std::map<std::string, PackData>;
  return *index;
}

inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline uint32_t Rotr16(uint32_t x) { return (x >> 16) | (x << 16); }

bool ReadExact(std::FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

bool ReadU32(std::FILE* f, uint32_t& v) {
  uint8_t b[4];
  if (!ReadExact(f, b, 4)) return false;
  v = ReadLe32(b);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Size of an open file, or -1.
long long StreamSize(std::FILE* f) {
  long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0) return -1;
  return end;
}

// Finds the pack of a file, loading its index when needed. 0 with the entry
// and the pack's file-system path copied out; else the code (loadBase +
// load code, 2, 3).
int32_t FindEntry(const Path& file, int32_t loadBase, PackEntry& entry, std::string* nativePath = nullptr) {
  // A name from game data may not lead to a pack outside the game folder.
  if (AreReadsConfinedToGameFolder() && !IsPackInsideGameFolder(file)) return kPackOutsideGameFolder;
  std::string packPath = PackPathOf(file);
  std::lock_guard<std::mutex> lock(g_indexMutex);
  auto it = Index().find(packPath);
  if (it == Index().end()) {
    g_indexMutex.unlock();
    int32_t e = LoadPackIndex(Path(packPath));
    g_indexMutex.lock();
    if (e == kPackLoadOutsideGameFolder) return kPackOutsideGameFolder;
    if (e != 0) return loadBase + e;
    it = Index().find(packPath);
    if (it == Index().end()) return kPackNoPack;
  }
  // A folder has no entry: refuse it before any key table is made.
  uint8_t digest[16];
  if (!PackEntryDigestOf(file, digest)) return kPackNoEntry;
  const PackEntry* e = it->second.entries.Find(digest);
  if (!e) return it->second.damage != 0 ? loadBase + it->second.damage : kPackNoEntry;
  entry = *e;
  if (nativePath) *nativePath = it->second.nativePath;
  return 0;
}

// Opens the pack file found when its index was read. While reads are
// confined, a pack that now leads out of the game folder is not read
// (*refused).
FilePtr OpenPackFile(const std::string& nativePath, bool& refused) {
  refused = false;
  FilePtr f(nativePath.empty() ? nullptr : platform::OpenNativeFile(nativePath, "rb"));
  if (f && AreReadsConfinedToGameFolder() && !IsOpenFileInsideGameFolder(f.get(), nativePath)) {
    refused = true;
    f.reset();
  }
  return f;
}

std::string LowerFileName(const Path& file) { return ToLowerSjisCopy(file.FileName()); }

}  // namespace

std::string PackPathOf(const Path& file) { return ToLowerSjisCopy(file.GetDirectory() + ".dat"); }

std::string PackEntryKeyOf(const Path& file) {
  std::string name = LowerFileName(file);
  if (name.empty()) return std::string();
  return Md5HexOf(name);
}

bool PackEntryDigestOf(const Path& file, uint8_t digest[16]) {
  const std::string name = LowerFileName(file);
  if (name.empty()) return false;
  Md5Context context;
  Md5Init(context);
  Md5Bytes(context, name.data(), name.size());
  Md5Digest(context, digest);
  return true;
}

namespace {
// The table position of a digest: MD5 bytes are evenly spread, so its first
// eight bytes serve as the hash.
inline size_t DigestHash(const uint8_t digest[16]) {
  uint64_t h;
  std::memcpy(&h, digest, 8);
  return static_cast<size_t>(h ^ (h >> 29));
}
}  // namespace

void PackIndex::Assign(std::vector<PackEntry> records) {
  records_ = std::move(records);
  order_.clear();
  size_t capacity = 16;
  while (capacity < records_.size() * 2) capacity *= 2;
  slots_.assign(capacity, 0);
  distinct_ = 0;
  const size_t mask = capacity - 1;
  for (size_t i = 0; i < records_.size(); ++i) {
    size_t probes = 0;
    for (size_t at = DigestHash(records_[i].digest) & mask;; at = (at + 1) & mask) {
      uint32_t& slot = slots_[at];
      if (slot == 0) {
        slot = static_cast<uint32_t>(i + 1);
        ++distinct_;
        break;
      }
      if (std::memcmp(records_[slot - 1].digest, records_[i].digest, 16) == 0) {
        slot = static_cast<uint32_t>(i + 1);  // the later record wins
        break;
      }
      if (++probes > kMaxProbes) {
        // Digests written to collide (a damaged or hostile index): sorted
        // order and binary search instead, whatever the digests.
        AssignSorted();
        return;
      }
    }
  }
}

void PackIndex::AssignSorted() {
  slots_.clear();
  order_.resize(records_.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
  std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(records_[a].digest, records_[b].digest, 16) < 0;
  });
  // Of equal digests (in record order after the stable sort) the last stays.
  size_t kept = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    if (i + 1 < order_.size() && std::memcmp(records_[order_[i]].digest, records_[order_[i + 1]].digest, 16) == 0)
      continue;
    order_[kept++] = order_[i];
  }
  order_.resize(kept);
  distinct_ = kept;
}

const PackEntry* PackIndex::Find(const uint8_t digest[16]) const {
  if (!order_.empty()) {
    auto it = std::lower_bound(order_.begin(), order_.end(), digest, [&](uint32_t a, const uint8_t* d) {
      return std::memcmp(records_[a].digest, d, 16) < 0;
    });
    if (it != order_.end() && std::memcmp(records_[*it].digest, digest, 16) == 0) return &records_[*it];
    return nullptr;
  }
  if (slots_.empty()) return nullptr;
  const size_t mask = slots_.size() - 1;
  for (size_t at = DigestHash(digest) & mask;; at = (at + 1) & mask) {
    const uint32_t slot = slots_[at];
    if (slot == 0) return nullptr;
    if (std::memcmp(records_[slot - 1].digest, digest, 16) == 0) return &records_[slot - 1];
  }
}

const PackEntry& PackIndex::at(const std::string& hexDigest) const {
  uint8_t digest[16];
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  bool ok = hexDigest.size() == 32;
  for (size_t i = 0; ok && i < 16; ++i) {
    const int hi = nibble(hexDigest[2 * i]), lo = nibble(hexDigest[2 * i + 1]);
    ok = hi >= 0 && lo >= 0;
    digest[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  const PackEntry* e = ok ? Find(digest) : nullptr;
  if (!e) throw std::out_of_range("no pack entry " + hexDigest);
  return *e;
}

void DescrambleWords(uint8_t* words, uint32_t byteCount, uint32_t seed, uint32_t mix) {
  uint32_t k = seed;
  for (uint32_t i = 0; i + 4 <= byteCount; i += 4) {
    uint32_t plain = ReadLe32(words + i) ^ k;
    WriteLe32(words + i, plain);
    k = k + (Rotr16(plain) ^ mix);
  }
}

void ScrambleWords(uint8_t* words, uint32_t byteCount, uint32_t seed, uint32_t mix) {
  uint32_t k = seed;
  for (uint32_t i = 0; i + 4 <= byteCount; i += 4) {
    uint32_t plain = ReadLe32(words + i);
    WriteLe32(words + i, plain ^ k);
    k = k + (Rotr16(plain) ^ mix);
  }
}

void BuildPackKeyTable(const std::string& lowerName, uint8_t table[1024]) {
  if (lowerName.empty()) {
    std::memset(table, 0, 1024);
    return;
  }
  std::string r(lowerName.rbegin(), lowerName.rend());
  // The suffixes are hashed as NUL-terminated texts: a NUL inside the name
  // ends them, as it would in any file name.
  const size_t length = r.size();
  Md5Context context;
  Md5Init(context);
  Md5String(context, r.c_str());
  Md5Digest(context, table);
  for (size_t i = 1; i < 64; ++i) {
    Md5String(context, r.c_str() + (i % length));
    Md5Digest(context, table + 16 * i);
  }
}

void XorWithKeyTable(uint8_t* data, uint32_t position, uint32_t count, const uint8_t* table,
                     uint32_t tableSize) {
  if (position >= tableSize) return;
  uint32_t n = std::min(count, tableSize - position);
  for (uint32_t i = 0; i < n; ++i) data[i] ^= table[position + i];
}

namespace {
std::mutex g_substituteMutex;
std::map<std::string, std::string>& Substitutes() {
  static std::map<std::string, std::string> substitutes;
  return substitutes;
}
// The file read for a pack: its substitute, else the pack path itself.
Path PackFileToOpen(const Path& pack) {
  std::lock_guard<std::mutex> lock(g_substituteMutex);
  if (Substitutes().empty()) return pack;
  auto it = Substitutes().find(pack.LowerString());
  return it == Substitutes().end() ? pack : Path(it->second);
}
}  // namespace

void SubstitutePackFile(const std::string& packPath, const std::string& file) {
  std::lock_guard<std::mutex> lock(g_substituteMutex);
  const std::string key = Path(packPath).LowerString();
  if (file.empty()) {
    Substitutes().erase(key);
  } else {
    Substitutes()[key] = file;
  }
}

int32_t LoadPackIndex(const Path& pack) {
  bool refused = false;
  FilePtr f(OpenCFile(PackFileToOpen(pack), "rb", &refused));
  if (!f) return refused ? kPackLoadOutsideGameFolder : 1;
  char magic[8];
  if (!ReadExact(f.get(), magic, 8)) return 2;
  if (std::memcmp(magic, pack_format::kMagic, 8) != 0) return 3;
  uint32_t version;
  if (!ReadU32(f.get(), version)) return 4;
  if (version != pack_format::kVersion) return 5;
  std::string expected = ToLowerSjisCopy(pack.FileName());
  uint32_t nameLength;
  // A stored length above 255 would overrun the name buffer: refused.
  if (!ReadU32(f.get(), nameLength) || nameLength > pack_format::kMaxNameLength) return 6;
  uint8_t name[256] = {};
  if (!ReadExact(f.get(), name, nameLength)) return 7;
  DescrambleWords(name, nameLength, pack_format::kNameSeed, pack_format::kMix);
  std::string stored(reinterpret_cast<const char*>(name));
  if (ToLowerSjisCopy(stored) != expected) return 8;

  const std::string key = pack.LowerString();
  std::string nativePath = platform::NativePath(PackFileToOpen(pack).String());
  // The records are read in one block (as far as the file holds them) and
  // descrambled one by one; a record cut short ends the index there, the
  // records before it staying usable.
  int32_t result = 0;
  std::vector<PackEntry> records;
  uint32_t count = 0;
  if (!ReadU32(f.get(), count)) {
    result = 9;
  } else {
    const long here = std::ftell(f.get());
    const long long fileSize = StreamSize(f.get());
    const uint64_t available = here >= 0 && fileSize >= here ? uint64_t(fileSize - here) : 0;
    const uint64_t wanted = uint64_t(count) * pack_format::kRecordSize;
    std::vector<uint8_t> block(static_cast<size_t>(std::min(wanted, available)));
    const size_t got = block.empty() ? 0 : std::fread(block.data(), 1, block.size(), f.get());
    const size_t whole = got / pack_format::kRecordSize;
    records.resize(whole);
    for (size_t i = 0; i < whole; ++i) {
      uint8_t* record = block.data() + i * pack_format::kRecordSize;
      DescrambleWords(record, pack_format::kRecordSize, pack_format::kRecordSeed, pack_format::kMix);
      PackEntry& entry = records[i];
      std::memcpy(entry.digest, record, 16);
      entry.offset = ReadLe32(record + 16);
      entry.storedSize = ReadLe32(record + 20);
      entry.unpackedSize = ReadLe32(record + 24);
      entry.spare = ReadLe32(record + 28);
    }
    if (whole < count) result = 10;
  }
  // Records are kept as read (reading an entry judges its own record), but
  // one whose data starts inside the head and index or past the end of the
  // file is no record the pack writer made: the index is damaged (a
  // garbled index scatters its offsets over the whole 32-bit range).
  int32_t damage = result;
  if (damage == 0) {
    const long here = std::ftell(f.get());
    const long long fileSize = StreamSize(f.get());
    for (const PackEntry& entry : records)
      if (here < 0 || fileSize < 0 || entry.offset < uint64_t(here) || entry.offset > uint64_t(fileSize)) {
        damage = kPackLoadDamagedIndex;
        break;
      }
  }
  std::lock_guard<std::mutex> lock(g_indexMutex);
  PackData& data = Index()[key];
  data.entries.Assign(std::move(records));
  data.nativePath = std::move(nativePath);
  data.damage = damage;
  return result;
}

int32_t ReadPackEntry(const Path& file, uint8_t*& block, uint32_t& size) {
  PackEntry entry;
  std::string nativePath;
  if (int32_t e = FindEntry(file, 100, entry, &nativePath)) return e;
  uint8_t table[1024];
  BuildPackKeyTable(LowerFileName(file), table);

  bool refused = false;
  FilePtr f = OpenPackFile(nativePath, refused);
  if (!f) return refused ? kPackOutsideGameFolder : kPackOpenFailed;
  // The index is not trusted: the entry must lie inside the file, and its
  // block of unpacked + 1 bytes must be representable.
  long long fileSize = StreamSize(f.get());
  if (fileSize < 0) return kPackReadFailed;
  if (uint64_t(entry.offset) + entry.storedSize > uint64_t(fileSize) || entry.unpackedSize == 0xFFFFFFFFu)
    return kPackEntryOutside;
  // LZSS makes at most 18 bytes of every 2 stored bits' worth; a claim far
  // beyond that is damage, not data (and would ask for a huge block).
  if (entry.storedSize != entry.unpackedSize && uint64_t(entry.unpackedSize) > uint64_t(entry.storedSize) * 9 + 18)
    return kPackDamagedData;
  // An empty file is stored as no bytes: stored bytes that unpack to
  // nothing are a damaged record, not an empty file.
  if (entry.unpackedSize == 0 && entry.storedSize != 0) return kPackDamagedData;
  if (std::fseek(f.get(), static_cast<long>(entry.offset), SEEK_SET) != 0) return kPackReadFailed;
  uint8_t* out = AllocateFileBlock(entry.unpackedSize);
  if (!out) return kPackReadFailed;
  if (entry.storedSize == entry.unpackedSize) {
    if (!ReadExact(f.get(), out, entry.storedSize)) {
      FreeFileBlock(out);
      return kPackReadFailed;
    }
    XorWithKeyTable(out, 0, entry.storedSize, table, 1024);
  } else {
    std::vector<uint8_t> stored;
    try {
      stored.resize(entry.storedSize);
    } catch (const std::bad_alloc&) {
      FreeFileBlock(out);
      return kPackReadFailed;
    }
    if (!ReadExact(f.get(), stored.data(), stored.size())) {
      FreeFileBlock(out);
      return kPackReadFailed;
    }
    XorWithKeyTable(stored.data(), 0, entry.storedSize, table, 1024);
    if (LzssDecode(stored.data(), entry.storedSize, out, entry.unpackedSize) == 2) {
      FreeFileBlock(out);
      return kPackDamagedData;
    }
  }
  if (std::fclose(f.release()) != 0) {
    FreeFileBlock(out);
    return kPackReadFailed;
  }
  block = out;
  size = entry.unpackedSize;
  return 0;
}

int32_t OpenPackEntryStream(const Path& file, std::FILE*& stream, uint32_t& offset, uint32_t& size,
                            bool& scrambled) {
  PackEntry entry;
  std::string nativePath;
  if (int32_t e = FindEntry(file, 200, entry, &nativePath)) return e;
  // A streamed entry's stored bytes are the file's bytes: a compressed one
  // cannot be streamed.
  if (entry.storedSize != entry.unpackedSize) return kPackDamagedData;
  bool refused = false;
  FilePtr f = OpenPackFile(nativePath, refused);
  if (!f) return refused ? kPackOutsideGameFolder : kPackOpenFailed;
  long long fileSize = StreamSize(f.get());
  if (fileSize < 0) return kPackReadFailed;
  if (uint64_t(entry.offset) + entry.storedSize > uint64_t(fileSize)) return kPackEntryOutside;
  if (std::fseek(f.get(), static_cast<long>(entry.offset), SEEK_SET) != 0) return kPackReadFailed;
  stream = f.release();
  offset = entry.offset;
  size = entry.unpackedSize;
  scrambled = true;
  return 0;
}

void DescrambleStreamRead(const Path& file, uint32_t position, uint8_t* data, uint32_t count,
                          uint8_t& builtFlag, uint8_t* table) {
  if (position >= 1024) return;
  if (builtFlag == 0) {
    builtFlag = 1;
    BuildPackKeyTable(LowerFileName(file), table);
  }
  XorWithKeyTable(data, position, count, table, 1024);
}

int32_t LookupPackEntry(const Path& file) {
  PackEntry entry;
  int32_t e = FindEntry(file, 256, entry);
  if (e == 0) return 0;
  if (e == kPackNoPack) return 512;
  if (e == kPackNoEntry) return 768;
  if (e == kPackOutsideGameFolder) return 1024;
  return e;  // 256 + load code
}

bool PackHasEntry(const Path& file) { return LookupPackEntry(file) == 0; }

const PackIndex* FindPackIndex(const std::string& lowerPackPath) {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  auto it = Index().find(lowerPackPath);
  return it == Index().end() ? nullptr : &it->second.entries;
}

void ClearPackIndex() {
  std::lock_guard<std::mutex> lock(g_indexMutex);
  Index().clear();
}

// LZSS decoding straight into the output: ring position (4078 + n) & 4095
// holds output byte n, so a reference is a copy from `distance` bytes back,
// where positions before the start of the output read the ring's initial
// zeros. Every read of the input is checked against its end.
namespace {
// 16 bytes copied as one block (a single load and store).
inline void Copy16(uint8_t* to, const uint8_t* from) {
  uint8_t block[16];
  std::memcpy(block, from, 16);
  std::memcpy(to, block, 16);
}

// Fast loop without vector instructions: whole flag groups while enough
// input (32 bytes: a group takes at most 17, and literal runs are copied 8
// bytes at a time) and output (8 * 18 bytes plus slack for the wide copies,
// which write up to 32) remain. Bytes written past a copy's end are
// rewritten by the next items.
void LzssGroupsPlain(const uint8_t*& inRef, const uint8_t* inEnd, uint8_t*& outRef, uint8_t* dst,
                     uint8_t* outEnd) {
  constexpr uint32_t kStart = pack_format::kRingSize - pack_format::kMaxMatch;  // 4078
  const uint8_t* in = inRef;
  uint8_t* out = outRef;
  // A match of period 1, 2 or 4 leaves its pattern, turned to the phase at
  // its end, in a register: a following match of the same distance takes it
  // from there instead of loading the bytes just stored (runs of one pixel
  // or one byte are long chains of such matches).
  const uint8_t* chainEnd = nullptr;
  uint32_t chainDistance = 0;
  uint64_t chainPattern = 0;
  while (inEnd - in >= 32 && outEnd - out >= 8 * 18 + 32) {
    uint32_t flags = *in++;
    int left = 8;
    for (;;) {
      // A run of literals (flag bits 1) in one copy.
      uint32_t run = static_cast<uint32_t>(__builtin_ctz(~flags));
      std::memcpy(out, in, 8);
      out += run;
      in += run;
      left -= static_cast<int>(run);
      if (left <= 0) break;
      flags >>= run + 1;
      --left;
      uint32_t b0 = in[0], b1 = in[1];
      in += 2;
      uint32_t ringPos = b0 | ((b1 & 0xF0) << 4);
      uint32_t length = (b1 & 0x0F) + pack_format::kMinMatch;
      size_t n = static_cast<size_t>(out - dst);
      uint32_t distance = (kStart + static_cast<uint32_t>(n) - ringPos) & 0xFFF;
      if (distance == 0) distance = 4096;
      if (__builtin_expect(distance <= n, 1)) {
        const uint8_t* from = out - distance;
        if (distance >= 16) {
          // Two 16-byte copies; the second reads only bytes already final
          // (the match has at most 18).
          Copy16(out, from);
          Copy16(out + 16, from + 16);
        } else if (distance >= 8) {
          std::memcpy(out, from, 8);
          std::memcpy(out + 8, from + 8, 8);
          std::memcpy(out + 16, from + 16, 8);
        } else if (distance == 1 || distance == 2 || distance == 4) {
          // A period dividing 8: the pattern repeated in a register.
          uint64_t pattern;
          if (out == chainEnd && distance == chainDistance) {
            pattern = chainPattern;
          } else if (distance == 1) {
            pattern = from[0] * 0x0101010101010101ull;
          } else if (distance == 2) {
            uint16_t v;
            std::memcpy(&v, from, 2);
            pattern = v * 0x0001000100010001ull;
          } else {
            uint32_t v;
            std::memcpy(&v, from, 4);
            pattern = v * 0x0000000100000001ull;
          }
          std::memcpy(out, &pattern, 8);
          std::memcpy(out + 8, &pattern, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
          // The pattern turned to the phase at the match's end: the 8 bytes
          // ending there, and the pattern of a following match of the same
          // distance.
          const uint32_t turn = (length & (distance - 1)) * 8;
          const uint64_t tail = turn ? (pattern >> turn) | (pattern << (64 - turn)) : pattern;
          if (length >= 8) {
            // The last 8 bytes as one store ending at the match's end, so
            // that a match of another distance reads its source from a
            // single store.
            std::memcpy(out + length - 8, &tail, 8);
          }
          chainEnd = out + length;
          chainDistance = distance;
          chainPattern = tail;
#else
          std::memcpy(out + 16, &pattern, 8);
#endif
        } else {
          for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
        }
      } else {
        // Reaches back before the first byte: the ring's initial zeros.
        for (uint32_t i = 0; i < length; ++i) {
          size_t at = n + i;
          out[i] = at >= distance ? dst[at - distance] : 0;
        }
      }
      out += length;
      if (left == 0) break;
    }
  }
  inRef = in;
  outRef = out;
}

#if defined(__x86_64__) || defined(__i386__)
// The shuffle fast loop keeps the last 16 bytes written (`recent`) in a
// register, so that a match of a short distance takes its source from there
// instead of loading bytes just stored (such a load waits for the stores to
// complete, and runs of one pixel chain many such matches). Byte orders for
// the shuffles (index 0x80 makes a zero byte):
struct ShuffleOrders {
  // Last 16 bytes of `older` followed by the first s bytes of `newer`:
  // shuffle(older, keep[s]) | shuffle(newer, enter[s]).
  alignas(16) uint8_t keep[17][16];
  alignas(16) uint8_t enter[17][16];
  // A match of distance d < 16 spread from `recent` over the 32 bytes it may
  // write: spread[d][0] for the first 16, spread[d][1] for the next (side by
  // side, so that one address serves both).
  alignas(16) uint8_t spread[16][2][16];
  // `recent` after a match of distance d < 16 and length l: after[d][l - 3].
  alignas(16) uint8_t after[16][16][16];
  // The 16 bytes from byte r on of a pattern whose period divides 16:
  // turn[r][k] = (r + k) & 15.
  alignas(16) uint8_t turn[16][16];
};
constexpr ShuffleOrders MakeShuffleOrders() {
  ShuffleOrders o{};
  for (int sh = 0; sh <= 16; ++sh) {
    for (int k = 0; k < 16; ++k) {
      o.keep[sh][k] = static_cast<uint8_t>(k + sh < 16 ? k + sh : 0x80);
      o.enter[sh][k] = static_cast<uint8_t>(k >= 16 - sh ? k - (16 - sh) : 0x80);
    }
  }
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 16; ++k) o.turn[r][k] = static_cast<uint8_t>((r + k) & 15);
  }
  for (int d = 1; d < 16; ++d) {
    for (int k = 0; k < 16; ++k) {
      o.spread[d][0][k] = static_cast<uint8_t>(16 - d + k % d);
      o.spread[d][1][k] = static_cast<uint8_t>(16 - d + (16 + k) % d);
    }
    for (int l = 3; l <= 18; ++l) {
      for (int k = 0; k < 16; ++k) {
        const int p = l - 16 + k;  // output position of byte k, from the match's start
        o.after[d][l - 3][k] = static_cast<uint8_t>(p < 0 ? 16 + p : 16 - d + p % d);
      }
    }
  }
  return o;
}
constexpr ShuffleOrders kShuffleOrders = MakeShuffleOrders();

__attribute__((target("ssse3"))) inline __m128i Order(const uint8_t* order) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(order));
}
__attribute__((target("ssse3"))) inline __m128i ShiftIn(__m128i older, __m128i newer, uint32_t count) {
  return _mm_or_si128(_mm_shuffle_epi8(older, Order(kShuffleOrders.keep[count])),
                      _mm_shuffle_epi8(newer, Order(kShuffleOrders.enter[count])));
}

// One match of the shuffle fast loop, its two bytes at `in`.
__attribute__((target("ssse3"), always_inline)) inline void ShuffleMatch(const uint8_t*& in, uint8_t*& out,
                                                                         uint8_t* dst, __m128i& recent) {
  constexpr uint32_t kStart = pack_format::kRingSize - pack_format::kMaxMatch;  // 4078
  const uint32_t b0 = in[0], b1 = in[1];
  in += 2;
  const uint32_t ringPos = b0 | ((b1 & 0xF0) << 4);
  const uint32_t length = (b1 & 0x0F) + pack_format::kMinMatch;
  const size_t n = static_cast<size_t>(out - dst);
  // 1..4096 (a ring distance of 0 is the whole ring).
  const uint32_t distance = ((kStart + static_cast<uint32_t>(n) - ringPos - 1) & 0xFFF) + 1;
  if (distance < 16) {
    // The pattern from `recent` (its zeros stand for the ring's before the
    // first byte).
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_shuffle_epi8(recent, Order(kShuffleOrders.spread[distance][0])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_shuffle_epi8(recent, Order(kShuffleOrders.spread[distance][1])));
    recent = _mm_shuffle_epi8(recent, Order(kShuffleOrders.after[distance][length - 3]));
  } else if (__builtin_expect(distance <= n, 1)) {
    const uint8_t* from = out - distance;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
    // Read after the store above: for distances 16 and 17 it holds the
    // bytes this load needs.
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
    if (length > 16) {
      recent = ShiftIn(low, high, length - 16);
    } else {
      recent = ShiftIn(recent, low, length);
    }
  } else {
    // Reaches back before the first byte: the ring's initial zeros.
    for (uint32_t i = 0; i < length; ++i) {
      const size_t at = n + i;
      out[i] = at >= distance ? dst[at - distance] : 0;
    }
    alignas(16) uint8_t last[16 + 18];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), recent);
    std::memcpy(last + 16, out, length);
    recent = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + length));
  }
  out += length;
}

// A group of eight matches (the 16 bytes at `in`) whose matches all copy
// from the same distance back is one copy of their total length from there:
// from a distance of 16 or more it is copied 16 bytes at a time (each block
// reads bytes already final), and a short distance dividing 16 repeats one
// 16-byte pattern. Pictures are full of such groups (a row copied from the
// row above, runs of one pixel or one byte). The distances are compared in
// 16-bit lanes: match i's distance equals match 0's when its ring position
// less the lengths before it equals match 0's (modulo the ring). Answers
// false, having changed nothing, for any other group.
__attribute__((target("ssse3"), always_inline)) inline bool ShuffleSameDistanceGroup(const uint8_t*& in, uint8_t*& out,
                                                                                     uint8_t* dst, __m128i& recent) {
  constexpr uint32_t kStart = pack_format::kRingSize - pack_format::kMaxMatch;  // 4078
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i ring = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x00FF)),
                                    _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi16(0x0F00)));
  const __m128i length = _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x000F)),
                                       _mm_set1_epi16(static_cast<int16_t>(pack_format::kMinMatch)));
  // Running sums of the lengths: through match i, and before it.
  __m128i through = _mm_add_epi16(length, _mm_slli_si128(length, 2));
  through = _mm_add_epi16(through, _mm_slli_si128(through, 4));
  through = _mm_add_epi16(through, _mm_slli_si128(through, 8));
  const __m128i key = _mm_and_si128(_mm_sub_epi16(ring, _mm_slli_si128(through, 2)), _mm_set1_epi16(0x0FFF));
  const __m128i first = _mm_shuffle_epi32(_mm_shufflelo_epi16(key, 0), 0);
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(key, first)) != 0xFFFF) return false;
  const uint32_t total = static_cast<uint32_t>(_mm_extract_epi16(through, 7));
  const uint32_t ringPos = static_cast<uint32_t>(_mm_cvtsi128_si32(key)) & 0xFFF;
  const size_t n = static_cast<size_t>(out - dst);
  const uint32_t distance = ((kStart + static_cast<uint32_t>(n) - ringPos - 1) & 0xFFF) + 1;
  // Either copy writes the group's largest total, 144 bytes, whatever the
  // total (the loop's limits leave room; the bytes past the total are
  // rewritten by the next items): a copy of a fixed length keeps the loop's
  // end from being mispredicted, as a count of 2 to 9 blocks was about once
  // a group.
  static_assert(8 * pack_format::kMaxMatch <= 9 * 16);
  if (distance >= 16) {
    if (distance > n) return false;  // reaches the ring's initial zeros
    const uint8_t* from = out - distance;
#pragma GCC unroll 9
    for (uint32_t k = 0; k < 9 * 16; k += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
    }
    // The last 16 bytes written are the 16 copied last.
    recent = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + total - 16));
  } else if ((distance & (distance - 1)) == 0) {  // 1, 2, 4 or 8
    // The pattern from `recent` (its zeros stand for the ring's before the
    // first byte).
    const __m128i pattern = _mm_shuffle_epi8(recent, Order(kShuffleOrders.spread[distance][0]));
#pragma GCC unroll 9
    for (uint32_t k = 0; k < 9 * 16; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), pattern);
    recent = _mm_shuffle_epi8(pattern, Order(kShuffleOrders.turn[total & 15]));
  } else {
    return false;
  }
  in += 16;
  out += total;
  return true;
}

// The fast loop with byte shuffles: same limits and same bytes as the plain
// loop. Before the first byte, `recent` holds the ring's initial zeros.
__attribute__((target("ssse3"))) void LzssGroupsSsse3(const uint8_t*& inRef, const uint8_t* inEnd,
                                                      uint8_t*& outRef, uint8_t* dst, uint8_t* outEnd) {
  const uint8_t* in = inRef;
  uint8_t* out = outRef;
  if (out != dst) return;  // `recent` starts from the first byte
  __m128i recent = _mm_setzero_si128();
  while (inEnd - in >= 32 && outEnd - out >= 8 * 18 + 32) {
    uint32_t flags = *in++;
    if (flags == 0) {
      // Eight matches (half the groups of pictures).
      if (ShuffleSameDistanceGroup(in, out, dst, recent)) continue;
      for (int i = 0; i < 8; ++i) ShuffleMatch(in, out, dst, recent);
      continue;
    }
    if (flags == 0x55 || flags == 0xAA) {
      // Literals and matches in turn (a third of the groups of pictures: a
      // byte that changes, then the rest of a pixel run).
      const bool matchFirst = flags == 0xAA;
      for (int i = 0; i < 4; ++i) {
        if (matchFirst) ShuffleMatch(in, out, dst, recent);
        *out++ = *in;
        recent = _mm_alignr_epi8(_mm_cvtsi32_si128(*in++), recent, 1);
        if (!matchFirst) ShuffleMatch(in, out, dst, recent);
      }
      continue;
    }
    int left = 8;
    for (;;) {
      // A run of literals (flag bits 1) in one copy.
      const uint32_t run = static_cast<uint32_t>(__builtin_ctz(~flags));
      const __m128i literals = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), literals);
      recent = ShiftIn(recent, literals, run);
      out += run;
      in += run;
      left -= static_cast<int>(run);
      if (left <= 0) break;
      flags >>= run + 1;
      --left;
      ShuffleMatch(in, out, dst, recent);
      if (left == 0) break;
    }
  }
  inRef = in;
  outRef = out;
}
#endif

int LzssDecodeWith(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize, bool wide) {
  if (dstSize == 0) return 1;
  const uint8_t* in = src;
  const uint8_t* const inEnd = src + srcSize;
  uint8_t* out = dst;
  uint8_t* const outEnd = dst + dstSize;
  constexpr uint32_t kStart = pack_format::kRingSize - pack_format::kMaxMatch;  // 4078
#if defined(__x86_64__) || defined(__i386__)
  if (wide) {
    LzssGroupsSsse3(in, inEnd, out, dst, outEnd);
  } else {
    LzssGroupsPlain(in, inEnd, out, dst, outEnd);
  }
#else
  (void)wide;
  LzssGroupsPlain(in, inEnd, out, dst, outEnd);
#endif

  // Careful tail.
  uint32_t flags = 0;
  while (out < outEnd) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      if (in >= inEnd) return 2;
      flags = 0xFF00u | *in++;
    }
    if (flags & 1) {
      if (in >= inEnd) return 2;
      *out++ = *in++;
      continue;
    }
    if (inEnd - in < 2) return 2;
    uint32_t b0 = in[0], b1 = in[1];
    in += 2;
    uint32_t ringPos = b0 | ((b1 & 0xF0) << 4);
    uint32_t length = (b1 & 0x0F) + pack_format::kMinMatch;
    size_t n = static_cast<size_t>(out - dst);
    uint32_t distance = (kStart + static_cast<uint32_t>(n) - ringPos) & 0xFFF;
    if (distance == 0) distance = 4096;
    for (uint32_t i = 0; i < length && out < outEnd; ++i) {
      size_t at = n + i;
      *out++ = at >= distance ? dst[at - distance] : 0;
    }
  }
  return 0;
}

bool CpuHasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("ssse3");
#else
  return false;
#endif
}

}  // namespace

int LzssDecode(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize) {
  static const bool wide = CpuHasSsse3();
  return LzssDecodeWith(src, srcSize, dst, dstSize, wide);
}

int LzssDecodePlain(const uint8_t* src, uint32_t srcSize, uint8_t* dst, uint32_t dstSize) {
  return LzssDecodeWith(src, srcSize, dst, dstSize, false);
}
