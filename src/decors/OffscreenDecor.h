#pragma once
// The common base of the mask and buffer decors: the children are rendered
// into an off-screen picture, again only after something below changed, and
// the picture is drawn like an image (blend, sampling, colour, transform,
// image effect). The children are never drawn to the screen themselves.

#include <cstdint>
#include <vector>

#include "decor/Surface.h"
#include "decors/DecorsCommon.h"
#include "graphics/PixelBuffer.h"

class OffscreenDecor : public Surface {
 public:
  OffscreenDecor(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling) : Surface(x, y, depth, blend, sampling) {}
  // Copies the surface settings; buffer, flags and effect start empty.
  OffscreenDecor(const OffscreenDecor& other) : Surface(other) {}
  ~OffscreenDecor() override;

  // Rebuild unless done, then the common reset.
  void Setup() override;
  void Dispose() override;
  // Marks the decor for a new rendering when anything below changed.
  void PropagateTransform(const Transform2D& t) override;
  void DrawAll(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void DrawRegions(PixelBuffer& target, const Transform2D& t) override;
  void ApplyOperation(NodeOperation& operation) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double, double, const Transform2D&, bool) override { return false; }
  void CollectDirtyRegions(DirtyRegionGrid& grid, const Transform2D& t, const RectI* clip) override;
  void AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) override;
  bool QueryChildDependentArea(RectI* r) override;
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;
  void SaveOldArea(const RectI* clip) override;

  const PixelBuffer& GetBuffer() const { return buffer_; }
  bool NeedsRendering() const { return mustRender_; }
  ImageEffectOperation* GetEffect() const { return effect_.Get(); }

 protected:
  // Whether Rebuild has run.
  bool IsPrepared() const { return prepared_; }
  void SetPrepared(bool on) { prepared_ = on; }
  void RequestRendering() { mustRender_ = true; }
  // Whether there is anything to draw (a mask, a created buffer).
  virtual bool CanPaint() const = 0;
  // Prepares the buffer before the children are drawn into it.
  virtual void BeginRendering() = 0;
  // After the children: the mask's alpha.
  virtual void EndRendering() {}
  // Whether the buffer is drawn with its alpha.
  virtual bool DrawsWithAlpha() const = 0;
  // The common hit rule that both keep before their own: no hit while
  // hidden or with hit mode None (unless forced). Then the point in the
  // buffer's pixels, truncated; false outside them.
  bool LocalHitPoint(double x, double y, const Transform2D& t, bool force, int32_t* px, int32_t* py,
                     Transform2D* content);

  PixelBuffer buffer_;

 private:
  // The screen rectangle of the content under t.
  RectI ScreenRect(const Transform2D& t);

  // The children at the last propagation (compared, never followed).
  std::vector<const Decor*> lastChildren_;
  bool mustRender_ = false;
  bool prepared_ = false;
  EffectSlot effect_;
  std::vector<RectI> paintRegions_;
};

// MaskDecor (type id 2003): the children seen through a mask picture: its
// alpha (or, without one, its blue channel) becomes the rendering's alpha.
class MaskDecor : public OffscreenDecor {
 public:
  MaskDecor(int32_t x, int32_t y, int32_t depth, const Path& maskPath, int32_t blend, bool sampling);
  MaskDecor(const MaskDecor& other);
  ~MaskDecor() override { ReleaseMask(); }

  // Loads the mask (the program ends when it cannot) and makes the buffer.
  int32_t Rebuild() override;
  void Dispose() override;
  Decor* Clone() const override { return new MaskDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return 2003; }
  void GetSize(int32_t* width, int32_t* height) override;
  using Decor::HitTestPath;
  bool HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) override;

  const PixelBuffer* GetMask() const { return mask_; }

 protected:
  bool CanPaint() const override { return mask_ != nullptr && buffer_.IsCreated(); }
  void BeginRendering() override;
  void EndRendering() override;
  bool DrawsWithAlpha() const override { return true; }

 private:
  void ReleaseMask();

  Path maskPath_;
  PixelBuffer* mask_ = nullptr;
};

// BufferDecor (type id 2002): the children rendered into a picture of a
// fixed size that is first filled with a colour, tinted with it when it is
// translucent, or kept when it is transparent (so earlier renderings stay).
class BufferDecor : public OffscreenDecor {
 public:
  BufferDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, uint32_t fill, int32_t blend,
              bool sampling);
  BufferDecor(const BufferDecor& other);

  int32_t Rebuild() override;
  Decor* Clone() const override { return new BufferDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return 2002; }
  void GetSize(int32_t* width, int32_t* height) override;
  using Decor::HitTestPath;
  bool HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) override;

 protected:
  bool CanPaint() const override { return buffer_.IsCreated(); }
  void BeginRendering() override;
  bool DrawsWithAlpha() const override { return false; }

 private:
  int32_t width_;
  int32_t height_;
  uint32_t fill_;
};
