/*
 * Builds WAV and AVI files in memory and gives the sound tests a scratch directory and a way to
 * run shell tools in it. The directory is made on first use, shared by the rest of the process
 * through one static string, and removed at exit. The file builders all rest on the little-endian
 * writers and on PutChunk, which nests: an inner body is finished first and then wrapped, so each
 * size field is known when it is written.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "SoundTestSupport.h"
#include "core/Path.h"
#include "platform/FileSystem.h"

namespace soundtest {

namespace {
// An empty string means that no directory has been made yet; ScratchDir and RemoveScratch both
// test for that.
std::string& ScratchPath() {
  static std::string dir;
  return dir;
}
void RemoveScratch() {
  if (ScratchPath().empty()) return;
  std::string cmd = "rm -rf '" + ScratchPath() + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", ScratchPath().c_str());
}
}  // namespace

// The name comes from the suite that asks first, for example
// /tmp/sorvane-test/sound_StaticTest_1234/. Later suites in the same process keep using it.
std::string ScratchDir() {
  std::string& dir = ScratchPath();
  if (dir.empty()) {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    std::string root = tmp ? tmp : "/tmp/sorvane-test";
    // There is no current test when this is called outside a test body or fixture, and the name
    // then falls back to "sound".
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string suite = info ? info->test_suite_name() : "sound";
    // Parameterised suites have names such as "A/B"; the slash would otherwise add a directory
    // level.
    for (char& c : suite)
      if (c == '/') c = '_';
    dir = root + "/sound_" + suite + "_" + std::to_string(static_cast<long>(::getpid())) + "/";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make " << dir;
    // Exit handlers and static destructors run in reverse order. The static string was built
    // before this registration, so it still exists when RemoveScratch reads it.
    std::atexit(RemoveScratch);
  }
  // This is done on each call, not just the first, so a base directory set elsewhere in the
  // meantime is replaced.
  SetBaseDirectory(platform::EnginePathFromNative(dir));
  return dir;
}

void WriteScratch(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(ScratchDir() + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadScratch(const std::string& name) {
  std::ifstream in(ScratchDir() + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The cd happens in the shell that is started, so the working directory of the test process does
// not change. The result is true only for exit status 0.
bool RunTool(const std::string& command) {
  std::string full = "cd '" + ScratchDir() + "' && " + command + " >/dev/null 2>&1";
  return std::system(full.c_str()) == 0;
}

bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Writes the low byte first and drops anything above 16 bits: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
// The id needs at least four characters; a terminating NUL is not written.
void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

// The size field leaves out the 8 header bytes and the pad byte: a body of 3 bytes is stored with
// size 3 and takes 12 bytes in all.
void PutChunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
  PutId(v, id);
  Put32(v, static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() & 1) v.push_back(0);
}

std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> f;
  // Bytes per sample frame: 2 channels of 16 bits give 4, and the byte rate below is that times
  // the sample rate.
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  Put16(f, 1);
  Put16(f, channels);
  Put32(f, rate);
  Put32(f, rate * align);
  Put16(f, align);
  Put16(f, bits);
  return f;
}

// With empty pcm this still gives a well-formed file of 44 bytes, whose data chunk has size 0.
std::vector<uint8_t> MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> body;
  PutId(body, "WAVE");
  PutChunk(body, "fmt ", PcmFormat(channels, rate, bits));
  PutChunk(body, "data", pcm);
  std::vector<uint8_t> file;
  PutChunk(file, "RIFF", body);
  return file;
}

namespace {
std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> b;
  PutId(b, type);
  b.insert(b.end(), body.begin(), body.end());
  std::vector<uint8_t> out;
  PutChunk(out, "LIST", b);
  return out;
}

std::vector<uint8_t> StreamHeader(const char* type, uint32_t scale, uint32_t rate, uint32_t length,
                                  uint32_t sampleSize) {
  std::vector<uint8_t> h;
  PutId(h, type);
  Put32(h, 0);  // handler
  Put32(h, 0);  // flags
  Put32(h, 0);  // priority, language
  Put32(h, 0);  // initial frames
  Put32(h, scale);
  Put32(h, rate);
  Put32(h, 0);  // start
  Put32(h, length);
  Put32(h, 0);  // suggested buffer size
  Put32(h, 0xFFFFFFFF);  // quality
  Put32(h, sampleSize);
  Put32(h, 0);
  Put32(h, 0);  // frame rectangle
  return h;
}
}  // namespace

std::vector<uint8_t> MakeAvi(const AviLayout& layout) {
  std::vector<uint8_t> hdrl;
  std::vector<uint8_t> avih(56, 0);
  PutChunk(hdrl, "avih", avih);
  int audioIndex = 0;
  if (layout.videoFirst) {
    std::vector<uint8_t> strl;
    PutChunk(strl, "strh", StreamHeader("vids", 1, 10, 3, 0));
    std::vector<uint8_t> bih(40, 0);
    bih[0] = 40;
    PutChunk(strl, "strf", bih);
    auto l = List("strl", strl);
    hdrl.insert(hdrl.end(), l.begin(), l.end());
    audioIndex = 1;
  }
  if (layout.withAudio) {
    std::vector<uint8_t> strl;
    // A lengthSamples of 0 means the length is worked out from the audio bytes, which needs a
    // blockAlign other than 0.
    uint32_t length = layout.lengthSamples ? layout.lengthSamples : static_cast<uint32_t>(layout.audio.size() / layout.blockAlign);
    // Rate divided by scale is the number of samples per second, so blockAlign cancels out and
    // leaves layout.rate.
    PutChunk(strl, "strh", StreamHeader("auds", layout.blockAlign, layout.rate * layout.blockAlign, length, layout.blockAlign));
    if (layout.withStrf) PutChunk(strl, "strf", layout.audioFormat);
    PutChunk(strl, "strn", {'v', 'o', 'i', 'c', 'e', 0});
    auto l = List("strl", strl);
    hdrl.insert(hdrl.end(), l.begin(), l.end());
  }
  std::vector<uint8_t> movi;
  std::vector<uint8_t> rec;
  // The two digits are the stream number, so the id is "00wb" alone and "01wb" behind a video
  // stream.
  char audioId[5] = {'0', static_cast<char>('0' + audioIndex), 'w', 'b', 0};
  size_t at = 0;
  int piece = 0;
  while (at < layout.audio.size()) {
    size_t n = std::min<size_t>(layout.chunkBytes, layout.audio.size() - at);
    std::vector<uint8_t> body(layout.audio.begin() + at, layout.audio.begin() + at + n);
    // Pieces that start in the second half go into a nested "rec " list. With 1000 bytes in pieces
    // of 300, those at 0 and 300 stay in movi, those at 600 and 900 go to rec.
    std::vector<uint8_t>& target = (at * 2 >= layout.audio.size()) ? rec : movi;
    // The odd size of 17 makes a reader honour the pad byte between chunks.
    if (layout.videoFirst) PutChunk(target, "00dc", std::vector<uint8_t>(17, static_cast<uint8_t>(piece)));
    PutChunk(target, audioId, body);
    at += n;
    ++piece;
  }
  if (!rec.empty()) {
    auto l = List("rec ", rec);
    movi.insert(movi.end(), l.begin(), l.end());
  }
  std::vector<uint8_t> riff;
  PutId(riff, "AVI ");
  auto h = List("hdrl", hdrl);
  riff.insert(riff.end(), h.begin(), h.end());
  PutChunk(riff, "JUNK", std::vector<uint8_t>(13, 0));
  auto m = List("movi", movi);
  riff.insert(riff.end(), m.begin(), m.end());
  PutChunk(riff, "idx1", std::vector<uint8_t>(16, 0));
  std::vector<uint8_t> file;
  PutChunk(file, "RIFF", riff);
  return file;
}

}  // namespace soundtest
