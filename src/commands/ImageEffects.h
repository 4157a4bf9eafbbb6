#pragma once
// The image effects (family 3, channel 6) a picture lets paint its bitmap:
// the shared frame (begin and end values, progress, the value last
// reported, the colour form of the painting) and Blur and MapTransform.
// The wipe, transit and mask effects are in Transitions.h.

#include <cstdint>
#include <string>
#include <vector>

#include "commands/CommandOperations.h"
#include "core/Path.h"
#include "core/Tween.h"
#include "decor/ImageEffectOperation.h"
#include "graphics/PixelBuffer.h"

class CommandImageEffect : public ImageEffectOperation {
 public:
  CommandImageEffect(uint32_t time, double begin, double end, EasingFunction curve);
  CommandImageEffect(const CommandImageEffect& other);
  bool IsRunning() const override { return progress_.IsRunning(); }
  int32_t Remaining() const override { return static_cast<int32_t>(progress_.Remaining()); }
  // The slot may drop the effect: not running and its value exactly 0.
  bool IsFinished() const override { return !IsRunning() && GetValue() == 0.0; }
  // Marks the decor dirty when the value changed.
  void Update(DecorObject& target, int32_t ms) override;
  // Releases what the effect holds, forgets the decor, then the notice.
  void Apply(DecorObject& target) override;
  // The effect's value: between begin and end by the progress.
  virtual double GetValue() const { return progress_.InterpolateReal(begin_, end_); }
  // The content rectangle for an image (empty without one).
  void GetImageRect(const PixelBuffer* image, RectI* out) const;
  // The colour form for decors that paint a colour (FillRectMode's
  // arguments).
  virtual void Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
                    const RectI* clip, int32_t blend) = 0;

  double BeginValue() const { return begin_; }
  double EndValue() const { return end_; }
  const Tween& Progress() const { return progress_; }
  double LastValue() const { return last_; }
  Decor* Target() const { return target_; }

 protected:
  virtual void ReleaseResources() {}

  double begin_;
  double end_;
  Tween progress_;
  Decor* target_ = nullptr;
  double last_ = -1.0;
};

enum class BlurKind : int32_t { kBox = 1, kStack = 2, kGaussian = 3 };

class BlurOperation : public CommandImageEffect {
 public:
  // begin and end outside 0..1 are an "Internal Error".
  BlurOperation(uint32_t time, int32_t kind, bool overflow, int32_t wBegin, int32_t hBegin, int32_t wEnd,
                int32_t hEnd, double begin, double end, EasingFunction curve);
  BlurOperation(const BlurOperation& other);
  TimedOperation* CloneTimed() const override { return new BlurOperation(*this); }
  uint32_t ClassId() const override { return kBlurOperationId; }
  bool Begin(DecorObject& target) override;
  bool StaysOpaque(const Transform2D& t) const override { return (void)t, !overflow_; }
  void GetContentRect(int32_t width, int32_t height, RectI* out) const override;
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override;
  void Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
            const RectI* clip, int32_t blend) override;

  int32_t Kind() const { return kind_; }
  bool Overflow() const { return overflow_; }
  int32_t WBegin() const { return wBegin_; }
  int32_t HBegin() const { return hBegin_; }
  int32_t WEnd() const { return wEnd_; }
  int32_t HEnd() const { return hEnd_; }
  // Times the blurred copy was computed (the cache's misses).
  int32_t BlurCount() const { return blurCount_; }

 protected:
  void ReleaseResources() override;

 private:
  struct CacheKey {
    uint64_t image = 0;  // the picture's identity, 0 for none
    int32_t rw = -1, rh = -1;
    bool hasSource = false;
    RectI source;
    bool operator==(const CacheKey& o) const {
      return image == o.image && rw == o.rw && rh == o.rh && hasSource == o.hasSource &&
             (!hasSource || (source.left == o.source.left && source.top == o.source.top &&
                             source.right == o.source.right && source.bottom == o.source.bottom));
    }
  };

  int32_t kind_;
  bool overflow_;
  int32_t wBegin_, hBegin_, wEnd_, hEnd_;
  int32_t maxW_ = 0, maxH_ = 0;
  PixelBuffer result_;
  CacheKey key_;
  int32_t blurCount_ = 0;
};

// One map: columns x rows displacements, row after row.
struct WarpMap {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<PointI> entries;
};

// Reads a map file's text. Faults are the reports of the map reader
// ("Sintax Error" with the map's source id and the line of the fault).
void ParseWarpMap(const std::string& text, WarpMap& out);

class MapTransformOperation : public CommandImageEffect {
 public:
  MapTransformOperation(const Path& begin, const Path& end, uint32_t time, EasingFunction curve);
  // Copies take the paths and the progress; the maps are read again.
  MapTransformOperation(const MapTransformOperation& other);
  TimedOperation* CloneTimed() const override { return new MapTransformOperation(*this); }
  uint32_t ClassId() const override { return kMapTransformOperationId; }
  // Reports its notice, loads both maps, then a zero-time update.
  bool Begin(DecorObject& target) override;
  // The warp stays until it is replaced.
  bool IsFinished() const override { return false; }
  double GetValue() const override { return progress_.Fraction(); }
  void GetContentRect(int32_t width, int32_t height, RectI* out) const override;
  void Draw(PixelBuffer& target, const PixelBuffer& bitmap, const Transform2D& t, const RectI* source,
            const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour) override;
  void Fill(PixelBuffer& target, uint32_t colour, const Transform2D& t, int32_t width, int32_t height,
            const RectI* clip, int32_t blend) override;

  const Path& BeginPath() const { return beginPath_; }
  const Path& EndPath() const { return endPath_; }
  const WarpMap& BeginMap() const { return beginMap_; }
  // The mesh for the current value and a source size.
  const std::vector<PointI>& MeshFor(int32_t width, int32_t height) const;

 private:
  static void LoadMap(const Path& path, WarpMap& out);
  void BuildMesh(int32_t width, int32_t height) const;
  void DrawCells(PixelBuffer& target, const PixelBuffer* bitmap, const Transform2D& t, const RectI& source,
                 const RectI* clip, int32_t blend, uint8_t sampling, uint32_t colour);

  Path beginPath_;
  Path endPath_;
  WarpMap beginMap_;
  WarpMap endMap_;
  mutable std::vector<PointI> mesh_;
  mutable double meshValue_ = -1.0;
  mutable int32_t meshW_ = -1, meshH_ = -1;
  mutable RectI meshBounds_;
};
