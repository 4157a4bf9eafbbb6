// A scratch folder holding "Script.dat" with one script, "Main.txt", for a
// benchmark program that runs scripts on the headless host: the engine's
// base folder points at it for the whole run, and it goes when the run
// ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"

// Makes the folder (its name in /tmp starts with "sorvane-bench-" and tag)
// once per program run; false with the reason in error when it could not.
inline bool PrepareBenchScriptFolder(const char* tag, const std::string& text, std::string& error) {
  static bool done = false;
  if (done) return true;
  done = true;
  setenv("SORVANE_PLATFORM", "headless", 1);
  platform::SetHeadless(true);
  std::string pattern = std::string("/tmp/sorvane-bench-") + tag + "-XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  folder.push_back('\0');
  if (mkdtemp(folder.data()) == nullptr) {
    error = "mkdtemp failed";
    return false;
  }
  std::vector<PackInput> inputs{{"Main.txt", std::vector<uint8_t>(text.begin(), text.end()), true}};
  std::vector<uint8_t> pack;
  if (!BuildPack("Script.dat", inputs, pack, &error)) return false;
  static std::string made;
  made = folder.data();
  std::FILE* f = std::fopen((made + "/Script.dat").c_str(), "wb");
  const bool written = f != nullptr && std::fwrite(pack.data(), 1, pack.size(), f) == pack.size();
  if (f != nullptr) std::fclose(f);
  if (!written) {
    error = "the script pack was not written";
    return false;
  }
  std::atexit([] {
    std::remove((made + "/Script.dat").c_str());
    rmdir(made.c_str());
  });
  SetBaseDirectory(platform::EnginePathFromNative(made + "/"));
  ClearPackIndex();
  return true;
}
