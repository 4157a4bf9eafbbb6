/*
 * Plays picture sequences as decors. Update gathers play time, UpdateFrame turns it into a frame
 * index and fetches that frame's picture from the image cache, and painting, hit tests and the
 * content rectangle then use this picture. Both classes hold a reference on a shared definition
 * from Setup until Dispose or destruction, and give the picture back when another replaces it or
 * on Suspend. Before Setup there is no definition and UpdateFrame does nothing. The helpers at the
 * top serve both classes.
 */
#include "decors/AnimationDecor.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "core/RectD.h"
#include "decor/DecorConstruction.h"
#include "decors/AnimationDefinition.h"
#include "decors/DecorsCommon.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/Draw.h"
#include "script/vm/Instructions.h"

// core/Curves.h (its CurvePoint clashes with the drawing interface's).
bool EllipseContainsPoint(const RectD& rect, double x, double y);

namespace {


// The content rectangle of a picture whose anchor (already mirrored) lies
// on the origin.
RectI FrameRect(const PixelBuffer* picture, int32_t ax, int32_t ay) {
  // A picture of 40 by 30 with anchor (10, 5) gives left -10, top -5, right 30, bottom 25.
  if (picture == nullptr) return RectI();
  return RectI(-ax, -ay, picture->Width() - ax, picture->Height() - ay);
}

void PaintFrame(Decor& d, Picture& p, PixelBuffer* picture, int32_t ax, int32_t ay, bool flipH, bool flipV,
                PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  if (picture == nullptr) return;
  Transform2D t2 = WithContentTransform(d, t);
  Transform2D shift;
  // Moves the picture by its anchor, so that it covers the rectangle FrameRect reports. HitFrame
  // needs no such shift because it compares with that rectangle directly.
  shift.SetTranslation(-ax, -ay);
  t2.Compose(shift);
  DrawImage(target, *picture, t2, nullptr, clip, p.GetBlend(), p.GetSampling() ? 1 : 0, flipH ? 1 : 0,
            flipV ? 1 : 0, p.GetColor());
}

bool HitFrame(Decor& d, PixelBuffer* picture, const RectI& content, bool flipH, bool flipV, double x, double y,
              const Transform2D& t, bool force) {
  // The force flag overrides the hit mode, here and in the choice of the pixel test below, but not
  // the visibility and transform tests.
  if (!force && d.GetHitMode() == kHitNone) return false;
  if (!d.IsEffectivelyVisible()) return false;
  const Transform2D t2 = WithContentTransform(d, t);
  if (!t2.IsDrawable()) return false;
  t2.InverseMapXY(x, y);
  // A cast alone would cut -0.5 to 0 and hit the first column; floor gives -1, which lies outside
  // it.
  x = std::floor(x);
  y = std::floor(y);
  const int32_t mode = d.GetHitMode();
  if (force || mode == kHitDetail) {
    // Compared as doubles so that the casts below see only values inside the rectangle; casting a
    // double beyond the int range is undefined. Right and bottom are exclusive.
    if (!(x >= content.left && x < content.right && y >= content.top && y < content.bottom)) return false;
    if (picture == nullptr || !picture->IsCreated()) return false;
    // Without an alpha channel each pixel inside the rectangle counts as solid, and the opacity
    // plays no part.
    if (!picture->HasAlpha()) return true;
    int32_t column = static_cast<int32_t>(x) - content.left;
    int32_t row = static_cast<int32_t>(y) - content.top;
    const int32_t w = picture->Width(), h = picture->Height();
    // Mirrored as the drawing mirrors: column 0 shows the last column.
    if (flipH) column = w - 1 - column;
    // In a picture 30 high, row 4 reads row 25.
    if (flipV) row = h - 1 - row;
    if (column < 0 || row < 0 || column >= w || row >= h) return false;
    const uint32_t alpha = picture->GetPixel(column, row) >> 24;
    // The pixel's alpha is weighted by the opacity and must exceed 64: at opacity 0.5, alpha 128
    // gives 64 and misses, while 130 gives 65 and hits.
    return static_cast<int32_t>(alpha * t2.opacity) > 64;
  }
  if (mode == kHitEllipse)
    return EllipseContainsPoint(MakeRectD(content.left, content.top, content.right, content.bottom), x, y);
  if (mode == kHitRect) return content.PointInRect(static_cast<int32_t>(x), static_cast<int32_t>(y));
  return false;
}

bool CountsKind(int32_t kind) { return kind == kOperationAny || kind == kOperationEffect; }

}  // namespace

// ---- AnimationDecor ----

AnimationDecor::AnimationDecor(int32_t x, int32_t y, int32_t depth, const Path& file, int32_t blend, bool sampling)
    : Picture(x, y, depth, blend, sampling), file_(file) {}

// The definition and picture pointers start as null, so the copy holds no cache reference until
// its own Setup.
AnimationDecor::AnimationDecor(const AnimationDecor& other)
    : Picture(other), file_(other.file_), cache_(other.cache_) {}

AnimationDecor::~AnimationDecor() {
  ReleasePicture();
  // No report can leave a destructor: a cache emptied before the decor is
  // left alone.
  if (definition_ != nullptr && GetAnimationDefinitionCache().CountOf(file_) > 0)
    GetAnimationDefinitionCache().Release(file_);
  definition_ = nullptr;
}

// Gives the picture back by pointer, so no file name is needed. The null set afterwards makes a
// second call do nothing.
void AnimationDecor::ReleasePicture() {
  if (picture_ != nullptr) {
    GetImageCache().ReleaseImage(picture_);
    picture_ = nullptr;
  }
}

void AnimationDecor::Setup() {
  finished_ = false;
  // A second set-up holds the definition once, not twice.
  if (definition_ != nullptr) {
    // Cleared before the call, so that an error leaving Release cannot make the destructor give
    // the same reference back again.
    definition_ = nullptr;
    GetAnimationDefinitionCache().Release(file_);
  }
  // Releasing above and acquiring here does not parse the file again: an entry whose count fell to
  // 0 stays in the cache until it is purged or cleared.
  definition_ = GetAnimationDefinitionCache().Acquire(file_);
  UpdateFrame();
  ResetState();
}

void AnimationDecor::Dispose() {
  ReleasePicture();
  // Nothing is shown any more: a new set-up chooses its frame afresh.
  image_ = nullptr;
  // Without this, UpdateFrame could take the frame as still shown after a new Setup, return early
  // and leave the picture null. The play time and the action are kept, so a new Setup goes on from
  // there.
  shownFrame_ = -1;
  shownAction_.clear();
  if (definition_ != nullptr) {
    definition_ = nullptr;
    GetAnimationDefinitionCache().Release(file_);
  }
  Picture::Dispose();
}

void AnimationDecor::Update(int32_t ms) {
  if (IsEffectivelyVisible()) elapsed_ += static_cast<uint32_t>(ms);
  Picture::Update(ms);
}

void AnimationDecor::PropagateTransform(const Transform2D& t) {
  // Choosing the frame here and not in Update means that several updates between two passes fetch
  // one picture at most.
  UpdateFrame();
  PropagateTransformToChildren(t);
}

void AnimationDecor::UpdateFrame() {
  if (finished_ || definition_ == nullptr) return;
  const AnimationAction* act = definition_->FindAction(action_);
  if (act == nullptr) {
    // An action the definition lacks stops the play but leaves the picture as it is. OnMessage can
    // start another action.
    finished_ = true;
    return;
  }
  const size_t n = act->frames.size();
  if (n == 0) {
    // Nothing to show; such an action ends at once.
    finished_ = true;
    ReleasePicture();
    if (image_ != nullptr) {
      Invalidate();
      image_ = nullptr;
    }
    return;
  }
  // With an interval of 100, 250 ms give 2.5, cut to frame 2. The parser accepts no interval of 0
  // or less, so the division is defined.
  uint32_t i = static_cast<uint32_t>(static_cast<double>(elapsed_) / act->interval);
  if (i >= n) {
    // With 4 frames, index 9 wraps to 1 when repeating. Otherwise it is held at 3 and the play
    // ends, which happens only after the last frame has had its full interval.
    if (act->repeat) {
      i %= static_cast<uint32_t>(n);
    } else {
      finished_ = true;
      i = static_cast<uint32_t>(n - 1);
    }
  }
  // The index alone would not do, since frame 0 of one action need not be frame 0 of another.
  if (static_cast<int32_t>(i) == shownFrame_ && action_ == shownAction_) return;
  shownAction_ = action_;
  shownFrame_ = static_cast<int32_t>(i);
  const AnimationFrame* f = act->frames[i];
  const AnimationImage* e = nullptr;
  const ImageFrame* frame = nullptr;
  if (f != nullptr && f->Kind() == AnimationFrame::kImage) {
    frame = static_cast<const ImageFrame*>(f);
    e = definition_->FindImage(frame->Image());
  }
  // A blank frame and a frame whose image is not found both show nothing. The index is already
  // stored, so later passes for this frame return early.
  if (e == nullptr) {
    ReleasePicture();
    if (image_ != nullptr) {
      Invalidate();
      image_ = nullptr;
    }
    return;
  }
  // Frames that share an image, such as the copies a "wait" appends, keep the loaded picture; only
  // a change of flips then asks for a repaint.
  if (e != image_) {
    Invalidate();
    image_ = const_cast<AnimationImage*>(e);
    flipH_ = frame->FlipH();
    flipV_ = frame->FlipV();
    ReleasePicture();
    picture_ = GetImageCache().Get(e->file, cache_, 1000);
    // The image and the index are stored by now, so a failed load is reported once for this frame
    // and not again in each pass.
    if (picture_ == nullptr) ShowLoadError(kSourceAnimationDecor, 526, 0);
    return;
  }
  if (frame->FlipH() != flipH_ || frame->FlipV() != flipV_) {
    Invalidate();
    flipH_ = frame->FlipH();
    flipV_ = frame->FlipV();
  }
}

void AnimationDecor::OnMessage(const CommandValue& message) {
  const std::string& name = message.Name();
  // Messages that name no action are ignored, as are those that come before Setup.
  if (definition_ == nullptr || !definition_->HasAction(name)) return;
  finished_ = false;
  elapsed_ = 0;
  // No frame has index -1, so the next UpdateFrame chooses afresh even when the running action is
  // restarted. The picture itself changes in that pass, not here.
  shownFrame_ = -1;
  action_ = name;
}

void AnimationDecor::Suspend() {
  // Tested before Picture::Suspend, so a decor that is already suspended releases nothing. The
  // image pointer is kept because it tells Resume which file to fetch.
  if (!IsSuspended() && picture_ != nullptr && image_ != nullptr) {
    GetImageCache().Release(image_->file);
    picture_ = nullptr;
  }
  Picture::Suspend();
}

void AnimationDecor::Resume() {
  if (IsSuspended() && picture_ == nullptr && image_ != nullptr) {
    picture_ = GetImageCache().Get(image_->file, true, 1000);
    if (picture_ == nullptr) {
      ShowLoadError(kSourceAnimationDecor, 408, 0);
      // Leaves before Picture::Resume, so the base is not resumed without its picture and a later
      // call can try again.
      return;
    }
  }
  Picture::Resume();
}

void AnimationDecor::Anchor(int32_t* ax, int32_t* ay) {
  *ax = *ay = 0;
  if (image_ != nullptr) {
    *ax = image_->anchor_x;
    *ay = image_->anchor_y;
  }
  // With a picture 40 wide, an anchor x of 10 becomes 30 when mirrored. Without a picture there is
  // no size to mirror in, and the anchor stays as defined.
  if (picture_ != nullptr) {
    if (flipH_) *ax = picture_->Width() - *ax;
    if (flipV_) *ay = picture_->Height() - *ay;
  }
}

void AnimationDecor::GetContentRect(RectI* r) {
  int32_t ax, ay;
  Anchor(&ax, &ay);
  *r = FrameRect(picture_, ax, ay);
}

bool AnimationDecor::IsOperationRunning(int32_t kind) {
  if (Picture::IsOperationRunning(kind)) return true;
  if (!IsVisible() || !CountsKind(kind) || definition_ == nullptr) return false;
  const AnimationAction* act = definition_->FindAction(action_);
  if (act == nullptr) return false;
  // A repeating action has no end of its own. One without frames has nothing to play and falls
  // through to the tests below.
  if (act->repeat && !act->frames.empty()) return true;
  if (finished_) return false;
  // The end flag is set only by UpdateFrame, so the time is compared as well: 4 frames of 100 ms
  // are over at 400 ms even if no pass has come since.
  return elapsed_ < static_cast<uint32_t>(act->frames.size() * act->interval);
}

uint32_t AnimationDecor::GetRestOperationTime(int32_t kind) {
  const uint32_t r = Picture::GetRestOperationTime(kind);
  if (!IsVisible() || !CountsKind(kind) || definition_ == nullptr) return r;
  const AnimationAction* act = definition_->FindAction(action_);
  if (act == nullptr) return r;
  if (act->repeat && !act->frames.empty()) return kOperationNoEnd;
  const uint32_t total = static_cast<uint32_t>(act->frames.size() * act->interval);
  // With 4 frames of 100 ms and 250 ms played, 150 ms remain; if Picture still needs 200, the
  // answer is 200. Testing total against the play time first keeps the unsigned difference from
  // wrapping.
  if (!finished_ && total > elapsed_) return std::max(r, total - elapsed_);
  return r;
}

bool AnimationDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  RectI content;
  GetContentRect(&content);
  // The rectangle already follows the mirrored anchor. The flips are passed too, because the pixel
  // test must read the pixel that is drawn at that place.
  return HitFrame(*this, picture_, content, flipH_, flipV_, x, y, t, force);
}

void AnimationDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  int32_t ax, ay;
  Anchor(&ax, &ay);
  PaintFrame(*this, *this, picture_, ax, ay, flipH_, flipV_, target, t, clip);
}

// ---- AnimationExDecor ----

AnimationExDecor::AnimationExDecor(int32_t x, int32_t y, int32_t depth, const Path& file, double interval, bool loop,
                                   bool cache, int32_t blend, bool sampling)
    : Picture(x, y, depth, blend, sampling),
      file_(file),
      // A frame time of 0 or less would divide by zero.
      interval_(interval > 0.0 ? interval : 1.0),
      loop_(loop),
      cache_(cache) {}

// The interval needs no new check, since the constructor of the copied decor has already made it
// positive.
AnimationExDecor::AnimationExDecor(const AnimationExDecor& other)
    : Picture(other), file_(other.file_), interval_(other.interval_), loop_(other.loop_), cache_(other.cache_) {}

AnimationExDecor::~AnimationExDecor() {
  ReleasePicture();
  // No report can leave a destructor: a cache emptied before the decor is
  // left alone.
  if (definition_ != nullptr && GetAnimationDefinitionCache().CountOf(file_) > 0)
    GetAnimationDefinitionCache().Release(file_);
  definition_ = nullptr;
}

void AnimationExDecor::ReleasePicture() {
  if (picture_ != nullptr) {
    GetImageCache().ReleaseImage(picture_);
    picture_ = nullptr;
  }
}

void AnimationExDecor::Setup() {
  finished_ = false;
  if (definition_ != nullptr) {
    definition_ = nullptr;
    GetAnimationDefinitionCache().Release(file_);
  }
  definition_ = GetAnimationDefinitionCache().Acquire(file_);
  // The play time is not reset by Setup, so a time given through SetElapsed beforehand decides the
  // first frame.
  UpdateFrame();
  ResetState();
}

void AnimationExDecor::Dispose() {
  ReleasePicture();
  imageFile_ = Path();
  shownFrame_ = -1;
  if (definition_ != nullptr) {
    definition_ = nullptr;
    GetAnimationDefinitionCache().Release(file_);
  }
  Picture::Dispose();
}

void AnimationExDecor::Update(int32_t ms) {
  if (IsEffectivelyVisible()) elapsed_ += static_cast<double>(ms);
  Picture::Update(ms);
}

void AnimationExDecor::PropagateTransform(const Transform2D& t) {
  UpdateFrame();
  PropagateTransformToChildren(t);
}

void AnimationExDecor::UpdateFrame() {
  if (finished_ || definition_ == nullptr) return;
  const AnimationAction* act = definition_->FindAction("Main");
  // The end flag stays unset here, so the action is looked up again in the next pass.
  if (act == nullptr) return;
  const size_t n = act->frames.size();
  if (n == 0) {
    finished_ = true;
    // The file is tested too, because after Suspend or a failed load there can be a file without a
    // picture.
    if (picture_ != nullptr || !imageFile_.Empty()) Invalidate();
    ReleasePicture();
    imageFile_ = Path();
    return;
  }
  // The decor's own interval is used in place of the action's: at 50 ms per frame, 120 ms give
  // frame 2.
  uint32_t i = static_cast<uint32_t>(elapsed_ / interval_);
  if (i >= n) {
    if (loop_) {
      i %= static_cast<uint32_t>(n);
    } else {
      finished_ = true;
      i = static_cast<uint32_t>(n - 1);
    }
  }
  // Comparing the index is enough here, as a single action is played.
  if (static_cast<int32_t>(i) == shownFrame_) return;
  shownFrame_ = static_cast<int32_t>(i);
  Invalidate();
  ReleasePicture();
  const AnimationFrame* f = act->frames[i];
  const AnimationImage* e = nullptr;
  if (f != nullptr && f->Kind() == AnimationFrame::kImage)
    e = definition_->FindImage(static_cast<const ImageFrame*>(f)->Image());
  if (e == nullptr) {
    // The old anchor values may stay, since FrameRect and PaintFrame do not use them without a
    // picture.
    imageFile_ = Path();
    return;
  }
  // File and anchor are copied out of the definition, so Suspend, Resume and the content rectangle
  // work without looking up the frame again.
  imageFile_ = e->file;
  anchorX_ = e->anchor_x;
  anchorY_ = e->anchor_y;
  picture_ = GetImageCache().Get(imageFile_, cache_, 1000);
  if (picture_ == nullptr) ShowLoadError(kSourceAnimationExDecor, 465, 0);
}

void AnimationExDecor::Suspend() {
  if (!IsSuspended() && picture_ != nullptr) {
    GetImageCache().Release(imageFile_);
    picture_ = nullptr;
  }
  Picture::Suspend();
}

void AnimationExDecor::Resume() {
  if (IsSuspended() && picture_ == nullptr && !imageFile_.Empty()) {
    picture_ = GetImageCache().Get(imageFile_, true, 1000);
    if (picture_ == nullptr) {
      ShowLoadError(kSourceAnimationExDecor, 356, 0);
      // As in AnimationDecor, a failed load leaves the base suspended, and the kept file name lets
      // a later call try again.
      return;
    }
  }
  Picture::Resume();
}

void AnimationExDecor::GetContentRect(RectI* r) { *r = FrameRect(picture_, anchorX_, anchorY_); }

bool AnimationExDecor::IsOperationRunning(int32_t kind) {
  if (Picture::IsOperationRunning(kind)) return true;
  if (!IsVisible()) return false;
  if (loop_) return true;
  if (definition_ == nullptr) return false;
  const AnimationAction* act = definition_->FindAction("Main");
  if (act == nullptr || finished_) return false;
  return static_cast<uint32_t>(act->frames.size() * interval_) > elapsed_;
}

uint32_t AnimationExDecor::GetRestOperationTime(int32_t kind) {
  const uint32_t r = Picture::GetRestOperationTime(kind);
  if (!IsVisible() || !CountsKind(kind) || definition_ == nullptr) return r;
  const AnimationAction* act = definition_->FindAction("Main");
  if (act == nullptr) return r;
  if (loop_) return kOperationNoEnd;
  // Both times are cut to whole milliseconds before they are compared: 3 frames of 33.5 ms make
  // 100, 40.9 ms played count as 40, and 60 remain.
  const uint32_t total = static_cast<uint32_t>(act->frames.size() * interval_);
  const uint32_t done = static_cast<uint32_t>(elapsed_);
  if (!finished_ && total > done) return std::max(r, total - done);
  return r;
}

bool AnimationExDecor::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  RectI content;
  GetContentRect(&content);
  return HitFrame(*this, picture_, content, false, false, x, y, t, force);
}

void AnimationExDecor::Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) {
  PaintFrame(*this, *this, picture_, anchorX_, anchorY_, false, false, target, t, clip);
}

void AnimationDecor::DescribeConstruction(DecorConstruction& out) const {
  // Calls Decor's version directly, so that Surface does not put blend and sampling ahead of the
  // file. The arguments follow the constructor's order.
  Decor::DescribeConstruction(out);
  out.arguments.File("script", file_).Int("blend", GetBlend()).Flag("sampling", GetSampling());
  // A setting and not an argument, because this constructor takes no cache flag.
  out.settings.Flag("cache", cache_);
}

void AnimationExDecor::DescribeConstruction(DecorConstruction& out) const {
  Decor::DescribeConstruction(out);
  // The interval is written as the constructor corrected it: a decor made with 0 is described with
  // 1.
  out.arguments.File("script", file_).Real("interval", interval_).Flag("loop", loop_).Flag("cache", cache_)
      .Int("blend", GetBlend()).Flag("sampling", GetSampling());
}
