// Building packs: the LZSS encoder and the pack writer.
#include "core/PackWriter.h"

#include <cstring>
#include <algorithm>
#include <map>

#include "core/Md5.h"
#include "core/Pack.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/String.h"
#include "platform/FileSystem.h"

namespace {

// Turns files into the bytes of one pack. PackFolder reads a folder into PackInput items and
// passes them to BuildPack, which derives the digest and key table of an entry from its lower-case
// name, compresses through LzssEncode, scrambles, and lays out header, records and data in that
// order. Encoder finds matches through hash chains of earlier positions and emits literals and
// references behind shared flag bytes. PackFolder then writes the result and drops the loaded
// indexes.
constexpr uint32_t kStart = pack_format::kRingSize - pack_format::kMaxMatch;  // 4078
// Distances stay within the part of the ring that the classic decoder
// has not yet overwritten.
constexpr size_t kMaxDistance = pack_format::kRingSize - pack_format::kMaxMatch;
constexpr int kHashBits = 15;
// Caps how many older positions Find visits for one match. A larger value may find longer matches
// but takes more time; the stream stays decodable either way, as the cap is not part of the
// format.
constexpr int kMaxChain = 96;

// Needs three readable bytes at p. The shift keeps the top 15 bits of the product, an index below
// 32768 into head_. Different triples may share an index; that costs Find time but not
// correctness, since it compares the bytes themselves.
inline uint32_t Hash3(const uint8_t* p) {
  return ((uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

class Encoder {
 public:
  // head_ holds the newest inserted position of a hash and prev_ the next older one in its chain;
  // -1 ends a chain. The data is not copied and must outlive the encoder.
  Encoder(const uint8_t* data, size_t size)
      : data_(data), size_(size), head_(size_t(1) << kHashBits, -1), prev_(size, -1) {}

  // For "aaaaa" the first byte is a literal and the other four become a reference with distance 1,
  // giving 01 61 EE F1: flag byte, literal, then two reference bytes.
  std::vector<uint8_t> Run() {
    // Room for the worst case, nothing but literals: 100 bytes need 13 flag bytes, 113 in total,
    // and 128 are reserved.
    out_.reserve(size_ + size_ / 8 + 16);
    size_t pos = 0;
    while (pos < size_) {
      size_t len, dist;
      Find(pos, len, dist);
      if (len >= pack_format::kMinMatch && pos + 1 < size_) {
        // One step of lazy matching: a longer match at the next byte wins.
        Insert(pos);
        size_t len2, dist2;
        Find(pos + 1, len2, dist2);
        if (len2 > len) {
          Literal(data_[pos]);
          ++pos;
          len = len2;
          dist = dist2;
          // The positions inside a match are inserted as well, so that later matches can start in
          // the middle of it.
          for (size_t i = 0; i < len; ++i) Insert(pos + i);
        } else {
          for (size_t i = 1; i < len; ++i) Insert(pos + i);
        }
        Reference(pos, len, dist);
        pos += len;
      } else if (len >= pack_format::kMinMatch) {
        for (size_t i = 0; i < len; ++i) Insert(pos + i);
        Reference(pos, len, dist);
        pos += len;
      } else {
        Insert(pos);
        Literal(data_[pos]);
        ++pos;
      }
    }
    return std::move(out_);
  }

 private:
  // Positions must come in ascending order. The last two bytes of the data have no full triple to
  // hash and are left out. A position already passed is refused, because linking it again could
  // make prev_[p] point at p and close the chain into a loop.
  void Insert(size_t p) {
    if (p + 3 > size_ || inserted_ > p) return;
    inserted_ = p + 1;
    uint32_t h = Hash3(data_ + p);
    prev_[p] = head_[h];
    head_[h] = static_cast<int32_t>(p);
  }

  // Yields length 0 when fewer than three bytes remain. A match may run past pos into the bytes it
  // is itself producing, which is how a run of one byte is covered by distance 1.
  void Find(size_t pos, size_t& bestLen, size_t& bestDist) {
    bestLen = 0;
    bestDist = 0;
    if (pos + pack_format::kMinMatch > size_) return;
    const size_t maxLen = std::min<size_t>(pack_format::kMaxMatch, size_ - pos);
    int32_t c = head_[Hash3(data_ + pos)];
    // Positions not yet inserted are skipped by starting from the chain of
    // already inserted ones.
    for (int steps = 0; c >= 0 && steps < kMaxChain; ++steps, c = prev_[size_t(c)]) {
      size_t cand = static_cast<size_t>(c);
      if (cand >= pos) continue;
      size_t dist = pos - cand;
      // The chain runs from newest to oldest, so the distances after this one are larger still.
      if (dist > kMaxDistance) break;
      size_t l = 0;
      while (l < maxLen && data_[cand + l] == data_[pos + l]) ++l;
      // Strictly longer, so among equal lengths the nearest candidate stays.
      if (l > bestLen) {
        bestLen = l;
        bestDist = dist;
        if (l == maxLen) break;
      }
    }
  }

  // One flag byte serves eight items, lowest bit first, 1 for a literal and 0 for a reference. It
  // has to be called before the item's own bytes are appended, since it may open a new flag byte.
  // bit_ starts at 8 so that the first item opens one; flagAt_ is an index because out_ can
  // reallocate.
  void Flag(bool literal) {
    if (bit_ == 8) {
      flagAt_ = out_.size();
      out_.push_back(0);
      bit_ = 0;
    }
    if (literal) out_[flagAt_] |= static_cast<uint8_t>(1u << bit_);
    ++bit_;
  }

  void Literal(uint8_t b) {
    Flag(true);
    out_.push_back(b);
  }

  // Writes the match source as a ring position: its low 8 bits, then its high 4 bits above the
  // length less 3. Source 0 with length 4 gives ring position 4078 (0xFEE), stored as EE F1.
  void Reference(size_t pos, size_t len, size_t dist) {
    Flag(false);
    uint32_t ringPos = (kStart + static_cast<uint32_t>(pos - dist)) & 0xFFF;
    out_.push_back(static_cast<uint8_t>(ringPos & 0xFF));
    out_.push_back(static_cast<uint8_t>(((ringPos >> 4) & 0xF0) | (len - pack_format::kMinMatch)));
  }

  const uint8_t* data_;
  size_t size_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
  size_t inserted_ = 0;
  std::vector<uint8_t> out_;
  size_t flagAt_ = 0;
  int bit_ = 8;
};

}  // namespace

std::vector<uint8_t> LzssEncode(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  return Encoder(data, size).Run();
}

// Entries are prepared completely before any output, because the offsets in the records depend on
// the final stored sizes. Use out only after a true result: the size check among the records can
// fail when the header is already in it.
bool BuildPack(const std::string& packFileName, const std::vector<PackInput>& files, std::vector<uint8_t>& out,
               std::string* error, std::vector<std::string>* skipped) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (packFileName.empty()) return fail("the pack has no name");
  if (packFileName.size() > pack_format::kMaxNameLength) return fail("the pack name is longer than 255 bytes");
  if (packFileName.find('\0') != std::string::npos) return fail("the pack name holds a NUL byte");

  struct Prepared {
    uint8_t digest[16];
    std::vector<uint8_t> stored;
    uint32_t unpacked;
  };
  std::vector<Prepared> prepared;
  std::map<std::string, size_t> seen;
  for (const PackInput& file : files) {
    std::string lower = ToLowerSjisCopy(file.name);
    // Md5String gets the name as a C string, so a NUL would cut the digest short. The separator
    // search is Shift-JIS aware, so a character whose second byte is 0x5C is accepted.
    if (lower.empty() || lower.find('\0') != std::string::npos || FindSjisChar(lower, '\\') >= 0 ||
        FindSjisChar(lower, '/') >= 0)
      return fail("unusable entry name '" + file.name + "'");
    if (file.data.size() >= 0xFFFFFFFFu) return fail("entry '" + file.name + "' is 4 GB or larger");
    // Names are compared in lower case, as the digest is made from that form: "A.txt" and "a.txt"
    // would get the same digest.
    if (!seen.emplace(lower, prepared.size()).second) {
      if (skipped) skipped->push_back(file.name);
      continue;
    }
    Prepared p;
    Md5Context context;
    Md5Init(context);
    Md5String(context, lower.c_str());
    Md5Digest(context, p.digest);
    p.unpacked = static_cast<uint32_t>(file.data.size());
    std::vector<uint8_t> packed;
    if (file.compress && !file.data.empty()) packed = LzssEncode(file.data.data(), file.data.size());
    // Stored and unpacked sizes equal means "not compressed", so only a
    // strictly smaller encoding is kept.
    if (file.compress && !packed.empty() && packed.size() < file.data.size())
      p.stored = std::move(packed);
    else
      p.stored = file.data;
    uint8_t table[1024];
    BuildPackKeyTable(lower, table);
    // Scrambling comes after compression, so a reader has to undo it before decoding.
    XorWithKeyTable(p.stored.data(), 0, static_cast<uint32_t>(p.stored.size()), table, 1024);
    prepared.push_back(std::move(p));
  }

  // The 20 bytes are magic 8, version 4, name length 4 and entry count 4. With the name
  // "script.dat" and two entries the data starts at 20 + 10 + 64 = 94.
  size_t total = 20 + packFileName.size() + prepared.size() * pack_format::kRecordSize;
  for (const Prepared& p : prepared) total += p.stored.size();
  out.clear();
  out.reserve(total);
  for (char c : pack_format::kMagic) out.push_back(static_cast<uint8_t>(c));
  PutLe32(out, pack_format::kVersion);
  PutLe32(out, static_cast<uint32_t>(packFileName.size()));
  std::vector<uint8_t> name(packFileName.begin(), packFileName.end());
  ScrambleWords(name.data(), static_cast<uint32_t>(name.size()), pack_format::kNameSeed, pack_format::kMix);
  out.insert(out.end(), name.begin(), name.end());
  PutLe32(out, static_cast<uint32_t>(prepared.size()));

  uint64_t offset = out.size() + uint64_t(prepared.size()) * pack_format::kRecordSize;
  for (const Prepared& p : prepared) {
    // Offsets are stored in 32 bits; the sum is kept in 64 bits so that it cannot wrap before this
    // test.
    if (offset + p.stored.size() > 0xFFFFFFFFull) return fail("the pack would be larger than 4 GB");
    uint8_t record[pack_format::kRecordSize] = {};
    std::memcpy(record, p.digest, 16);
    uint32_t fields[4] = {static_cast<uint32_t>(offset), static_cast<uint32_t>(p.stored.size()), p.unpacked, 0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) record[16 + i * 4 + j] = static_cast<uint8_t>(fields[i] >> (8 * j));
    ScrambleWords(record, sizeof record, pack_format::kRecordSeed, pack_format::kMix);
    out.insert(out.end(), record, record + sizeof record);
    offset += p.stored.size();
  }
  // The data must follow in the order of the records, since their offsets were added up in that
  // order.
  for (const Prepared& p : prepared) out.insert(out.end(), p.stored.begin(), p.stored.end());
  return true;
}

bool IsStreamedFileName(const std::string& name) {
  std::string ext = ExtensionOf(name);  // lower case, no dot
  // "rft": bitmap fonts, whose glyphs are read from the entry on demand.
  return ext == "ogg" || ext == "wav" || ext == "avi" || ext == "mpg" || ext == "mpeg" || ext == "rft";
}

bool PackFolder(const Path& folder, const Path& pack, bool compress, std::string& error,
                std::vector<std::string>* names, std::vector<std::string>* skipped) {
  std::vector<platform::DirectoryEntry> entries;
  if (!platform::ListDirectory(folder.String(), entries)) {
    error = "cannot read the folder " + DisplayPath(folder);
    return false;
  }
  std::vector<PackInput> inputs;
  for (const platform::DirectoryEntry& e : entries) {
    // Subfolders and other things that are not regular files are reported and passed over, while a
    // name or file that cannot be used ends the whole run.
    if (e.kind != platform::PathKind::File) {
      if (skipped) skipped->push_back(e.name);
      continue;
    }
    if (!e.nameConverts) {
      error = "the file name " + e.name + " has no Shift-JIS form";
      return false;
    }
    Path file(folder.String() + "\\" + e.name);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    if (int32_t r = ReadLooseFileWhole(file, block, size)) {
      error = FormatString("cannot read %s (code %d)", DisplayPath(file).c_str(), r);
      return false;
    }
    PackInput input;
    input.name = e.name;
    // The bytes are copied, so the block can be freed before the next file is read.
    input.data.assign(block, block + size);
    input.compress = compress && !IsStreamedFileName(e.name);
    FreeFileBlock(block);
    inputs.push_back(std::move(input));
  }
  std::vector<uint8_t> bytes;
  std::vector<std::string> dupes;
  if (!BuildPack(pack.FileName(), inputs, bytes, &error, &dupes)) return false;
  if (skipped) skipped->insert(skipped->end(), dupes.begin(), dupes.end());
  // A dropped duplicate differs from the kept name in case, so this exact comparison removes the
  // dropped spelling and leaves the kept one.
  if (names)
    for (const PackInput& in : inputs)
      if (std::find(dupes.begin(), dupes.end(), in.name) == dupes.end()) names->push_back(in.name);
  int code = 0;
  if (platform::WriteFileAtomically(pack.String(), bytes.data(), bytes.size(), &code) != 0) {
    error = "cannot write " + DisplayPath(pack) + ": " + platform::ErrorText(code);
    return false;
  }
  // A pack written over one already read must be read again.
  ClearPackIndex();
  return true;
}
