/*
 * Gives each test a folder of its own, fills it with literal or repeatable bytes, and takes
 * reference digests from the external md5sum program. main puts the scratch root into the
 * environment before the tests run, and SetUp reads it there to build dir_. The path helper only
 * prepends dir_, so it depends on SetUp having run and on the trailing slash stored there.
 */
#include "tools/filecheck/filecheck_support.h"

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/filecheck/SjisText.h"

namespace fs = std::filesystem;

namespace hashwick::testing_support {

void ScratchTest::SetUp() {
  const char* base = std::getenv("SORVANE_TEST_TMP");
  fs::path root = base != nullptr && base[0] != '\0' ? fs::path(base) : fs::temp_directory_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have "/" in their names, which would otherwise split the folder name into
  // nested folders.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // The process id keeps test programs running in parallel apart; a leftover folder with the same
  // name is emptied first.
  fs::path dir = root / "filecheck" / (name + "." + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  dir_ = dir.string() + "/";
}

void ScratchTest::TearDown() {
  // With the error code, a failed removal doesn't throw out of the teardown.
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string ScratchTest::Path(std::string_view relative) const { return dir_ + std::string(relative); }

void WriteFile(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

std::string RandomBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  // The seed changes only the low 32 bits, so the state can't start at zero, where xorshift would
  // stay forever.
  uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    bytes[i] = char(x >> 24);
  }
  return bytes;
}

void WriteRandomFile(const std::string& path, uint64_t size, uint32_t seed) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  uint64_t left = size;
  uint32_t piece = 0;
  while (left > 0) {
    const size_t n = left < (1u << 20) ? size_t(left) : (1u << 20);
    // Each piece has its own seed, so the 1 MiB blocks differ: seed 1 gives 7919, then 7920.
    const std::string bytes = RandomBytes(n, seed * 7919u + piece++);
    out.write(bytes.data(), std::streamsize(n));
    left -= n;
  }
  ASSERT_TRUE(out.good()) << path;
}

std::string Md5sum(const std::string& path) {
  std::string command = "md5sum -b -- '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(md5sum failed)";
  char buffer[512] = {};
  std::string out;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  // md5sum prints the digest, a space and then the name; the cut keeps the digest.
  return out.substr(0, out.find(' '));
}

std::string Md5sumOfBytes(const std::string& scratchDir, std::string_view bytes) {
  const std::string path = scratchDir + "md5sum-input.bin";
  WriteFile(path, bytes);
  std::string digest = Md5sum(path);
  std::remove(path.c_str());
  return digest;
}

std::string SjisList(std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (std::string_view line : lines) {
    if (!first) text += "\r\n";
    first = false;
    text += Utf8ToSjis(line);
  }
  return text;
}

}  // namespace hashwick::testing_support

// Every test program may show the dialog: one application on the platform
// chosen by QT_QPA_PLATFORM (offscreen under ctest).
int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The final 0 keeps a value already set by the caller.
  setenv("SORVANE_TEST_TMP", SORVANE_TEST_TMP_DIR, 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
