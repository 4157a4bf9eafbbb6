// The controls behind the Qt back-end on Qt's offscreen platform: a real
// click, a held key with auto-repeat and committed input-method text reach
// a button, the focus handler and an edit as the synthetic messages do.
// Compiled as plain UTF-8 (see CMakeLists.txt).
#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <cstdlib>
#include <unistd.h>

#include "control_support.h"
#include "decor/Button.h"
#include "decor/Edit.h"
#include "platform/InputMethod.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "platform/Window.h"
#include "platform/qt/QtPlatform.h"
#include "platform/qt/QtWindow.h"

using namespace controltest;

namespace {

// The window's input method follows the edit, as the application's
// services make it.
class WindowServices : public ScriptSystemServices {
 public:
  // Null until SetUp points it at the test's window; meanwhile enabling does nothing and the query
  // answers false.
  platform::Window* window = nullptr;
  void SetInputMethodEnabled(bool enabled) override {
    if (window != nullptr) window->SetInputMethodEnabled(enabled);
  }
  bool IsInputMethodEnabled() override { return window != nullptr && window->IsInputMethodEnabled(); }
};

class QtControlsTest : public ControlTest {
 protected:
  // Both variables are set before Install runs. The last argument 0 keeps a Qt platform chosen by
  // the caller, while 1 forces the runtime folder, which carries the process id so parallel runs
  // don't share it.
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static std::string rt = "/tmp/sorvane_qtc_rt_" + std::to_string(getpid());
    setenv("SORVANE_RUNTIME_DIR", rt.c_str(), 1);
    platform::SetHeadless(false);
    // Qt needs argc and argv to stay valid as long as its application object lives, hence the
    // statics.
    static int argc = 1;
    static char name[] = "qt_controls_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(platform::qt::Install(argc, argv));
  }
  static void TearDownTestSuite() {
    platform::qt::Uninstall();
    platform::SetHeadless(true);
    if (const char* d = std::getenv("SORVANE_RUNTIME_DIR")) {
      // The empty branch only consumes the result of system(); a failed removal doesn't fail the
      // suite.
      if (std::system((std::string("rm -rf '") + d + "'").c_str()) != 0) {
      }
    }
    unsetenv("SORVANE_RUNTIME_DIR");
  }
  void SetUp() override {
    ControlTest::SetUp();
    window_ = platform::CreateWindow();
    platform::WindowCreateInfo info;
    info.title = "Sorvane";
    info.className = "KX_QTCONTROLS";
    ASSERT_TRUE(window_->Create(info));
    // The window procedure hands every message to the stage's listeners,
    // with the window as the handle (the key filter sends back through it).
    window_->SetProc([this](uint32_t m, WParam w, LParam l) -> platform::MsgResult {
      // An answer of 0 means that no listener took the message, so the window's default handling
      // follows; any other value is returned as it is.
      const int32_t answer = stage_->Listeners().Dispatch(window_.get(), m, w, l);
      return answer != 0 ? answer : window_->DefaultProc(m, w, l);
    });
    window_->SetOuterRect(0, 0, 800, 600);
    window_->SetVisible(true);
    qw_ = dynamic_cast<platform::qt::QtWindow*>(window_.get());
    ASSERT_NE(qw_, nullptr);
    filter_.SetSender(nullptr);
    // From here until TearDown, an edit that switches the input method reaches this window through
    // the global services.
    services_.window = window_.get();
    SetScriptSystemServices(&services_);
  }
  void TearDown() override {
    // The order matters: the services are unhooked first, and the window goes last because its
    // procedure captures this fixture and services_ still holds its raw pointer.
    SetScriptSystemServices(nullptr);
    ControlTest::TearDown();
    window_.reset();
  }
  QWidget* Client() { return qw_->Frame()->centralWidget(); }
  void Mouse(QEvent::Type type, int x, int y) {
    // The services report the same cursor position as the event, so code that asks for the cursor
    // instead of reading the message sees the same point.
    services_.cursorX = x, services_.cursorY = y;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Qt's held buttons describe the state after the event: a press includes the left button, its
    // release no longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(x, y), Client()->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
    QApplication::sendEvent(Client(), &e);
  }
  void Click(int x, int y) {
    Mouse(QEvent::MouseMove, x, y);
    Mouse(QEvent::MouseButtonPress, x, y);
    Mouse(QEvent::MouseButtonRelease, x, y);
  }
  // Keys go to the frame, mouse and input-method events to its central widget.
  void Key(QEvent::Type type, int key, bool repeat) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(qw_->Frame(), &e);
  }

  std::unique_ptr<platform::Window> window_;
  // The same object as window_, not owned; it dangles once window_ is reset.
  platform::qt::QtWindow* qw_ = nullptr;
  WindowServices services_;
};

// The classes have no labels, so the control events are checked through the observer and not
// through script traces.
const char kScript[] =
    "class Btn { }\r\n"
    "class Ed { }\r\n"
    "motion Main() { }\r\n";

TEST_F(QtControlsTest, ARealClickAHeldKeyAndCommittedTextReachTheControls) {
  WriteScript(kScript);
  std::vector<std::string> events;
  // The lambda refers to the local vector, so the observer has to be removed before the test
  // returns.
  SetControlEventObserver([&events](Decor& d, const CommandValue& e) {
    if (e.Name() != "OnButton_Create") events.push_back(d.GetName() + " " + e.Name());
  });
  auto* a = new Button(100, 100, 0, Path("Script\\Main.txt"), CommandValue("Btn"), true, 0, 0, 0);
  stage_->Add("a", a);
  // The tile gives the button its area: x 100 to 199 and y 100 to 139, which the click at (150,
  // 120) hits.
  scripttest::AddTile(*a, "face", 0, 0, 0, 100, 40, 0xFF808080u);
  auto* b = new Button(100, 200, 0, Path("Script\\Main.txt"), CommandValue("Btn"), true, 1, 0, 0);
  stage_->Add("b", b);
  scripttest::AddTile(*b, "face", 0, 0, 0, 100, 40, 0xFF808080u);
  auto* e = new Edit(100, 300, 0, 300, 40, Path("Script\\Main.txt"), CommandValue("Ed"));
  // Index 2 puts the edit behind the buttons, which were built with 0 and 1.
  e->SetTab(true, 2);
  stage_->Add("e", e);
  EXPECT_FALSE(window_->IsInputMethodEnabled());

  Click(150, 120);
  EXPECT_EQ(services_.CaptureCount(), 0);
  // Tab held: the press and two auto-repeats, then the release.
  Key(QEvent::KeyPress, Qt::Key_Tab, false);
  // Each repeat moves the focus like a fresh press: a to b, b to e, then round from e to a. The
  // release moves nothing.
  Key(QEvent::KeyPress, Qt::Key_Tab, true);
  Key(QEvent::KeyPress, Qt::Key_Tab, true);
  Key(QEvent::KeyRelease, Qt::Key_Tab, false);
  EXPECT_FALSE(filter_.IsKeyHeld());
  Click(150, 310);
  EXPECT_TRUE(e->IsEditing());
  EXPECT_TRUE(window_->IsInputMethodEnabled());
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("日本"));
  QApplication::sendEvent(Client(), &commit);
  SetControlEventObserver(nullptr);

  // The first three entries come from the click on a, the next six from the three Tab presses, and
  // the last three from the click on the edit.
  EXPECT_EQ(events, (std::vector<std::string>{"a OnButton_Focus", "a OnButton_Down", "a OnButton_Up",
                                              "a OnButton_UnFocus", "b OnButton_Focus", "b OnButton_UnFocus",
                                              "e OnEdit_Focus", "e OnEdit_UnFocus", "a OnButton_Focus",
                                              "a OnButton_UnFocus", "e OnEdit_Focus", "e OnEdit_Begin"}));
  // The edit holds CP932, two bytes for each of these characters, where the committed UTF-8 has
  // three.
  EXPECT_EQ(e->GetText(), platform::Utf8ToCp932("日本"));
  // The composition's place answers the input method's queries.
  EXPECT_EQ(Client()->inputMethodQuery(Qt::ImCursorRectangle).toRect().topLeft(), QPoint(100, 300));  // the caret when the composition began
  // A click elsewhere ends editing and takes the input method away again.
  Click(600, 500);
  EXPECT_FALSE(window_->IsInputMethodEnabled());
}

TEST_F(QtControlsTest, F10IsASystemKeyThatTheFilterPasses) {
  std::vector<uint32_t> seen;
  struct Recorder : MessageListener {
    std::vector<uint32_t>* seen;
    int32_t OnMessage(WindowHandle, uint32_t m, WParam w, LParam) override {
      // Lower message numbers are skipped. Message and key share one value: 0x800A with key 0x79
      // becomes 0x800A79, which holds only while the key fits in eight bits.
      if (m >= 0x8000) seen->push_back(m << 8 | static_cast<uint32_t>(w));
      // Returning 0 leaves the message unanswered, so recording doesn't change how it is handled.
      return 0;
    }
  } recorder;
  recorder.seen = &seen;
  stage_->Listeners().Add(&recorder, -1);
  Key(QEvent::KeyPress, Qt::Key_F10, false);
  Key(QEvent::KeyRelease, Qt::Key_F10, false);
  // The recorder lives on this stack frame and must leave the list before the stage outlives it.
  stage_->Listeners().Remove(&recorder);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x800A79u, 0x800C79u}));
}

}  // namespace
