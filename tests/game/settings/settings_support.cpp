/*
 * Gives settings tests a fresh folder with an empty UserData inside, makes it the engine's base
 * directory, and reads and writes whole files by native path.
 */
#include "game/settings/settings_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/Path.h"
#include "platform/FileSystem.h"

std::string SettingsScratch(const char* name) {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  // The process id keeps parallel test processes apart; a second call with the same name in one
  // process wipes the first one's folder.
  std::string dir = std::string(root && *root ? root : "/tmp") + "/" + name + "_" + std::to_string(::getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/UserData'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(dir));
  return dir;
}

std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteNative(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}
