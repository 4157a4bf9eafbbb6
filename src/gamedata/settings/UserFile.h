#pragma once
// The framing shared by the player's files: magic and version head, then
// length-prefixed blocks {u32 length L, u32 value V, L scrambled bytes}.
// Read marks use one pass of SwapNibbles with V the final state; save
// slots (Rotate16) and share data (SwapBytes) two passes, the second
// seeded with V, over a block opening with the file kind's check constant.

#include <cstdint>
#include <exception>
#include <vector>

#include "core/Error.h"

class ByteStream;

// Scramblers: in place; the encoders return the final state (the seed for
// an empty buffer). Decoding from the same seed restores the bytes.
uint32_t ScrambleEncodeSwapNibbles(uint8_t* bytes, int32_t length, uint32_t seed);
uint32_t ScrambleDecodeSwapNibbles(uint8_t* bytes, int32_t length, uint32_t seed);
uint32_t ScrambleEncodeRotate16(uint8_t* bytes, int32_t length, uint32_t seed);
void ScrambleDecodeRotate16(uint8_t* bytes, int32_t length, uint32_t seed);
uint32_t ScrambleEncodeSwapBytes(uint8_t* bytes, int32_t length, uint32_t seed);
void ScrambleDecodeSwapBytes(uint8_t* bytes, int32_t length, uint32_t seed);

// Read results of ours beside the ones each file kind names: the file is
// there but cannot be opened (a locked or unreadable file must not read as
// a first start, or it would be overwritten at exit), and content refused
// although the framing is intact.
inline constexpr uint32_t kUserFileUnreadable = 101;

// The result of a reading that stopped on a value it could not read.
inline constexpr uint32_t kUserFileReadFailed = 100;

// Runs one reading of a player file and answers its result. Whatever stops
// the reading of a value (the data ends early, a damaged record its value
// reader refuses, memory for what a damaged count asks) is the file's
// "damaged" result 100: the file is set aside with its own box and the game
// goes on. The value readers' own error boxes are held back meanwhile; they
// would end the game over a damaged file.
template <typename Body>
uint32_t ReadUserFile(Body&& body) {
  FatalBoxesSilenced silenced;
  try {
    return body();
  } catch (const CException&) {
    return kUserFileReadFailed;
  } catch (const std::exception&) {  // std::bad_alloc among them
    return kUserFileReadFailed;
  }
}

enum class ScrambleVariant { SwapNibbles, Rotate16, SwapBytes };

// Head: magic (8 bytes) and version.
void WriteUserFileHead(ByteStream& out, const char* magic, uint32_t version);
// True when the next 8 bytes equal the magic. Throws CException_IO when
// fewer than 8 bytes are left.
bool ReadUserFileMagic(ByteStream& in, const char* magic);

// Bytes between the stream's position and the end of its data.
uint32_t BytesLeft(const ByteStream& in);

// One SwapNibbles pass with its check value.
void WriteCheckedBlock(ByteStream& out, std::vector<uint8_t> payload);
enum class BlockResult { Ok, TooLong, CheckFailed };
// Decodes the block in the stream's buffer; on Ok the stream stands at the
// plain payload. Throws CException_IO when L or V are cut.
BlockResult ReadCheckedBlock(ByteStream& in);

// Two passes of the variant over {check constant, payload}.
void WriteDoubleBlock(ByteStream& out, ScrambleVariant variant, uint32_t check, const std::vector<uint8_t>& payload);
// On Ok the stream stands after the check constant.
BlockResult ReadDoubleBlock(ByteStream& in, ScrambleVariant variant, uint32_t check);
