/*
 * Plays an animation by choosing a frame from the visible time that has passed and laying its
 * picture on a single quad. Update only adds up time; PropagateTransform turns it into a frame
 * number, and ShowFrame changes the texture and corners when that number changes. CreateSceneNode
 * must have run first, since it takes the definition from the shared cache and builds the mesh.
 * Each Acquire there is paired with a Release in ReleaseDefinition. The operation queries work
 * from the same elapsed time, so scripts can wait for the end.
 */
#include "render3d/Animation3D.h"

#include <algorithm>

#include "decor/DecorConstruction.h"
#include "decors/AnimationDefinition.h"
#include "graphics/PixelBuffer.h"
#include "render3d/Mesh3D.h"
#include "script/vm/Instructions.h"

Animation3D::Animation3D(const Path& definition, int32_t interval, bool loop, int32_t renderMode, int32_t blend)
    : SampledContent3D(blend, false),
      path_(definition),
      interval_(std::max(interval, 1)),
      loop_(loop),
      renderMode_(renderMode) {}

// The definition, elapsed time, current frame and finished flag are not copied: the copy plays
// from the start and acquires its own definition when its scene node is created.
Animation3D::Animation3D(const Animation3D& other)
    : SampledContent3D(other),
      path_(other.path_),
      interval_(other.interval_),
      loop_(other.loop_),
      silent_(other.silent_),
      renderMode_(other.renderMode_),
      backFaceCulling_(other.backFaceCulling_) {
  // Gives the copy the scale from before the stretch. A y scale of 1 would otherwise arrive as
  // 1.414 and become 2 when the copy stretches it again.
  if (other.stretched_) pendingScale_.y = other.unstretchedY_;
}

Animation3D::~Animation3D() { ReleaseDefinition(); }

void Animation3D::ReleaseDefinition() {
  if (definition_ == nullptr) return;
  // Cleared before the release, so that Dispose followed by the destructor gives the definition
  // back once.
  definition_ = nullptr;
  GetAnimationDefinitionCache().Release(path_);
}

void Animation3D::Setup() {
  // PropagateTransform skips finished animations, so a flag left set would keep a newly built quad
  // empty. The elapsed time stays, and one that has run out ends again on its last frame.
  finished_ = false;
  Node3D::Setup();
}

void Animation3D::Dispose() {
  ReleaseDefinition();
  Node::Dispose();
}

SceneNode3D* Animation3D::CreateSceneNode() {
  // Set up again: the definition held from before is given back first.
  ReleaseDefinition();
  definition_ = GetAnimationDefinitionCache().Acquire(path_);
  Mesh3D* mesh = NewMesh();
  mesh->bilinear = bilinear_;
  mesh->render_mode = renderMode_;
  mesh->back_face_culling = backFaceCulling_;
  const Vector3 corners[4] = {Vector3(), Vector3(), Vector3(), Vector3()};
  const int32_t quad = content3d::AddQuad(*mesh, corners);
  mesh->Polygons()[static_cast<size_t>(quad)].surface = content3d::AddSurface(*mesh, "Image", 0xFFFFFFFF, true);
  mesh->NormalizeVertexNormals();
  // A second set-up must not stretch again: a y scale of 1 becomes 1.414 once and stays there.
  if (!stretched_) {
    unstretchedY_ = pendingScale_.y;
    pendingScale_.y *= 1.4142135623730951;
    stretched_ = true;
  }
  // The new quad is empty: the frame due is shown on it at the next
  // transform pass (elapsed time survives a new set-up).
  currentFrame_ = -1;
  return mesh;
}

void Animation3D::Update(int32_t ms) {
  Node::Update(ms);
  // Time spent hidden does not count, so the animation resumes where it was.
  if (IsEffectivelyVisible() && ms > 0) elapsed_ += static_cast<uint32_t>(ms);
}

int32_t Animation3D::FrameCount(bool* hasMain) const {
  const AnimationAction* action = definition_ != nullptr ? definition_->FindAction("Main") : nullptr;
  // Lets the caller tell a missing action from one with no frames; both return 0.
  if (hasMain != nullptr) *hasMain = action != nullptr;
  return action != nullptr ? static_cast<int32_t>(action->frames.size()) : 0;
}

void Animation3D::PropagateTransform(const Transform2D& t) {
  if (IsEffectivelyVisible() && !finished_ && GetMesh() != nullptr) {
    const int32_t n = FrameCount(nullptr);
    if (n > 0) {
      // With 4 frames of 33 ms, 150 ms gives 4, past the end: a loop shows frame 0, otherwise
      // frame 3 stays and the animation is finished. The constructor keeps the interval at 1 or
      // more, so the division is never by zero.
      int64_t f = elapsed_ / static_cast<uint32_t>(interval_);
      if (f >= n) {
        if (!loop_) {
          finished_ = true;
          f = n - 1;
        } else {
          f %= n;
        }
      }
      if (f != currentFrame_) {
        currentFrame_ = static_cast<int32_t>(f);
        ShowFrame(currentFrame_);
        MarkDirty();
      }
    }
  }
  Node3D::PropagateTransform(t);
}

// Needs a definition with "Main" and an index within its frames; PropagateTransform makes sure of
// both through FrameCount.
void Animation3D::ShowFrame(int32_t f) {
  Mesh3D* mesh = GetMesh();
  const AnimationAction* action = definition_->FindAction("Main");
  const AnimationFrame* frame = action->frames[static_cast<size_t>(f)];
  const AnimationImage* image = nullptr;
  if (frame->Kind() == AnimationFrame::kImage)
    image = definition_->FindImage(static_cast<const ImageFrame*>(frame)->Image());
  // A frame without a picture is shown as nothing: the texture goes and the quad shrinks to a
  // point.
  if (image == nullptr) {
    mesh->ClearTexture(0);
    for (int32_t i = 0; i < 4; ++i) mesh->SetVertexPosition(i, 0, 0, 0);
    return;
  }
  mesh->SetTexture(0, image->file);
  const PixelBuffer* texture = mesh->GetTexture(0);
  const double w = texture != nullptr ? texture->Width() : 0;
  const double h = texture != nullptr ? texture->Height() : 0;
  const double ax = image->anchor_x, ay = image->anchor_y;
  // The anchor lands on the origin. A picture of 100 by 80 with its anchor at (50, 80) spans x
  // from -50 to 50 and y from 0 to 80.
  mesh->SetVertexPosition(0, -ax, ay - h, 0);
  mesh->SetVertexPosition(1, w - ax, ay - h, 0);
  mesh->SetVertexPosition(2, w - ax, ay, 0);
  mesh->SetVertexPosition(3, -ax, ay, 0);
}

bool Animation3D::IsOperationRunning(int32_t kind) {
  if (silent_) return false;
  if (Node3D::IsOperationRunning(kind)) return true;
  if (!IsVisible()) return false;
  if (kind != kOperationAny && kind != kOperationEffect) return false;
  if (loop_) return true;
  bool hasMain = false;
  const int32_t n = FrameCount(&hasMain);
  if (!hasMain || finished_) return false;
  // Compares the time itself, because finished_ is set only at the next transform pass. The
  // product is 64 bits wide so that long animations do not overflow.
  return static_cast<uint64_t>(elapsed_) < static_cast<uint64_t>(n) * static_cast<uint32_t>(interval_);
}

uint32_t Animation3D::GetRestOperationTime(int32_t kind) {
  if (silent_) return 0;
  const uint32_t r = Node3D::GetRestOperationTime(kind);
  bool hasMain = false;
  const int32_t n = FrameCount(&hasMain);
  if (!IsVisible() || !hasMain || (kind != kOperationAny && kind != kOperationEffect)) return r;
  // The largest uint32_t value stands for a loop, which has no end.
  if (loop_) return static_cast<uint32_t>(-1);
  if (finished_) return r;
  const uint64_t total = static_cast<uint64_t>(n) * static_cast<uint32_t>(interval_);
  if (elapsed_ >= total) return r;
  // Four frames of 33 ms last 132 ms; after 100 ms, 32 remain, unless the base class reports a
  // longer rest.
  return std::max<uint32_t>(r, static_cast<uint32_t>(total - elapsed_));
}

void Animation3D::DescribeConstruction(DecorConstruction& out) const {
  Node3D::DescribeConstruction(out);
  out.arguments.File("script", path_).Int("interval", interval_).Flag("loop", loop_).Int("render", renderMode_)
      .Int("blend", GetBlend());
  out.settings.Flag("silent", silent_);
}
