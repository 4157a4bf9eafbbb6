/*
 * Looks up table records by name, tests whether the gallery lists hold a definition or file, and
 * gives the table readers their shared helpers. The getters go through one template over maps that
 * own their records, so a returned reference is good while its record stays in the map. The
 * gallery tests walk lists and answer false when nothing matches. The helpers resolve pack paths,
 * read base_path directives and compile conditions, and report bad input themselves.
 */
#include "gamedata/base/SystemTables.h"

#include "app/VariableDefinitions.h"

#include "core/Error.h"
#include "core/File.h"
#include "core/Path.h"
#include "core/TextScanner.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/DefinitionReader.h"

namespace {

// Report sites of this file (source file kSourceSystemTables).
enum : int32_t {
  kLineGetSound = 229,
  kLineGetMusic = 238,
  kLineGetStyle = 247,
  kLineGetChar = 256,
  kLineGetMessageBack = 265,
  kLineGetVoice = 274,
  kLineGetEpisode = 283,
  kLineResolvePath = 384,
  kLineConditionNoRoot = 393,
  kLineConditionNotBool = 399,
  kLineBasePathNotString = 410,
  kLineBasePathNotKeyword = 416,
};

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";

// Serves the seven getters whatever record their map holds, taking the return type from the map's
// unique_ptr. The site value tells an unknown sound from an unknown voice in the report.
template <typename Map>
const typename Map::mapped_type::element_type& LookUp(const Map& map, const std::string& name, int32_t line) {
  auto it = map.find(name);
  // The report has to leave this function, since the next line would otherwise dereference end().
  if (it == map.end()) ReportInternalError(kSourceSystemTables, line);
  return *it->second;
}

}  // namespace

SystemTables& SystemTables::Instance() {
  static SystemTables tables;
  return tables;
}

SystemTables::~SystemTables() { Clear(); }

// The containers hold unique_ptrs, so clearing them deletes the records; a reference taken earlier
// from a getter dangles afterwards.
void SystemTables::Clear() {
  sounds_.clear();
  musics_.clear();
  styles_.clear();
  chars_.clear();
  messageBacks_.clear();
  voices_.clear();
  episodes_.clear();
  galleryGraphics_.clear();
  galleryMusic_.clear();
  galleryScenes_.clear();
}

const PathEntry& SystemTables::GetSound(const std::string& name) const {
  return LookUp(sounds_, name, kLineGetSound);
}
const PathEntry& SystemTables::GetMusic(const std::string& name) const {
  return LookUp(musics_, name, kLineGetMusic);
}
const StyleEntry& SystemTables::GetStyle(const std::string& name) const {
  return LookUp(styles_, name, kLineGetStyle);
}
const CharEntry& SystemTables::GetChar(const std::string& name) const { return LookUp(chars_, name, kLineGetChar); }
const PathEntry& SystemTables::GetMessageBack(const std::string& name) const {
  return LookUp(messageBacks_, name, kLineGetMessageBack);
}
const VoiceEntry& SystemTables::GetVoice(const std::string& name) const {
  return LookUp(voices_, name, kLineGetVoice);
}
const EpisodeEntry& SystemTables::GetEpisode(const std::string& name) const {
  return LookUp(episodes_, name, kLineGetEpisode);
}

bool SystemTables::IsGalleryGraphicsDefinition(const std::string& name) const {
  for (const auto& group : galleryGraphics_) {
    for (const auto& entry : group->entries) {
      // isFile decides which of name and file carries the target, so a picture entry is passed
      // over even if its name happened to match.
      if (!entry->isFile && entry->name == name) return true;
    }
  }
  return false;
}

bool SystemTables::IsGalleryGraphicsImage(const Path& file) const {
  // An empty path names no picture, so it is turned away before it could equal an entry whose file
  // is empty as well.
  if (file.Empty()) return false;
  const std::string& key = file.LowerString();
  for (const auto& group : galleryGraphics_) {
    for (const auto& entry : group->entries) {
      if (entry->isFile && entry->file.LowerString() == key) return true;
    }
  }
  return false;
}

bool SystemTables::IsGalleryMusicName(const std::string& name) const {
  for (const auto& entry : galleryMusic_) {
    if (!entry->isFile && entry->name == name) return true;
  }
  return false;
}

bool SystemTables::IsGalleryMusicFile(const Path& file) const {
  if (file.Empty()) return false;
  const std::string& key = file.LowerString();
  for (const auto& entry : galleryMusic_) {
    if (entry->isFile && entry->file.LowerString() == key) return true;
  }
  return false;
}

Path SystemTables::ResolvePath(const std::string& basePath, const std::string& file) {
  Path path(CombinePath(basePath, file));
  // Zero lets the path through; another value becomes the code in the error box, so a bad entry
  // shows up while its table is read.
  const int32_t code = PackEntryCheck(path);
  if (code != 0) ShowLoadErrorAndExit(kSourceSystemTables, kLineResolvePath, static_cast<uint32_t>(code));
  return path;
}

void SystemTables::CheckCondition(const Expression& condition) {
  if (condition.Root() == nullptr) {
    ReportFatalError(kSourceSystemTables, kLineConditionNoRoot, 0, kSintaxCaption, kSintaxMessage);
  }
  if (!condition.type.IsPlain(TypeKind::Bool)) {
    ReportFatalError(kSourceSystemTables, kLineConditionNotBool, 0, kSintaxCaption, kSintaxMessage);
  }
}

Expression SystemTables::CompileCondition(const std::string& text) const {
  ScriptEnvironment environment(context_, names_);
  Expression condition;
  environment.CompileExpressionText(condition, text, true);
  // Checked before it is handed back, so a text that compiles to a number, say, ends here and not
  // when the gallery evaluates it.
  CheckCondition(condition);
  return condition;
}

void SystemTables::ReadBasePathDirective(DefinitionReader& reader, const std::string& tableFolder,
                                         std::string& basePath) {
  std::string word;
  if (!reader.ReadIdentifier(word) || word != "base_path") {
    ReportFatalError(kSourceSystemTables, kLineBasePathNotKeyword, 0, kSintaxCaption, kSintaxMessage);
  }
  std::string folder;
  // The folder has to be a string token. basePath is written after both checks, so until then the
  // caller's folder is unchanged.
  if (reader.ReadToken(folder) != kTokenString) {
    ReportFatalError(kSourceSystemTables, kLineBasePathNotString, 0, kSintaxCaption, kSintaxMessage);
  }
  // Always against the table's folder, never against an earlier directive.
  basePath = CombinePath(tableFolder, folder);
}

TypeSpec TypeSpecOfName(const std::string& word) {
  // Code 0 stands for an unknown word and gives a default TypeSpec, so the caller has to test the
  // kind before using the type.
  const int32_t code = TypeCodeOfName(word);
  return code != 0 ? TypeSpec(code) : TypeSpec();
}

int32_t BalloonShapeKind(const std::string& name) {
  // The position in this list is the shape number minus one: None gives 1, Ellipse 2 and Mist, the
  // last, 92. Inserting a name renumbers the ones after it.
  static const char* const kNames[] = {
      "None",           "Ellipse",        "Dumpling",       "Clay",           "Potato",
      "Ball",           "Cocoon",         "Bale",           "Rectangle",      "Pentagon",
      "Octagon",        "Polygon",        "AngleRect",      "Emerald",        "Ice",
      "PolyRect",       "RoundRect",      "StrainRect",     "FlickerEllipse", "FlickerRect",
      "TearEllipse",    "TearRect",       "RippleEllipse",  "RippleRect",     "Pool",
      "Cloud",          "Rock",           "Lump",           "LackEllipse",    "LackRect",
      "NumbEllipse",    "NumbRect",       "WormEllipse",    "WormRect",       "NoiseEllipse",
      "HNoiseEllipse",  "VNoiseEllipse",  "HNoiseRect",     "VNoiseRect",     "ShockEllipse",
      "HShockEllipse",  "VShockEllipse",  "HShockRect",     "VShockRect",     "ExactNoiseEllipse",
      "ExactNoiseRect", "ExactShockEllipse", "ExactShockRect", "Explode",     "Strike",
      "Star",           "FatStar",        "Punch",          "SplashEllipse",  "DropEllipse",
      "DropDumpling",   "DropPotato",     "DropClay",       "ThinkEllipse",   "ThinkDumpling",
      "ThinkPotato",    "ThinkClay",      "ThinkCloud",     "BlockEllipse",   "BlockRect",
      "StepEllipse",    "StepRect",       "JaggedCircle",   "JaggedRect",     "Wart",
      "PrickleEllipse", "PlosiveEllipse", "PlosiveRect",    "SpineEllipse",   "SpineRect",
      "SawEllipse",     "SawRect",        "FlowerEllipse",  "FlowerRect",     "HollyEllipse",
      "HollyRect",      "RimEllipse",     "RimRect",        "DoubleEllipse",  "DoubleRect",
      "PopUrchin",      "HuskyUrchin",    "PeakedUrchin",   "Gas",            "Urchin",
      "Burst",          "Mist",
  };
  // The loop below uses the same literal 92; this check stops the build if a name is added or
  // dropped without adjusting the count.
  static_assert(sizeof(kNames) / sizeof(kNames[0]) == 92, "92 balloon shapes");
  for (int32_t i = 0; i < 92; ++i) {
    if (name == kNames[i]) return i + 1;
  }
  return 0;
}
