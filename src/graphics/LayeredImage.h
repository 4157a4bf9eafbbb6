#pragma once
// Layered images: a picture kept as a list of layers (image layers and group
// markers) with names, rectangles, visibility, opacity and blend modes, read
// from the engine's "PSXImage" files.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"

class ByteStream;
class Path;

struct LayerRecord {
  enum : uint32_t { kImage = 1, kGroupStart = 2, kGroupEnd = 3 };

  uint32_t kind = 0;
  std::string name;  // Shift-JIS
  RectI rect;        // in picture coordinates
  double value = 0;  // stored as read; no reader uses it
  uint8_t visible = 0;
  uint8_t opacity = 0;  // 0..255
  uint32_t blend_mode = 0;
  std::unique_ptr<PixelBuffer> pixels;  // kind 1 only
};

class LayeredImage {
 public:
  enum LoadResult : int32_t { kLoadOk = 0, kLoadReadFailed = 1, kLoadInvalid = 2 };
  enum ParseResult : int32_t {
    kParseOk = 0,
    kParseBadMagic = 1,
    kParseBadVersion = 2,
    kParseBadLayer = 3,  // an image layer's size is 0, too large, or its pixels pass the end of the data
  };

  LayeredImage() = default;
  virtual ~LayeredImage();
  LayeredImage(const LayeredImage&) = delete;
  LayeredImage& operator=(const LayeredImage&) = delete;

  // Clears, reads the whole file and parses it. A failure shows the
  // load-error box and returns 1 (reading) or 2 (contents).
  int32_t Load(const Path& path);
  // Reads the magic, version, size and the layer records. A stream that ends
  // inside a record throws the stream's read error (CException_IO).
  int32_t Parse(ByteStream& stream);

  int32_t GetLayerCount() const { return static_cast<int32_t>(layers_.size()); }
  LayerRecord* GetLayer(int32_t index) const;
  void Clear();

  uint32_t Version() const { return version_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

 private:
  uint32_t version_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<std::unique_ptr<LayerRecord>> layers_;
};

// The authoring side (sorvane-dev psx-make): writes a layered image of the
// given size and layers in the form LayeredImage::Parse reads, into a
// stream in write mode. An image layer without pixels is written as an
// empty 1x1 transparent picture, which the reader accepts.
void WriteLayeredImage(ByteStream& stream, uint32_t width, uint32_t height,
                       const std::vector<const LayerRecord*>& layers);
