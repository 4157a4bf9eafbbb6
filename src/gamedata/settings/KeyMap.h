#pragma once
// Which game action each mouse button, wheel direction and key triggers on
// the adventure screen: 30 action codes, stored in "UserData/SVKeyMap.dat".

#include <array>
#include <cstdint>

class ByteStream;
class Path;

class KeyMap {
 public:
  static constexpr int kSlots = 30;
  // Action codes.
  enum : uint32_t {
    kNoBinding = 0, kNone = 1, kDecide = 2, kCancel = 3, kAuto = 4, kAuto32 = 5, kAutoSlow = 6,
    kSkip = 7, kMenu = 8, kBacklog = 9, kEraseMessage = 10, kSave = 11, kLoad = 12, kConfig = 13,
    kTitle = 14, kEndGame = 15, kSceneHead = 16, kPreviousScene = 17, kPreviousChoice = 18,
  };
  // Mouse slots, read directly by their users.
  enum { kLeftClick = 0, kMiddleClick = 1, kRightClick = 2, kWheelAway = 3, kWheelToward = 4 };

  KeyMap() { SetDefaults(); }
  void SetDefaults();
  // The action of a virtual key: its slot's code for the 25 keys of the
  // table, 3 for numeric-pad 0-6, 8, 9, else 0.
  uint32_t GetAction(uint32_t virtualKey) const;
  void Serialize(ByteStream& stream);
  // 0 read, 1 cannot open, 2 wrong magic, 3 wrong version, 100 ends early.
  uint32_t Read(const Path& path);
  // 0, or the file layer's error code; the caller shows the "Save Error" box.
  uint32_t Write(const Path& path);

  std::array<uint32_t, kSlots>& Codes() { return codes_; }
  const std::array<uint32_t, kSlots>& Codes() const { return codes_; }
  // The virtual key of a key slot (5..29), 0 for the mouse slots.
  static uint32_t SlotKey(int slot);
  // The text the settings sheet shows for an action code ("" for 0 and
  // unknown codes).
  static const char* ActionText(uint32_t code);

 private:
  std::array<uint32_t, kSlots> codes_{};
};

KeyMap& GetKeyMap();
