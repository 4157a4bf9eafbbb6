#pragma once
// Shared by the sound fuzz targets: the input becomes a loose file that a
// decoder opens, then reads, seeks and rewinds within bounds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class AudioDecoder;

namespace fuzzsound {

// Writes the bytes as `name` in a scratch folder that is the base folder.
void WriteInput(const std::string& name, const std::vector<uint8_t>& bytes);
// Opens, and when that succeeds reads everything, seeks and reads again,
// checking the decoder's own promises (whole frames, never past the total).
void Exercise(AudioDecoder& decoder, const std::string& name);

void Put16(std::vector<uint8_t>& v, uint32_t x);
void Put32(std::vector<uint8_t>& v, uint32_t x);
void PutId(std::vector<uint8_t>& v, const char* id);

}  // namespace fuzzsound
