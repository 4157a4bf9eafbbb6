/*
 * A push button that shows its state by fading named images and can play a sound and send an order
 * when pressed. Setup attaches the images as children; the event overrides then fade them by name
 * and, where Button has work to do, pass the event on. OnDown and OnPress share PressReaction.
 */
#include "decor/ButtonEx.h"

#include "decor/ControlFactories.h"
#include "decor/DecorConstruction.h"
#include "decor/ImageBase.h"
#include "script/vm/DecorOperations.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

ButtonEx::ButtonEx(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand,
                   bool tabStop, uint32_t tabOrder, const CommandValue& order, const Path& normal,
                   const Path& highlight, const Path& down, const Path& invalid, const Path& sound,
                   const std::string& target, int32_t repeatDelay, int32_t repeatInterval)
    : Button(x, y, depth, script, classCommand, tabStop, tabOrder, repeatDelay, repeatInterval),
      normal_(normal),
      highlight_(highlight),
      down_(down),
      invalid_(invalid),
      sound_(sound),
      target_(target),
      order_(order) {}

void ButtonEx::AddImage(const char* name, const Path& path, double opacity) {
  // Without a path no child is made, so that state has no picture of its own.
  if (path.Empty()) return;
  auto* image = new ImageBase(0, 0, 0, path, 1, false);
  AttachAt(name, image);
  image->Setup();
  image->SetVisible(true, false);
  image->SetOpacity(opacity);
}

void ButtonEx::Setup() {
  // "OnButton_Create" goes out before the images exist.
  Button::Setup();
  // Only Normal starts opaque, and no fade here names it, so it stays at 1.0 while the other three
  // change.
  AddImage("Normal", normal_, 1.0);
  AddImage("Highlight", highlight_, 0.0);
  AddImage("Down", down_, 0.0);
  AddImage("Invalid", invalid_, 0.0);
}

void ButtonEx::Fade(const char* name, int32_t ms, double opacity, const char* curve) {
  // When no operation is made, the opacity is set directly on the child, if there is one.
  if (std::unique_ptr<NodeOperation> op = MakeOpacityOperation(ms, opacity, curve)) {
    ApplyToMatching(name, *op);
    return;
  }
  if (Decor* child = FindChild(name)) child->SetOpacity(opacity);
}

void ButtonEx::PressReaction() {
  // Failing any of these conditions skips just the sound; the fades and the order still follow.
  if (SoundAvailable && !sound_.Empty() && Owner() != nullptr) {
    if (SoundManager* sounds = Owner()->GetSoundManager()) {
      SoundChannelGroup& system = sounds->System();
      system.Load(0, sound_);
      system.Play(0, false, 1.0f, 0.0f, 1.0f);
    }
  }
  // Down must jump to 1.0 before the 500 ms fade is asked for, or there would be no flash to fade
  // from. Highlight is set by whether the cursor is still over the button.
  Fade("Down", 0, 1.0);
  Fade("Highlight", 0, IsHovered() ? 1.0 : 0.0);
  Fade("Down", 500, 0.0, "Acc4");
  // A command without a name means the button has no order. Otherwise a target sends it to
  // matching decor found from targetScope_, and an empty target sends it to the script host. A
  // target whose base is not found does not fall back to the host.
  if (order_.Name().empty()) return;
  if (!target_.empty()) {
    // A target matching nothing drops the order.
    if (Decor* base = GetRelatedObject(this, targetScope_)) base->SendToMatching(target_, order_);
  } else if (ScriptHost* host = GetHostRaw()) {
    host->SendSystemOrder(order_);
  }
}

void ButtonEx::OnDisableNotify() {
  Fade("Down", 200, 0.0);
  Fade("Highlight", 200, 0.0);
  Fade("Invalid", 200, 1.0);
}

// Undoes only the Invalid fade; Highlight comes back with a later focus or a press while hovered.
void ButtonEx::OnEnable() {
  Fade("Invalid", 200, 0.0);
  Button::OnEnable();
}

void ButtonEx::OnFocus() {
  Fade("Down", 200, 0.0);
  Fade("Highlight", 100, 1.0);
  Button::OnFocus();
}

void ButtonEx::OnUnFocus() {
  Fade("Down", 200, 0.0);
  Fade("Highlight", 200, 0.0);
  Button::OnUnFocus();
}

void ButtonEx::OnDown() {
  // Runs before Button::OnDown, so the order is sent ahead of the button's own event.
  PressReaction();
  Button::OnDown();
}

void ButtonEx::OnUp() { Button::OnUp(); }

void ButtonEx::OnPress() {
  PressReaction();
  Button::OnPress();
}

void ButtonEx::OnPressLock() {
  // No fade-out follows as in PressReaction, so Down stays lit until another event, such as
  // OnPressRelease, fades it.
  Fade("Down", 0, 1.0);
  Fade("Highlight", 0, 0.0);
  Button::OnPressLock();
}

void ButtonEx::OnPressRelease() {
  Fade("Down", 200, 0.0);
  Button::OnPressRelease();
}

// Bypasses Button's version, which would add press_begin and press_cycle too early and so list
// them twice.
void ButtonEx::DescribeConstruction(DecorConstruction& out) const {
  // The control's arguments, then the button's own before the repeat times.
  Control::DescribeConstruction(out);
  out.arguments.Command("order", order_).File("normal", normal_).File("focus", highlight_).File("down", down_)
      .File("invalid", invalid_).File("sound", sound_).Text("target", target_).Int("press_begin", RepeatDelay())
      .Int("press_cycle", RepeatInterval());
}
