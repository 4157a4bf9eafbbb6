#pragma once
// The 3D decors with geometry of their own, each a Node3D whose scene node
// is a mesh built when the decor goes live: Color3D (a flat rectangle of
// one colour centred on its origin), Image3D (a textured rectangle, its
// top-left corner at the origin and its pivot at the picture's centre),
// Model3D (a LightWave object) and Number3D (a row of digit cells from a
// strip of ten digit pictures).

#include <cstdint>

#include "core/Path.h"
#include "render3d/Node3D.h"
#include "script/values/Variant.h"

class Mesh3D;

// Shared by the content decors: the quad conventions.
namespace content3d {
// e of the corner texture coordinates.
constexpr double kEdge = 0.9999000000025262;
// Adds vertices a..d, then one quad on 3, 2, 1, 0 of them with the normal
// (0, 0, -1) and the corner coordinates u = (0, e, e, 0), v = (0, 0, e, e).
int32_t AddQuad(Mesh3D& mesh, const Vector3 (&corners)[4]);
// A surface with its four colour terms at 1.
int32_t AddSurface(Mesh3D& mesh, const char* name, uint32_t colour, bool textured);
}  // namespace content3d

// The blend target of a content decor: stores, writes the mesh, marks dirty.
class Content3D : public Node3D, public BlendProperty {
 public:
  explicit Content3D(int32_t blend) : blend_(blend) {}
  Content3D(const Content3D& other) = default;
  void GetBounds(RectI* r) override { *r = RectI(); }
  void GetContentRect(RectI* r) override { MeshContentRect(r); }
  bool HasVisibleContent(const Transform2D& t) override { return (void)t, IsEffectivelyVisible(); }
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override { MeshDirtyBounds(t, clip); }
  BlendProperty* GetBlendTarget() override { return this; }
  void SetBlend(int32_t blendId) override;
  int32_t GetBlend() const override { return blend_; }

 protected:
  // A new mesh owned by this decor.
  Mesh3D* NewMesh() const;

  int32_t blend_;
};

// The sampling target beside the blend target.
class SampledContent3D : public Content3D, public SamplingProperty {
 public:
  SampledContent3D(int32_t blend, bool bilinear) : Content3D(blend), bilinear_(bilinear) {}
  SampledContent3D(const SampledContent3D& other) = default;
  SamplingProperty* GetSamplingTarget() override { return this; }
  void SetSampling(uint8_t sampling) override;
  uint8_t GetSampling() const override { return bilinear_ ? 1 : 0; }

 protected:
  bool bilinear_;
};

class Color3D : public Content3D, public ColorProperty {
 public:
  Color3D(double width, double height, uint32_t colour, int32_t renderMode, int32_t blend)
      : Content3D(blend), width_(width), height_(height), colour_(colour), renderMode_(renderMode) {}
  Color3D(const Color3D& other) = default;
  Decor* Clone() const override { return new Color3D(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return kTypeColor3D; }
  bool HasVisibleContent(const Transform2D& t) override { return (void)t, false; }
  SceneNode3D* CreateSceneNode() override;
  // Not handed out by a Decor operation: changing it only marks dirty.
  uint32_t GetColor() const override { return colour_; }
  void SetColor(uint32_t argb) override;

 private:
  float width_;
  float height_;
  uint32_t colour_;
  int32_t renderMode_;
};

class Image3D : public SampledContent3D {
 public:
  Image3D(const Path& image, int32_t renderMode, int32_t blend, bool bilinear)
      : SampledContent3D(blend, bilinear), image_(image), renderMode_(renderMode) {}
  Image3D(const Image3D& other) = default;
  Decor* Clone() const override { return new Image3D(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return kTypeImage3D; }
  SceneNode3D* CreateSceneNode() override;
  // (0, 0, 0) to (width, -height, 0) of the picture; zero without one.
  void GetContentBox(Box3D* box) const override;
  void SetBackFaceCulling(bool on) { backFaceCulling_ = on; }

 private:
  Path image_;
  int32_t renderMode_;
  bool backFaceCulling_ = true;
};

class Model3D : public Content3D {
 public:
  Model3D(const Path& model, int32_t renderMode, int32_t blend)
      : Content3D(blend), model_(model), renderMode_(renderMode) {}
  Model3D(const Model3D& other) = default;
  Decor* Clone() const override { return new Model3D(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return kTypeModel3D; }
  // No blend target of its own.
  BlendProperty* GetBlendTarget() override { return nullptr; }
  SceneNode3D* CreateSceneNode() override;

 private:
  Path model_;
  int32_t renderMode_;
};

class Number3D : public SampledContent3D {
 public:
  enum Align : int32_t { kLeft = 1, kCenter = 2, kRight = 3 };

  Number3D(int32_t blend, bool bilinear, const Path& image, const Variant& width, const Variant& height, int32_t value,
           int32_t digits, bool fill, int32_t align, int32_t offset);
  Number3D(const Number3D& other) = default;
  Decor* Clone() const override { return new Number3D(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  int32_t GetTypeId() const override { return kTypeNumber3D; }
  void GetContentRect(RectI* r) override { *r = RectI(); }
  void Setup() override;
  void OnMessage(const CommandValue& message) override;
  SceneNode3D* CreateSceneNode() override;
  // Shows the value (a negative one shows as 0: the strip has no minus).
  void SetValue(int32_t value);
  int32_t GetValue() const { return value_; }
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }

 private:
  Path image_;
  Variant width_;
  Variant height_;
  int32_t digits_;
  bool fill_;
  int32_t value_;
  int32_t align_;
  int32_t offset_;
  int32_t cellWidth_ = 0;
  int32_t cellHeight_ = 0;
};
