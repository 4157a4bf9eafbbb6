#pragma once
// Helpers of the control tests: a headless stage with a real focus handler,
// group manager and key filter in its listener list, the cursor and mouse
// and key input of a player, and small stand-ins for what higher areas
// register: an opacity operation and an edit text child.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decor/ControlFactories.h"
#include "decor/FocusKeyHandler.h"
#include "decor/FocusManager.h"
#include "decor/InputServices.h"
#include "decor/Node.h"
#include "scriptable_support.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ScriptServices.h"

namespace controltest {

// Over its time to a target opacity, linear or t^4 ("Acc4").
class TestOpacity : public TimedOperation {
 public:
  TestOpacity(int32_t ms, double opacity, std::string curve) : total_(ms), to_(opacity), curve_(std::move(curve)) {}
  TimedOperation* CloneTimed() const override { return new TestOpacity(*this); }
  int32_t Category() const override { return kFamilyOpacity; }
  uint32_t ClassId() const override { return 40013; }
  bool Begin(DecorObject& target) override;
  void Update(DecorObject& target, int32_t ms) override;
  bool IsRunning() const override { return elapsed_ < total_; }
  int32_t Remaining() const override { return total_ - elapsed_; }
  void Apply(DecorObject&) override {}

 private:
  int32_t total_;
  double to_;
  std::string curve_;
  double from_ = 0.0;
  int32_t elapsed_ = 0;
};

// A text child of type 3002 laid out as one 10-pixel cell per element; it
// keeps the mark-up it was given.
class TestEditText : public Node, public EditTextChild {
 public:
  TestEditText(int32_t w, int32_t h) : Node(0, 0, 0), width_(w), height_(h) {}
  Decor* Clone() const override { return new TestEditText(*this); }
  int32_t GetTypeId() const override { return 3002; }
  void GetSize(int32_t* w, int32_t* h) override { *w = width_, *h = height_; }
  bool HitTestSelf(double x, double y, const Transform2D& t, bool force) override;
  void SetBaseMarkup(const std::string& markup) override { base = markup; }
  void SetInterval(int32_t ms) override { interval = ms; }
  void AppendText(const std::string& markup, const std::string& id) override;
  void AppendLineBreak() override;
  bool GetCharPos(int32_t index, double* x, double* y) override;
  int32_t HitTestElement(double x, double y, const Transform2D& t) override;
  int32_t PrevVisualIndex(int32_t index) override { return index > 0 ? index - 1 : 0; }
  int32_t NextVisualIndex(int32_t index) override { return index < ElementCount() ? index + 1 : index; }
  int32_t ElementCount() override { return static_cast<int32_t>(elements.size()); }
  int32_t GetFontSize() override { return 24; }

  std::string base;
  int32_t interval = -1;
  // What was appended, in order ("\n" for a break).
  std::string markup;
  // One entry per element: the character shown (escapes read) or "\n".
  std::vector<std::string> elements;

 private:
  int32_t width_, height_;
};

// A script class "Btn" whose button event labels each trace the event's
// name in lower case ("create", "down", "presslock" ...).
extern const char kTracingButtonClass[];

void InstallStandIns();
void RemoveStandIns();

class ControlTest : public scripttest::ScriptableTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The player's input, through the stage's listeners (keys through the
  // key filter).
  void MoveTo(int32_t x, int32_t y);
  int32_t Down(int32_t x, int32_t y, uint32_t message = platform::msg::LButtonDown);
  void Up(int32_t x, int32_t y, uint32_t message = platform::msg::LButtonUp);
  int32_t KeyDown(uint32_t vk);
  void KeyUp(uint32_t vk);
  void Char(char c);
  // A committed input-method string: its WM_IME_COMPOSITION's answer.
  int32_t Compose(const std::string& text);
  void Deactivate();
  void Activate();
  // Events().clear() with the old content.
  std::vector<std::string> TakeEvents();

  ScriptSystemServices& services_ = GetScriptSystemServices();
  FocusKeyHandler keys_;
  FocusManager groups_;
  KeyMessageFilter filter_;
};

}  // namespace controltest
