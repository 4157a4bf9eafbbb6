#pragma once
// Helpers of the text tests: a game folder with a System pack, fonts bound
// to the Debian IPA files, the error boxes cleared.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace texttest {

// A fresh base folder holding "System.dat" with the given files; the
// engine's base directory is set to it.
void MakeSystemPack(const std::string& testName, const std::map<std::string, std::string>& files);
// Binds the Gothic, P Gothic, Mincho and P Mincho faces to their files.
void BindIpaFiles();
// Clears boxes and error flags.
void ResetBoxes();
// The last recorded box ("caption|text"), or "".
std::string LastBox();
// Whether the last box carries "-<file>-<line> [" in its code line.
bool LastBoxIs(const char* caption, int sourceFileId, int line);

}  // namespace texttest
