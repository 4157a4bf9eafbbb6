#include "control_support.h"

#include <cmath>

#include "decor/Decor.h"
#include "platform/InputMethod.h"
#include "platform/KeyState.h"

namespace controltest {

const char kTracingButtonClass[] =
    "class Btn {\r\n"
    "  method OnButton_Create() { Trace(text = \"create\"); }\r\n"
    "  method OnButton_Destroy() { Trace(text = \"destroy\"); }\r\n"
    "  method OnButton_Down() { Trace(text = \"down\"); }\r\n"
    "  method OnButton_Up() { Trace(text = \"up\"); }\r\n"
    "  method OnButton_Press() { Trace(text = \"press\"); }\r\n"
    "  method OnButton_Focus() { Trace(text = \"focus\"); }\r\n"
    "  method OnButton_UnFocus() { Trace(text = \"unfocus\"); }\r\n"
    "  method OnButton_Enable() { Trace(text = \"enable\"); }\r\n"
    "  method OnButton_Disable() { Trace(text = \"disable\"); }\r\n"
    "  method OnButton_PressLock() { Trace(text = \"presslock\"); }\r\n"
    "  method OnButton_PressRelease() { Trace(text = \"pressrelease\"); }\r\n"
    "}\r\n";

namespace msg = platform::msg;

bool TestOpacity::Begin(DecorObject& target) {
  Decor* d = target.GetDecor();
  // Read here and not in the constructor, so the change starts from the opacity the decor has when
  // the operation begins.
  if (d != nullptr) d->GetOpacity(&from_);
  return true;
}

void TestOpacity::Update(DecorObject& target, int32_t ms) {
  // Comparing with the time left stops elapsed_ exactly at total_, which is what makes IsRunning
  // false.
  elapsed_ = ms >= total_ - elapsed_ ? total_ : elapsed_ + ms;
  // A total of zero or less counts as finished, which also avoids dividing by zero. With "Acc4",
  // 50 of 100 ms give f = 0.0625, so a change from 1 to 0 stands at 0.9375.
  double f = total_ <= 0 ? 1.0 : static_cast<double>(elapsed_) / total_;
  if (curve_ == "Acc4") f = f * f * f * f;
  if (Decor* d = target.GetDecor()) d->SetOpacity(from_ + (to_ - from_) * f);
}

bool TestEditText::HitTestSelf(double x, double y, const Transform2D& t, bool force) {
  (void)force;
  if (!IsEffectivelyVisible()) return false;
  Transform2D full = t;
  Transform2D local;
  full.Compose(*GetLocalTransformWithOrigin(&local));
  x -= full.TranslateX();
  y -= full.TranslateY();
  return x >= 0 && y >= 0 && x < width_ && y < height_;
}

void TestEditText::AppendText(const std::string& text, const std::string& id) {
  (void)id;
  markup += text;
  for (size_t i = 0; i < text.size(); ++i) {
    // An '&' is skipped and the character after it shown: "a&,b" adds three elements, while markup
    // keeps all four bytes. An '&' at the very end becomes an element itself.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    elements.push_back(std::string(1, text[i]));
  }
}

void TestEditText::AppendLineBreak() {
  markup += "\n";
  elements.push_back("\n");
}

bool TestEditText::GetCharPos(int32_t index, double* x, double* y) {
  *x = *y = 0.0;
  // The position after the last element fails too, with 0, 0 already written.
  if (index < 0 || index >= ElementCount()) return false;
  *x = index * 10.0;
  return true;
}

int32_t TestEditText::HitTestElement(double x, double y, const Transform2D& t) {
  (void)y;
  const double local = x - t.TranslateX();
  // With floor, -5 lands in cell -1 and misses; a bare cast would round it to element 0. An offset
  // of 25 gives element 2.
  const int32_t index = static_cast<int32_t>(std::floor(local / 10.0));
  return index < 0 || index >= ElementCount() ? -1 : index;
}

void InstallStandIns() {
  RegisterOpacityOperationFactory([](int32_t ms, double opacity, const std::string& curve) {
    return std::unique_ptr<NodeOperation>(new TestOpacity(ms, opacity, curve));
  });
  RegisterEditTextChildFactory([](int32_t w, int32_t h) -> Decor* { return new TestEditText(w, h); });
}

void RemoveStandIns() {
  RegisterOpacityOperationFactory(nullptr);
  RegisterEditTextChildFactory(nullptr);
}

void ControlTest::SetUp() {
  scripttest::ScriptableTest::SetUp();
  platform::ClearKeyStates();
  InstallStandIns();
  stage_->SetFocusServices(&keys_, &groups_);
  keys_.Attach(&stage_->Listeners());
  // What the filter sends re-enters the same listener list it is installed in.
  filter_.SetSender([this](WindowHandle w, uint32_t m, WParam wp, LParam lp) {
    return stage_->Listeners().Dispatch(w, m, wp, lp);
  });
  filter_.Install(&stage_->Listeners());
  services_.cursorX = services_.cursorY = -100;
}

void ControlTest::TearDown() {
  scripttest::ScriptableTest::TearDown();
  RemoveStandIns();
  platform::ClearKeyStates();
}

void ControlTest::MoveTo(int32_t x, int32_t y) {
  services_.cursorX = x;
  services_.cursorY = y;
  stage_->SendMessage(msg::MouseMove, 0, platform::PackPoint(x, y));
}

int32_t ControlTest::Down(int32_t x, int32_t y, uint32_t message) {
  // The cursor moves without a MouseMove message, so only the button message reaches the
  // listeners.
  services_.cursorX = x;
  services_.cursorY = y;
  return stage_->SendMessage(message, platform::kMkLButton, platform::PackPoint(x, y));
}

void ControlTest::Up(int32_t x, int32_t y, uint32_t message) {
  services_.cursorX = x;
  services_.cursorY = y;
  stage_->SendMessage(message, 0, platform::PackPoint(x, y));
}

int32_t ControlTest::KeyDown(uint32_t vk) {
  // Noted before sending, so a listener that asks for the key state already sees the key down.
  platform::NoteKeyStateMessage(msg::KeyDown, vk);
  return stage_->SendMessage(msg::KeyDown, vk, 1);
}

void ControlTest::KeyUp(uint32_t vk) {
  platform::NoteKeyStateMessage(msg::KeyUp, vk);
  stage_->SendMessage(msg::KeyUp, vk, 0xC0000001);
}

// The cast keeps bytes above 0x7F from being sign-extended: 0x82 arrives as 0x82.
void ControlTest::Char(char c) { stage_->SendMessage(msg::Char, static_cast<uint8_t>(c), 1); }

int32_t ControlTest::Compose(const std::string& text) {
  platform::SetImeResultString(text);
  const int32_t r = stage_->SendMessage(msg::ImeComposition, 0, platform::kImeResultString);
  // Cleared so that a later composition message cannot pick up this text again.
  platform::SetImeResultString("");
  return r;
}

void ControlTest::Deactivate() {
  services_.windowActive = false;
  stage_->SendMessage(msg::Activate, platform::MakeWParam(platform::kInactive, 0), 0);
}

void ControlTest::Activate() {
  services_.windowActive = true;
  stage_->SendMessage(msg::Activate, platform::MakeWParam(platform::kActive, 0), 0);
}

std::vector<std::string> ControlTest::TakeEvents() {
  std::vector<std::string> out;
  out.swap(scripttest::Events());
  return out;
}

}  // namespace controltest
