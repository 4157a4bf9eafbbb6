/*
 * Helpers for the render tests: they make a private directory, fill it with packed test pictures
 * and search the recorded message boxes. Failures come back as an empty string or false, so the
 * calling test has to assert on them.
 */
#include "render3d/render3d_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/Path.h"
#include "core/PackWriter.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/MessageBox.h"

std::string FreshTestDir(const std::string& name) {
  const char* base = std::getenv("SORVANE_TEST_TMP");
  // The process id keeps test runs that go on at the same time out of each other's directories.
  std::string dir = std::string(base && *base ? base : "/tmp") + "/render3d/" + name + "-" + std::to_string(getpid());
  const std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) return "";
  return dir;
}

// Valid only while a test runs, as gtest has no current test otherwise. Slashes, which
// parameterized tests have in their names, would nest directories.
std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

bool MakePack(const std::string& dir, const std::string& folder,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
  const std::string sub = dir + "/" + folder;
  if (std::system(("mkdir -p '" + sub + "'").c_str()) != 0) return false;
  for (const auto& [name, data] : files) {
    std::ofstream out(sub + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) return false;
  }
  std::string error;
  // The pack is written beside the folder, as "tex.dat" next to "tex", and the loose files stay.
  return PackFolder(Path(sub), Path(sub + ".dat"), true, error);
}

// Pixels are row by row, at least width * height of them: in a 2 x 2 picture, x = 0, y = 1 reads
// entry 2.
std::vector<uint8_t> PngOf(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool alpha) {
  PixelBuffer b;
  b.Create(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) b.Row(y)[x] = pixels[static_cast<size_t>(y * width + x)];
  b.SetHasAlpha(alpha);
  std::vector<uint8_t> png;
  EncodePng(&b, png);
  return png;
}

bool BoxSays(const std::string& part) {
  for (const std::string& box : platform::RecordedBoxes()) {
    if (box.find(part) != std::string::npos) return true;
  }
  return false;
}
