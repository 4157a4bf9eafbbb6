#pragma once
// ImageBase (type id 1001): the picture whose bitmap comes from an image
// file: a PNG, BMP or TGA picture shared through the image cache, or a
// layered "psx" picture unfolded into child decors (one per layer, a Node
// per layer group). It can also hold a bitmap of its own. Cached pictures
// are given back while the decor is suspended and taken again on resume;
// the pixels may be read only at the first paint; the screen is told which
// pictures were shown.

#include <cstdint>

#include "core/Path.h"
#include "decor/Picture.h"

// Program-wide: while set, new image decors read only the sizes of files
// that are not yet in the image cache (the pixels come at the first paint).
extern bool DeferImageLoading;

class LayeredImage;

class ImageBase : public Picture {
 public:
  ImageBase(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling);
  // Copies the picture settings and the path; the copy holds no bitmap and
  // loads its own at its set-up.
  ImageBase(const ImageBase& other);
  ~ImageBase() override;

  // Loads (or reloads) now: 0, or 1 when the picture cannot be read.
  int32_t Rebuild() override;
  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new ImageBase(*this); }
  // The decor arguments, then the picture file, blend mode and sampling.
  void DescribeConstruction(DecorConstruction& out) const override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return 1001; }
  void OnEnter(int32_t value) override;
  PixelBuffer* GetBitmap() override;
  const RectI* GetSourceRect() override { return nullptr; }
  void GetImageSize(int32_t* width, int32_t* height) override;
  // Takes an owned bitmap (the decor is disposed first).
  virtual void SetBitmap(PixelBuffer* owned);
  // A blank owned bitmap of that size (the decor is disposed first).
  virtual void CreateBitmap(int32_t width, int32_t height);

  // Makes the children of a layered picture: one ImageBase per pixel layer,
  // one Node per group, from the last layer to the first (a layer's index is
  // its depth). A pixel layer without pixels is an "Internal Error".
  void UnfoldLayers(const LayeredImage& image);

  const std::type_info& PlainFrameClass() const override { return typeid(ImageBase); }

  const Path& GetPath() const { return path_; }
  void SetDeferLoading(bool defer) { deferLoading_ = defer; }
  bool HoldsBitmap() const { return bitmap_ != nullptr; }
  bool IsFromCache() const { return fromCache_; }
  bool IsSetUp() const { return setUp_; }

 private:
  // Gives back the bitmap: a cached one to the cache, an owned one freed.
  void DropBitmap();
  // Reads the layered picture and unfolds it; line is the step's for the
  // Load Error box of a file cut short.
  void LoadLayeredImage(int line);
  // The cache's picture for the path, or null after the Load Error box of
  // that line.
  PixelBuffer* TakeFromCache(int line);

  Path path_;
  bool deferLoading_ = false;
  PixelBuffer* bitmap_ = nullptr;
  bool fromCache_ = false;
  bool setUp_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  // The file could not be read: no new attempt (and no new box) at every
  // paint until the decor is rebuilt.
  bool loadFailed_ = false;
};
