#include "tools/dev/ScriptSetup.h"

#include <cstdio>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace {

std::string EngineFolderOf(const std::string& relative) {
  const size_t cut = relative.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : relative.substr(0, cut);
}

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace

bool ScriptSetup::Prepare(const std::string& baseFolder, const std::string& script, std::string& error) {
  SetBaseDirectory(platform::EnginePathFromNative(baseFolder));
  ClearPackIndex();
  const Path path(script);
  const Path twin(path.GetDirectory() + "/" + StemOf(script) + ".tkn");
  if (PackEntryExists(path) || PackEntryCheck(twin) == 0 || !LooseFileExists(path)) return true;

  // Pack the loose folder into <temporary base>/<folder>.dat. The base is a
  // folder of its own under a temporary root, so that a script beside the
  // base (whose pack is named after the base) can be packed as well.
  const std::string base = GetBaseDirectory();
  temporaryRoot_ = platform::MakeTemporaryDirectory("sorvane-dev-script-");
  if (temporaryRoot_.empty()) {
    error = "cannot create a temporary folder";
    return false;
  }
  temporaryBase_ = temporaryRoot_ + "\\base";
  if (!platform::MakeDirectory(temporaryBase_)) {
    error = "cannot create a temporary folder";
    return false;
  }
  folder_ = Backslashed(EngineFolderOf(script));
  if (folder_.empty()) {
    packPath_ = temporaryBase_ + ".dat";
  } else {
    packPath_ = temporaryBase_ + "\\" + folder_ + ".dat";
    // Nested folders: the pack's parent folders.
    for (size_t at = folder_.find('\\'); at != std::string::npos; at = folder_.find('\\', at + 1)) {
      platform::MakeDirectory(temporaryBase_ + "\\" + folder_.substr(0, at));
    }
  }
  const Path source(folder_.empty() ? base : CombinePath(base, folder_));
  if (!PackFolder(source, Path(packPath_), true, error)) return false;
  SetBaseDirectory(temporaryBase_);
  ClearPackIndex();
  return true;
}

ScriptSetup::~ScriptSetup() {
  if (temporaryRoot_.empty()) return;
  ClearPackIndex();
  if (!packPath_.empty()) platform::RemoveFile(packPath_);
  // Empty folders, innermost first.
  std::string relative = folder_;
  for (;;) {
    const size_t cut = relative.find_last_of('\\');
    if (cut == std::string::npos) break;
    relative.resize(cut);
    std::remove(platform::NativePath(temporaryBase_ + "\\" + relative).c_str());
  }
  std::remove(platform::NativePath(temporaryBase_).c_str());
  std::remove(platform::NativePath(temporaryRoot_).c_str());
}

std::string BoxLine(const std::string& cp932Record) {
  const std::string text = platform::Cp932ToUtf8(cp932Record);
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}
