#pragma once
// Hit (type id 3005): an invisible rectangular or elliptic area with a
// script. It draws nothing, tells its script when the cursor enters and
// leaves it ("OnHit_Focus", "OnHit_UnFocus") by a purely geometric test,
// and, with hold on, hides what lies below it from the screen's hit tests.
// It takes no keyboard focus and handles no clicks itself.

#include <cstdint>

#include "decor/ObjectDecor.h"

class Hit : public ObjectDecor {
 public:
  Hit(int32_t x, int32_t y, int32_t depth, int32_t width, int32_t height, const Path& script,
      const CommandValue& classCommand, bool hold);
  Hit(const Hit& other) = default;

  void Setup() override;
  Decor* Clone() const override { return new Hit(*this); }
  void DescribeConstruction(DecorConstruction& out) const override;
  void PropagateTransform(const Transform2D& t) override;
  void OnMessage(const CommandValue& message) override;
  void Suspend() override;
  void Resume() override;
  int32_t GetTypeId() const override { return 3005; }
  void GetSize(int32_t* width, int32_t* height) override;
  void GetContentRect(RectI* r) override;
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void OnUpdate(int32_t ms) override;
  void OnLocked() override {}
  void OnUnlocked() override { hoverRetest_ = 1; }
  int32_t OnWindowMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) override;

  // The point (picture coordinates) inside the area under t (the area's
  // full transform with origin) by the shape: the rectangle when
  // rectangle is true, else the hit mode's shape.
  bool ContainsPoint(double x, double y, const Transform2D& t, bool rectangle);
  bool IsCursorOver();
  void HoverTest();
  void Focus();
  void UnFocus();
  void Enable();
  void Disable();

  bool IsEnabled() const { return enabled_ != 0; }
  bool IsHovered() const { return hovered_ != 0; }
  bool Holds() const { return hold_ != 0; }

 private:
  void SendEvent(const char* event);

  int32_t width_;
  int32_t height_;
  uint8_t enabled_ = 1;
  uint8_t hovered_ = 0;
  uint8_t hoverRetest_ = 0;
  uint8_t hoverTesting_ = 0;
  uint8_t hold_;
};
