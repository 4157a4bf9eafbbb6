#pragma once
// Stage3D (type id 2005): the 2D decor that shows a 3D scene. Its 2D
// placement puts its viewport on the screen; it owns the renderer whose
// scene holds the scene nodes of the 3D decors below it. Three optional 3D
// children "ParallelLight", "Camera" and "Target" give by their positions
// the light direction, the eye and the point looked at. The transform pass
// renders when the stage is dirty; the paint pass copies the picture.

#include <cstdint>
#include <string>

#include "core/Vector3.h"
#include "decor/Node.h"
#include "render3d/Renderer3D.h"

class Stage3D : public Node {
 public:
  // Render modes handed to the renderer by default.
  enum : int32_t { kModePoint = 2, kModeSharpWire = 3, kModeFineWire = 4, kModePlane = 5, kModeFlat = 6, kModeGlow = 7 };

  Stage3D(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, int32_t originX, int32_t originY);
  Stage3D(const Stage3D& other);
  ~Stage3D() override;
  Stage3D& operator=(const Stage3D&) = delete;

  void Setup() override;
  void Teardown() override { TeardownChildren(); }
  void Dispose() override;
  Decor* Clone() const override { return new Stage3D(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void Update(int32_t ms) override;
  void PropagateTransform(const Transform2D& t) override;
  int32_t GetTypeId() const override { return 2005; }
  void GetSize(int32_t* width, int32_t* height) override { *width = width_, *height = height_; }
  void GetBounds(RectI* r) override { *r = RectI(0, 0, width_, height_); }
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  bool HitTestPath(double x, double y, const Transform2D& t, bool force, std::string* path) override;
  using Decor::HitTestPath;
  void OnShow() override {}
  void OnHide() override {}
  Transform2D* GetLocalTransform(Transform2D* out) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;

  void SetOrthographic(bool ortho) { orthographic_ = ortho; }
  bool IsOrthographic() const { return orthographic_; }
  void SetRenderMode(int32_t mode) { renderMode_ = mode; }
  int32_t GetRenderMode() const { return renderMode_; }
  Renderer3D& GetRenderer() { return renderer_; }
  const Vector3& LastLight() const { return lastLight_; }
  const Vector3& LastEye() const { return lastEye_; }
  const Vector3& LastTarget() const { return lastTarget_; }
  // The eye of the last render (the default or the "Camera" child).
  const Vector3& EyeUsed() const { return eyeUsed_; }

 private:
  Renderer3D renderer_;
  int32_t width_;
  int32_t height_;
  int32_t originX_;
  int32_t originY_;
  Vector3 lastLight_;
  Vector3 lastEye_;
  Vector3 lastTarget_;
  bool orthographic_ = false;
  int32_t renderMode_ = kModeFlat;
  Vector3 eyeUsed_{0, 0, -1};
};
