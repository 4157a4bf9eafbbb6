#pragma once
// The named visual objects of "SVSystem/Object.txt": backgrounds, sprites
// and character pictures that scenarios show by name. A definition says
// which decor to build (a picture, a framed picture, a filled rectangle or
// an object of a class written in the file) and with which settings. They
// stand at the top level, or in named char blocks (looked up by the
// character commands) and face blocks (by the face commands).
//
//   #base_path "../General/Chara"        // picture folder, from this file's folder
//   image* { blend = "Normal" }          // added to every later image definition
//   image Sky { src = "sky.png", oy = "Top" }
//   color Black { color = black }
//   char Akane { image Smile { src = "akane_smile.png", x_define = "L: 200, R: 600" } }
//   face Akane { image Smile { src = "akane_face.png" } }
//   class Snow Snow { method Snow { ... } }
//
// The file is trusted data: every error shows its box and ends the program.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"
#include "script/vm/ScriptCache.h"

class Decor;
class FreeFormScanner;

// Source-file id of the object definitions' reports.
enum : int { kSourceObjectDefinitions = 80102 };

enum ObjectDefinitionKind : int32_t {
  kObjectClass = 1,
  kObjectColor = 2,
  kObjectImage = 3,
  kObjectFrame = 4,
};

// Where a definition stands: the top level, a char block, a face block.
enum ObjectDefinitionContext : int32_t {
  kObjectTopLevel = 1,
  kObjectInChar = 2,
  kObjectInFace = 3,
};

class ObjectDefinition {
 public:
  virtual ~ObjectDefinition() = default;
  virtual int32_t Kind() const = 0;

  Variant ox;  // a number, a percent or an origin word; empty for classes
  Variant oy;
  std::map<std::string, int32_t> xDefine;  // named horizontal positions
  std::map<std::string, int32_t> yDefine;
};

class ClassDefinition : public ObjectDefinition {
 public:
  int32_t Kind() const override { return kObjectClass; }
  std::string className;  // equal to the definition name
};

class ColorDefinition : public ObjectDefinition {
 public:
  int32_t Kind() const override { return kObjectColor; }
  uint32_t color = 0xFF000000u;
  int32_t w = 800;
  int32_t h = 600;
  uint32_t blend = 1;
};

class ImageDefinition : public ObjectDefinition {
 public:
  int32_t Kind() const override { return kObjectImage; }
  Path picture;  // absolute, known to exist in its pack when read
  uint32_t blend = 1;
  uint8_t sampling = 0;  // 0 "Nearest", 1 "BieLinear"
};

class FrameDefinition : public ImageDefinition {
 public:
  int32_t Kind() const override { return kObjectFrame; }
  uint32_t shape = 0;  // outline style code
  uint32_t color = 0xFF000000u;
  int32_t thick = 3;
};

using ObjectDefinitionMap = std::map<std::string, std::unique_ptr<ObjectDefinition>>;

// Told about each picture a definition's decor shows (the share data's
// seen-picture record), with the picture's path relative to the base folder.
class SeenImageRecorder {
 public:
  virtual ~SeenImageRecorder() = default;
  virtual void MarkImageSeen(const std::string& relativePath) = 0;
};

class ObjectDefinitions {
 public:
  // The one catalogue of the process.
  static ObjectDefinitions& Instance();

  ObjectDefinitions();
  ObjectDefinitions(const ObjectDefinitions&) = delete;
  ObjectDefinitions& operator=(const ObjectDefinitions&) = delete;
  virtual ~ObjectDefinitions();

  // Reads the file; every error ends the program.
  void Load(const Path& path);
  // Deletes every definition, block and kind default (the compiled classes
  // stay in the object programs).
  void Clear();

  // Null when not defined.
  const ObjectDefinition* Find(const std::string& name) const;
  const ObjectDefinition* FindInChar(const std::string& block, const std::string& entry) const;
  const ObjectDefinition* FindInFace(const std::string& block, const std::string& entry) const;

  // A new decor for the definition at (0, 0), depth 0, owned by the caller;
  // null for a kind outside 1 to 4. With markSeen an image or frame
  // definition's picture is first told to the recorder (when one is set).
  Decor* CreateDecor(const ObjectDefinition& definition, bool markSeen) const;
  void SetSeenImageRecorder(SeenImageRecorder* recorder) { seenRecorder_ = recorder; }

  // The program the class definitions are compiled into, under this path
  // in ObjectPrograms().
  static const char* ObjectProgramPath() { return "Object"; }
  ScriptCache& ObjectPrograms() { return objectPrograms_; }

  const ObjectDefinitionMap& Definitions() const { return definitions_; }
  const std::map<std::string, std::unique_ptr<ObjectDefinitionMap>>& CharBlocks() const { return charBlocks_; }
  const std::map<std::string, std::unique_ptr<ObjectDefinitionMap>>& FaceBlocks() const { return faceBlocks_; }
  const std::map<std::string, std::unique_ptr<CommandValue>>& KindDefaults() const { return kindDefaults_; }

  // ---- The parts of the reader. ----
  void ParseImage(int32_t context, FreeFormScanner& scanner, const std::string& name, ObjectDefinitionMap& target);
  void ParseFrame(int32_t context, FreeFormScanner& scanner, const std::string& name, ObjectDefinitionMap& target);
  void ParseColor(int32_t context, FreeFormScanner& scanner, const std::string& name, ObjectDefinitionMap& target);
  void ParseClass(int32_t context, FreeFormScanner& scanner, const std::string& name, ObjectDefinitionMap& target,
                  ScriptCache& programs);
  // "name: value, name: value" of integer constants into out.
  static void ParsePositionList(const std::string& text, std::map<std::string, int32_t>& out);
  // "{" [name "=" literal {"," name "=" literal}] "}" as a command value
  // named after the kind word.
  static CommandValue ReadParameterBlock(FreeFormScanner& scanner, const std::string& kindWord);

 private:
  void ParseTopLevel(FreeFormScanner& scanner);
  void ParseBlock(FreeFormScanner& scanner, const std::string& blockName, bool face);
  void ParseDefinition(int32_t context, const std::string& kindWord, FreeFormScanner& scanner,
                       const std::string& name, ObjectDefinitionMap& target);
  void ReadKindDefaults(FreeFormScanner& scanner, const std::string& kindWord);
  void ApplyKindDefaults(const std::string& kindWord, CommandValue& block) const;
  // The steps image, frame and colour definitions share.
  CommandValue ReadDefinitionBlock(const std::string& kindWord, FreeFormScanner& scanner) const;
  void StorePicture(ObjectDefinition& definition, ObjectDefinitionMap& target, const std::string& name,
                    const std::string& xDefine, const std::string& yDefine);

  ObjectDefinitionMap definitions_;
  std::map<std::string, std::unique_ptr<ObjectDefinitionMap>> charBlocks_;
  std::map<std::string, std::unique_ptr<ObjectDefinitionMap>> faceBlocks_;
  ScriptCache objectPrograms_;
  std::map<std::string, std::unique_ptr<CommandValue>> kindDefaults_;
  std::string fileFolder_;
  std::string basePath_;
  Path filePath_;
  SeenImageRecorder* seenRecorder_ = nullptr;
};
