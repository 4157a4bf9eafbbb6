/*
 * Runs a full-screen picture viewer as a small state machine on top of GameScreen. Activate lays
 * down the cover and the first picture and enters the showing state; Leave asks for the leaving
 * state, and Update returns to the calling screen once it is reached. PreviewWindowMessage turns
 * mouse, wheel and key input into stepping, panning or leaving. ShowImage sets the pan limits and
 * the start position that PanBy and Drag rely on, so it has to run for each new picture. held_
 * follows the button press and capturing_ the mouse capture, which is taken only for a picture
 * larger than the screen.
 */
#include "game/gallery/CGViewScreen.h"

#include <cstring>

#include "core/Error.h"
#include "decor/ImageBase.h"
#include "decor/InputServices.h"
#include "decors/ColorDecor.h"
#include "graphics/PixelBuffer.h"
#include "platform/WindowMessages.h"
#include "script/vm/ScriptServices.h"

namespace {

constexpr int32_t kBlendNormal = 1;
const char kFront[] = "Front";
const char kNewImage[] = "NewImage";
const char kImage[] = "Image";

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : (v > high ? high : v); }

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

// The caller owns the result. Pixels are copied through Row() line by line, four bytes each, so
// the two buffers need not space their rows alike.
PixelBuffer* CopyPicture(const PixelBuffer& source) {
  if (source.Pixels() == nullptr || source.Width() <= 0 || source.Height() <= 0) return nullptr;
  auto* copy = new PixelBuffer;
  if (copy->Create(source.Width(), source.Height()) != 0 || copy->Pixels() == nullptr) {
    delete copy;
    return nullptr;
  }
  for (int32_t y = 0; y < source.Height(); ++y) {
    std::memcpy(copy->Row(y), source.Row(y), static_cast<size_t>(source.Width()) * sizeof(uint32_t));
  }
  return copy;
}

CGViewScreen::CGViewScreen(bool wrap)
    : GameScreen(Path("SVGeneral\\Script\\CGView.txt"), CommandValue("Main")), wrap_(wrap) {}

// held_ and capturing_ are left at their false defaults, so the copy never gives back a capture it
// did not take. The list is written by hand: a member added to the class has to be added here too,
// or copies lose it.
CGViewScreen::CGViewScreen(const CGViewScreen& other)
    : GameScreen(other),
      images_(other.images_),
      wrap_(other.wrap_),
      current_(other.current_),
      moved_(other.moved_),
      wide_(other.wide_),
      tall_(other.tall_),
      shownX_(other.shownX_),
      shownY_(other.shownY_),
      originX_(other.originX_),
      originY_(other.originY_),
      minX_(other.minX_),
      minY_(other.minY_) {
  // Two screens never own one picture: the copy gets pixels of its own.
  if (other.cover_) cover_.reset(CopyPicture(*other.cover_));
}

CGViewScreen::~CGViewScreen() {
  cover_.reset();
  ReleaseCapture();
  // An exception leaving a destructor would end the program, so the shutdown's CException stops
  // here. The capture was already given back above, and the release inside Shutdown then does
  // nothing.
  try {
    CGViewScreen::Shutdown();
  } catch (const CException&) {
    // A box was shown; the destructor goes on.
  }
}

void CGViewScreen::SetCover(PixelBuffer* picture) { cover_.reset(picture); }

void CGViewScreen::ReleaseCapture() {
  if (!capturing_) return;
  // Cleared before the call, so however many paths come through here, one CaptureMouse is matched
  // by one ReleaseMouse.
  capturing_ = false;
  GetScriptSystemServices().ReleaseMouse();
}

void CGViewScreen::EndPress() {
  if (!held_) return;
  held_ = false;
  ReleaseCapture();
}

void CGViewScreen::Shutdown() {
  ReleaseCapture();
  GameScreen::Shutdown();
}

void CGViewScreen::OnSuspend() {
  ReleaseCapture();
  GameScreen::OnSuspend();
}

void CGViewScreen::Activate(SceneManager& manager) {
  GameScreen::Activate(manager);
  if (cover_) {
    auto* front = new ImageBase(0, 0, kFrontDepth, Path(), kBlendNormal, false);
    // release() hands the pixels over and leaves cover_ empty: HoldsCover is false from here on,
    // and activating again without a new SetCover gives the black cover.
    front->SetBitmap(cover_.release());
    AttachDecor(kFront, front);
  } else {
    AttachDecor(kFront, new ColorDecor(0, 0, kFrontDepth, kWidth, kHeight, 0xFF000000u, kBlendNormal));
  }
  current_ = 0;
  moved_ = wide_ = tall_ = held_ = false;
  ReleaseCapture();
  if (images_.empty()) ReportInternalError(kSourceCGView, kLineCGViewNoImage);
  ShowImage(images_[0], true);
  ResetState(kStateEntered);
  ForceChangeStateByName(kStateShowing, "Enter");
}

void CGViewScreen::ShowImage(const Path& path, bool atOnce) {
  // A NewImage left from an earlier change goes first, so that the name finds the picture attached
  // below.
  DeleteDecors(kNewImage);
  // The press and its origin belong to the old picture; ending it here keeps a running drag from
  // carrying over to the new one.
  EndPress();
  auto* image = new ImageBase(0, 0, kImageDepth, path, kBlendNormal, false);
  AttachDecor(kNewImage, image);
  int32_t w = 0, h = 0;
  image->GetSize(&w, &h);
  wide_ = w > kWidth;
  tall_ = h > kHeight;
  // The lowest position allowed, with 0 as the highest. A picture 200 pixels wider than the screen
  // gives minX_ = -200: at 0 its left edge is flush, at -200 its right edge. For a smaller picture
  // the value is positive and no valid range, so panning tests wide_ and tall_ before using it.
  minX_ = kWidth - w;
  minY_ = kHeight - h;
  ForceChangeStateByName(kStateShowing, atOnce ? "ChangeInstant" : "Change");
  // The block may have renamed or replaced the decor: read it by name.
  if (Decor* shown = Stage().FindChild(kNewImage)) {
    shown->GetPosition(shownX_, shownY_);
  } else if (Decor* moved = Stage().FindChild(kImage)) {
    moved->GetPosition(shownX_, shownY_);
  } else {
    shownX_ = shownY_ = 0.0;
  }
}

void CGViewScreen::Next() {
  if (GetState() != kStateShowing) return;
  const int32_t count = static_cast<int32_t>(images_.size());
  // With three pictures, index 0 and 1 step on; at index 2 the viewer leaves, or starts again at 0
  // when it wraps.
  if (current_ < count - 1) {
    ShowImage(images_[++current_], false);
  } else if (!wrap_) {
    Leave();
  } else {
    current_ = 0;
    ShowImage(images_[0], false);
  }
}

void CGViewScreen::Previous() {
  if (GetState() != kStateShowing) return;
  const int32_t count = static_cast<int32_t>(images_.size());
  if (current_ > 0 && current_ <= count) {
    ShowImage(images_[--current_], false);
  } else if (!wrap_) {
    Leave();
  } else {
    current_ = count - 1;
    ShowImage(images_[current_], false);
  }
}

void CGViewScreen::Advance() {
  if (IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Shift))) {
    Previous();
  } else {
    Next();
  }
}

void CGViewScreen::Leave() {
  if (GetState() != kStateShowing) return;
  // Done before the change of state, so the capture is not held while the exit block runs.
  EndPress();
  ChangeStateByName(kStateLeaving, "Exit");
}

void CGViewScreen::PanBy(int32_t dx, int32_t dy) {
  // Arrow keys are ignored during a captured drag, which keeps two sources from moving the picture
  // at once.
  if (GetState() != kStateShowing || !(wide_ || tall_) || capturing_) return;
  Decor* image = Stage().FindChild(kImage);
  if (image == nullptr) return;
  double x = 0.0, y = 0.0;
  image->GetPosition(x, y);
  // With minX_ = -200 and x = -196, a step of -8 would give -204 and is held at -200. An axis on
  // which the picture fits keeps its position.
  if (wide_) x = Clamp(static_cast<int32_t>(x) + dx, minX_, 0);
  if (tall_) y = Clamp(static_cast<int32_t>(y) + dy, minY_, 0);
  image->SetPosition(x, y);
}

void CGViewScreen::Drag(int32_t mx, int32_t my) {
  moved_ = true;
  Decor* image = Stage().FindChild(kImage);
  if (image == nullptr) return;
  double px = 0.0, py = 0.0;
  image->GetPosition(px, py);
  int32_t x = static_cast<int32_t>(px), y = static_cast<int32_t>(py);
  const int32_t dx = mx - originX_, dy = my - originY_;
  // An exact comparison with the position stored by ShowImage: the threshold applies until the
  // picture has left that spot.
  if (px == shownX_ && py == shownY_) {
    // Not moved since it appeared: small jitters of a click do not move it.
    bool movedAxis = false;
    if (wide_ && Abs(dx) > kDragThreshold) {
      const int32_t nx = Clamp(x + dx, minX_, 0);
      movedAxis = movedAxis || nx != x;
      x = nx;
    }
    if (tall_ && Abs(dy) > kDragThreshold) {
      const int32_t ny = Clamp(y + dy, minY_, 0);
      movedAxis = movedAxis || ny != y;
      y = ny;
    }
    // The origin stays at the press point until an axis really moves, so slow movement adds up.
    // Offsets of 2 and 4 do nothing; at 5 the picture jumps the full 5 pixels and the origin
    // follows.
    if (movedAxis) originX_ = mx, originY_ = my;
  } else {
    if (wide_) x = Clamp(x + dx, minX_, 0);
    if (tall_) y = Clamp(y + dy, minY_, 0);
    // The origin follows each message, so dx and dy are steps since the last one. Movement past a
    // limit is not stored up: turning back moves the picture at once.
    originX_ = mx, originY_ = my;
  }
  image->SetPosition(x, y);
}

void CGViewScreen::Update(uint32_t ms) {
  const bool fast = IsVirtualKeyDown(static_cast<int32_t>(platform::vk::Control));
  // Control speeds up the screen's time 32 times, so a 16 ms frame counts as 512 ms.
  GameScreen::Update(fast ? ms * 32 : ms);
  if (GetState() == kStateLeaving) ReturnFromSubScreen("");
}

int32_t CGViewScreen::PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
  namespace msg = platform::msg;
  namespace vk = platform::vk;
  // The base class sees each message first, and a nonzero answer from it ends the handling here.
  if (const int32_t answer = GameScreen::PreviewWindowMessage(window, message, wParam, lParam)) return answer;
  const uint32_t key = static_cast<uint32_t>(wParam);
  const bool arrow = key == vk::Left || key == vk::Up || key == vk::Right || key == vk::Down;
  switch (message) {
    case msg::RButtonDown:
      Leave();
      return 1;
    case msg::MouseWheel: {
      const int32_t notches = GetWheelNotches(wParam);
      // One message makes one step at most, even when it reports several notches.
      if (notches >= 1) Previous();
      if (notches <= -1) Next();
      return 0;
    }
    case msg::KeyFirstPress:
    case msg::KeyRepeat:
      if (arrow) {
        PanBy(key == vk::Left ? -kKeyPanStep : (key == vk::Right ? kKeyPanStep : 0),
              key == vk::Up ? -kKeyPanStep : (key == vk::Down ? kKeyPanStep : 0));
        return 1;
      }
      // Ignoring repeats keeps a held key from racing through the pictures. Shift and Control act
      // as modifiers, for Advance and Update, and must not step by themselves.
      if (message == msg::KeyRepeat || key == vk::Shift || key == vk::Control) return 0;
      if (key == vk::Prior) {
        Previous();
        return 0;
      }
      if (key == vk::Next) {
        Next();
        return 0;
      }
      Advance();
      return 1;
    case msg::LButtonDown:
      if (GetState() != kStateShowing) return 0;
      moved_ = false;
      held_ = true;
      if (wide_ || tall_) {
        if (!capturing_) {
          capturing_ = true;
          GetScriptSystemServices().CaptureMouse();
        }
        originX_ = platform::PointX(lParam);
        originY_ = platform::PointY(lParam);
      }
      return 0;
    case msg::MouseMove:
      if (held_ && (wide_ || tall_)) Drag(platform::PointX(lParam), platform::PointY(lParam));
      return 0;
    case msg::LButtonUp:
      if (!held_) return 0;
      // Cleared before Advance, so the EndPress inside ShowImage finds no press and the release
      // below gives the capture back. If a wheel step changed the picture during the press, held_
      // is already false and this button-up does not step again.
      held_ = false;
      if (!moved_) Advance();
      ReleaseCapture();
      return 0;
    default:
      return 0;
  }
}
