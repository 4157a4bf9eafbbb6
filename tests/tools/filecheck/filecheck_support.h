#pragma once
// Helpers of Hashwick's tests: a scratch folder per test, files of generated
// bytes, md5sum as the reference digest, Shift-JIS check lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace hashwick::testing_support {

// A fresh folder under $SORVANE_TEST_TMP for each test, removed afterwards.
class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Path inside the scratch folder ("" gives the folder, ending with "/").
  std::string Path(std::string_view relative = "") const;

  std::string dir_;
};

// Writes `bytes` (creating parent folders).
void WriteFile(const std::string& path, std::string_view bytes);
// `size` pseudo-random bytes from `seed`, written in pieces.
void WriteRandomFile(const std::string& path, uint64_t size, uint32_t seed);
std::string RandomBytes(size_t size, uint32_t seed);
// The digest `md5sum` prints for the file.
std::string Md5sum(const std::string& path);
// The lower-case hex MD5 of a text, from md5sum as well.
std::string Md5sumOfBytes(const std::string& scratchDir, std::string_view bytes);

// A check list from UTF-8 lines: converted to Shift-JIS, lines joined by CR LF.
std::string SjisList(std::initializer_list<std::string_view> lines);

}  // namespace hashwick::testing_support
