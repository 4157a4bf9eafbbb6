#pragma once
// A scratch folder per test process, set as the base directory.
#include <string>
#include <vector>

std::string SettingsScratch(const char* name);
std::string ReadNative(const std::string& path);
void WriteNative(const std::string& path, const std::string& bytes);

// The game settings file with every default, up to and including its
// "// Voice Details" heading: a "Voice_<name>\t...= 1.00" line per voice
// name and an empty line follow.
extern const char kGameConfigDefaultHead[];
