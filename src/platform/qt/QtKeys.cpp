// Qt key codes to the classic virtual-key numbers stored in key maps.
#include <Qt>

#include "platform/WindowMessages.h"
#include "platform/qt/QtPlatform.h"

namespace platform::qt {

// Keypad keys are tried first, since Qt uses the same codes for a digit or sign on the keypad and
// on the main keys and only the flag tells them apart. A keypad key the first block doesn't know,
// such as Key_Left, drops through to the common tables. A code found in none of them gives 0.
unsigned VirtualKeyFromQt(int key, bool keypad) {
  if (keypad) {
    // Counts on the numbers following one another on both sides: Key_7 gives Numpad0 + 7 with the
    // flag and Key0 + 7 without it.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::Numpad0 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return vk::Multiply;
      case Qt::Key_Plus: return vk::Add;
      case Qt::Key_Minus: return vk::Subtract;
      case Qt::Key_Period: return vk::Decimal;
      case Qt::Key_Slash: return vk::Divide;
      case Qt::Key_Enter: return vk::Return;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return vk::KeyA + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return vk::Key0 + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return vk::F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vk::Menu;
    case Qt::Key_Pause: return vk::Pause;
    case Qt::Key_CapsLock: return vk::Capital;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_Space: return vk::Space;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Print: return vk::Snapshot;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    case Qt::Key_NumLock: return vk::NumLock;
    case Qt::Key_ScrollLock: return vk::Scroll;
    // The punctuation keys of the Japanese layout.
    case Qt::Key_Colon: return vk::Oem1;
    case Qt::Key_Semicolon: return vk::OemPlus;
    // Qt reports the character typed, so Shift can change the code for one physical key; both
    // characters of the key are listed so that it keeps one number either way.
    case Qt::Key_Comma:
    case Qt::Key_Less: return vk::OemComma;
    // Only the main minus key gets here; the one on the keypad has already returned Subtract.
    case Qt::Key_Minus:
    case Qt::Key_Equal: return vk::OemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater: return vk::OemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question: return vk::Oem2;
    case Qt::Key_At:
    case Qt::Key_QuoteLeft: return vk::Oem3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return vk::Oem4;
    case Qt::Key_yen:
    case Qt::Key_Bar: return vk::Oem5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return vk::Oem6;
    case Qt::Key_AsciiCircum:
    case Qt::Key_AsciiTilde: return vk::Oem7;
    case Qt::Key_Backslash:
    case Qt::Key_Underscore: return vk::Oem102;
    default: return 0;
  }
}

}  // namespace platform::qt
