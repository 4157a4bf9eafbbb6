/*
 * Turns each fuzz input into one scratch file and judges how the game's reader took it. SetUpOnce
 * must run first, because WriteInput builds its native path from g_native, and the relative Path
 * it returns resolves against the base directory set there. WriteInput also clears recorded boxes
 * and error flags, so ExpectQuiet sees only what came after it.
 */
#include "user_file_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/Error.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"

namespace fuzz_user {
namespace {
std::string g_native;
}

void SetUpOnce() {
  if (!g_native.empty()) return;
  platform::SetHeadless(true);
  char folder[] = "/tmp/fuzz_user_XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  g_native = folder;
  SetBaseDirectory(platform::EnginePathFromNative(g_native) + "\\");
  // The file goes first because rmdir takes only an empty folder; g_native, constructed before
  // this registration, is destroyed after the handler has run.
  std::atexit([] {
    std::remove((g_native + "/input.dat").c_str());
    ::rmdir(g_native.c_str());
  });
}

Path WriteInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen((g_native + "/input.dat").c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return Path("input.dat");
}

Path WriteInput(const std::vector<uint8_t>& bytes) { return WriteInput(bytes.data(), bytes.size()); }

void ExpectQuiet(uint32_t result, std::initializer_list<uint32_t> allowed) {
  bool known = false;
  for (uint32_t a : allowed) known = known || a == result;
  const auto boxes = platform::RecordedBoxes();
  if (!known || !boxes.empty() || IsFatalErrorShown()) {
    std::fprintf(stderr, "result %u, %zu boxes%s\n", result, boxes.size(), IsFatalErrorShown() ? ", fatal" : "");
    for (const std::string& b : boxes) std::fprintf(stderr, "  %s\n", b.c_str());
    std::abort();
  }
}

}  // namespace fuzz_user
