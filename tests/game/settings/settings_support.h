#pragma once
// A scratch folder per test process, set as the base directory.
#include <string>
#include <vector>

std::string SettingsScratch(const char* name);
std::string ReadNative(const std::string& path);
void WriteNative(const std::string& path, const std::string& bytes);
