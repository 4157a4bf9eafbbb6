#pragma once
// The fixed constants of the player's files in "UserData/". Files written
// with them must stay readable for good: never change a value once a
// release has written it. docs/formats.md lists the same numbers.

#include <cstdint>

namespace userfile {

// Heads: 8 magic bytes (no NUL), then a u32 version.
inline constexpr char kKeyMapMagic[9] = "SVKeyMap";
inline constexpr uint32_t kKeyMapVersion = 101;
inline constexpr char kPassMagic[9] = "PassData";
inline constexpr uint32_t kPassVersion = 101;
inline constexpr char kPlayMagic[9] = "SV__PLAY";
inline constexpr uint32_t kPlayVersion = 100;
inline constexpr char kShareMagic[9] = "SV_SHARE";
inline constexpr uint32_t kShareVersion = 102;

// Scrambler "SwapNibbles" (read marks).
inline constexpr uint32_t kSwapNibblesSeed = 0x5A3C9E17u;
// The mask moves nibbles across byte borders, so a damaged byte changes
// the final state of the whole rest of the block (a mask keeping nibbles
// inside their byte lets the difference die out within a few bytes).
inline constexpr uint32_t kSwapNibblesMask = 0x0FF00FF0u;
inline constexpr uint32_t kSwapNibblesAddend = 0x3B9ACA07u;
// Scrambler "Rotate16" (save slots): the constant is subtracted.
inline constexpr uint32_t kRotate16Seed = 0x2D4F6B81u;
inline constexpr uint32_t kRotate16Subtrahend = 0x1F3D5B79u;
// Scrambler "SwapBytes" (share data).
inline constexpr uint32_t kSwapBytesSeed = 0x6E21C4B3u;
inline constexpr uint32_t kSwapBytesMask = 0x00FF00FFu;
inline constexpr uint32_t kSwapBytesAddend = 0x6C8E9CF5u;

// Check constants opening the twice-scrambled blocks.
inline constexpr uint32_t kPlayCheck = 0x4B92D60Eu;
inline constexpr uint32_t kShareCheck = 0x7E1A55C3u;

}  // namespace userfile
