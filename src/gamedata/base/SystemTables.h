#pragma once
// The game's fixed data tables, read once from the eleven files of the
// "SVSystem/" pack by the first game screen: the share and play variable
// definitions ("Data.txt"), the text styles, sound effects, music, voices,
// characters, message-window backgrounds, episodes and the three gallery
// lists. Scenarios, screens and the gallery name these things; the tables
// turn a name into its record, and a name that is not defined ends the
// program.
//
// The files are trusted data: every error shows its box and ends the
// program (CException_Internal travels to the top); there is no partial
// table.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "script/values/Expression.h"
#include "script/values/Variables.h"
#include "text/TextStyle.h"

class DefinitionReader;
class ObjectDefinitions;
class ScriptContext;
class ScriptNameResolver;
class SystemTables;

// Source-file ids of the tables' reports: the look-ups and the operations
// the readers share, and the readers themselves.
enum : int {
  kSourceSystemTables = 80013,
  kSourceSystemTableReaders = 80015,
};

// A name that stands for a file (Sound, Music and MessageBack tables).
struct PathEntry {
  std::string name;
  Path path;  // absolute, known to exist in its pack when read
};

enum VoiceGroup : uint32_t {
  kVoiceGroupMale = 1,
  kVoiceGroupFemale = 2,
  kVoiceGroupOther = 3,  // has a volume of its own; no table word gives it
};

struct VoiceEntry {
  std::string name;
  uint32_t group = kVoiceGroupMale;
};

struct EpisodeEntry {
  std::string name;
  Path savePicture;  // shown on a save slot saved in the episode
  Path logPicture;   // the episode's heading in the backlog
};

struct StyleEntry {
  std::string name;
  TextStyle style;  // bold, italic, strike and under always off; no sound
  int32_t charSpace = 0;
  int32_t rubySize = 8;
  int32_t rubyOffset = 0;
  int32_t lineSpace = 8;
  int32_t lineMin = 16;
};

struct CharEntry {
  std::string name;
  std::string voice;            // a Voice table name
  Path messageNamePicture;      // the name plate of a single speaker
  std::string messageStyle;     // a Style table name
  std::string textStyle;        // always "Text"
  std::string balloonStyle;     // a Style table name
  std::string balloonShape;     // a balloon shape name
  Path logNamePicture;          // the backlog's picture of a single speaker
};

struct GalleryGraphicsEntry {
  bool isFile = false;        // a picture file, else a top-level object definition
  bool hasCondition = false;  // unlocked by the condition, else by the seen record
  std::string name;           // the definition (isFile false)
  Path file;                  // the picture (isFile true)
  Expression condition;       // a bool expression (hasCondition true)
};

struct GalleryGraphicsGroup {
  Path thumbnail;
  std::vector<std::unique_ptr<GalleryGraphicsEntry>> entries;  // file order
};

struct GalleryMusicEntry {
  bool isFile = false;        // a sound file, else a Music table name
  bool hasCondition = false;  // unlocked by the condition, else by the heard record
  Path picture;
  std::string name;
  Path file;
  Expression condition;
};

enum GallerySceneKind : uint32_t {
  kGallerySceneQzr = 1,
  kGallerySceneAdvQzr = 2,
  kGallerySceneAdvMsg = 3,
};

struct GallerySceneEntry {
  Path thumbnail;
  uint32_t kind = kGallerySceneQzr;
  Path sceneFile;
  Expression condition;
};

// What the tables tell the share data and the play data while they load:
// right after "Data.txt" both take their variables from the definitions.
class TableDataReceiver {
 public:
  virtual ~TableDataReceiver() = default;
  virtual void TakeVariableDefinitions(SystemTables& tables) = 0;
};

class SystemTables {
 public:
  // The one object of the process.
  static SystemTables& Instance();

  SystemTables() = default;
  SystemTables(const SystemTables&) = delete;
  SystemTables& operator=(const SystemTables&) = delete;
  virtual ~SystemTables();

  // Fills every table in the fixed order (Data.txt, then share data and
  // play data take their variables, then Style, Sound, Music, Voice, Char,
  // MessageBack, Episode and the three gallery tables). Conditions are
  // compiled against context and names (either may be null); object
  // definitions (may be null: then no gallery definition name is known)
  // must already be loaded. shareData and playData may be null. None of
  // them is kept after the load.
  void Load(ScriptContext* context, ScriptNameResolver* names, ObjectDefinitions* objectDefinitions,
            TableDataReceiver* shareData, TableDataReceiver* playData);
  // Deletes every record of the seven maps and the three lists; the variable
  // definitions stay.
  void Clear();

  // Look-ups: a name that the table does not hold is a fatal "Internal
  // Error".
  const PathEntry& GetSound(const std::string& name) const;
  const PathEntry& GetMusic(const std::string& name) const;
  const StyleEntry& GetStyle(const std::string& name) const;
  const CharEntry& GetChar(const std::string& name) const;
  const PathEntry& GetMessageBack(const std::string& name) const;
  const VoiceEntry& GetVoice(const std::string& name) const;
  const EpisodeEntry& GetEpisode(const std::string& name) const;

  bool HasChar(const std::string& name) const { return chars_.count(name) != 0; }
  bool HasMessageBack(const std::string& name) const { return messageBacks_.count(name) != 0; }
  bool HasEpisode(const std::string& name) const { return episodes_.count(name) != 0; }

  // Whether a gallery graphics entry names this object definition (byte for
  // byte), or this picture file (same file: equal lower-case absolute
  // forms).
  bool IsGalleryGraphicsDefinition(const std::string& name) const;
  bool IsGalleryGraphicsImage(const Path& file) const;
  // The same over the gallery music entries: a Music table name, a file.
  bool IsGalleryMusicName(const std::string& name) const;
  bool IsGalleryMusicFile(const Path& file) const;

  // The tables themselves, for the screens and the user data.
  const VariableTable& ShareVariableDefinitions() const { return shareVariables_; }
  const VariableTable& PlayVariableDefinitions() const { return playVariables_; }
  const std::map<std::string, std::unique_ptr<PathEntry>>& Sounds() const { return sounds_; }
  const std::map<std::string, std::unique_ptr<PathEntry>>& Musics() const { return musics_; }
  const std::map<std::string, std::unique_ptr<StyleEntry>>& Styles() const { return styles_; }
  const std::map<std::string, std::unique_ptr<CharEntry>>& Chars() const { return chars_; }
  const std::map<std::string, std::unique_ptr<PathEntry>>& MessageBacks() const { return messageBacks_; }
  const std::map<std::string, std::unique_ptr<VoiceEntry>>& Voices() const { return voices_; }
  const std::map<std::string, std::unique_ptr<EpisodeEntry>>& Episodes() const { return episodes_; }
  const std::vector<std::unique_ptr<GalleryGraphicsGroup>>& GalleryGraphics() const { return galleryGraphics_; }
  const std::vector<std::unique_ptr<GalleryMusicEntry>>& GalleryMusic() const { return galleryMusic_; }
  const std::vector<std::unique_ptr<GallerySceneEntry>>& GalleryScenes() const { return galleryScenes_; }

  // ---- What the readers share. ----
  // CombinePath(base, file) as a path that its pack must hold, else the
  // "Load Error" box.
  static Path ResolvePath(const std::string& basePath, const std::string& file);
  // A gallery condition must have compiled to a plain bool expression.
  static void CheckCondition(const Expression& condition);
  // The whole text as one bool expression in the environment given to Load
  // while it runs (afterwards in none: constants and built-ins only).
  Expression CompileCondition(const std::string& text) const;
  // After "#": "base_path" and a double-quoted folder, taken relative to
  // the table's own folder.
  static void ReadBasePathDirective(DefinitionReader& reader, const std::string& tableFolder, std::string& basePath);

  // ---- The readers (one record each; Data.txt whole). ----
  void LoadData(const Path& path);
  void ParseVariableDefinition(DefinitionReader& reader, VariableTable& target);
  void ParseStyle(DefinitionReader& reader, const std::string& basePath);
  void ParseSound(DefinitionReader& reader, const std::string& basePath);
  void ParseMusic(DefinitionReader& reader, const std::string& basePath);
  void ParseVoice(DefinitionReader& reader, const std::string& basePath);
  void ParseChar(DefinitionReader& reader, const std::string& basePath);
  void ParseMessageBack(DefinitionReader& reader, const std::string& basePath);
  void ParseEpisode(DefinitionReader& reader, const std::string& basePath);
  void ParseGalleryGraphics(DefinitionReader& reader, const std::string& basePath);
  void ParseGalleryMusic(DefinitionReader& reader, const std::string& basePath);
  void ParseGalleryScene(DefinitionReader& reader, const std::string& basePath);
  void SetGalleryGraphicsTarget(GalleryGraphicsEntry& entry, const std::string& basePath, const std::string& text);
  void SetGalleryMusicTarget(GalleryMusicEntry& entry, const std::string& basePath, const std::string& text);

 private:
  using RecordReader = void (SystemTables::*)(DefinitionReader&, const std::string&);
  // The loop every table file but Data.txt shares.
  void LoadTable(const Path& path, int32_t line, RecordReader reader);
  // "{" condition ":" target "}" or a plain target, for both gallery lists.
  struct TargetSites {
    int32_t colon, brace, symbol, token;
  };
  std::string ReadGalleryTarget(DefinitionReader& reader, bool& hasCondition, Expression& condition,
                                const TargetSites& sites) const;

  ObjectDefinitions* objectDefinitions_ = nullptr;
  ScriptContext* context_ = nullptr;
  ScriptNameResolver* names_ = nullptr;
  VariableTable shareVariables_;
  VariableTable playVariables_;
  std::map<std::string, std::unique_ptr<PathEntry>> sounds_;
  std::map<std::string, std::unique_ptr<PathEntry>> musics_;
  std::map<std::string, std::unique_ptr<StyleEntry>> styles_;
  std::map<std::string, std::unique_ptr<CharEntry>> chars_;
  std::map<std::string, std::unique_ptr<PathEntry>> messageBacks_;
  std::map<std::string, std::unique_ptr<VoiceEntry>> voices_;
  std::map<std::string, std::unique_ptr<EpisodeEntry>> episodes_;
  std::vector<std::unique_ptr<GalleryGraphicsGroup>> galleryGraphics_;
  std::vector<std::unique_ptr<GalleryMusicEntry>> galleryMusic_;
  std::vector<std::unique_ptr<GallerySceneEntry>> galleryScenes_;
};

// The balloon shape number (1 to 92) of a shape name, 0 for a name that is
// no shape; exact names.
int32_t BalloonShapeKind(const std::string& name);
// The type of a type word of Data.txt: bool, int, float, percent, color,
// string, command, variant and void; kind 0 for any other word.
TypeSpec TypeSpecOfName(const std::string& word);
