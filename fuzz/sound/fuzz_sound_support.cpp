/*
 * Puts a fuzz input on disk and drives an audio decoder over it, aborting when a result breaks the
 * decoder's rules. The scratch folder is made on first use, which also sets the engine's base
 * directory, so WriteInput has to run before Exercise opens the same bare name. The folder is then
 * shared by later inputs and removed at exit. The Put helpers append little-endian fields for
 * building such inputs.
 */
#include "fuzz_sound_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/Path.h"
#include "platform/FileSystem.h"
#include "sound/AudioDecoder.h"

namespace fuzzsound {

namespace {
std::string& DirPath() {
  static std::string dir;
  return dir;
}
void RemoveDir() {
  std::string cmd = "rm -rf '" + DirPath() + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", DirPath().c_str());
}
const std::string& Dir() {
  std::string& dir = DirPath();
  if (dir.empty()) {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    // The process id keeps fuzzers running side by side out of each other's folders.
    dir = std::string(tmp ? tmp : "/tmp") + "/fuzz_sound_" + std::to_string(static_cast<long>(getpid())) + "/";
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) std::abort();
    // Registered after DirPath built its static string, so at exit the removal runs before that
    // string is destroyed.
    std::atexit(RemoveDir);
    SetBaseDirectory(platform::EnginePathFromNative(dir));
  }
  return dir;
}
}  // namespace

void WriteInput(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = Dir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void Exercise(AudioDecoder& d, const std::string& name) {
  d.SetTryLooseFirst(true);
  if (d.Open(Path(name.c_str())) != 0) {
    if (d.GetFormat() != nullptr) std::abort();  // a failed open leaves no format
    return;
  }
  const WaveFormatEx* f = d.GetFormat();
  if (f == nullptr || !platform::IsPlayableFormat(*f)) std::abort();
  if (d.GetTotalBytes() < 0 || d.GetTotalBytes() % f->blockAlign != 0) std::abort();
  std::vector<uint8_t> buf(3000);
  int64_t got = 0;
  // Stops after at most 30,000,000 bytes, so a longer sound is read only in part and the total
  // below is an upper limit, not an exact match.
  for (int i = 0; i < 10000; ++i) {
    uint32_t n = d.Read(buf.data(), static_cast<uint32_t>(buf.size()));
    if (n == 0) break;
    if (n > buf.size()) std::abort();
    got += n;
  }
  if (got > d.GetTotalBytes()) std::abort();
  d.Seek(d.GetTotalBytes() / 2);
  d.Read(buf.data(), 1000);
  d.Seek(d.GetTotalBytes() + 4);
  d.Read(buf.data(), 1000);
  d.Rewind();
  d.Read(buf.data(), 17);
}

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
void PutId(std::vector<uint8_t>& v, const char* id) { v.insert(v.end(), id, id + 4); }

}  // namespace fuzzsound
