#include "tools/dev/ScriptSetup.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "core/Error.h"
#include "game/base/ObjectDefinitions.h"
#include "game/base/SystemTables.h"
#include "script/values/ExpressionEval.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "render3d/Commands3D.h"
#include "text/TextCommands.h"
#include "platform/TextCodec.h"

namespace {

// Backslashes as "/": 0x5C is never part of a longer UTF-8 character.
std::string ForwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string FolderOf(const std::string& nativePath) {
  const size_t cut = nativePath.find_last_of('/');
  if (cut == std::string::npos) return std::string();
  return cut == 0 ? std::string("/") : nativePath.substr(0, cut);
}

std::string NameOf(const std::string& nativePath) {
  const size_t cut = nativePath.find_last_of('/');
  return cut == std::string::npos ? nativePath : nativePath.substr(cut + 1);
}

// The engine form (CP932, backslashes) of a native path.
std::string EngineForm(const std::string& nativePath) {
  std::string s = platform::Utf8ToCp932(nativePath);
  for (char& c : s) {
    if (c == '/') c = '\\';  // 0x2F is never a CP932 trail byte
  }
  return s;
}

// The part of path below folder, or false when path is not inside it. ASCII
// letters may differ in case (the file layer matches names that way).
bool RelativeTo(const std::string& path, const std::string& folder, std::string& rest) {
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.size() <= prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = path[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  rest = path.substr(prefix.size());
  return true;
}

}  // namespace

std::string CurrentNativeFolder() {
  // The engine form of "." is the current folder made absolute.
  std::string folder = ForwardSlashes(platform::Cp932ToUtf8(platform::EnginePathFromNative(".")));
  return AbsoluteNativePath(folder, "/");
}

std::string AbsoluteNativePath(const std::string& path, const std::string& from) {
  std::string full = ForwardSlashes(path);
  if (full.empty() || full[0] != '/') full = ForwardSlashes(from) + "/" + full;
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= full.size()) {
    size_t end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? std::string("/") : out;
}

bool ScriptSetup::Prepare(const std::string& baseFolder, bool baseGiven, const std::string& script,
                          std::string& error) {
  nativeBase_ = AbsoluteNativePath(baseFolder, CurrentNativeFolder());
  nativeScript_ = AbsoluteNativePath(script, nativeBase_);
  std::string relative;
  if (!RelativeTo(nativeScript_, nativeBase_, relative)) {
    if (baseGiven) {
      error = "the script " + nativeScript_ + " is not inside the base folder " + nativeBase_;
      return false;
    }
    // Named by a path outside the current folder: it runs as it would from
    // its own folder.
    nativeBase_ = FolderOf(nativeScript_);
    relative = NameOf(nativeScript_);
  }
  if (platform::GetPathKind(EngineForm(nativeBase_)) != platform::PathKind::Directory) {
    error = "the base folder " + nativeBase_ + " does not exist";
    return false;
  }
  script_ = EngineForm(relative);
  SetBaseDirectory(EngineForm(nativeBase_));
  ClearPackIndex();

  const Path path(script_);
  const Path twin(path.GetDirectory() + "\\" + StemOf(script_) + ".tkn");
  if (PackEntryExists(path) || PackEntryCheck(twin) == 0) return true;
  if (!LooseFileExists(path)) {
    error = "no script " + nativeScript_ + " (neither in the pack " + FolderOf(nativeScript_) +
            ".dat nor a loose file)";
    return false;
  }

  // The loose folder packed into a temporary pack of the same name, read in
  // place of the folder's pack; the base folder stays the real one.
  temporaryRoot_ = platform::MakeTemporaryDirectory("sorvane-dev-script-");
  if (temporaryRoot_.empty()) {
    error = "cannot create a temporary folder";
    return false;
  }
  const std::string folder = FolderOf(nativeScript_);
  const std::string packName = folder == "/" ? std::string("root.dat") : NameOf(folder) + ".dat";
  packPath_ = temporaryRoot_ + "\\" + platform::Utf8ToCp932(packName);
  std::string packError;
  if (!PackFolder(Path(EngineForm(folder)), Path(packPath_), true, packError)) {
    error = "cannot pack the loose folder " + folder + ": " + platform::Cp932ToUtf8(packError);
    return false;
  }
  substituted_ = PackPathOf(path);
  SubstitutePackFile(substituted_, packPath_);
  ClearPackIndex();
  return true;
}

ScriptSetup::~ScriptSetup() {
  if (!substituted_.empty()) SubstitutePackFile(substituted_, std::string());
  if (temporaryRoot_.empty()) return;
  ClearPackIndex();
  if (!packPath_.empty()) platform::RemoveFile(packPath_);
  std::remove(platform::NativePath(temporaryRoot_).c_str());
}

void PrintNewBoxes(size_t& shown) {
  const std::vector<std::string> boxes = platform::RecordedBoxes();
  for (; shown < boxes.size(); ++shown) std::printf("box %s\n", BoxLine(boxes[shown]).c_str());
}

bool ParseCount(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || value < 0 || value > 0x7FFFFFFFL) return false;
  out = static_cast<int32_t>(value);
  return true;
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

void InstallAllCommandHandlers() {
  InstallTextCommandHandlers();
  InstallRender3DCommandHandlers();
}

namespace {
// The share and play variables, copied when the tables hand them over.
class TableVariables : public TableDataReceiver {
 public:
  explicit TableVariables(SimpleScriptContext& context) : context_(context) {}
  void TakeVariableDefinitions(SystemTables& tables) override {
    for (const VariableTable* table : {&tables.ShareVariableDefinitions(), &tables.PlayVariableDefinitions()}) {
      for (const auto& [name, variable] : table->Items()) context_.Set(name, variable);
    }
  }

 private:
  SimpleScriptContext& context_;
};
}  // namespace

bool LoadGameTables(ObjectDefinitions& objects, SystemTables& tables, SimpleScriptContext& variables) {
  TableVariables receiver(variables);
  try {
    objects.Load(Path("SVSystem\\Object.txt"));
    tables.Load(&variables, nullptr, &objects, &receiver, nullptr);
  } catch (const CException&) {
    return false;
  }
  return true;
}
