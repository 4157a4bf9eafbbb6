#pragma once
// Helpers for the core tests: scratch folders and fixture files in the
// engine's path form.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace coretest {

// The operating system's path of a test's scratch folder (no trailing "/").
inline std::string ScratchFolderNative(const std::string& name) {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  std::string base = root && *root ? root : "/tmp";
  return base + "/found_" + name + "_" + std::to_string(::getpid());
}

// A fresh scratch folder for one test; returned in the engine form
// (CP932, backslashes, with a trailing "\").
inline std::string ScratchFolder(const std::string& name) {
  std::string native = ScratchFolderNative(name);
  std::string cmd = "rm -rf '" + native + "' && mkdir -p '" + native + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  return platform::EnginePathFromNative(native) + "\\";
}

inline void WriteFixture(const std::string& enginePath, const std::string& bytes) {
  ASSERT_EQ(platform::WriteFileAtomically(enginePath, bytes.data(), bytes.size(), nullptr), 0) << enginePath;
}

inline std::string ReadNative(const std::string& enginePath) {
  std::FILE* f = platform::OpenFile(enginePath, "rb");
  if (!f) return "<missing>";
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Game-like bytes: repeated script text with small variations.
inline std::string ScriptLikeText(size_t size, unsigned seed) {
  static const char* kLines[] = {"CreateImage(\"bg01\", 0, 0);\r\n", "Wait(500);\r\n",
                                 "「こんにちは」と彼女は言った。\r\n", "PlaySE(\"se_door\", 1.0);\r\n",
                                 "if (flag[12] == 1) { Goto(\"scene_03\"); }\r\n"};
  std::string s;
  unsigned x = seed * 2654435761u + 1;
  while (s.size() < size) {
    x = x * 1103515245u + 12345u;
    s += kLines[(x >> 16) % 5];
    if ((x >> 8) % 7 == 0) s += std::to_string(x % 1000);
  }
  s.resize(size);
  return s;
}

}  // namespace coretest
