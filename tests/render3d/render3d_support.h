#pragma once
// Shared helpers of the 3D tests: scratch folders, packs of pictures and
// objects, and small pictures.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PixelBuffer;

// A fresh, empty folder $SORVANE_TEST_TMP/render3d/<name>-<pid> (no
// trailing slash).
std::string FreshTestDir(const std::string& name);
// The test's own name, for FreshTestDir.
std::string CurrentTestName();
// Writes the files into <dir>/<folder>/ and packs that folder into
// <dir>/<folder>.dat, where the engine's readers find them.
bool MakePack(const std::string& dir, const std::string& folder,
              const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files);
// A PNG of the given pixels (width x height, row by row), RGBA or RGB.
std::vector<uint8_t> PngOf(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool alpha = true);
bool BoxSays(const std::string& part);
