#pragma once
// MD5 (RFC 1321) with the pack reader's continuation rule: Md5String pads
// and transforms the last block but does not reset, so a second call
// continues from the state left by the first.

#include <cstdint>
#include <string>

struct Md5Context {
  // Called after every full block with the fraction done, and with 1.0 at
  // the end; a zero answer stops the hashing (result -1).
  int (*progress)(double fraction, void* arg) = nullptr;
  void* progressArg = nullptr;
  uint64_t bitCount = 0;
  uint32_t state[4] = {};
  uint8_t buffer[64] = {};
};

void Md5Init(Md5Context& context);
// Hashes a NUL-terminated text. 0, or -1 when the progress callback stopped it.
int Md5String(Md5Context& context, const char* text);
// Same over explicit bytes.
int Md5Bytes(Md5Context& context, const void* data, size_t size);
void Md5Digest(const Md5Context& context, uint8_t out[16]);
std::string Md5Hex(const uint8_t digest[16]);
// Standard MD5 of a byte string as 32 lower-case hex digits.
std::string Md5HexOf(const std::string& bytes);
