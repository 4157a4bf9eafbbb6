#pragma once
// BalloonDecor (type id 1006): a speech balloon. An outline of one of the 92
// shape kinds, drawn once into a picture of its own and then painted like an
// image, around a typing text decor kept as the child "Text". By default the
// balloon sizes itself around the text.

#include <cstdint>
#include <memory>
#include <string>

#include "decor/Surface.h"
#include "decors/DecorsCommon.h"
#include "decors/balloon/BalloonNames.h"
#include "decors/balloon/BalloonShape.h"
#include "script/values/CommandValue.h"

class TextDecor;

// The balloon's size and its text's place for a text of tw x th.
struct BalloonLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t textX = 0;
  int32_t textY = 0;
};
// Automatic sizing by the shape class (a class outside 1..5 is a fatal
// internal error, 20011/351); padding is the balloon's own, the padding
// table's record for the kind is added.
BalloonLayout ComputeBalloonLayout(int32_t kind, int32_t ownerMode, int32_t margin, int32_t tw, int32_t th,
                                   bool autoWidth, bool autoHeight, int32_t width, int32_t height,
                                   const BalloonPadding& padding);

class BalloonDecor : public Surface {
 public:
  // width or height below 0 is a fatal internal error (20009/39, /40).
  BalloonDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const CommandValue& shape,
               bool tailOn, int32_t tailAngle, const std::string& text, int32_t rimStyle, uint32_t bodyColor,
               uint32_t rimColor, int32_t blend, bool sampling, int32_t textEnter, bool seedGiven, uint32_t seed);
  // The settings; nothing laid out or rendered, no regions, a fresh
  // generator, no effect.
  BalloonDecor(const BalloonDecor& other);
  ~BalloonDecor() override;

  int32_t Rebuild() override;
  void Setup() override;
  void Teardown() override;
  void Dispose() override;
  Decor* Clone() const override { return new BalloonDecor(*this); }
  void ApplyOperation(NodeOperation& operation) override;
  int32_t GetTypeId() const override { return 1006; }
  // Its own fields after the common settings, no grouped arguments: shape,
  // size (or Auto), tail angle (or None), seed (or Random), rim, colours as
  // 0x-prefixed hex, text entry and padding ("L.. R.. T.. B..").
  void DescribeConstruction(DecorConstruction& out) const override;
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override;
  bool HasVisibleContent(const Transform2D& t) override;
  bool IsOccluder(const Transform2D& t) override { return (void)t, false; }
  bool IsOperationRunning(int32_t kind) override;
  uint32_t GetRestOperationTime(int32_t kind) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  bool QueryChildDependentArea(RectI* r) override { return (void)r, false; }
  void OnEnter(int32_t value) override;
  void OnEntered(int32_t value) override;
  // After leaving: the text is hidden.
  void OnEffectEnd() override;
  Transform2D* GetLocalTransform(Transform2D* out) override;
  Transform2D* GetLocalTransformWithOrigin(Transform2D* out) override;
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  void SetAutoSize(bool autoWidth, bool autoHeight);
  void SetPadding(int32_t left, int32_t top, int32_t right, int32_t bottom);
  TextDecor* GetText() { return text_.get(); }
  TextDecor* FindTextChild();
  // The origin values a script gave for the text (kept as copies only).
  void SetOriginValues(const Variant& ox, const Variant& oy);

  // Read-only views for tests and tools.
  const CommandValue& GetShape() const { return shape_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  bool IsAutoWidth() const { return autoWidth_; }
  bool IsAutoHeight() const { return autoHeight_; }
  bool IsTailOn() const { return tailOn_; }
  int32_t GetTailAngle() const { return tailAngle_; }
  int32_t GetRimStyle() const { return rimStyle_; }
  uint32_t GetBodyColor() const { return bodyColor_; }
  uint32_t GetRimColor() const { return rimColor_; }
  int32_t GetTextEnter() const { return textEnter_; }
  bool IsSeedGiven() const { return seedGiven_; }
  const BalloonPadding& GetPadding() const { return padding_; }
  const Variant& GetOriginValueX() const { return originX_; }
  const Variant& GetOriginValueY() const { return originY_; }
  const BalloonState& State() const { return state_; }
  bool IsLaidOut() const { return laidOut_; }
  bool IsRendered() const { return rendered_; }
  uint32_t GetSeed() const { return seed_; }
  ImageEffectOperation* GetEffect() const { return effect_.Get(); }

  // A switch of the whole program: set-up leaves the drawing to the first
  // paint (the image decors read the same switch).
  static void SetDeferredRendering(bool on);

 private:
  void Layout();
  void Render();
  void DropPicture();
  Transform2D ContentTransform(const Transform2D& t);
  void ShowText(int32_t value);

  CommandValue shape_;
  int32_t rimStyle_;
  uint32_t bodyColor_;
  uint32_t rimColor_;
  bool autoWidth_ = false;
  bool autoHeight_ = false;
  int32_t width_;
  int32_t height_;
  bool tailOn_;
  int32_t margin_ = 18;
  int32_t tailAngle_;
  bool seedGiven_;
  uint32_t seed_;
  std::unique_ptr<TextDecor> text_;
  int32_t textEnter_;
  BalloonPadding padding_;
  bool laidOut_ = false;
  bool rendered_ = false;
  BalloonState state_;
  EffectSlot effect_;
  SharedDecorValue* shared_ = nullptr;
  Variant originX_, originY_;
};
