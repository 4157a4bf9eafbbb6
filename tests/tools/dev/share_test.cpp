// sorvane-dev share as an author calls it, over share files built here from
// the format's description (docs/formats.md), not by the engine's writer.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The constants of docs/formats.md.
constexpr uint32_t kCheck = 0x53A7C21Du, kSeed = 0x9E3B5F17u, kAddend = 0x2C6D0E89u;

// Appends v lowest byte first: 100 becomes 64 00 00 00 in hex.
void Put(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Ciphers everything after the first 12 bytes, the signature and the number 100, in two passes,
// then adds the first pass's final key. Works on its own copy, so the caller's bytes stay as they
// were.
std::vector<uint8_t> Seal(std::vector<uint8_t> b) {
  auto pass = [&](uint32_t k) {
    for (size_t i = 12; i < b.size(); ++i) {
      // The key moves on by the byte as it was before the XOR, so it must be saved before b[i] is
      // overwritten.
      const uint8_t p = b[i];
      b[i] = p ^ static_cast<uint8_t>(k);
      // Swaps the two bytes in each half of the key, then adds: 0x11223344 becomes 0x22114433
      // before p and kAddend go in. The sum wraps at 32 bits.
      k = (((k & 0x00FF00FFu) << 8) | ((k >> 8) & 0x00FF00FFu)) + p + kAddend;
    }
    return k;
  };
  const uint32_t k1 = pass(kSeed);
  // Runs over bytes the first pass has already ciphered, starting from that pass's final key.
  pass(k1);
  // Added after both passes so that it stays plain: undoing the second pass has to start from this
  // key.
  Put(b, k1);
  return b;
}

// "SharData", 100, the check value, 2026-03-04 05:06:07, and one int
// variable "Cleared" = 7.
std::vector<uint8_t> ShareBytes() {
  std::vector<uint8_t> b = {'S', 'h', 'a', 'r', 'D', 'a', 't', 'a'};
  Put(b, 100);
  Put(b, kCheck);
  // The order of struct tm: seconds, minutes, hours, day, month from 0 (2 is March), years since
  // 1900 (126 is 2026), weekday (3 is Wednesday), day of the year from 0 (31 + 28 + 3 = 62) and
  // the daylight saving flag.
  for (uint32_t v : {7u, 6u, 5u, 4u, 2u, 126u, 3u, 62u, 0u}) Put(b, v);
  Put(b, 1);  // one variable
  for (char c : std::string("Cleared")) b.push_back(static_cast<uint8_t>(c));
  // The loop over the std::string leaves out its terminator, so the zero that ends the name is
  // added by hand.
  b.push_back(0);
  Put(b, 2);  // declared int
  Put(b, 2);  // value: int
  Put(b, 7);
  return Seal(b);
}

class Share : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/devshare_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/game/System' '" + dir_ +
                           "/game/UserData'").c_str()),
              0);
    // One share variable to match ShareBytes(), and one play variable that must not show up in the
    // printed list.
    Write("game/System/Data.def", "share int $Cleared = 0;\r\nplay int $Local = 1;\r\n");
    ASSERT_EQ(Tool("pack --quiet game/System game/System.dat"), 0) << err_;
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // Reads both output files back after the program has ended, so out_ and err_ belong to this call
  // alone.
  int Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' " + args + " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    out_ = Read("out.txt");
    err_ = Read("err.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string tool_, dir_, out_, err_;
};

}  // namespace

TEST_F(Share, PrintsCodeStampAndVariables) {
  const std::vector<uint8_t> bytes = ShareBytes();
  Write("game/UserData/Share.dat", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Tool("share game game/UserData/Share.dat"), 0) << err_;
  EXPECT_EQ(out_, "result 0 read\nsaved  2026-03-04 05:06:07\nint $Cleared = 7\n");
  // Absolute paths work the same.
  EXPECT_EQ(Tool("share '" + dir_ + "/game' '" + dir_ + "/game/UserData/Share.dat'"), 0) << err_;
  EXPECT_EQ(out_.substr(0, 14), "result 0 read\n");
}

TEST_F(Share, DamagedAndMissingFilesSayWhat) {
  std::vector<uint8_t> bytes = ShareBytes();
  // The last four bytes are the key, the four before them the value, so size - 6 is the value's
  // third byte, in its ciphered form.
  bytes[bytes.size() - 6] ^= 0x40;  // a byte of the value
  Write("game/UserData/Share.dat", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Tool("share game game/UserData/Share.dat"), 1);
  EXPECT_EQ(out_, "result 5 check value: the file was altered or damaged\n");
  EXPECT_EQ(Tool("share game game/UserData/None.dat"), 1);
  EXPECT_EQ(out_, "result 1 cannot open\n");
  // The path was given relative, yet the message must name the file in full.
  EXPECT_NE(err_.find(dir_ + "/game/UserData/None.dat"), std::string::npos) << err_;
  // Data.def now declares a second share variable: the old file no longer fits.
  Write("game/System/Data.def", "share int $Cleared = 0;\r\nshare int $More = 0;\r\n");
  ASSERT_EQ(Tool("pack --quiet game/System game/System.dat"), 0) << err_;
  // Built afresh, as the earlier bytes were damaged on purpose; the mismatch with Data.def is then
  // the one thing wrong.
  const std::vector<uint8_t> good = ShareBytes();
  Write("game/UserData/Share.dat", std::string(good.begin(), good.end()));
  EXPECT_EQ(Tool("share game game/UserData/Share.dat"), 1);
  EXPECT_EQ(out_, "result 100 the variables no longer match Data.def\n");
  // A broken Data.def: the engine's box on standard error.
  Write("game/System/Data.def", "share int $Cleared = 0.5;\r\n");
  // Packing does not look into Data.def, so this still succeeds; the 0.5 for an int is reported
  // when share reads the definitions.
  ASSERT_EQ(Tool("pack --quiet game/System game/System.dat"), 0) << err_;
  EXPECT_EQ(Tool("share game game/UserData/Share.dat"), 1);
  EXPECT_NE(err_.find("Sintax Error"), std::string::npos) << err_;
  EXPECT_NE(err_.find("20409-157"), std::string::npos) << err_;
}
