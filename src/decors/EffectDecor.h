#pragma once
// EffectDecor (type id 2004): a rectangle of the decor tree in which one
// background effect runs. The "effect" command value names the kind and,
// for "Fall", carries its settings; the effect is made and loaded at
// set-up, advanced while the decor is visible, and drawn through the
// decor's transform inside its rectangle. Hits answer as a rectangle (or an
// ellipse in that mode), whatever the effect draws.

#include <cstdint>
#include <memory>
#include <string>

#include "decor/Node.h"
#include "decors/BackgroundEffects.h"
#include "script/values/CommandValue.h"

enum : int { kSourceEffectDecor = 20047 };

constexpr int32_t kTypeEffectDecor = 2004;

// The kind number of an effect name (exact, case-sensitive), 0 for none.
int32_t EffectKindOf(const std::string& name);
// The effect names in their table order.
const char* const* EffectKindNames(int32_t* count);

// A new effect of the kind for the decor's size and "effect" value (the
// base path resolves the "image" of "Fall"). Unknown kinds, a "Fall"
// sampling other than "BieLinear" and "Nearest", or a blend name without a
// mode are fatal "Internal Error" reports.
std::unique_ptr<BackgroundEffect> MakeBackgroundEffect(int32_t kind, int32_t width, int32_t height,
                                                       const CommandValue& effect, const std::string& basePath);

class EffectDecor : public Node {
 public:
  EffectDecor(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const CommandValue& effect,
              const std::string& basePath);
  // The settings; the copy makes its own effect at its set-up.
  EffectDecor(const EffectDecor& other);
  ~EffectDecor() override;

  void Setup() override;
  void Dispose() override;
  Decor* Clone() const override { return new EffectDecor(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void PropagateTransform(const Transform2D& t) override;
  int32_t GetTypeId() const override { return kTypeEffectDecor; }
  void GetSize(int32_t* width, int32_t* height) override {
    *width = width_;
    *height = height_;
  }
  void GetContentRect(RectI* r) override { *r = RectI(0, 0, width_, height_); }
  bool HasVisibleContent(const Transform2D& t) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void OnUpdate(int32_t ms) override;
  void Paint(PixelBuffer& target, const Transform2D& t, const RectI* clip) override;
  void ComputeDirtyBounds(const Transform2D& t, const RectI* clip) override;

  const CommandValue& GetEffectValue() const { return effect_; }
  int32_t GetKind() const { return kind_; }
  bool IsReady() const { return ready_; }
  BackgroundEffect* GetEffect() const { return object_.get(); }

 private:
  Transform2D ContentTransform(const Transform2D& t);

  CommandValue effect_;
  int32_t width_;
  int32_t height_;
  std::string basePath_;
  int32_t kind_ = 0;
  std::unique_ptr<BackgroundEffect> object_;
  bool ready_ = false;
};
