#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "core/File.h"
#include "core/Md5.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/String.h"
#include "core/CoreTestUtil.h"

namespace {

using coretest::ScratchFolder;
using coretest::WriteFixture;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// The classic ring-buffer decoder, kept simple as the model the fast one
// must match byte for byte (including on damaged input).
int ModelLzssDecode(const std::vector<uint8_t>& src, std::vector<uint8_t>& out, size_t want) {
  if (want == 0) return 1;
  uint8_t ring[4096] = {};
  size_t r = 4078, in = 0;
  unsigned flags = 0;
  out.clear();
  while (out.size() < want) {
    if (((flags >>= 1) & 256) == 0) {
      if (in >= src.size()) return 2;
      flags = src[in++] | 0xFF00u;
    }
    if (flags & 1) {
      if (in >= src.size()) return 2;
      uint8_t c = src[in++];
      out.push_back(c);
      ring[r++] = c;
      r &= 4095;
    } else {
      if (in + 2 > src.size()) return 2;
      unsigned i = src[in] | ((src[in + 1] & 0xF0u) << 4);
      unsigned j = (src[in + 1] & 0x0Fu) + 2;
      in += 2;
      for (unsigned k = 0; k <= j && out.size() < want; ++k) {
        uint8_t c = ring[(i + k) & 4095];
        out.push_back(c);
        ring[r++] = c;
        r &= 4095;
      }
    }
  }
  return 0;
}

// Both decoders: the one used (with byte shuffles where the processor has
// them) and the plain one of processors without.
using Decoder = int (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t);
struct NamedDecoder {
  const char* name;
  Decoder decode;
};
const NamedDecoder kDecoders[] = {{"LzssDecode", LzssDecode}, {"LzssDecodePlain", LzssDecodePlain}};

// The stream whole, cut short at a random byte and with three random bytes
// damaged, each decoded by every decoder for the whole output, half of it
// and more than it: the ring model's result code and, on success, its bytes.
void ExpectDecodersMatchModel(const std::vector<uint8_t>& stream, size_t produced, std::mt19937& rng, int round) {
  std::vector<std::vector<uint8_t>> inputs = {stream};
  inputs.emplace_back(stream.begin(), stream.begin() + rng() % (stream.size() + 1));
  std::vector<uint8_t> damaged = stream;
  for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] = static_cast<uint8_t>(rng());
  inputs.push_back(damaged);
  for (size_t which = 0; which < inputs.size(); ++which) {
    const std::vector<uint8_t>& src = inputs[which];
    for (size_t want : {produced, produced / 2 + 1, produced + 40}) {
      std::vector<uint8_t> model;
      const int expect = ModelLzssDecode(src, model, want);
      if (which == 0 && want <= produced) {
        ASSERT_EQ(expect, 0) << round;
      }
      std::vector<uint8_t> exact(src);  // exact size: ASan catches any over-read
      for (const NamedDecoder& dec : kDecoders) {
        std::vector<uint8_t> out(want);
        const int got = dec.decode(exact.data(), static_cast<uint32_t>(exact.size()), out.data(),
                                   static_cast<uint32_t>(want));
        ASSERT_EQ(got, expect) << round << " " << which << " " << want << " " << dec.name;
        if (got == 0) {
          ASSERT_EQ(out, model) << round << " " << which << " " << want << " " << dec.name;
        }
      }
    }
  }
}


TEST(Lzss, EncoderOutputDecodesBackExactly) {
  std::vector<std::string> inputs = {
      "a", "abcabcabcabcabcabcabcabcabcabcabc", std::string(10000, '\0'), std::string(70000, 'x'),
      RandomBytes(5000, 1), coretest::ScriptLikeText(300000, 7)};
  std::string mixed = coretest::ScriptLikeText(20000, 3) + RandomBytes(3000, 9) + coretest::ScriptLikeText(9000, 3);
  inputs.push_back(mixed);
  for (const std::string& in : inputs) {
    std::vector<uint8_t> packed = LzssEncode(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    std::vector<uint8_t> model;
    ASSERT_EQ(ModelLzssDecode(packed, model, in.size()), 0);
    for (const NamedDecoder& d : kDecoders) {
      std::vector<uint8_t> out(in.size());
      ASSERT_EQ(d.decode(packed.data(), static_cast<uint32_t>(packed.size()), out.data(),
                         static_cast<uint32_t>(out.size())),
                0)
          << d.name;
      EXPECT_EQ(Str(out), in) << in.size() << " " << d.name;
      EXPECT_EQ(model, out) << d.name;
    }
  }
  // Text shrinks well.
  std::string text = coretest::ScriptLikeText(100000, 5);
  EXPECT_LT(LzssEncode(reinterpret_cast<const uint8_t*>(text.data()), text.size()).size(), text.size() / 3);
}

TEST(Lzss, MatchesTheRingModelOnArbitraryStreams) {
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    // Random streams, many of them references into the zero-filled ring
    // and overlapping copies.
    const bool longRun = round % 10 == 0;  // past the first ring's worth of output
    size_t n = rng() % (longRun ? 6000 : 600);
    std::vector<uint8_t> src(n);
    for (auto& b : src) b = static_cast<uint8_t>(rng() % (round % 3 == 0 ? 4 : 256));
    size_t want = rng() % (longRun ? 40000 : 3000);
    std::vector<uint8_t> model;
    int expect = ModelLzssDecode(src, model, want);
    std::vector<uint8_t> exact(src);  // exact-size copy: ASan catches any over-read
    for (const NamedDecoder& d : kDecoders) {
      std::unique_ptr<uint8_t[]> out(new uint8_t[want + 1]);
      int got = d.decode(exact.data(), static_cast<uint32_t>(exact.size()), out.get(), static_cast<uint32_t>(want));
      ASSERT_EQ(got, expect) << round << " " << d.name;
      if (got == 0) {
        ASSERT_EQ(std::vector<uint8_t>(out.get(), out.get() + want), model) << round << " " << d.name;
      }
    }
  }
}

// Every short distance (the overlapping copies, periods 1 to 40) at every
// length, each behind a few literals, in streams long enough for the fast
// loop: the ring model's bytes.
TEST(Lzss, EveryShortDistanceAndLength) {
  std::mt19937 rng(7);
  std::vector<uint8_t> stream;
  size_t produced = 0;
  // Items are gathered eight to a flag byte.
  std::vector<std::vector<uint8_t>> items;
  std::vector<bool> literal;
  auto flush = [&]() {
    uint8_t flags = 0;
    for (size_t i = 0; i < items.size(); ++i)
      if (literal[i]) flags |= static_cast<uint8_t>(1u << i);
    stream.push_back(flags);
    for (auto& it : items) stream.insert(stream.end(), it.begin(), it.end());
    items.clear();
    literal.clear();
  };
  auto add = [&](std::vector<uint8_t> it, bool lit, size_t length) {
    items.push_back(std::move(it));
    literal.push_back(lit);
    produced += length;
    if (items.size() == 8) flush();
  };
  for (int i = 0; i < 64; ++i) add({static_cast<uint8_t>(rng())}, true, 1);
  for (int round = 0; round < 3; ++round) {
    for (uint32_t d = 1; d <= 40; ++d) {
      for (uint32_t len = 3; len <= 18; ++len) {
        for (int i = 0; i < static_cast<int>(rng() % 3); ++i) add({static_cast<uint8_t>(rng())}, true, 1);
        const uint32_t ring_pos = (4078 + static_cast<uint32_t>(produced) - d) & 0xFFF;
        add({static_cast<uint8_t>(ring_pos & 0xFF), static_cast<uint8_t>(((ring_pos >> 4) & 0xF0) | (len - 3))}, false,
            len);
      }
    }
  }
  while (!items.empty()) add({0}, true, 1);
  std::vector<uint8_t> model;
  ASSERT_EQ(ModelLzssDecode(stream, model, produced), 0);
  std::vector<uint8_t> exact(stream);
  for (const NamedDecoder& d : kDecoders) {
    std::vector<uint8_t> out(produced);
    ASSERT_EQ(d.decode(exact.data(), static_cast<uint32_t>(exact.size()), out.data(), static_cast<uint32_t>(produced)),
              0)
        << d.name;
    EXPECT_EQ(out, model) << d.name;
  }
}

// Streams made mostly of groups of eight matches, one after another with no
// literal between them (runs of one pixel or one byte: long chains of short
// distances), of every distance below 40 and every length, from the very
// first byte (reaching back into the ring's zeros) on: the ring model's
// bytes. Each stream is also read cut short and with damaged bytes: the same
// result code as the model, and its bytes when it succeeds.
TEST(Lzss, ChainsOfMatchesMatchTheRingModel) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> stream;
    size_t produced = 0;
    const int groups = 1 + static_cast<int>(rng() % 60);
    for (int g = 0; g < groups; ++g) {
      // Mostly all-match groups; some mixed, some all literals.
      const uint32_t kind = rng() % 8;
      const uint8_t flags = kind < 5 ? 0 : kind < 7 ? static_cast<uint8_t>(rng()) : 0xFF;
      stream.push_back(flags);
      // A few distances per group, so that matches of one distance follow
      // each other.
      const uint32_t d1 = 1 + rng() % (round % 2 ? 16 : 40), d2 = 1 + rng() % 8;
      for (int i = 0; i < 8; ++i) {
        if (flags >> i & 1) {
          stream.push_back(static_cast<uint8_t>(rng() % (round % 3 ? 4 : 256)));
          ++produced;
          continue;
        }
        const uint32_t d = rng() % 4 == 0 ? d2 : d1;
        const uint32_t len = 3 + rng() % 16;
        const uint32_t ring_pos = (4078 + static_cast<uint32_t>(produced) - d) & 0xFFF;
        stream.push_back(static_cast<uint8_t>(ring_pos & 0xFF));
        stream.push_back(static_cast<uint8_t>(((ring_pos >> 4) & 0xF0) | (len - 3)));
        produced += len;
      }
    }
    ExpectDecodersMatchModel(stream, produced, rng, round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Groups of eight matches that all copy from the same distance back (a row
// copied from the row above, runs of one pixel or one byte), which the
// decoder may take as one copy: short distances (periods 1 to 16, dividing 16
// or not), distances 16 to 64, longer ones up to the whole ring, distances
// reaching back before the first byte (the ring's zeros), all lengths 18 or
// mixed; between them groups in which one match (first, middle or last)
// takes another distance, groups of literals, and groups of literals and
// matches in turn (flags 0x55 and 0xAA). Whole, cut short and damaged: the
// ring model's result code and bytes.
TEST(Lzss, GroupsOfOneDistanceMatchTheRingModel) {
  std::mt19937 rng(2718);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> stream;
    size_t produced = 0;
    auto literals = [&](int count) {
      for (int g = 0; g < count; ++g) {
        stream.push_back(0xFF);
        for (int i = 0; i < 8; ++i) stream.push_back(static_cast<uint8_t>(rng() % (round % 2 ? 3 : 256)));
        produced += 8;
      }
    };
    literals(static_cast<int>(rng() % 3 == 0 ? 0 : rng() % 40));
    const int groups = 1 + static_cast<int>(rng() % 40);
    for (int g = 0; g < groups; ++g) {
      const uint32_t kind = rng() % 10;
      if (kind == 0) {
        literals(1);
        continue;
      }
      uint32_t d;
      switch (rng() % 5) {
        case 0: d = 1u << (rng() % 4); break;         // 1, 2, 4, 8
        case 1: d = 1 + rng() % 16; break;            // any short period
        case 2: d = 16 + rng() % 49; break;           // 16 to 64
        case 3: d = 1 + rng() % 4096; break;          // up to the whole ring
        default: d = static_cast<uint32_t>(produced) + 1 + rng() % 40; break;  // before the first byte
      }
      if (d > 4096) d = 4096;
      const bool all18 = rng() % 2 == 0;
      const int odd_one = kind < 4 ? static_cast<int>(rng() % 8) : -1;  // a match of another distance
      const uint8_t flags = kind == 1 ? 0x55 : kind == 2 ? 0xAA : 0x00;
      stream.push_back(flags);
      for (int i = 0; i < 8; ++i) {
        if (flags >> i & 1) {
          stream.push_back(static_cast<uint8_t>(rng() % (round % 2 ? 3 : 256)));
          ++produced;
          continue;
        }
        const uint32_t dist = i == odd_one ? 1 + (d + 1 + rng() % 100) % 4096 : d;
        const uint32_t len = all18 ? 18 : 3 + rng() % 16;
        const uint32_t ring_pos = (4078 + static_cast<uint32_t>(produced) - dist) & 0xFFF;
        stream.push_back(static_cast<uint8_t>(ring_pos & 0xFF));
        stream.push_back(static_cast<uint8_t>(((ring_pos >> 4) & 0xF0) | (len - 3)));
        produced += len;
      }
    }
    literals(1);
    ExpectDecodersMatchModel(stream, produced, rng, round);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(Lzss, StopsAtTheEndOfItsInput) {
  std::string text = coretest::ScriptLikeText(4000, 1);
  std::vector<uint8_t> packed = LzssEncode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::vector<uint8_t> out(text.size());
  for (const NamedDecoder& d : kDecoders) {
    for (size_t cut : {size_t(0), size_t(1), packed.size() / 2, packed.size() - 1}) {
      std::vector<uint8_t> part(packed.begin(), packed.begin() + cut);
      EXPECT_EQ(d.decode(part.data(), static_cast<uint32_t>(part.size()), out.data(), static_cast<uint32_t>(out.size())),
                2)
          << cut << " " << d.name;
    }
    EXPECT_EQ(d.decode(packed.data(), static_cast<uint32_t>(packed.size()), out.data(), 0), 1) << d.name;
  }
}

TEST(PackScrambling, WordRoutineAndKeyTable) {
  uint8_t data[11] = {'s', 'c', 'r', 'i', 'p', 't', '.', 'd', 'a', 't', 0x7F};
  uint8_t copy[11];
  std::memcpy(copy, data, sizeof data);
  ScrambleWords(data, sizeof data, pack_format::kNameSeed, pack_format::kMix);
  EXPECT_NE(std::memcmp(data, copy, 8), 0);
  EXPECT_EQ(std::memcmp(data + 8, copy + 8, 3), 0);  // trailing bytes stay
  DescrambleWords(data, sizeof data, pack_format::kNameSeed, pack_format::kMix);
  EXPECT_EQ(std::memcmp(data, copy, sizeof data), 0);
  // First word: plain XOR seed.
  uint8_t one[4] = {0, 0, 0, 0};
  ScrambleWords(one, 4, 0x11223344u, 0);
  EXPECT_EQ(one[0], 0x44);
  EXPECT_EQ(one[3], 0x11);

  uint8_t table[1024];
  BuildPackKeyTable("ab", table);
  // Bytes 0..15: the MD5 of the reversed name.
  Md5Context c;
  Md5Init(c);
  Md5String(c, "ba");
  uint8_t d[16];
  Md5Digest(c, d);
  EXPECT_EQ(std::memcmp(table, d, 16), 0);
  // Bytes 16..31: continuing with the suffix from byte 1 mod 2.
  Md5String(c, "a");
  Md5Digest(c, d);
  EXPECT_EQ(std::memcmp(table + 16, d, 16), 0);

  uint8_t buf[100] = {};
  XorWithKeyTable(buf, 1000, 100, table, 1024);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(buf[i], table[1000 + i]);
  for (int i = 24; i < 100; ++i) EXPECT_EQ(buf[i], 0);
}

class PackFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SetBaseDirectory(root_);
    ClearPackIndex();
    platform::MakeDirectory(root_ + "SVGeneral");
  }
  void TearDown() override { ClearPackIndex(); }

  void WritePack(const std::string& relPath, const std::string& storedName, const std::vector<PackInput>& files) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildPack(storedName, files, bytes, &error)) << error;
    WriteFixture(root_ + relPath, Str(bytes));
  }
  std::string Raw(const std::string& relPath) { return coretest::ReadNative(root_ + relPath); }
  // A whole entry as text; the code on failure.
  static std::string Read(const Path& path) {
    File f;
    if (const int32_t r = f.OpenRead(path, false)) return "code " + std::to_string(r);
    return std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize());
  }
  void Overwrite(const std::string& relPath, const std::string& bytes) {
    WriteFixture(root_ + relPath, bytes);
    ClearPackIndex();
  }

  std::string root_;
};

TEST_F(PackFiles, LookupIgnoresCaseAndSeparators) {
  WritePack("SVGeneral\\Script.dat", "Script.dat", {{"Title.TXT", Bytes("title text"), true}});
  for (const char* name : {"SVGeneral/Script/Title.TXT", "svgeneral\\script\\title.txt"}) {
    File f;
    ASSERT_EQ(f.OpenRead(Path(name), false), 0) << name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()), "title text");
    EXPECT_EQ(f.GetSource(), File::kSourcePack);
  }
  EXPECT_TRUE(PackHasEntry(Path("SVGeneral/Script/TITLE.txt")));
  EXPECT_EQ(LookupPackEntry(Path("SVGeneral/Script/other.txt")), 768);
  EXPECT_EQ(LookupPackEntry(Path("SVGeneral/Nothing/other.txt")), 256 + 1);
  EXPECT_EQ(PackEntryCheck(Path("SVGeneral/Script/other.txt")), 768 | 0x40000000);
  EXPECT_EQ(PackEntryCheck(Path("SVGeneral/Script/title.txt")), 0);
  EXPECT_TRUE(PackEntryExists(Path("SVGeneral/Script/title.txt")));
}

// A pack is found on disk once, when its index is read: its entries are then
// read from that same file. Under an install folder whose name has capitals
// (the scratch folder is named after the test), a folder made later whose
// name differs only in letter case is not taken for the pack's folder, and
// index and data never come from two different files.
TEST_F(PackFiles, EntriesAreReadFromThePackWhoseIndexWasLoaded) {
  WritePack("SVGeneral\\Script.dat", "Script.dat",
            {{"a.txt", Bytes("first pack, stored entry"), false},
             {"b.txt", Bytes(coretest::ScriptLikeText(3000, 4)), true}});
  File f;
  ASSERT_EQ(f.OpenRead(Path("SVGeneral/Script/a.txt"), false), 0);
  // The file layer would resolve the twin's name to the existing folder:
  // made with the system's own calls.
  std::vector<uint8_t> twin;
  ASSERT_TRUE(BuildPack("script.dat", {{"b.txt", Bytes("second pack, another entry b"), false},
                                       {"a.txt", Bytes(RandomBytes(500, 3)), false}},
                        twin));
  const std::string native = platform::NativePath(root_) + "/svgeneral";
  ASSERT_EQ(::mkdir(native.c_str(), 0755), 0);
  std::FILE* out = std::fopen((native + "/script.dat").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(twin.data(), 1, twin.size(), out), twin.size());
  std::fclose(out);
  for (int round = 0; round < 2; ++round) {
    File a, b, s;
    ASSERT_EQ(a.OpenRead(Path("SVGeneral/Script/a.txt"), false), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.GetData()), a.GetSize()), "first pack, stored entry");
    ASSERT_EQ(b.OpenRead(Path("svgeneral/script/B.TXT"), false), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()), coretest::ScriptLikeText(3000, 4));
    ASSERT_EQ(s.OpenStream(Path("SVGeneral/Script/a.txt"), "rb", false), 0);
    std::string streamed(24, '\0');
    EXPECT_EQ(s.ReadStream(streamed.data(), 24), 24u);
    EXPECT_EQ(streamed, "first pack, stored entry");
  }
}

TEST_F(PackFiles, StoredNameMayDifferOnlyInCase) {
  WritePack("SVGeneral\\Script.dat", "SCRIPT.DAT", {{"a.txt", Bytes("A"), false}});
  File f;
  EXPECT_EQ(f.OpenRead(Path("SVGeneral/Script/a.txt"), false), 0);
  WritePack("SVGeneral\\Other.dat", "script.dat", {{"a.txt", Bytes("A"), false}});
  EXPECT_EQ(f.OpenRead(Path("SVGeneral/Other/a.txt"), false), 1108);
  EXPECT_EQ(f.OpenStream(Path("SVGeneral/Other/a.txt"), "rb", false), 1208);
}

TEST_F(PackFiles, OnlyTheFirst1024StoredBytesAreScrambled) {
  std::string small = RandomBytes(500, 1), large = RandomBytes(5000, 2);
  WritePack("SVGeneral\\Data.dat", "Data.dat", {{"small.bin", Bytes(small), false}, {"large.bin", Bytes(large), false}});
  File f;
  ASSERT_EQ(f.OpenRead(Path("SVGeneral/Data/small.bin"), false), 0);
  EXPECT_TRUE(PackHasEntry(Path("SVGeneral/Data/large.bin")));
  std::string raw = Raw("SVGeneral\\Data.dat");
  const auto* index = FindPackIndex(ToLowerSjisCopy(root_) + "svgeneral\\data.dat");
  ASSERT_NE(index, nullptr);
  struct Case {
    const char* name;
    const std::string& plain;
  } cases[] = {{"small.bin", small}, {"large.bin", large}};
  for (const Case& c : cases) {
    const PackEntry& e = index->at(Md5HexOf(c.name));
    ASSERT_EQ(e.storedSize, c.plain.size());
    uint8_t table[1024];
    BuildPackKeyTable(c.name, table);
    for (size_t p = 0; p < c.plain.size(); ++p) {
      uint8_t stored = static_cast<uint8_t>(raw[e.offset + p]);
      uint8_t expect = static_cast<uint8_t>(c.plain[p]) ^ (p < 1024 ? table[p] : 0);
      ASSERT_EQ(stored, expect) << c.name << " at " << p;
    }
  }
}

TEST_F(PackFiles, StreamedReadsDescrambleByPosition) {
  std::string data = RandomBytes(5000, 3);
  std::string hundred = RandomBytes(100, 4);
  WritePack("SVGeneral\\Bgm.dat", "Bgm.dat", {{"Theme.ogg", Bytes(data), false}, {"h.bin", Bytes(hundred), false}});
  File f;
  ASSERT_EQ(f.OpenStream(Path("SVGeneral/Bgm/theme.OGG"), "rb", false), 0);
  EXPECT_TRUE(f.IsScrambled());
  EXPECT_EQ(f.GetSize(), 5000u);
  ASSERT_EQ(f.SeekStream(1000, 0), 0);
  char buf[200];
  ASSERT_EQ(f.ReadStream(buf, 100), 100u);
  EXPECT_EQ(std::string(buf, 100), data.substr(1000, 100));
  EXPECT_EQ(f.TellStream(), 1100);
  ASSERT_EQ(f.SeekStream(-10, 2), 0);
  EXPECT_EQ(f.ReadStream(buf, 200), 10u);
  EXPECT_EQ(std::string(buf, 10), data.substr(4990));
  EXPECT_EQ(f.ReadStream(buf, 200), 0u);
  ASSERT_EQ(f.SeekStream(0, 0), 0);
  ASSERT_EQ(f.ReadStream(buf, 7), 7u);
  EXPECT_EQ(std::string(buf, 7), data.substr(0, 7));

  // An entry of 100 bytes read at 90 for 50 gives 10.
  ASSERT_EQ(f.OpenStream(Path("SVGeneral/Bgm/h.bin"), "rb", false), 0);
  f.SeekStream(90, 0);
  EXPECT_EQ(f.ReadStream(buf, 50), 10u);
  EXPECT_EQ(std::string(buf, 10), hundred.substr(90));

  // Two files sharing one key table built once.
  uint8_t shared[1025] = {};
  File a, b;
  a.SetKeyTable(shared);
  b.SetKeyTable(shared);
  ASSERT_EQ(a.OpenStream(Path("SVGeneral/Bgm/Theme.ogg"), "rb", false), 0);
  ASSERT_EQ(b.OpenStream(Path("SVGeneral/Bgm/Theme.ogg"), "rb", false), 0);
  ASSERT_EQ(a.ReadStream(buf, 20), 20u);
  EXPECT_EQ(shared[0], 1);
  EXPECT_EQ(std::string(buf, 20), data.substr(0, 20));
  ASSERT_EQ(b.ReadStream(buf, 20), 20u);
  EXPECT_EQ(std::string(buf, 20), data.substr(0, 20));
}

TEST_F(PackFiles, EmptyEntriesReadAsEmptyFiles) {
  WritePack("SVGeneral\\E.dat", "E.dat", {{"stored.txt", {}, false}, {"packed.txt", {}, true}});
  for (const char* name : {"SVGeneral/E/stored.txt", "SVGeneral/E/packed.txt"}) {
    File f;
    ASSERT_EQ(f.OpenRead(Path(name), false), 0) << name;
    EXPECT_EQ(f.GetSize(), 0u);
    ASSERT_NE(f.GetData(), nullptr);
    EXPECT_EQ(f.GetData()[0], 0);
  }
}

TEST_F(PackFiles, MissingPacksAndEntries) {
  File f;
  EXPECT_EQ(f.OpenRead(Path("NoFolder/x.png"), false), 1101);
  EXPECT_EQ(f.OpenStream(Path("NoFolder/x.png"), "rb", false), 1201);
  WritePack("SVGeneral\\P.dat", "P.dat", {{"x.png", Bytes("png"), false}});
  EXPECT_EQ(f.OpenRead(Path("SVGeneral/P/y.png"), false), 1003);
  EXPECT_EQ(f.OpenStream(Path("SVGeneral/P/y.png"), "rb", false), 1003);
  // A folder path has no file name: turned away before any key table.
  EXPECT_EQ(f.OpenRead(Path("SVGeneral/P/"), false), 1003);
}

// A folder's pack read from another file (a loose folder packed elsewhere):
// every read of that folder goes there, until the substitution ends.
TEST_F(PackFiles, SubstitutedPackFile) {
  WritePack("Elsewhere.dat", "Script.dat", {{"a.txt", Bytes("stand-in"), false}, {"s.txt", Bytes("streamed"), false}});
  const Path a("SVGeneral/Script/a.txt");
  EXPECT_EQ(LookupPackEntry(a), 256 + 1);  // no SVGeneral/Script.dat
  SubstitutePackFile(PackPathOf(a), root_ + "Elsewhere.dat");
  ClearPackIndex();
  File f;
  ASSERT_EQ(f.OpenRead(a, false), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()), "stand-in");
  File g;
  EXPECT_EQ(g.OpenStream(Path("SVGeneral/Script/s.txt"), "rb", false), 0);
  // Other folders are untouched.
  EXPECT_EQ(LookupPackEntry(Path("SVGeneral/Other/a.txt")), 256 + 1);
  SubstitutePackFile(PackPathOf(a), std::string());
  ClearPackIndex();
  EXPECT_EQ(LookupPackEntry(a), 256 + 1);
}

TEST_F(PackFiles, DamagedPacksGiveCodesNeverCrashes) {
  std::string text = coretest::ScriptLikeText(6000, 11);
  WritePack("SVGeneral\\D.dat", "D.dat", {{"t.txt", Bytes(text), true}, {"s.bin", Bytes(RandomBytes(300, 5)), false}});
  const std::string good = Raw("SVGeneral\\D.dat");
  const size_t recordsAt = 16 + 5 + 4;  // magic, version, length, "D.dat", count
  auto patched = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  auto le = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto recordWith = [&](int index, uint32_t offset, uint32_t stored, uint32_t unpacked) {
    std::string s = good;
    uint8_t rec[32];
    std::memcpy(rec, s.data() + recordsAt + 32 * index, 32);
    DescrambleWords(rec, 32, pack_format::kRecordSeed, pack_format::kMix);
    uint32_t f[3] = {offset, stored, unpacked};
    for (int i = 0; i < 3; ++i)
      if (f[i] != 0xDEADu) std::memcpy(rec + 16 + 4 * i, le(f[i]).data(), 4);
    ScrambleWords(rec, 32, pack_format::kRecordSeed, pack_format::kMix);
    s.replace(recordsAt + 32 * index, 32, std::string(reinterpret_cast<char*>(rec), 32));
    return s;
  };
  const PackEntry* t = nullptr;
  {
    File f;
    ASSERT_EQ(f.OpenRead(Path("SVGeneral/D/t.txt"), false), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()), text);
    t = &FindPackIndex(ToLowerSjisCopy(root_) + "svgeneral\\d.dat")->at(Md5HexOf("t.txt"));
  }
  const uint32_t tOffset = t->offset, tStored = t->storedSize;
  ASSERT_NE(tStored, 6000u);  // compressed
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
    int32_t read;
    int32_t stream;
  } cases[] = {
      {"not a pack", patched(0, "QuorPacx"), "t.txt", 1103, 1203},
      {"short file", good.substr(0, 5), "t.txt", 1102, 1202},
      {"version", patched(8, le(4)), "t.txt", 1105, 1205},
      {"name length above 255", patched(12, le(300)), "t.txt", 1106, 1206},
      {"name cut", good.substr(0, 18), "t.txt", 1107, 1207},
      {"count cut", good.substr(0, 22), "t.txt", 1109, 1209},
      {"records cut", good.substr(0, recordsAt + 40), "t.txt", 1110, 1210},
      {"data past the end", recordWith(0, tOffset, 0x7FFFFFF0u, 0xDEADu), "t.txt", 1007, 1006},
      {"offset past the end", recordWith(1, 0xFFFFFF00u, 0xDEADu, 0xDEADu), "s.bin", 1007, 1007},
      {"unpacked + 1 wraps", recordWith(0, 0xDEADu, 0xDEADu, 0xFFFFFFFFu), "t.txt", 1007, 1006},
      {"huge unpacked claim", recordWith(0, 0xDEADu, 0xDEADu, 0x7FFFFFFFu), "t.txt", 1006, 1006},
      {"lzss runs out", recordWith(0, 0xDEADu, tStored / 2, 0xDEADu), "t.txt", 1006, 1006},
      // Stored bytes said to unpack to nothing: an empty file is stored as
      // no bytes, so this is damage, not an empty file.
      {"compressed, unpacks to nothing", recordWith(0, 0xDEADu, 0xDEADu, 0), "t.txt", 1006, 1006},
      {"stored, unpacks to nothing", recordWith(1, 0xDEADu, 0xDEADu, 0), "s.bin", 1006, 1006},
  };
  for (const Case& c : cases) {
    Overwrite("SVGeneral\\D.dat", c.bytes);
    File f;
    EXPECT_EQ(f.OpenRead(Path(std::string("SVGeneral/D/") + c.name), false), c.read) << c.what;
    ClearPackIndex();
    EXPECT_EQ(f.OpenStream(Path(std::string("SVGeneral/D/") + c.name), "rb", false), c.stream) << c.what;
  }
  // After a cut in the records, the entries read so far stay usable.
  Overwrite("SVGeneral\\D.dat", good.substr(0, recordsAt + 40));
  EXPECT_EQ(LoadPackIndex(Path(root_ + "SVGeneral\\D.dat")), 10);
  const auto* index = FindPackIndex(ToLowerSjisCopy(root_) + "svgeneral\\d.dat");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), 1u);
}

// A pack damaged after its name (the records cut short, a count beyond
// them, or records garbled so that their data would start inside the head
// or past the end of the file) cannot tell that a name it does not show is
// missing: every look-up of such a name answers the damage, the first and
// every later one, while the records it does show still read. An intact
// pack answers "no such entry".
TEST_F(PackFiles, ADamagedIndexAnswersForTheNamesItMayHide) {
  WritePack("SVGeneral\\I.dat", "I.dat", {{"a.txt", Bytes("alpha"), false}, {"b.txt", Bytes("beta"), false}});
  const std::string good = Raw("SVGeneral\\I.dat");
  const size_t countAt = 16 + 5, recordsAt = countAt + 4;
  std::string garbled = good;
  for (size_t i = recordsAt; i < recordsAt + 64; ++i) garbled[i] = static_cast<char>(garbled[i] ^ (0x5A + 3 * i));
  std::string cut = good.substr(0, recordsAt + 32 + 10);  // a.txt's record and part of b.txt's
  std::string counted = good;
  counted[countAt + 3] = '\x40';
  struct Case {
    const char* what;
    std::string bytes;
    int32_t damage;     // 0: intact
    const char* aRead;  // what a.txt, whose record was first, reads
  } cases[] = {
      {"intact", good, 0, "alpha"},
      {"records garbled", garbled, 12, "code 1112"},
      {"records cut", cut, 10, "code 1007"},  // its record there, its data cut away
      {"count beyond the records", counted, 10, "alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Overwrite("SVGeneral\\I.dat", c.bytes);
    const Path missing("SVGeneral/I/missing.txt");
    const int32_t lookup = c.damage ? 256 + c.damage : 768;
    EXPECT_EQ(LookupPackEntry(missing), lookup);
    EXPECT_EQ(LookupPackEntry(missing), lookup);  // the index now loaded
    EXPECT_EQ(PackEntryCheck(missing), lookup | 0x40000000);
    File f;
    EXPECT_EQ(f.OpenRead(missing, false), c.damage ? 1100 + c.damage : 1003);
    EXPECT_EQ(f.OpenStream(missing, "rb", false), c.damage ? 1200 + c.damage : 1003);
    EXPECT_EQ(Read(Path("SVGeneral/I/a.txt")), c.aRead);
    EXPECT_EQ(PackEntryToLoad(missing), c.damage != 0);
  }
  // No pack at all is not damage: nothing to load.
  EXPECT_FALSE(PackEntryToLoad(Path("SVGeneral/None/a.txt")));
}

}  // namespace

namespace {

class PackIndexLookups : public PackFiles {};

// The index of a pack with thousands of entries: every name finds its own
// record, names beside them find none, and where two records carry the same
// digest the later one is found (as the records are read in order).
TEST_F(PackIndexLookups, EveryNameFindsItsOwnRecord) {
  constexpr int kCount = 3000;
  std::vector<PackInput> files;
  for (int i = 0; i < kCount; ++i)
    files.push_back({"f" + std::to_string(i) + ".txt", Bytes("content " + std::to_string(i)), false});
  WritePack("SVGeneral\\Many.dat", "Many.dat", files);
  for (int i = 0; i < kCount; ++i) {
    File f;
    ASSERT_EQ(f.OpenRead(Path("SVGeneral/Many/F" + std::to_string(i) + ".TXT"), false), 0) << i;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()), "content " + std::to_string(i));
  }
  const auto* index = FindPackIndex(ToLowerSjisCopy(root_) + "svgeneral\\many.dat");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), static_cast<size_t>(kCount));
  struct Missing {
    const char* name;
    int32_t read;
  } missing[] = {{"f3000.txt", 1003}, {"f-1.txt", 1003}, {"f1.txt2", 1003}, {"", 1003}};
  for (const Missing& m : missing) {
    File f;
    EXPECT_EQ(f.OpenRead(Path(std::string("SVGeneral/Many/") + m.name), false), m.read) << m.name;
    EXPECT_FALSE(PackHasEntry(Path(std::string("SVGeneral/Many/") + m.name))) << m.name;
  }
  EXPECT_THROW(index->at(Md5HexOf("f3000.txt")), std::out_of_range);
  EXPECT_THROW(index->at("not a digest"), std::out_of_range);
  EXPECT_EQ(index->at(Md5HexOf("f17.txt")).storedSize, std::string("content 17").size());
}

TEST_F(PackIndexLookups, ALaterRecordWithTheSameDigestWins) {
  WritePack("SVGeneral\\Two.dat", "Two.dat",
            {{"a.txt", Bytes("first"), false}, {"b.txt", Bytes("second entry"), false}});
  std::string raw = Raw("SVGeneral\\Two.dat");
  const size_t recordsAt = 16 + 7 + 4;  // magic, version, length, "Two.dat", count
  uint8_t rec[2][32];
  for (int i = 0; i < 2; ++i) {
    std::memcpy(rec[i], raw.data() + recordsAt + 32 * i, 32);
    DescrambleWords(rec[i], 32, pack_format::kRecordSeed, pack_format::kMix);
  }
  // Record 1 (b.txt's data) now carries a.txt's digest.
  std::memcpy(rec[1], rec[0], 16);
  ScrambleWords(rec[1], 32, pack_format::kRecordSeed, pack_format::kMix);
  raw.replace(recordsAt + 32, 32, std::string(reinterpret_cast<char*>(rec[1]), 32));
  Overwrite("SVGeneral\\Two.dat", raw);
  File f;
  // b.txt's bytes (descrambled with a.txt's key, so only their size shows
  // which record was found).
  ASSERT_EQ(f.OpenRead(Path("SVGeneral/Two/a.txt"), false), 0);
  EXPECT_EQ(f.GetSize(), std::string("second entry").size());
  EXPECT_EQ(f.OpenRead(Path("SVGeneral/Two/b.txt"), false), 1003);
  EXPECT_EQ(FindPackIndex(ToLowerSjisCopy(root_) + "svgeneral\\two.dat")->size(), 1u);
}

// A count far beyond the records the file holds: the records present are
// kept and the load reports the cut, without reading or reserving for the
// claimed count.
TEST_F(PackIndexLookups, ACountBeyondTheFileEndsAtItsRecords) {
  WritePack("SVGeneral\\C.dat", "C.dat", {{"a.txt", Bytes("alpha"), false}});
  std::string raw = Raw("SVGeneral\\C.dat");
  const size_t countAt = 16 + 5;
  struct Case {
    uint32_t count;
    int32_t load;
  } cases[] = {{1, 0}, {2, 10}, {0x7FFFFFFFu, 10}, {0xFFFFFFFFu, 10}};
  for (const Case& c : cases) {
    std::string s = raw;
    for (int k = 0; k < 4; ++k) s[countAt + k] = static_cast<char>(c.count >> (8 * k));
    // Only the record, no data after it: a count above 1 runs out of file.
    s.resize(countAt + 4 + 32);
    Overwrite("SVGeneral\\C.dat", s);
    EXPECT_EQ(LoadPackIndex(Path(root_ + "SVGeneral\\C.dat")), c.load) << c.count;
    const auto* index = FindPackIndex(ToLowerSjisCopy(root_) + "svgeneral\\c.dat");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->size(), 1u) << c.count;
    EXPECT_NO_THROW(index->at(Md5HexOf("a.txt"))) << c.count;
  }
}

}  // namespace

namespace {

// PackIndex against a map of digests (the later record of a digest wins),
// on spread digests, on digests crowded into one part of the table (as a
// hostile index could write them: the sorted order takes over) and with
// duplicates and misses in each.
TEST(PackIndexTable, FindsWhatAMapOfDigestsFinds) {
  struct Case {
    const char* what;
    size_t count;
    bool crowded;  // the first eight digest bytes the same in every record
    bool sorted;   // expected search
  } cases[] = {
      {"empty", 0, false, false},
      {"one", 1, false, false},
      {"spread", 5000, false, false},
      {"crowded", 5000, true, true},
      {"a few crowded", PackIndex::kMaxProbes, true, false},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(static_cast<unsigned>(c.count) + c.crowded);
    std::vector<PackEntry> records;
    std::map<std::string, uint32_t> model;  // digest bytes -> offset of the record found
    for (size_t i = 0; i < c.count; ++i) {
      PackEntry e;
      // Every fifth record repeats an earlier digest.
      if (i % 5 == 4) {
        std::memcpy(e.digest, records[rng() % records.size()].digest, 16);
      } else {
        for (int b = 0; b < 16; ++b) e.digest[b] = static_cast<uint8_t>(c.crowded && b < 8 ? 0xA5 : rng());
      }
      e.offset = static_cast<uint32_t>(i);
      records.push_back(e);
      model[std::string(reinterpret_cast<const char*>(e.digest), 16)] = e.offset;
    }
    PackIndex index;
    index.Assign(records);
    EXPECT_EQ(index.size(), model.size()) << c.what;
    EXPECT_EQ(index.IsSorted(), c.sorted) << c.what;
    for (const auto& [digest, offset] : model) {
      const PackEntry* e = index.Find(reinterpret_cast<const uint8_t*>(digest.data()));
      ASSERT_NE(e, nullptr) << c.what;
      EXPECT_EQ(e->offset, offset) << c.what;
    }
    // Digests beside the stored ones find nothing.
    for (int k = 0; k < 200; ++k) {
      uint8_t d[16];
      for (int b = 0; b < 16; ++b) d[b] = static_cast<uint8_t>(c.crowded && b < 8 ? 0xA5 : rng());
      if (model.count(std::string(reinterpret_cast<const char*>(d), 16))) continue;
      EXPECT_EQ(index.Find(d), nullptr) << c.what;
    }
  }
}

}  // namespace
