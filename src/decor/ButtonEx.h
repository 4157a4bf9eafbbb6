#pragma once
// ButtonEx (type id 3006): a Button that needs no script to look and sound
// like one. It builds image children for the normal, highlighted, pressed
// and disabled looks ("Normal", "Highlight", "Down", "Invalid"), fades
// between them with opacity operations, plays a click sound on the SYSTEM
// channel 0 at every press and auto-repeat, and sends its order to a target
// decor or, without a target, to its host as a system order. Every event,
// control word and press rule of Button applies unchanged.

#include <cstdint>
#include <string>

#include "core/Path.h"
#include "decor/Button.h"

class ButtonEx : public Button {
 public:
  ButtonEx(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand, bool tabStop,
           uint32_t tabOrder, const CommandValue& order, const Path& normal, const Path& highlight, const Path& down,
           const Path& invalid, const Path& sound, const std::string& target, int32_t repeatDelay,
           int32_t repeatInterval);
  ButtonEx(const ButtonEx& other) = default;

  void Setup() override;
  Decor* Clone() const override { return new ButtonEx(*this); }
  int32_t GetTypeId() const override { return 3006; }
  void DescribeConstruction(DecorConstruction& out) const override;

  void OnDisableNotify() override;
  void OnEnable() override;
  void OnFocus() override;
  void OnUnFocus() override;
  void OnDown() override;
  void OnUp() override;
  void OnPress() override;
  void OnPressLock() override;
  void OnPressRelease() override;

  const CommandValue& GetOrder() const { return order_; }

 private:
  // The opacity of every child matching name goes to opacity over ms with
  // the curve (an absent child is not matched). Without a registered
  // opacity operation the change takes effect at once.
  void Fade(const char* name, int32_t ms, double opacity, const char* curve = "");
  // Sound, the flash of the pressed image and the order.
  void PressReaction();
  void AddImage(const char* name, const Path& path, double opacity);

  Path normal_, highlight_, down_, invalid_, sound_;
  std::string target_;
  int32_t targetScope_ = 2;
  CommandValue order_;
};
