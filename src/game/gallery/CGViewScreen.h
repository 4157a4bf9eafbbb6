#pragma once
// CGViewScreen: the gallery's picture viewer. It shows the pictures of one
// gallery item full size, one after another, over a cover picture (the
// gallery's own stage, captured before the push). The player steps with
// clicks, keys and the wheel, pans a picture larger than the screen by
// dragging or with the arrow keys, and leaves with the right button or by
// stepping past the last picture (unless the viewer wraps around).
//
// Its UI script "SVGeneral/Script/CGView.txt" (entry block "Main") shows the
// transitions through the action blocks "Enter", "Change", "ChangeInstant"
// and "Exit"; "Change" and "ChangeInstant" make the new picture the decor
// "Image", the one panning moves.
//
// While a drag of a pannable picture is under way the screen holds the main
// window's counted mouse capture; it gives it back exactly once on every
// path that ends the press (button up, a new picture, leaving, suspension,
// shut-down, destruction).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Path.h"
#include "gamedata/base/GameScreen.h"

class PixelBuffer;

// Source id of the viewer's reports.
enum : int { kSourceCGView = 80124 };
enum CGViewLine : int {
  kLineCGViewNoImage = 138,  // activated with an empty picture list
};

class CGViewScreen : public GameScreen {
 public:
  enum : int32_t { kStateEntered = 100, kStateShowing = 101, kStateLeaving = 102 };
  static constexpr int32_t kFrontDepth = 2000;
  static constexpr int32_t kImageDepth = 1000;
  // A drag moves a picture that has not been moved yet only beyond this
  // distance (pixels, per axis) from the press point.
  static constexpr int32_t kDragThreshold = 4;
  static constexpr int32_t kKeyPanStep = 8;

  explicit CGViewScreen(bool wrap);
  // Copies the state screen part and every member. A cover picture still
  // held is copied (each screen owns its own); a press under way is not
  // (the capture stays with the screen that took it).
  CGViewScreen(const CGViewScreen& other);
  ~CGViewScreen() override;
  ScriptScreen* Clone() const override { return new CGViewScreen(*this); }

  void AddImage(const Path& path) { images_.push_back(path); }
  // The screen owns the picture from now on (null: the black cover).
  void SetCover(PixelBuffer* picture);

  void Activate(SceneManager& manager) override;
  void Shutdown() override;
  void OnSuspend() override;
  void Update(uint32_t ms) override;
  int32_t PreviewWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // Shows a picture: animated through "Change", at once through
  // "ChangeInstant".
  void ShowImage(const Path& path, bool atOnce);
  void Next();
  void Previous();
  // Previous while Shift is held, else Next.
  void Advance();
  void Leave();
  void PanBy(int32_t dx, int32_t dy);

  const std::vector<Path>& Images() const { return images_; }
  bool Wraps() const { return wrap_; }
  bool HoldsCover() const { return cover_ != nullptr; }
  const PixelBuffer* Cover() const { return cover_.get(); }
  int32_t CurrentIndex() const { return current_; }
  bool IsWide() const { return wide_; }
  bool IsTall() const { return tall_; }
  bool IsButtonHeld() const { return held_; }
  bool IsCapturing() const { return capturing_; }
  bool HasMoved() const { return moved_; }
  int32_t MinimumX() const { return minX_; }
  int32_t MinimumY() const { return minY_; }

 private:
  void Drag(int32_t mx, int32_t my);
  // Ends a press under way: the flag cleared, the capture given back.
  void EndPress();
  void ReleaseCapture();

  std::vector<Path> images_;
  bool wrap_ = false;
  std::unique_ptr<PixelBuffer> cover_;
  int32_t current_ = 0;
  bool moved_ = false;
  bool wide_ = false;
  bool tall_ = false;
  bool held_ = false;
  bool capturing_ = false;
  double shownX_ = 0.0, shownY_ = 0.0;
  int32_t originX_ = 0, originY_ = 0;
  int32_t minX_ = 0, minY_ = 0;
};

// A new picture of the same size and pixels (null when out of memory or
// when the source has none).
PixelBuffer* CopyPicture(const PixelBuffer& source);
