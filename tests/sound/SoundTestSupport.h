#pragma once
// Helpers of the sound tests: a scratch folder that is the engine's base
// folder, fixtures made by sox and oggenc, and small RIFF writers.

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

// The scratch folder (native, ending in "/"), made the engine's base
// folder. Each test program gets its own subfolder.
std::string ScratchDir();
// Writes bytes to ScratchDir() + name.
void WriteScratch(const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadScratch(const std::string& name);
// Runs a shell command in the scratch folder; true when it exits 0.
bool RunTool(const std::string& command);
// Whether a program is on PATH.
bool HaveTool(const char* name);

void Put16(std::vector<uint8_t>& v, uint32_t x);
void Put32(std::vector<uint8_t>& v, uint32_t x);
void PutId(std::vector<uint8_t>& v, const char* id);
// A chunk: id, size, body, pad byte when odd.
void PutChunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body);
// The 16-byte PCM "fmt " body.
std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);
// A canonical WAV file around the PCM bytes.
std::vector<uint8_t> MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& pcm);

// An AVI file: optionally a video stream first, then one audio stream
// with the given format record; the audio split into chunks of
// `chunkBytes`, interleaved with video frames, the second half inside a
// "rec " list.
struct AviLayout {
  bool videoFirst = true;
  std::vector<uint8_t> audioFormat;  // the "strf" body
  uint32_t blockAlign = 4;
  uint32_t rate = 44100;             // samples per second
  uint32_t lengthSamples = 0;        // "strh" length; 0 = from the data
  std::vector<uint8_t> audio;
  uint32_t chunkBytes = 4000;
  bool withAudio = true;
  bool withStrf = true;
};
std::vector<uint8_t> MakeAvi(const AviLayout& layout);

}  // namespace soundtest
