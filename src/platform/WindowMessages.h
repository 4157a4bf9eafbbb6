#pragma once
// Window messages and virtual keys. The engine keeps the classic message
// model {id, wParam, lParam}; the numbers below are the classic ones so that
// stored key maps and the engine's private messages keep their values. The
// back-ends translate toolkit events into these.

#include <cstdint>

namespace platform {

using WParam = uintptr_t;
using LParam = intptr_t;
using MsgResult = intptr_t;

// Packs two signed 16-bit coordinates the classic way (x low, y high).
inline LParam PackPoint(int x, int y) {
  return static_cast<LParam>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline int PointX(LParam l) { return static_cast<int16_t>(static_cast<uint32_t>(l) & 0xFFFF); }
inline int PointY(LParam l) { return static_cast<int16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFF); }
inline uint32_t LowWord(uintptr_t v) { return static_cast<uint32_t>(v) & 0xFFFF; }
inline uint32_t HighWord(uintptr_t v) { return (static_cast<uint32_t>(v) >> 16) & 0xFFFF; }
inline uintptr_t MakeWParam(uint32_t low, uint32_t high) {
  return static_cast<uintptr_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}

namespace msg {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Move = 0x0003;            // lParam: client top-left in screen coordinates
constexpr uint32_t Size = 0x0005;            // wParam: SizeRestored/SizeMinimized..., lParam: client w | h<<16
constexpr uint32_t Activate = 0x0006;        // wParam: low ActiveState, high minimised
constexpr uint32_t SetFocus = 0x0007;
constexpr uint32_t KillFocus = 0x0008;
constexpr uint32_t Paint = 0x000F;            // lParam: the WindowRect to repaint (client), or 0: all
constexpr uint32_t Close = 0x0010;
constexpr uint32_t QueryEndSession = 0x0011;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t EraseBackground = 0x0014;
constexpr uint32_t EndSession = 0x0016;
constexpr uint32_t ActivateApp = 0x001C;     // wParam: 1 active, 0 inactive
constexpr uint32_t GetMinMaxInfo = 0x0024;
constexpr uint32_t WindowPosChanging = 0x0046;  // lParam: the proposed outer WindowRect (changeable)
constexpr uint32_t WindowPosChanged = 0x0047;
// The non-client area's active look changes (the toolkit sends none; tests
// and the adventure screen's control hiding use it).
constexpr uint32_t NcActivate = 0x0086;      // wParam: 1 active, 0 inactive
constexpr uint32_t NcMouseMove = 0x00A0;     // lParam: screen point
constexpr uint32_t NcLButtonDown = 0x00A1;
constexpr uint32_t NcRButtonDown = 0x00A4;
constexpr uint32_t NcMButtonDown = 0x00A7;
constexpr uint32_t KeyDown = 0x0100;         // wParam: virtual key; lParam bit 30: was down
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;            // wParam: one CP932 byte of typed text
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t SysKeyUp = 0x0105;
constexpr uint32_t Command = 0x0111;         // wParam low: menu command id
constexpr uint32_t SysCommand = 0x0112;
constexpr uint32_t InitMenu = 0x0116;
constexpr uint32_t InitMenuPopup = 0x0117;
constexpr uint32_t MouseMove = 0x0200;       // lParam: client (later picture) point
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t LButtonDoubleClick = 0x0203;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t RButtonDoubleClick = 0x0206;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MButtonDoubleClick = 0x0209;
constexpr uint32_t MouseWheel = 0x020A;      // wParam high: signed delta (120 a notch); lParam: screen point
constexpr uint32_t Sizing = 0x0214;
constexpr uint32_t Moving = 0x0216;          // lParam: the proposed outer WindowRect (changeable)
constexpr uint32_t EnterMenuLoop = 0x0211;
constexpr uint32_t ExitMenuLoop = 0x0212;
constexpr uint32_t ImeNotify = 0x0282;
constexpr uint32_t ImeStartComposition = 0x010D;
constexpr uint32_t ImeComposition = 0x010F;       // lParam: 0x800 when a result string is ready
// The engine's private messages.
constexpr uint32_t ConfigChanged = 0x8001;
constexpr uint32_t ScreenModeChanged = 0x8002;
constexpr uint32_t ScreenModeChanging = 0x8003;
constexpr uint32_t PlayStateApplied = 0x8004;     // a new game, a load, going back or share data read
constexpr uint32_t KeyFirstPress = 0x800A;
constexpr uint32_t KeyRepeat = 0x800B;
constexpr uint32_t KeyRelease = 0x800C;
}  // namespace msg

// wParam values.
constexpr uint32_t kSizeRestored = 0;
constexpr uint32_t kSizeMinimized = 1;
constexpr uint32_t kSizeMaximized = 2;
constexpr uint32_t kInactive = 0;
constexpr uint32_t kActive = 1;
constexpr uint32_t kClickActive = 2;
constexpr uint32_t kScMinimize = 0xF020;
constexpr uint32_t kScMaximize = 0xF030;
constexpr uint32_t kScClose = 0xF060;
constexpr uint32_t kScRestore = 0xF120;
// Mouse-key flags carried in wParam of mouse messages.
constexpr uint32_t kMkLButton = 0x0001;
constexpr uint32_t kMkRButton = 0x0002;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;
constexpr uint32_t kMkMButton = 0x0010;
constexpr int kWheelDelta = 120;

// Virtual keys (the classic numbering stored in key maps).
namespace vk {
constexpr uint32_t LButton = 0x01, RButton = 0x02, MButton = 0x04, Kana = 0x15, Kanji = 0x19,
                   Convert = 0x1C, NonConvert = 0x1D, LWin = 0x5B, RWin = 0x5C, Apps = 0x5D;
constexpr uint32_t Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11,
                   Menu = 0x12, Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20,
                   Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26,
                   Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D, Delete = 0x2E,
                   Key0 = 0x30, KeyA = 0x41, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B,
                   Separator = 0x6C, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F,
                   F1 = 0x70, NumLock = 0x90, Scroll = 0x91,
                   Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD,
                   OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC,
                   Oem6 = 0xDD, Oem7 = 0xDE, Oem102 = 0xE2;
}  // namespace vk

}  // namespace platform
