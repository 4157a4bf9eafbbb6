#pragma once
// The player-file fuzz targets: each input becomes a file of a scratch
// folder that the game's reader reads as it reads "UserData/". A reader may
// answer any of its result codes; it must never show a box, end the program
// or let an exception out.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/Path.h"

namespace fuzz_user {

// Headless platform and a scratch base folder, once per process.
void SetUpOnce();
// Writes the bytes as the scratch file and returns its path.
Path WriteInput(const uint8_t* data, size_t size);
Path WriteInput(const std::vector<uint8_t>& bytes);
// Aborts (the fuzzer's finding) when a box was shown or the fatal flag set
// since the last call, or when the result is not one of the allowed codes.
void ExpectQuiet(uint32_t result, std::initializer_list<uint32_t> allowed);

}  // namespace fuzz_user
