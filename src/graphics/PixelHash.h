#pragma once
// The FNV-1a hash of pictures: every pixel's four bytes, lowest first (B, G,
// R, A of 0xAARRGGBB), row after row, each byte xored in and multiplied by
// the 64-bit FNV prime. The tests that pin pictures (kernels, wipes,
// balloons, timed decors) and sorvane-dev's frame hashes use this one
// routine, so a hash the tool prints can be compared with a test's.

#include <cstddef>
#include <cstdint>

class PixelBuffer;

// The basis the project's pinned picture hashes start from.
constexpr uint64_t kPixelHashBasis = 1469598103934665603ull;
// The standard 64-bit FNV offset basis (some older pins start from it).
constexpr uint64_t kFnv1aOffset = 14695981039346656037ull;
constexpr uint64_t kFnv1aPrime = 1099511628211ull;

// Continues h over n pixel words.
uint64_t HashPixelWords(const uint32_t* pixels, size_t n, uint64_t h = kPixelHashBasis);
// The hash of a whole picture (h itself for an empty one).
uint64_t HashPixels(const PixelBuffer& picture, uint64_t h = kPixelHashBasis);
