#pragma once
// Image readers (BMP, PNG, TGA), their size probes and the PNG writer.
//
// Every reader returns 0 or a code of its own (below); it creates the
// buffer at the picture's size, fills it with rows top-down whatever the
// file's order, and sets the has-alpha flag only for formats that carry
// alpha. The Load*/Get*Size forms read the file through File (game images
// come from the pack of their folder); the Decode*/Probe* forms take the
// file's bytes and do the same work, every read bounded by the size given.

#include <cstddef>
#include <cstdint>
#include <vector>

class Path;
class PixelBuffer;

// BMP results.
enum BmpResult : int32_t {
  kBmpOk = 0,
  kBmpOpenFailed = 1,
  kBmpTooShort = 2,             // shorter than 26 bytes
  kBmpNoSignature = 3,          // no "BM"
  kBmpCreateFailedShort = 4,    // creating the buffer failed (short header)
  kBmpCreateFailedLong = 5,     // creating the buffer failed (long header)
  kBmpBadSize = 6,              // width or height 0, a negative size (top-down rows) or too large
  kBmpTruncated = 7,            // header, masks, palette or pixel data past the end of the file
  kBmpUnsupported = 100,        // a form no converter takes (JPEG or PNG inside, unknown depth or compression)
};

// PNG results.
enum PngResult : int32_t {
  kPngOk = 0,
  kPngOpenFailed = 1,
  kPngReadStructFailed = 2,
  kPngInfoStructFailed = 3,
  kPngReadError = 4,    // libpng reported an error while reading
  kPngNoSignature = 5,  // the first four bytes are missing or not a PNG signature
  kPngCreateFailed = 6,
};

// TGA results.
enum TgaResult : int32_t {
  kTgaOk = 0,
  kTgaOpenFailed = 1,
  kTgaCreateFailed = 2,
  kTgaBadSize = 3,       // width or height 0
  kTgaTruncated = 4,     // shorter than its header, colour map or pixel rows
  kTgaNoImage = 100,     // image type 0
  kTgaMappedDepth = 101, // type 1 with a depth other than 8
  kTgaTrueDepth = 102,   // type 2 with a depth other than 16, 24 and 32
  kTgaGreyDepth = 103,   // type 3 with a depth other than 8
  kTgaBadType = 200,     // any other type (also every run-length type)
};

// SavePng results.
enum SavePngResult : int32_t {
  kSavePngOk = 0,
  kSavePngNoBuffer = 1,
  kSavePngEmptyPath = 2,
  kSavePngNoSize = 3,
  kSavePngNoPixels = 4,
  kSavePngCreateFileFailed = 5,
  kSavePngWriteStructFailed = 6,
  kSavePngInfoStructFailed = 7,
  kSavePngWriteError = 8,  // libpng or the file reported an error while writing
};

int32_t DecodeBmp(PixelBuffer& buffer, const uint8_t* data, size_t size);
int32_t ProbeBmpSize(int32_t& width, int32_t& height, const uint8_t* data, size_t size);
int32_t DecodeTga(PixelBuffer& buffer, const uint8_t* data, size_t size);
int32_t ProbeTgaSize(int32_t& width, int32_t& height, const uint8_t* data, size_t size);
int32_t DecodePng(PixelBuffer& buffer, const uint8_t* data, size_t size);
int32_t ProbePngSize(int32_t& width, int32_t& height, const uint8_t* data, size_t size);
// The size probe over a byte source (a read stream): the source copies up
// to count bytes and answers how many it copied.
using ImageByteSource = size_t (*)(void* context, uint8_t* out, size_t count);
int32_t ProbePngSizeFromSource(int32_t& width, int32_t& height, ImageByteSource source, void* context);
// The PNG writer into memory (same rules and codes as SavePng, 5 unused).
int32_t EncodePng(const PixelBuffer* buffer, std::vector<uint8_t>& out);

int32_t LoadBmp(PixelBuffer& buffer, const Path& path);
int32_t GetBmpSize(int32_t& width, int32_t& height, const Path& path);
int32_t LoadPng(PixelBuffer& buffer, const Path& path);
int32_t GetPngSize(int32_t& width, int32_t& height, const Path& path);
int32_t LoadTga(PixelBuffer& buffer, const Path& path);
int32_t GetTgaSize(int32_t& width, int32_t& height, const Path& path);
// RGB (colour type 2) without has-alpha, RGB with alpha (type 6) with it;
// 8 bits, compression level 9, all row filters.
int32_t SavePng(const PixelBuffer* buffer, const Path& path);
