#pragma once
// LineDecor (type id 1003): a line through the positions of its visible
// children, in z-order: points, a polyline or piecewise Hermite, Bezier or
// B-spline curves, open, closed or in separate pieces. Any change below it
// redraws the whole line.

#include <cstdint>
#include <vector>

#include "core/Curves.h"
#include "decor/Node.h"

enum : int32_t { kLinePoint = 1, kLineLinear = 2, kLineHermite = 3, kLineBezier = 4, kLineBSpline = 5 };
enum : int32_t { kConnectNormal = 1, kConnectLoop = 2, kConnectBreak = 3 };

class LineDecor : public Node {
 public:
  // quality: 0 rough (solid lines), 1 fine (smooth lines).
  LineDecor(int32_t x, int32_t y, int32_t depth, int32_t shape, int32_t connect, uint32_t colour, uint8_t quality,
            int32_t blend);
  // Copies the settings; not the colour operation.
  LineDecor(const LineDecor& other);
  ~LineDecor() override;

  void Dispose() override;
  Decor* Clone() const override { return new LineDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void PropagateTransform(const Transform2D& t) override;
  void DrawRegions(PixelBuffer& target, const Transform2D& t) override;
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 1003; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetBounds(RectI* r) override { GetContentRect(r); }
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  void AssignDrawRegions(const Transform2D& t, std::vector<RectI>& rects, const RectI* clip) override;
  BlendProperty* GetBlendTarget() override { return &blendProperty_; }
  ColorProperty* GetColorTarget() override { return &colorProperty_; }
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  uint32_t GetColor() const { return colour_; }
  void SetColor(uint32_t argb);
  int32_t GetBlend() const { return blend_; }
  int32_t GetShape() const { return shape_; }
  int32_t GetConnect() const { return connect_; }
  uint8_t GetQuality() const { return quality_; }
  void SetBlend(int32_t blend);
  // The points as drawn under the parent transform t.
  std::vector<CurvePoint> Points(const Transform2D& t);

 private:
  class Blend : public BlendProperty {
   public:
    explicit Blend(LineDecor* owner) : owner_(owner) {}
    void SetBlend(int32_t blendId) override { owner_->SetBlend(blendId); }
    int32_t GetBlend() const override { return owner_->GetBlend(); }

   private:
    LineDecor* owner_;
  };
  class Colour : public ColorProperty {
   public:
    explicit Colour(LineDecor* owner) : owner_(owner) {}
    uint32_t GetColor() const override { return owner_->GetColor(); }
    void SetColor(uint32_t argb) override { owner_->SetColor(argb); }

   private:
    LineDecor* owner_;
  };

  void FinishColorOperation();
  // The target pixels the line paints under t (the parent's transform to
  // the target): the union of what each of its segments' walks can write.
  RectI ScreenArea(const Transform2D& t);
  template <class Point, class Line, class Curve>
  void ForEachPiece(const std::vector<CurvePoint>& p, Point point, Line line, Curve curve) const;

  Blend blendProperty_{this};
  Colour colorProperty_{this};
  int32_t shape_;
  int32_t connect_;
  uint32_t colour_;
  int32_t blend_;
  uint8_t quality_;
  TimedOperation* colourOperation_ = nullptr;
  // The children at the last propagation: a removed point changes the line
  // too (compared, never followed).
  std::vector<const Decor*> lastChildren_;
  // The rectangles this line paints in the current frame (its content
  // lies in its space without origin).
  std::vector<RectI> paintRegions_;
};
