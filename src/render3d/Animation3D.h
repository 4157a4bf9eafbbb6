#pragma once
// Animation3D (type id 2011): plays the frames of the action "Main" of an
// animation definition on one textured quad in a 3D scene, at its own
// interval, with the frame's anchor pixel at the decor's origin. The quad is
// drawn sqrt(2) times taller than the picture at scale 1. Frames' mirror
// flags are not applied.

#include <cstdint>

#include "core/Path.h"
#include "render3d/Content3D.h"

class AnimationDefinition;

class Animation3D : public SampledContent3D {
 public:
  // An interval below 1 ms counts as 1 ms.
  Animation3D(const Path& definition, int32_t interval, bool loop, int32_t renderMode, int32_t blend);
  Animation3D(const Animation3D& other);
  ~Animation3D() override;

  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new Animation3D(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void Update(int32_t ms) override;
  void PropagateTransform(const Transform2D& t) override;
  int32_t GetTypeId() const override { return kTypeAnimation3D; }
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  SceneNode3D* CreateSceneNode() override;

  void SetSilent(bool silent) { silent_ = silent; }
  void SetBackFaceCulling(bool on) { backFaceCulling_ = on; }
  int32_t CurrentFrame() const { return currentFrame_; }
  bool IsFinished() const { return finished_; }
  uint32_t Elapsed() const { return elapsed_; }
  AnimationDefinition* GetDefinition() const { return definition_; }

 private:
  void ReleaseDefinition();
  void ShowFrame(int32_t f);
  // Frames of "Main" (0 without the action).
  int32_t FrameCount(bool* hasMain) const;

  Path path_;
  int32_t interval_;
  bool loop_;
  bool silent_ = false;
  int32_t renderMode_;
  bool backFaceCulling_ = true;
  AnimationDefinition* definition_ = nullptr;
  uint32_t elapsed_ = 0;
  int32_t currentFrame_ = -1;
  bool finished_ = false;
  // The sqrt(2) stretch of the pending y scale is applied once per decor;
  // the scale before it is kept so a copy applies its own once.
  bool stretched_ = false;
  double unstretchedY_ = 1.0;
};
