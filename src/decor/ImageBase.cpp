/*
 * Supplies a picture's pixels and size, either from a reference held in the image cache or from a
 * bitmap the decor owns. fromCache_ tells the two apart and so decides how the bitmap is given
 * back. Setup loads once, Rebuild drops and reloads each time, and GetBitmap fetches cached pixels
 * that are not held yet. Suspend gives up a cached bitmap and Resume takes it again, while an
 * owned one stays. A "psx" file leaves bitmap_ null and becomes a tree of child decors instead.
 */
#include "decor/ImageBase.h"

#include <memory>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/String.h"
#include "decor/DecorConstruction.h"
#include "graphics/ImageCache.h"
#include "graphics/LayeredImage.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlendMode.h"
#include "graphics/kernels/BlitEntry.h"

bool DeferImageLoading = false;

ImageBase::ImageBase(int32_t x, int32_t y, int32_t depth, const Path& path, int32_t blend, bool sampling)
    : Picture(x, y, depth, blend, sampling), path_(path) {}

// bitmap_, fromCache_ and setUp_ are left at their defaults on purpose: a copied pointer would be
// freed or released by both decors.
ImageBase::ImageBase(const ImageBase& other)
    : Picture(other), path_(other.path_), deferLoading_(other.deferLoading_) {}

ImageBase::~ImageBase() { ImageBase::Dispose(); }

PixelBuffer* ImageBase::TakeFromCache(int line) {
  PixelBuffer* b = GetImageCache().Get(path_, true, 1000);
  if (b == nullptr) {
    loadFailed_ = true;
    ShowLoadError(kSourcePictureLoad, line, 0);
  }
  return b;
}

// fromCache_ and path_ must still describe the bitmap being dropped, so callers change the flag
// only after this call. With the wrong flag a shared cache bitmap would be deleted, or an owned
// one never freed. The size fields are left alone, and a second call does nothing because bitmap_
// is null by then.
void ImageBase::DropBitmap() {
  if (bitmap_ != nullptr) {
    if (fromCache_) {
      GetImageCache().Release(path_);
    } else {
      bitmap_->Release();
      delete bitmap_;
    }
  }
  bitmap_ = nullptr;
}

void ImageBase::Setup() {
  const bool defer = deferLoading_ || DeferImageLoading;
  // A repeated Setup skips the loading and only resets the state. SetBitmap and CreateBitmap set
  // setUp_ too, so a later Setup does not replace their pixels with the file's.
  if (!setUp_) {
    setUp_ = true;
    if (path_.Empty()) ReportInternalError(kSourcePictureLoad, 74, 0);
    const std::string ext = path_.Extension();
    if (ext == "psx") {
      fromCache_ = false;
      bitmap_ = nullptr;
      width_ = height_ = 0;
      LoadLayeredImage(110);
    } else {
      fromCache_ = true;
      // Deferring applies only to a file that is neither cached yet nor a "bmp"; the others take
      // their cache reference here even when defer is set.
      if (!defer || GetImageCache().Contains(path_) || ext == "bmp") {
        bitmap_ = TakeFromCache(110);
        if (bitmap_ == nullptr) {
          width_ = height_ = 0;
        } else {
          bitmap_->GetSize(width_, height_);
        }
      } else {
        // Only the size now; the pixels at the first GetBitmap.
        PixelBuffer probe;
        if (probe.LoadSize(path_) != PixelBuffer::kLoadOk) {
          // Also keeps GetBitmap from trying the cache later for a file whose size could not be
          // read.
          loadFailed_ = true;
          ShowLoadError(kSourcePictureLoad, 129, 0);
          width_ = height_ = 0;
        } else {
          width_ = probe.Width();
          height_ = probe.Height();
        }
      }
    }
  }
  ResetState();
}

int32_t ImageBase::Rebuild() {
  // A new bitmap may have another size or opacity.
  ForgetFrameMemo();
  setUp_ = true;
  if (path_.Empty()) ReportInternalError(kSourcePictureLoad, 291, 0);
  // The bitmap held so far goes back first (its cache reference included).
  DropBitmap();
  fromCache_ = true;
  // Clears an earlier failure, which would otherwise keep GetBitmap and Resume from trying again.
  loadFailed_ = false;
  if (path_.Extension() == "psx") {
    fromCache_ = false;
    width_ = height_ = 0;
    // The layers are unfolded again from scratch.
    RemoveAllChildren();
    LoadLayeredImage(319);
    return 0;
  }
  bitmap_ = TakeFromCache(319);
  if (bitmap_ == nullptr) {
    width_ = height_ = 0;
    return 1;
  }
  bitmap_->GetSize(width_, height_);
  return 0;
}

PixelBuffer* ImageBase::GetBitmap() {
  // Completes a deferred Setup at the first call. An owned bitmap has fromCache_ false and a
  // failed load has loadFailed_ set, so neither case touches the cache.
  if (bitmap_ == nullptr && fromCache_ && !loadFailed_) bitmap_ = TakeFromCache(267);
  return bitmap_;
}

void ImageBase::GetImageSize(int32_t* width, int32_t* height) {
  *width = width_;
  *height = height_;
}

void ImageBase::SetBitmap(PixelBuffer* owned) {
  // Frees the bitmap held so far, so the one passed in must not be that same object.
  Dispose();
  width_ = height_ = 0;
  if (owned != nullptr) owned->GetSize(width_, height_);
  fromCache_ = false;
  setUp_ = true;
  loadFailed_ = false;
  bitmap_ = owned;
  ResetState();
}

void ImageBase::CreateBitmap(int32_t width, int32_t height) {
  Dispose();
  width_ = width;
  height_ = height;
  fromCache_ = false;
  setUp_ = true;
  loadFailed_ = false;
  PixelBuffer* b = new PixelBuffer;
  if (width <= 0 || height <= 0 || b->CreateFilled(width, height, 0) != 0) {
    delete b;
    ReportFatalError(kSourcePictureLoad, 348, 0, "Graphic Error", "グラフィックス処理中に不正な処理を行いました");
  }
  bitmap_ = b;
  ResetState();
}

void ImageBase::Dispose() {
  DropBitmap();
  // With this cleared GetBitmap no longer reaches for the cache. setUp_ keeps its value, so after
  // a finished Setup it takes Rebuild to read the file again.
  fromCache_ = false;
  Picture::Dispose();
}

void ImageBase::Suspend() {
  // IsSuspended is asked before the base class is called, so a repeated Suspend does not release a
  // second time. Owned pixels are kept because they could not be fetched again. The size stays
  // known either way.
  if (!IsSuspended() && fromCache_ && bitmap_ != nullptr) {
    GetImageCache().Release(path_);
    bitmap_ = nullptr;
  }
  Decor::Suspend();
}

void ImageBase::Resume() {
  // This also loads a picture whose deferred pixels were never asked for before the suspension.
  if (IsSuspended() && fromCache_ && bitmap_ == nullptr && !loadFailed_) {
    bitmap_ = GetImageCache().Get(path_, true, 1000);
    if (bitmap_ == nullptr) {
      loadFailed_ = true;
      ShowLoadError(kSourcePictureLoad, 210, 0);
      return;  // stays suspended
    }
  }
  Decor::Resume();
}

void ImageBase::OnEnter(int32_t value) {
  (void)value;
  // The decors made for layers have an empty path, so they report nothing.
  if (path_.Empty()) return;
  if (ScriptHost* host = GetHostRaw()) host->OnImageUsed(path_);
}

void ImageBase::LoadLayeredImage(int line) {
  LayeredImage image;
  try {
    if (image.Load(path_) != LayeredImage::kLoadOk) return;  // the reader showed its box
  } catch (const CException_IO&) {
    // A file that ends inside a record: unreadable like any other picture.
    ShowLoadError(kSourcePictureLoad, line, 0);
    return;
  }
  UnfoldLayers(image);
}

void ImageBase::UnfoldLayers(const LayeredImage& image) {
  std::vector<std::string> groups;
  // The path of the open groups, ending in "/" or empty at the top. Group A, group B inside it and
  // layer c attach at "A", "A/B" and "A/B/c"; B's end marker then brings the prefix back to "A/".
  std::string prefix;
  // From the last layer to the first: later layers are drawn above, and a
  // group's end marker comes before its layers.
  for (int32_t i = image.GetLayerCount() - 1; i >= 0; --i) {
    const LayerRecord* layer = image.GetLayer(i);
    switch (layer->kind) {
      case LayerRecord::kImage: {
        const PixelBuffer* pixels = layer->pixels.get();
        if (pixels == nullptr || !pixels->IsCreated()) ReportInternalError(kSourcePictureLoad, 509, 0);
        // The unique_ptr frees the decor if AttachAt throws; once attached, it is released and the
        // raw pointer is used.
        std::unique_ptr<ImageBase> owned(new ImageBase(layer->rect.left, layer->rect.top, i, Path(""), 1, false));
        AttachAt(prefix + layer->name, owned.get());
        ImageBase* d = owned.release();
        int32_t w = layer->rect.Width(), h = layer->rect.Height();
        // A record whose rectangle is empty takes the size of its pixels.
        if (w <= 0 || h <= 0) pixels->GetSize(w, h);
        // CreateBitmap disposes and resets the decor, so visibility, opacity and blend are set
        // after it.
        d->CreateBitmap(w, h);
        BlitNormalOpaque(*d->bitmap_, 0, 0, *pixels, nullptr, nullptr);
        if (pixels->HasAlpha()) d->bitmap_->SetHasAlpha(true);
        if (layer->visible != 0) d->SetVisible(true, false);
        // The byte scale becomes a fraction: 255 gives 1.0 and 51 gives 0.2.
        d->SetOpacity(layer->opacity / 255.0);
        // An id the drawing does not know draws as Normal.
        const int32_t blend = static_cast<int32_t>(layer->blend_mode);
        d->GetBlendTarget()->SetBlend(blend >= 1 && blend <= kBlendModeCount ? blend : 1);
        break;
      }
      case LayerRecord::kGroupStart: {
        groups.push_back(layer->name);
        prefix += layer->name;
        std::unique_ptr<Node> owned(new Node(0, 0, i));
        AttachAt(prefix, owned.get());
        Node* group = owned.release();
        group->Setup();
        if (layer->visible != 0) group->SetVisible(true, false);
        group->SetOpacity(layer->opacity / 255.0);
        prefix += "/";
        break;
      }
      case LayerRecord::kGroupEnd:
        // An end marker without an open group is ignored and leaves the prefix empty.
        if (!groups.empty()) groups.pop_back();
        prefix = groups.empty() ? std::string() : JoinStrings("/", groups) + "/";
        break;
      default:
        break;
    }
  }
}

void ImageBase::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  out.arguments.File("image", path_).Int("blend", GetBlend()).Flag("sampling", GetSampling());
}
