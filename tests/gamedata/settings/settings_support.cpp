/*
 * Gives the settings tests a directory of their own, raw access to the files in it and the
 * expected text of a default game configuration. SettingsScratch comes first, because it empties
 * the directory and makes it the base for relative engine paths. The native path it returns is
 * then the prefix for the read and write helpers.
 */
#include "gamedata/settings/settings_support.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/Path.h"
#include "platform/FileSystem.h"

std::string SettingsScratch(const char* name) {
  const char* root = std::getenv("SORVANE_TEST_TMP");
  // The process id keeps test processes that run at the same time apart. An empty environment
  // variable counts as unset.
  std::string dir = std::string(root && *root ? root : "/tmp") + "/" + name + "_" + std::to_string(::getpid());
  std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "/UserData'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  SetBaseDirectory(platform::EnginePathFromNative(dir));
  return dir;
}

std::string ReadNative(const std::string& path) {
  // A file that cannot be opened yields an empty string, so callers check the size or content.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteNative(const std::string& path, const std::string& bytes) {
  // Truncation matters when a test writes a shorter file over a longer one.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

const char kGameConfigDefaultHead[] =
    "// Game Config\r\n"
    "MessageSpeed\t\t= 1.00\r\n"
    "ActionSpeed\t\t= 1.00\r\n"
    "AutoWait\t\t= 1.00\r\n"
    "IsSystemEffect\t\t= true\r\n"
    "IsADVEffect\t\t= true\r\n"
    "IsFullSkip\t\t= false\r\n"
    "IsAutoSkip\t\t= false\r\n"
    "IsShortSkipAll\t\t= false\r\n"
    "IsVoiceContinue\t\t= false\r\n"
    "VoicePlay\t\t= 2\r\n"
    "VoiceWait\t\t= 2\r\n"
    "// Extra Config\r\n"
    "IsHideControl\t\t= false\r\n"
    "IsSaveAuto\t\t= false\r\n"
    "IsReflectLogVolume\t= false\r\n"
    "IsMessageShadowBlack\t= false\r\n"
    "IsLoadHead\t\t= false\r\n"
    "IsPageWait\t\t= false\r\n"
    "\r\n"
    "// Caution\r\n"
    "IsCautionSave\t\t= true\r\n"
    "IsCautionLoad\t\t= true\r\n"
    "IsCautionOverwrite\t= true\r\n"
    "IsCautionDelete\t\t= true\r\n"
    "IsCautionEndGame\t= true\r\n"
    "IsCautionGoTitle\t= true\r\n"
    "IsCautionGoGallery\t= true\r\n"
    "IsCautionRestart\t= true\r\n"
    "IsCautionBefore\t\t= true\r\n"
    "IsCautionReturn\t\t= true\r\n"
    "IsCautionPlayScene\t= true\r\n"
    "\r\n"
    "// Voice Group\r\n"
    "VoiceMale\t\t= 1.00\r\n"
    "VoiceFemale\t\t= 1.00\r\n"
    "VoiceOther\t\t= 1.00\r\n"
    "\r\n"
    "// Voice Details\r\n";
