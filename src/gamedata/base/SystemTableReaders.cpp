// The readers of the table files: the file loop, Data.txt, and one record
// reader per table.
#include <utility>

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "core/TextScanner.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "script/values/CommandValue.h"
#include "script/values/LiteralParser.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/DefinitionReader.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "text/TextStyle.h"

namespace {

// Report sites of this file (source file kSourceSystemTableReaders).
enum : int32_t {
  // Each table file: its "Load Error" and its "Script Error".
  kLineStyleFile = 285,
  kLineSoundFile = 69,
  kLineMusicFile = 99,
  kLineVoiceFile = 214,
  kLineCharFile = 129,
  kLineMessageBackFile = 184,
  kLineEpisodeFile = 252,
  kLineGalleryGraphicsFile = 520,
  kLineGalleryMusicFile = 622,
  kLineGallerySceneFile = 723,
  // Data.txt.
  kLineDataOpen = 407,
  kLineDataNothingReadable = 425,
  kLineDataNotIdentifier = 446,
  kLineDataNotShareOrPlay = 441,
  kLineDataScriptError = 453,
  kLineDataTypeWord = 479,
  kLineDataDollar = 481,
  kLineDataName = 483,
  kLineDataEquals = 485,
  kLineDataNoValue = 489,
  kLineDataSemicolon = 491,
  kLineDataUnknownType = 496,
  kLineDataVoidType = 498,
  kLineDataTypeMismatch = 502,
  kLineDataShareTaken = 506,
  kLineDataPlayTaken = 508,
  // Records: a name defined twice.
  kLineSoundTwice = 84,
  kLineMusicTwice = 114,
  kLineMessageBackTwice = 199,
  kLineVoiceTwice = 229,
  kLineEpisodeTwice = 269,
  kLineStyleTwice = 300,
  kLineCharTwice = 154,
  // Other record checks.
  kLineVoiceGroup = 235,
  kLineStyleParamName = 370,
  kLineStyleParamEquals = 382,
  kLineCharBalloonStyle = 156,
  kLineCharMessageStyle = 158,
  kLineCharBalloonShape = 160,
  kLineCharVoice = 162,
  kLineGraphicsColon = 565,
  kLineGraphicsBrace = 572,
  kLineGraphicsSymbol = 576,
  kLineGraphicsToken = 588,
  kLineGraphicsComma = 594,
  kLineGraphicsUnknownDefinition = 611,
  kLineMusicColon = 658,
  kLineMusicBrace = 665,
  kLineMusicSymbol = 669,
  kLineMusicToken = 681,
  kLineMusicTrailing = 686,
  kLineSceneKind = 747,
};

// Two kinds of failure are told apart. The first pair is shown when a check in these readers finds
// a wrong token, name or reference; the second when the scanner or a compiler below them throws a
// CException.
const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";
const char kScriptCaption[] = "Script Error";
const char kScriptMessage[] = "スクリプト処理中に不正な処理を行いました";

// Never returns, and the readers depend on that: they go on after a failed check without an else
// or a return, and ReadGalleryTarget even ends with this call in place of a result.
[[noreturn]] void Sintax(int32_t line) {
  ReportFatalError(kSourceSystemTableReaders, line, 0, kSintaxCaption, kSintaxMessage);
}

// The folder of an asset file's absolute form, with a closing backslash.
std::string FolderOf(const Path& path) {
  const std::string& absolute = path.String();
  // The search goes by whole Shift-JIS characters, because the second byte of one can equal the
  // backslash and a plain byte search could cut a folder name in the middle.
  // "C:\Game\SVSystem\Style.txt" gives "C:\Game\SVSystem\"; a path without a backslash gives a
  // single backslash.
  const int slash = RFindSjisChar(absolute, '\\');
  return (slash < 0 ? std::string() : absolute.substr(0, static_cast<size_t>(slash))) + "\\";
}

// emplace keeps an existing entry and drops the new one, so callers test for a duplicate name
// first and report it; otherwise the second record would vanish silently.
template <typename Map>
void Insert(Map& map, const std::string& name, typename Map::mapped_type record) {
  map.emplace(name, std::move(record));
}

}  // namespace

// ---- Load and the file loop ------------------------------------------------

void SystemTables::Load(ScriptContext* context, ScriptNameResolver* names, ObjectDefinitions* objectDefinitions,
                        TableDataReceiver* shareData, TableDataReceiver* playData) {
  Clear();
  // The environment serves this load only: the first game screen that
  // gives it is deleted long before the tables are, so nothing of it is
  // kept afterwards, also when a table ends the load with its error.
  struct Forget {
    SystemTables& tables;
    ~Forget() {
      tables.objectDefinitions_ = nullptr;
      tables.context_ = nullptr;
      tables.names_ = nullptr;
    }
  } forget{*this};
  objectDefinitions_ = objectDefinitions;
  context_ = context;
  names_ = names;
  // Data.txt goes first because the two receivers below take their variables from shareVariables_
  // and playVariables_, which this call fills.
  LoadData(Path("SVSystem\\Data.txt"));
  if (shareData != nullptr) shareData->TakeVariableDefinitions(*this);
  if (playData != nullptr) playData->TakeVariableDefinitions(*this);
  // The order matters for Char.txt: ParseChar looks its styles up in styles_ and its voice in
  // voices_, so Style.txt and Voice.txt have to be read before it. Moved ahead of them, its first
  // record would end the load.
  LoadTable(Path("SVSystem\\Style.txt"), kLineStyleFile, &SystemTables::ParseStyle);
  LoadTable(Path("SVSystem\\Sound.txt"), kLineSoundFile, &SystemTables::ParseSound);
  LoadTable(Path("SVSystem\\Music.txt"), kLineMusicFile, &SystemTables::ParseMusic);
  LoadTable(Path("SVSystem\\Voice.txt"), kLineVoiceFile, &SystemTables::ParseVoice);
  LoadTable(Path("SVSystem\\Char.txt"), kLineCharFile, &SystemTables::ParseChar);
  LoadTable(Path("SVSystem\\MessageBack.txt"), kLineMessageBackFile, &SystemTables::ParseMessageBack);
  LoadTable(Path("SVSystem\\Episode.txt"), kLineEpisodeFile, &SystemTables::ParseEpisode);
  LoadTable(Path("SVSystem\\GalleryGraphics.txt"), kLineGalleryGraphicsFile, &SystemTables::ParseGalleryGraphics);
  LoadTable(Path("SVSystem\\GalleryMusic.txt"), kLineGalleryMusicFile, &SystemTables::ParseGalleryMusic);
  LoadTable(Path("SVSystem\\GalleryScene.txt"), kLineGallerySceneFile, &SystemTables::ParseGalleryScene);
}

void SystemTables::LoadTable(const Path& path, int32_t line, RecordReader readRecord) {
  // From the pack only: a loose file of the same name is never read.
  const ErrorFileScope reading(path);
  File file;
  const int32_t result = file.OpenRead(path, false);
  if (result != 0) ShowLoadErrorAndExit(kSourceSystemTableReaders, line, static_cast<uint32_t>(result));
  const std::string tableFolder = FolderOf(path);
  std::string basePath = tableFolder;
  DefinitionReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()));
  reader.SetBasePath(basePath);
  try {
    // Each pass handles one directive or one whole record. The token is only peeked at, so
    // anything other than "#" is still there for the record reader, which must consume its record
    // or the loop would not move on.
    while (!reader.IsAtEnd()) {
      std::string token;
      if (reader.Peek(token) == kTokenSymbol && token == "#") {
        reader.Skip();
        ReadBasePathDirective(reader, tableFolder, basePath);
        // The new folder holds for the records that follow, until the next directive. It is needed
        // in two places: the reader has it for File slots, and the gallery readers get basePath as
        // an argument to resolve the names they take out of strings.
        reader.SetBasePath(basePath);
        continue;
      }
      (this->*readRecord)(reader, basePath);
    }
  } catch (const CException&) {
    // A throw anywhere in a record ends the load here; no record is skipped. The line number
    // passed in is what tells the tables apart in the report.
    ReportFatalError(kSourceSystemTableReaders, line, 0, kScriptCaption, kScriptMessage);
  }
}

// ---- Data.txt --------------------------------------------------------------

void SystemTables::LoadData(const Path& path) {
  shareVariables_.Clear();
  playVariables_.Clear();
  const ErrorFileScope reading(path);
  File file;
  const int32_t result = file.OpenRead(path, false);
  if (result != 0) ShowLoadErrorAndExit(kSourceSystemTableReaders, kLineDataOpen, static_cast<uint32_t>(result));
  DefinitionReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()));
  try {
    for (;;) {
      std::string word;
      const int kind = reader.ReadToken(word);
      // The text may end only here, between two definitions. If it runs out inside one, the next
      // check in ParseVariableDefinition reports the missing part.
      if (kind == kScanEnd) break;
      if (kind == kScanMismatch) Sintax(kLineDataNothingReadable);
      if (kind != kTokenIdentifier) Sintax(kLineDataNotIdentifier);
      if (word == "share") {
        ParseVariableDefinition(reader, shareVariables_);
      } else if (word == "play") {
        ParseVariableDefinition(reader, playVariables_);
      } else {
        Sintax(kLineDataNotShareOrPlay);
      }
    }
  } catch (const CException&) {
    ReportFatalError(kSourceSystemTableReaders, kLineDataScriptError, 0, kScriptCaption, kScriptMessage);
  }
}

// Reads what follows "share" or "play": a type word, "$", the name, "=", a constant and ";". The
// form is checked to its end before the type word is judged, so a definition with both an unknown
// type and a missing semicolon is reported for the semicolon.
void SystemTables::ParseVariableDefinition(DefinitionReader& reader, VariableTable& target) {
  std::string typeWord;
  if (!reader.ReadIdentifier(typeWord)) Sintax(kLineDataTypeWord);
  if (!reader.AcceptSymbol("$")) Sintax(kLineDataDollar);
  std::string name;
  if (!reader.ReadIdentifier(name)) Sintax(kLineDataName);
  if (!reader.AcceptSymbol("=")) Sintax(kLineDataEquals);
  Variant value;
  {
    // The compiler gets no context, as only a constant is allowed here. It reads from the reader's
    // own scanner, so the reader goes on right behind the value and finds the semicolon next.
    ScriptCompiler compiler(nullptr, nullptr, 0);
    compiler.ParseConstantValue(reader.Scanner(), value);
  }
  if (value.Kind() == TypeKind::None) Sintax(kLineDataNoValue);
  if (!reader.AcceptSymbol(";")) Sintax(kLineDataSemicolon);
  const TypeSpec declared = TypeSpecOfName(typeWord);
  if (declared.Kind() == TypeKind::None) Sintax(kLineDataUnknownType);
  if (declared.Kind() == TypeKind::Void) Sintax(kLineDataVoidType);
  // No conversion: 1 is no float and 1.0 no int.
  if (!declared.IsPlain(TypeKind::Variant) && value.Type() != declared) Sintax(kLineDataTypeMismatch);
  // Both tables are searched whatever the target is, so a name can exist only once over share and
  // play together. "share" $a followed by "play" $a stops at the first of these two checks.
  if (shareVariables_.Contains(name)) Sintax(kLineDataShareTaken);
  if (playVariables_.Contains(name)) Sintax(kLineDataPlayTaken);
  // The declared type is stored beside the value, so a variable declared as Variant stays one even
  // when its first value is an int.
  target.Set(name, Variable(declared, value));
}

// ---- Sound, music, message-back, voice, episode ----------------------------

namespace {

// Serves the sound, music and message-back tables, whose records are a name and a file; twiceLine
// is the only thing that lets the report say which table had the duplicate.
void ReadPathRecord(DefinitionReader& reader, std::map<std::string, std::unique_ptr<PathEntry>>& table,
                    int32_t twiceLine) {
  auto entry = std::make_unique<PathEntry>();
  // The file is tested inside ReadValues, before the name is.
  reader.ReadValues(DefinitionSlot::String(entry->name), DefinitionSlot::File(entry->path));
  if (table.count(entry->name) != 0) Sintax(twiceLine);
  // The name is copied before the entry is moved. In one argument list, std::move(entry) could
  // take effect before entry->name is read, which would then go through a null pointer.
  const std::string name = entry->name;
  Insert(table, name, std::move(entry));
}

}  // namespace

void SystemTables::ParseSound(DefinitionReader& reader, const std::string&) {
  ReadPathRecord(reader, sounds_, kLineSoundTwice);
}

void SystemTables::ParseMusic(DefinitionReader& reader, const std::string&) {
  ReadPathRecord(reader, musics_, kLineMusicTwice);
}

void SystemTables::ParseMessageBack(DefinitionReader& reader, const std::string&) {
  ReadPathRecord(reader, messageBacks_, kLineMessageBackTwice);
}

void SystemTables::ParseVoice(DefinitionReader& reader, const std::string&) {
  auto entry = std::make_unique<VoiceEntry>();
  std::string group;
  reader.ReadValues(DefinitionSlot::String(entry->name), DefinitionSlot::String(group));
  // Tested ahead of the group word, so a repeated name with a wrong group is reported as a
  // duplicate.
  if (voices_.count(entry->name) != 0) Sintax(kLineVoiceTwice);
  if (group == "Male") {
    entry->group = kVoiceGroupMale;
  } else if (group == "Female") {
    entry->group = kVoiceGroupFemale;
  } else {
    Sintax(kLineVoiceGroup);
  }
  const std::string name = entry->name;
  Insert(voices_, name, std::move(entry));
}

void SystemTables::ParseEpisode(DefinitionReader& reader, const std::string&) {
  auto entry = std::make_unique<EpisodeEntry>();
  reader.ReadValues(DefinitionSlot::String(entry->name), DefinitionSlot::File(entry->savePicture),
                    DefinitionSlot::File(entry->logPicture));
  if (episodes_.count(entry->name) != 0) Sintax(kLineEpisodeTwice);
  const std::string name = entry->name;
  Insert(episodes_, name, std::move(entry));
}

// ---- Style and Char ----------------------------------------------------------

namespace {

// "name = literal" pairs separated by blanks; string values in single
// quotes (the text itself stands in double quotes).
void ParseStyleParameters(const std::string& text, CommandValue& out) {
  OperatorTable symbols;
  symbols.RegisterDefaults();
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(symbols);
  // The pairs follow each other with no comma: "size = 24 face = 'M'" adds two values, while a
  // comma would be met where a name is expected and stop the load. A blank text adds nothing,
  // which leaves the style at its defaults.
  while (!scanner.IsAtEnd()) {
    std::string name;
    if (scanner.ReadToken(name) != kTokenIdentifier) Sintax(kLineStyleParamName);
    if (scanner.ExpectSymbol("=") != kScanOk) Sintax(kLineStyleParamEquals);
    Variant value;
    ParseValueExpression(scanner, value, true, false);
    out.AddValue(name, value);
  }
}

}  // namespace

void SystemTables::ParseStyle(DefinitionReader& reader, const std::string&) {
  auto entry = std::make_unique<StyleEntry>();
  std::string parameters;
  reader.ReadValues(DefinitionSlot::String(entry->name), DefinitionSlot::String(parameters));
  if (styles_.count(entry->name) != 0) Sintax(kLineStyleTwice);
  CommandValue command("Style");
  ParseStyleParameters(parameters, command);

  // The values from here to lineMin are the defaults, and BindParams overwrites those the record
  // names. A record with only "size = 24" keeps face "G", white text, interval 100 and a line
  // space of 8.
  uint32_t color = 0xFFFFFFFFu;
  std::string face = "G";
  int32_t size = 32;
  uint32_t rim = 0;
  uint32_t shadow = 0;
  int32_t interval = 100;
  int32_t speed = 100;
  std::string effect;
  int32_t charSpace = 0, rubySize = 8, rubyOffset = 0, lineSpace = 8, lineMin = 16;
  command.BindParams({Bind<kBindColor>("color", color), Bind<kBindString>("face", face),
                      Bind<kBindInt>("size", size), Bind<kBindColor>("rim", rim),
                      Bind<kBindColor>("shadow", shadow), Bind<kBindInt>("interval", interval),
                      Bind<kBindInt>("speed", speed), Bind<kBindString>("effect", effect),
                      Bind<kBindInt>("char_space", charSpace), Bind<kBindInt>("ruby_size", rubySize),
                      Bind<kBindInt>("ruby_offset", rubyOffset), Bind<kBindInt>("line_space", lineSpace),
                      Bind<kBindInt>("line_min", lineMin)});

  TextStyle& style = entry->style;
  style.size = size;
  style.color = color;
  style.shadow = shadow;
  style.rim = rim;
  style.face = face;
  // These four and the sound have no parameter in Style.txt, so every style from the table starts
  // without them.
  style.bold = style.italic = style.strike = style.under = 0;
  // A missing effect is stored as 1 directly; ParseCharEffect sees only words that were written.
  style.effect = effect.empty() ? 1 : ParseCharEffect(effect);
  style.interval = static_cast<uint32_t>(interval);
  style.speed = speed;
  style.sound = Path();
  entry->charSpace = charSpace;
  entry->rubySize = rubySize;
  entry->rubyOffset = rubyOffset;
  entry->lineSpace = lineSpace;
  entry->lineMin = lineMin;
  const std::string name = entry->name;
  Insert(styles_, name, std::move(entry));
}

// None of the references is optional: both styles, the balloon shape and the voice must be known,
// or the load stops. The checks run in the order below, not in the order of the fields, so with
// two bad styles the balloon style is the one reported.
void SystemTables::ParseChar(DefinitionReader& reader, const std::string&) {
  auto entry = std::make_unique<CharEntry>();
  reader.ReadValues(DefinitionSlot::String(entry->name), DefinitionSlot::String(entry->voice),
                    DefinitionSlot::File(entry->messageNamePicture), DefinitionSlot::String(entry->messageStyle),
                    DefinitionSlot::String(entry->balloonStyle), DefinitionSlot::String(entry->balloonShape),
                    DefinitionSlot::File(entry->logNamePicture));
  if (chars_.count(entry->name) != 0) Sintax(kLineCharTwice);
  if (styles_.count(entry->balloonStyle) == 0) Sintax(kLineCharBalloonStyle);
  if (styles_.count(entry->messageStyle) == 0) Sintax(kLineCharMessageStyle);
  // BalloonShapeKind answers 0 for a word it does not know, so 0 cannot serve as a valid shape.
  if (BalloonShapeKind(entry->balloonShape) == 0) Sintax(kLineCharBalloonShape);
  if (voices_.count(entry->voice) == 0) Sintax(kLineCharVoice);
  // Not a field of the record: each character gets this same style name.
  entry->textStyle = "Text";
  const std::string name = entry->name;
  Insert(chars_, name, std::move(entry));
}

// ---- Gallery tables ----------------------------------------------------------

std::string SystemTables::ReadGalleryTarget(DefinitionReader& reader, bool& hasCondition, Expression& condition,
                                            const TargetSites& sites) const {
  // Accepts two forms: a bare word or string, which is the target itself, or "{ condition : target
  // }". The caller passes its own report lines in sites, since the graphics and music tables share
  // this code.
  std::string token;
  const int kind = reader.ReadToken(token);
  if (kind == kTokenSymbol && token == "{") {
    hasCondition = true;
    {
      // The expression is compiled straight from the reader's scanner and must leave the ":"
      // unread for the check that follows. context_ and names_ are set only while Load runs, so
      // this cannot be called at another time.
      ScriptEnvironment environment(context_, names_);
      environment.CompileExpression(condition, reader.Scanner(), true);
    }
    CheckCondition(condition);
    if (reader.Scanner().ExpectSymbol(":") != kScanOk) Sintax(sites.colon);
    std::string target;
    // With the target left out, as in "{ condition : }", the closing brace is taken as the target
    // here and the next check fails for want of a second one.
    reader.ReadToken(target);  // whatever kind of token it is
    if (reader.Scanner().ExpectSymbol("}") != kScanOk) Sintax(sites.brace);
    return target;
  }
  // A symbol other than "{" gets its own report. What is left for the last check is the remaining
  // kinds, such as a number or the end of the text.
  if (kind == kTokenSymbol) Sintax(sites.symbol);
  if (kind == kTokenIdentifier || kind == kTokenString || kind == kTokenQuoted) {
    hasCondition = false;
    return token;
  }
  Sintax(sites.token);
}

void SystemTables::SetGalleryGraphicsTarget(GalleryGraphicsEntry& entry, const std::string& basePath,
                                            const std::string& text) {
  // A dot alone decides the kind: "a01.png" is a file, resolved against the current base path, and
  // "a01" is the name of an object definition.
  if (FindSjisChar(text, '.') >= 0) {
    entry.isFile = true;
    entry.file = ResolvePath(basePath, text);
    return;
  }
  // A name has to be known at load time. When Load was given no object definitions, every name
  // therefore fails and only files can be listed.
  entry.isFile = false;
  entry.name = text;
  // Only top-level definitions count; those of char and face blocks do not.
  if (objectDefinitions_ == nullptr || objectDefinitions_->Find(text) == nullptr) {
    Sintax(kLineGraphicsUnknownDefinition);
  }
}

void SystemTables::SetGalleryMusicTarget(GalleryMusicEntry& entry, const std::string& basePath,
                                         const std::string& text) {
  if (FindSjisChar(text, '.') >= 0) {
    entry.isFile = true;
    entry.file = ResolvePath(basePath, text);
    return;
  }
  // A name missing from Music.txt fails when the gallery plays it.
  entry.isFile = false;
  entry.name = text;
}

void SystemTables::ParseGalleryGraphics(DefinitionReader& reader, const std::string& basePath) {
  std::string thumbnail;
  std::string list;
  reader.ReadValues(DefinitionSlot::String(thumbnail), DefinitionSlot::String(list));
  // The group is added before its list is read, so an empty list still leaves a group with a
  // thumbnail and no entries.
  galleryGraphics_.push_back(std::make_unique<GalleryGraphicsGroup>());
  GalleryGraphicsGroup& group = *galleryGraphics_.back();
  group.thumbnail = ResolvePath(basePath, thumbnail);

  // The list is the content of a string, so it is scanned again by a reader of its own. That
  // reader gets no base path; the outer one is passed to SetGalleryGraphicsTarget instead.
  DefinitionReader entries(list);
  if (entries.IsAtEnd()) return;
  static const TargetSites kSites{kLineGraphicsColon, kLineGraphicsBrace, kLineGraphicsSymbol, kLineGraphicsToken};
  for (;;) {
    group.entries.push_back(std::make_unique<GalleryGraphicsEntry>());
    GalleryGraphicsEntry& entry = *group.entries.back();
    const std::string target = ReadGalleryTarget(entries, entry.hasCondition, entry.condition, kSites);
    SetGalleryGraphicsTarget(entry, basePath, target);
    // The end is tested before and after the comma. "a,b," gives two entries, "a b" stops at the
    // comma check, and "a,,b" stops in ReadGalleryTarget, which meets a symbol where the second
    // target should be.
    if (entries.IsAtEnd()) return;
    if (entries.Scanner().ExpectSymbol(",") != kScanOk) Sintax(kLineGraphicsComma);
    if (entries.IsAtEnd()) return;  // a closing comma is accepted
  }
}

void SystemTables::ParseGalleryMusic(DefinitionReader& reader, const std::string& basePath) {
  auto entry = std::make_unique<GalleryMusicEntry>();
  std::string target;
  reader.ReadValues(DefinitionSlot::File(entry->picture), DefinitionSlot::String(target));
  galleryMusic_.push_back(std::move(entry));
  // The entry is filled through this reference after it was moved into the list. It lives on the
  // heap behind a unique_ptr, so the move does not change its address.
  GalleryMusicEntry& item = *galleryMusic_.back();

  DefinitionReader text(target);
  // A blank target is accepted and leaves an entry with just its picture.
  if (text.IsAtEnd()) return;
  static const TargetSites kSites{kLineMusicColon, kLineMusicBrace, kLineMusicSymbol, kLineMusicToken};
  const std::string written = ReadGalleryTarget(text, item.hasCondition, item.condition, kSites);
  SetGalleryMusicTarget(item, basePath, written);
  // One target per record, unlike the graphics list: "a, b" ends here because text remains after
  // "a".
  if (!text.IsAtEnd()) Sintax(kLineMusicTrailing);
}

void SystemTables::ParseGalleryScene(DefinitionReader& reader, const std::string&) {
  auto entry = std::make_unique<GallerySceneEntry>();
  std::string kind;
  std::string condition;
  reader.ReadValues(DefinitionSlot::File(entry->thumbnail), DefinitionSlot::String(kind),
                    DefinitionSlot::File(entry->sceneFile), DefinitionSlot::String(condition));
  // The three words are compared exactly, so another spelling or letter case ends the load.
  if (kind == "QZR") {
    entry->kind = kGallerySceneQzr;
  } else if (kind == "ADV_QZR") {
    entry->kind = kGallerySceneAdvQzr;
  } else if (kind == "ADV_MSG") {
    entry->kind = kGallerySceneAdvMsg;
  } else {
    Sintax(kLineSceneKind);
  }
  galleryScenes_.push_back(std::move(entry));
  // Here the condition is a field of its own and is compiled from that text, not taken from a "{
  // condition : target }" form, so the scene file needs no parsing.
  galleryScenes_.back()->condition = CompileCondition(condition);
}
