#pragma once
// Constants of the pack format. Packs written with them must stay readable
// forever: never change one (docs/formats.md lists them too).

#include <cstdint>

namespace pack_format {
inline constexpr char kMagic[8] = {'Q', 'u', 'o', 'r', 'P', 'a', 'c', 'k'};
inline constexpr uint32_t kVersion = 5;
inline constexpr uint32_t kNameSeed = 0x5D2B91E7u;    // header (pack name) routine
inline constexpr uint32_t kRecordSeed = 0xA7C3364Bu;  // record routine, per record
inline constexpr uint32_t kMix = 0x3E9F0C15u;         // mixing constant of both
inline constexpr uint32_t kMaxNameLength = 255;
inline constexpr uint32_t kRecordSize = 32;
inline constexpr uint32_t kScrambledBytes = 1024;
// LZSS: 4096-byte ring, references of 3..18 bytes, first write at 4078.
inline constexpr uint32_t kRingSize = 4096;
inline constexpr uint32_t kMaxMatch = 18;
inline constexpr uint32_t kMinMatch = 3;
}  // namespace pack_format
