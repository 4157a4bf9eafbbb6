#pragma once
// Constants of "UserData/Share.dat". Files written with them must stay
// readable forever: never change one (docs/formats.md lists them too).

#include <cstdint>

namespace share_format {
inline constexpr char kMagic[8] = {'S', 'h', 'a', 'r', 'D', 'a', 't', 'a'};
inline constexpr uint32_t kVersion = 100;
// Stored at offset 12, scrambled; checked after unscrambling.
inline constexpr uint32_t kCheckValue = 0x53A7C21Du;
// First key of the first scrambling pass.
inline constexpr uint32_t kSeed = 0x9E3B5F17u;
// Added to the key after every byte, by both passes.
inline constexpr uint32_t kAddend = 0x2C6D0E89u;
// Magic, version, check value, the time stamp (nine i32), the trailing key:
// the smallest file (a table needs four bytes more for its count).
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kStampSize = 36;
inline constexpr uint32_t kMinimumSize = kHeaderSize + kStampSize + 4;
}  // namespace share_format
