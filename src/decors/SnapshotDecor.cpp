/*
 * Keeps a picture of a decor and its place on the screen, and shows it like an image. A "Snapshot"
 * message leads to Capture, which draws the target into the bitmap and sets capture_, the area
 * that GetContentRect and Paint work from. An image effect held in effect_ can take over the
 * drawing, and then also has a say in visibility, covering and hits. It is finished before a new
 * capture, in Dispose and on destruction.
 */
#include "decors/SnapshotDecor.h"

#include "core/Error.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageEffectOperation.h"
#include "decors/DecorsCommon.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitEntry.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/DecorOperations.h"

namespace {
// Both the bitmap and capture_ take this size, so the captured area fits the bitmap exactly.
constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;
}  // namespace

SnapshotDecor::SnapshotDecor(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling)
    : ImageBase(x, y, depth, Path(""), blend, sampling) {}

SnapshotDecor::SnapshotDecor(const SnapshotDecor& other) : ImageBase(other), capture_(other.capture_) {}

SnapshotDecor::~SnapshotDecor() { effect_.Finish(*this); }

void SnapshotDecor::ApplyOperation(NodeOperation& operation) {
  if (operation.Category() == kFamilyImageEffect) {
    effect_.Apply(operation, *this);
    return;
  }
  ImageBase::ApplyOperation(operation);
}

void SnapshotDecor::Dispose() {
  effect_.Finish(*this);
  ImageBase::Dispose();
}

void SnapshotDecor::OnUpdate(int32_t ms) {
  if (effect_.Advance(*this, ms)) Invalidate();
  ImageBase::OnUpdate(ms);
}

bool SnapshotDecor::IsOperationRunning(int32_t kind) {
  if (ImageBase::IsOperationRunning(kind)) return true;
  return (kind == kOperationAny || kind == kOperationEffect) && effect_.IsRunning();
}

uint32_t SnapshotDecor::GetRestOperationTime(int32_t kind) {
  uint32_t rest = ImageBase::GetRestOperationTime(kind);
  // The operations run side by side, so the longest remaining time counts and not the sum.
  if ((kind == kOperationAny || kind == kOperationEffect) && effect_.Remaining() > rest) rest = effect_.Remaining();
  return rest;
}

bool SnapshotDecor::HasVisibleContent(const Transform2D& t) {
  if (!ImageBase::HasVisibleContent(t)) return false;
  return effect_.Get() == nullptr || effect_.Get()->AllowsDrawing(WithContentTransform(*this, t));
}

bool SnapshotDecor::IsOccluder(const Transform2D& t) {
  if (!ImageBase::IsOccluder(t)) return false;
  return effect_.Get() == nullptr || effect_.Get()->StaysOpaque(WithContentTransform(*this, t));
}

bool SnapshotDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  if (effect_.Get() != nullptr && !effect_.Get()->AllowsDrawing(WithContentTransform(*this, t))) return false;
  return ImageBase::HitTestSelf(x, y, t, force);
}

void SnapshotDecor::Setup() { CreateBitmap(kScreenWidth, kScreenHeight); }

int32_t SnapshotDecor::Rebuild() {
  PixelBuffer* bitmap = GetBitmap();
  if (bitmap == nullptr) {
    CreateBitmap(kScreenWidth, kScreenHeight);
    return 0;
  }
  // Blank in place: the decor keeps its state and place in the tree.
  bitmap->Fill(0);
  // With capture_ empty and no effect, GetContentRect gives an empty area until the next Capture
  // sets it to the whole screen.
  capture_ = RectI();
  Invalidate();
  return 0;
}

void SnapshotDecor::OnMessage(const CommandValue& message) {
  if (message.Name() != "Snapshot") return;
  std::string target;
  message.BindParams(kBindString, "target", &target, kBindEnd);
  Capture(target);
}

void SnapshotDecor::Capture(const std::string& target) {
  // A running image effect ends with the old capture.
  effect_.Finish(*this);
  capture_ = RectI(0, 0, kScreenWidth, kScreenHeight);
  Decor* source = nullptr;
  if (target.empty()) {
    source = GetRelatedObject(this, 3);
  } else if (Decor* from = GetRelatedObject(this, 2)) {
    source = from->FindByPath(target);
  }
  if (source == nullptr) ReportInternalError(kSourceSnapshotDecor, 100, 0);
  PixelBuffer* bitmap = GetBitmap();
  if (bitmap != nullptr && bitmap->IsCreated()) {
    // Drawn into a copy of the old capture, then copied back: the snapshot
    // may be part of what it captures (its owner is the usual target).
    PixelBuffer next;
    if (next.CreateSurface(bitmap->Width(), bitmap->Height()) != 0) ReportGraphicError(kSourceSnapshotDecor, 100);
    // next starts from the old capture, so the earlier picture remains wherever the source draws
    // nothing. A snapshot inside the source paints from bitmap, which stays unchanged until the
    // last blit.
    BlitNormalOpaque(next, 0, 0, *bitmap, nullptr, nullptr);
    source->DrawAll(next, Transform2D(), &capture_);
    BlitNormalOpaque(*bitmap, 0, 0, next, nullptr, nullptr);
  }
  Invalidate();
}

void SnapshotDecor::GetContentRect(RectI* r) {
  if (GetBitmap() == nullptr) {
    *r = RectI();
    return;
  }
  if (ImageEffectOperation* e = effect_.Get()) {
    e->GetContentRect(capture_.Width(), capture_.Height(), r);
    // The effect is given only the size of the capture, so its area is shifted to the capture's
    // place, matching the translation in Paint.
    OffsetRect(*r, capture_.left, capture_.top);
    return;
  }
  *r = capture_;
}

void SnapshotDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  PixelBuffer* bitmap = GetBitmap();
  if (bitmap == nullptr) return;
  Transform2D t2 = WithContentTransform(*this, t);
  Transform2D at;
  // capture_ serves as the source area in the bitmap and as the position, so bitmap pixel (left,
  // top) lands at (left, top) of the decor.
  at.SetTranslation(capture_.left, capture_.top);
  t2.Compose(at);
  if (ImageEffectOperation* e = effect_.Get()) {
    e->Draw(target, *bitmap, t2, &capture_, clip, GetBlend(), GetSampling() ? 1 : 0, GetColor());
    return;
  }
  DrawImage(target, *bitmap, t2, &capture_, clip, GetBlend(), GetSampling() ? 1 : 0, 0, 0, GetColor());
}

// Goes past the version of ImageBase to that of Surface, so nothing that ImageBase itself would
// add is recorded.
void SnapshotDecor::DescribeConstruction(DecorConstruction& out) const { Surface::DescribeConstruction(out); }
