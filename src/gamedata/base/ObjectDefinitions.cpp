/*
 * Reads the object definition script into maps of named visual objects and builds decors from them
 * on request. Load goes through the file once from top to bottom, so directives and kind defaults
 * affect only the definitions after them. Image, frame and color definitions become plain settings
 * in the top-level map or in the map of their char or face block. Class bodies are compiled into
 * one shared program, and their definition keeps just the class name. Lookups return pointers into
 * these maps, and CreateDecor picks the decor type from the kind of the definition. A reading
 * error ends the program, so the parse methods return no error codes.
 */
#include "gamedata/base/ObjectDefinitions.h"

#include <utility>

#include "commands/TreeOperations.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "core/TextScanner.h"
#include "decor/ImageBase.h"
#include "decor/ObjectBase.h"
#include "decors/ColorDecor.h"
#include "decors/FrameDecor.h"
#include "decors/OutlineDecor.h"
#include "graphics/kernels/BlendMode.h"
#include "script/values/Expression.h"
#include "script/values/LiteralParser.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

// Report sites of this file (source file kSourceObjectDefinitions).
enum : int32_t {
  kLineOpen = 48,
  kLineScriptError = 62,
  // The top level.
  kLineDirectiveNotIdentifier = 241,
  kLineDirectiveNotString = 247,
  kLineDirectiveNotBasePath = 252,
  kLineTopSymbol = 257,
  kLineAfterKindWord = 270,
  kLineUnknownKindWord = 278,
  kLineTopToken = 282,
  // Position lists.
  kLinePositionName = 296,
  kLinePositionColon = 298,
  kLinePositionNoRoot = 302,
  kLinePositionNotConstant = 304,
  kLinePositionNotInt = 307,
  kLinePositionComma = 313,
  // Class definitions.
  kLineClassTwice = 386,
  kLineNoObjectProgram = 390,
  // A class named unlike its definition: its decor would ask for a class
  // the program does not hold, so the file is refused here.
  kLineClassNameDiffers = 394,
  // Colour definitions.
  kLineColorTwice = 404,
  kLineColorWidth = 442,
  kLineColorHeight = 444,
  kLineColorBlend = 447,
  // Image definitions.
  kLineImageTwice = 466,
  kLineImageMissing = 505,
  kLineImageBlend = 509,
  kLineImageSampling = 515,
  // Frame definitions.
  kLineFrameTwice = 535,
  kLineFrameMissing = 580,
  kLineFrameBlend = 584,
  kLineFrameSampling = 590,
  kLineFrameShape = 595,
  kLineFrameThick = 597,
  // Char blocks, then face blocks.
  kLineCharTwice = 618,
  kLineCharBrace = 622,
  kLineCharToken = 635,
  kLineCharEntryName = 640,
  kLineCharInChar = 646,
  kLineCharFaceInChar = 647,
  kLineCharUnknownKind = 648,
  kLineFaceTwice = 655,
  kLineFaceBrace = 659,
  kLineFaceToken = 672,
  kLineFaceEntryName = 677,
  kLineFaceCharInFace = 683,
  kLineFaceInFace = 684,
  kLineFaceUnknownKind = 685,
  // Parameter blocks.
  kLineBlockOpenUnreadable = 698,
  kLineBlockOpen = 699,
  kLineBlockPeek = 703,
  kLineBlockName = 722,
  kLineBlockNameMissing = 724,
  kLineBlockEquals = 739,
  kLineBlockAfterValue = 752,
  kLineBlockSeparator = 756,
  kLineBlockFailed = 770,
};

const char kSintaxCaption[] = "Sintax Error";
const char kSintaxMessage[] = "スクリプト解析中に不正な処理を行いました";
// Used by Load alone, for a CException that leaves the parser. Failed syntax checks report the
// pair above instead.
const char kScriptCaption[] = "Script Error";
const char kScriptMessage[] = "スクリプト処理中に不正な処理を行いました";

// Never returns, and the parse code relies on that: no check below has a return after it, and
// ReadParameterBlock has no value to give once its catch is reached. The line argument tells apart
// the sites that share this one text.
[[noreturn]] void Sintax(int32_t line) {
  ReportFatalError(kSourceObjectDefinitions, line, 0, kSintaxCaption, kSintaxMessage);
}

// Built on the first call and then shared by the file scanner and the position list scanners, so
// both split symbols in the same way. Being static, the table outlives each scanner it is given
// to.
const OperatorTable& StandardSymbols() {
  static const OperatorTable table = [] {
    OperatorTable t;
    t.RegisterDefaults();
    return t;
  }();
  return table;
}

// Relies on the order of the token kinds: a kind below kTokenInteger counts as no usable token.
// ReadParameterBlock tests this first, so that such a token gets another report site than a
// readable token of the wrong kind.
bool IsReadable(int kind) { return kind >= kTokenInteger; }

// The sampling word: "Nearest" 0, "BieLinear" 1 (exact words), else -1.
int SamplingCode(const std::string& word) {
  if (word == "Nearest") return 0;
  if (word == "BieLinear") return 1;
  return -1;
}

}  // namespace

ObjectDefinitions& ObjectDefinitions::Instance() {
  static ObjectDefinitions definitions;
  return definitions;
}

ObjectDefinitions::ObjectDefinitions() : objectPrograms_(nullptr, nullptr) {}

// Clear leaves the compiled programs alone, so they are dropped here in a step of their own, after
// the definitions that name their classes.
ObjectDefinitions::~ObjectDefinitions() {
  Clear();
  objectPrograms_.Clear();
}

// Pointers obtained from the Find methods dangle after this, since the maps own the definitions.
// The recorder and the folder members keep their values; Load sets the folders anew right after
// its call.
void ObjectDefinitions::Clear() {
  definitions_.clear();
  charBlocks_.clear();
  faceBlocks_.clear();
  kindDefaults_.clear();
}

const ObjectDefinition* ObjectDefinitions::Find(const std::string& name) const {
  auto it = definitions_.find(name);
  return it == definitions_.end() ? nullptr : it->second.get();
}

namespace {
// A missing block and a missing entry both give null, so a caller cannot tell the two cases apart.
const ObjectDefinition* FindInBlock(const std::map<std::string, std::unique_ptr<ObjectDefinitionMap>>& blocks,
                                    const std::string& block, const std::string& entry) {
  auto b = blocks.find(block);
  if (b == blocks.end()) return nullptr;
  auto e = b->second->find(entry);
  return e == b->second->end() ? nullptr : e->second.get();
}
}  // namespace

const ObjectDefinition* ObjectDefinitions::FindInChar(const std::string& block, const std::string& entry) const {
  return FindInBlock(charBlocks_, block, entry);
}

const ObjectDefinition* ObjectDefinitions::FindInFace(const std::string& block, const std::string& entry) const {
  return FindInBlock(faceBlocks_, block, entry);
}

// ---- Load and the top level ------------------------------------------------

void ObjectDefinitions::Load(const Path& path) {
  Clear();
  filePath_ = path;
  const std::string& absolute = path.String();
  // The search goes by Shift-JIS characters because the second byte of a two-byte character can
  // equal the backslash; a plain byte search could cut a folder name in the middle of a character.
  const int slash = RFindSjisChar(absolute, '\\');
  // The folder keeps its closing backslash: "C:\Game\SVSystem\Object.txt" gives
  // "C:\Game\SVSystem\". A path without a backslash gives "\" alone.
  fileFolder_ = (slash < 0 ? std::string() : absolute.substr(0, static_cast<size_t>(slash))) + "\\";
  // Until a base_path directive is read, pictures are looked for beside the definition file.
  basePath_ = fileFolder_;
  const ErrorFileScope reading(path);
  File file;
  const int32_t result = file.OpenRead(path, false);
  if (result != 0) ShowLoadErrorAndExit(kSourceObjectDefinitions, kLineOpen, static_cast<uint32_t>(result));
  // The scanner works on the bytes held by file, so file is declared first and is destroyed after
  // it.
  FreeFormScanner scanner(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()), true);
  scanner.SetOperatorTable(StandardSymbols());
  try {
    ParseTopLevel(scanner);
  } catch (const CException&) {
    ReportFatalError(kSourceObjectDefinitions, kLineScriptError, 0, kScriptCaption, kScriptMessage);
  }
}

// Reads one directive, kind default, definition or block per round. What follows the first word
// decides the case: a "*" after it means kind defaults, an identifier means a definition or block
// with that name. The kind word itself is checked only in the second case.
void ObjectDefinitions::ParseTopLevel(FreeFormScanner& scanner) {
  // The program has to be in the cache before the first definition is read, because ParseClass
  // looks it up under this path and ends the program when it finds none.
  objectPrograms_.Put(Path(ObjectProgramPath()), new ProgramModule, false);
  while (!scanner.IsAtEnd()) {
    std::string token;
    const int kind = scanner.ReadToken(token);
    if (kind == kTokenSymbol && token == "#") {
      std::string word;
      if (scanner.ReadToken(word) != kTokenIdentifier) Sintax(kLineDirectiveNotIdentifier);
      // The directive works only at the top level; inside a char or face block the "#" is refused
      // as a token that is not an identifier. It applies to pictures read after it, since
      // ParseImage and ParseFrame join basePath_ with src at the moment they read a definition.
      if (word != "base_path") Sintax(kLineDirectiveNotBasePath);
      std::string folder;
      if (scanner.ReadToken(folder) != kTokenString) Sintax(kLineDirectiveNotString);
      // Always from the file's folder, replacing any earlier value.
      basePath_ = CombinePath(fileFolder_, folder);
      continue;
    }
    if (kind == kTokenSymbol) Sintax(kLineTopSymbol);
    if (kind != kTokenIdentifier) Sintax(kLineTopToken);
    const std::string kindWord = token;
    std::string name;
    const int next = scanner.ReadToken(name);
    if (next == kTokenSymbol && name == "*") {
      ReadKindDefaults(scanner, kindWord);
      continue;
    }
    if (next != kTokenIdentifier) Sintax(kLineAfterKindWord);
    if (kindWord == "image" || kindWord == "frame" || kindWord == "color" || kindWord == "class") {
      ParseDefinition(kObjectTopLevel, kindWord, scanner, name, definitions_);
    } else if (kindWord == "char") {
      ParseBlock(scanner, name, false);
    } else if (kindWord == "face") {
      ParseBlock(scanner, name, true);
    } else {
      Sintax(kLineUnknownKindWord);
    }
  }
}

// The last branch takes every other word as a class, so callers must pass one of the four kind
// words. Both callers compare the word before they come here.
void ObjectDefinitions::ParseDefinition(int32_t context, const std::string& kindWord, FreeFormScanner& scanner,
                                        const std::string& name, ObjectDefinitionMap& target) {
  if (kindWord == "image") {
    ParseImage(context, scanner, name, target);
  } else if (kindWord == "frame") {
    ParseFrame(context, scanner, name, target);
  } else if (kindWord == "color") {
    ParseColor(context, scanner, name, target);
  } else {
    ParseClass(context, scanner, name, target, objectPrograms_);
  }
}

void ObjectDefinitions::ParseBlock(FreeFormScanner& scanner, const std::string& blockName, bool face) {
  auto& blocks = face ? faceBlocks_ : charBlocks_;
  // Char and face blocks have separate maps, so "char Akane" and "face Akane" can stand side by
  // side, while a second "char Akane" ends the program instead of adding to the first.
  if (blocks.count(blockName) != 0) Sintax(face ? kLineFaceTwice : kLineCharTwice);
  if (scanner.ExpectSymbol("{") != kScanOk) Sintax(face ? kLineFaceBrace : kLineCharBrace);
  auto inner = std::make_unique<ObjectDefinitionMap>();
  // The reference is taken before the move. It stays valid because moving the unique_ptr hands
  // over the pointer and leaves the map object where it is.
  ObjectDefinitionMap& entries = *inner;
  blocks.emplace(blockName, std::move(inner));
  const int32_t context = face ? kObjectInFace : kObjectInChar;
  // The end of the file inside a block closes it.
  while (!scanner.IsAtEnd()) {
    std::string token;
    const int kind = scanner.ReadToken(token);
    if (kind == kTokenSymbol && token == "}") return;
    if (kind != kTokenIdentifier) Sintax(face ? kLineFaceToken : kLineCharToken);
    std::string name;
    if (scanner.ReadToken(name) != kTokenIdentifier) Sintax(face ? kLineFaceEntryName : kLineCharEntryName);
    if (token == "image" || token == "frame" || token == "color" || token == "class") {
      ParseDefinition(context, token, scanner, name, entries);
    } else if (token == "char") {
      Sintax(face ? kLineFaceCharInFace : kLineCharInChar);
    } else if (token == "face") {
      Sintax(face ? kLineFaceInFace : kLineCharFaceInChar);
    } else {
      Sintax(face ? kLineFaceUnknownKind : kLineCharUnknownKind);
    }
  }
}

// ---- Parameter blocks and kind defaults --------------------------------------

CommandValue ObjectDefinitions::ReadParameterBlock(FreeFormScanner& scanner, const std::string& kindWord) {
  CommandValue block(kindWord);
  try {
    std::string token;
    const int open = scanner.ReadToken(token);
    if (!IsReadable(open)) Sintax(kLineBlockOpenUnreadable);
    if (open != kTokenSymbol || token != "{") Sintax(kLineBlockOpen);
    // An empty block "{}" is found by peeking, because the loop below insists on a name first. The
    // brace was only looked at, so Skip has to consume it before the return.
    const int peeked = scanner.Peek(token);
    if (!IsReadable(peeked)) Sintax(kLineBlockPeek);
    if (peeked == kTokenSymbol && token == "}") {
      scanner.Skip();
      return block;
    }
    for (;;) {
      std::string name;
      const int kind = scanner.ReadToken(name);
      if (!IsReadable(kind)) Sintax(kLineBlockNameMissing);
      if (kind != kTokenIdentifier) Sintax(kLineBlockName);
      if (scanner.ExpectSymbol("=") != kScanOk) Sintax(kLineBlockEquals);
      Variant value;
      ParseValueExpression(scanner, value, false, false);
      block.AddValue(name, value);
      std::string after;
      const int next = scanner.ReadToken(after);
      if (!IsReadable(next)) Sintax(kLineBlockAfterValue);
      if (next == kTokenSymbol && after == "}") return block;
      // After a comma the loop demands another name, so a trailing comma as in "{ w = 10, }" ends
      // the program at the kLineBlockName check.
      if (next != kTokenSymbol || after != ",") Sintax(kLineBlockSeparator);
    }
  } catch (const CException&) {
    Sintax(kLineBlockFailed);
  }
}

// Repeated defaults for one kind are merged rather than replaced as a whole. After image* {
// sampling = "BieLinear" } and then image* { sampling = "Nearest", oy = "Top" }, the stored block
// holds sampling "Nearest" and oy "Top". Definitions already read keep the values they were given.
void ObjectDefinitions::ReadKindDefaults(FreeFormScanner& scanner, const std::string& kindWord) {
  CommandValue block = ReadParameterBlock(scanner, kindWord);
  auto it = kindDefaults_.find(kindWord);
  if (it == kindDefaults_.end()) {
    kindDefaults_.emplace(kindWord, std::make_unique<CommandValue>(block));
    return;
  }
  CommandValue& defaults = *it->second;
  for (int i = 0; i < block.ParamCount(); ++i) {
    const NamedValue* param = block.ParamAt(i);
    bool replaced = false;
    for (int j = 0; j < defaults.ParamCount(); ++j) {
      NamedValue* held = defaults.MutableParamAt(j);
      if (held->Name() == param->Name()) {
        held->MutableValue() = param->Value();
        replaced = true;
        break;
      }
    }
    if (!replaced) defaults.AddValue(param->Name(), param->Value());
  }
}

void ObjectDefinitions::ApplyKindDefaults(const std::string& kindWord, CommandValue& block) const {
  auto it = kindDefaults_.find(kindWord);
  if (it == kindDefaults_.end()) return;
  const CommandValue& defaults = *it->second;
  // The definition's own parameters win.
  const CommandValue own = block;
  for (int i = 0; i < defaults.ParamCount(); ++i) {
    const NamedValue* param = defaults.ParamAt(i);
    if (own.FindParam(param->Name()) == nullptr) block.AddValue(param->Name(), param->Value());
  }
}

CommandValue ObjectDefinitions::ReadDefinitionBlock(const std::string& kindWord, FreeFormScanner& scanner) const {
  CommandValue block = ReadParameterBlock(scanner, kindWord);
  ApplyKindDefaults(kindWord, block);
  return block;
}

// ---- The four kinds ---------------------------------------------------------------

namespace {

// Working values for the parameters that picture kinds have in common. The initial values stand
// for parameters that neither the definition nor its kind defaults give, so they must be in place
// before BindParams runs.
struct PictureSettings {
  std::string src;
  std::string blend = "Normal";
  std::string sampling = "Nearest";
  Variant ox;
  Variant oy;
  std::string xDefine;
  std::string yDefine;
};

// Entries of char and face blocks get "Bottom" as their vertical origin, top-level ones "Middle".
// Call it before BindParams; afterwards it would overwrite the origins written in the file.
void PresetOrigin(PictureSettings& s, int32_t context) {
  s.ox = MakeStringValue("Center");
  s.oy = MakeStringValue(context == kObjectTopLevel ? "Middle" : "Bottom");
}

}  // namespace

// Takes ownership of definition, which the caller must already have released from its unique_ptr.
// The name must be new to target: emplace does not replace an entry, so with a name already
// present the object would be deleted and stored would dangle. The duplicate checks at the start
// of the callers ensure this.
void ObjectDefinitions::StorePicture(ObjectDefinition& definition, ObjectDefinitionMap& target,
                                     const std::string& name, const std::string& xDefine,
                                     const std::string& yDefine) {
  ObjectDefinition* stored = &definition;
  target.emplace(name, std::unique_ptr<ObjectDefinition>(stored));
  // Position list errors come after the definition is stored.
  ParsePositionList(xDefine, stored->xDefine);
  ParsePositionList(yDefine, stored->yDefine);
}

void ObjectDefinitions::ParseImage(int32_t context, FreeFormScanner& scanner, const std::string& name,
                                   ObjectDefinitionMap& target) {
  // Names are unique per map and across kinds: an image and a color cannot share a name in one
  // block, but the same name may appear again in another block or at the top level.
  if (target.count(name) != 0) Sintax(kLineImageTwice);
  const CommandValue block = ReadDefinitionBlock("image", scanner);
  PictureSettings s;
  PresetOrigin(s, context);
  block.BindParams({Bind<kBindString>("src", s.src), Bind<kBindString>("blend", s.blend),
                    Bind<kBindString>("sampling", s.sampling), Bind<kBindAny>("ox", s.ox),
                    Bind<kBindAny>("oy", s.oy), Bind<kBindString>("x_define", s.xDefine),
                    Bind<kBindString>("y_define", s.yDefine)});
  Path picture(CombinePath(basePath_, s.src));
  // The picture is checked while the definitions are read, so a wrong path ends the program at
  // startup of the catalogue and not when a scenario first shows the object. It comes before the
  // blend and sampling checks, so it is reported first when several are wrong.
  const int32_t code = PackEntryCheck(picture);
  if (code != 0) ShowLoadErrorAndExit(kSourceObjectDefinitions, kLineImageMissing, static_cast<uint32_t>(code));
  const int32_t blend = LookupBlendModeName(s.blend);
  // LookupBlendModeName gives 0 for a name it does not know, so 0 can never be stored as a blend
  // mode here.
  if (blend == 0) Sintax(kLineImageBlend);
  const int sampling = SamplingCode(s.sampling);
  if (sampling < 0) Sintax(kLineImageSampling);
  // The origins are bound as values of any type, since a number, a percent or a word may stand
  // there; these two calls check the words before anything is stored.
  CheckOriginXKeyword(s.ox);
  CheckOriginYKeyword(s.oy);
  auto definition = std::make_unique<ImageDefinition>();
  definition->ox = s.ox;
  definition->oy = s.oy;
  definition->picture = picture;
  definition->blend = static_cast<uint32_t>(blend);
  definition->sampling = static_cast<uint8_t>(sampling);
  StorePicture(*definition.release(), target, name, s.xDefine, s.yDefine);
}

// Follows the steps of ParseImage and adds the three outline settings. A change to how pictures
// are read has to be made in both methods.
void ObjectDefinitions::ParseFrame(int32_t context, FreeFormScanner& scanner, const std::string& name,
                                   ObjectDefinitionMap& target) {
  if (target.count(name) != 0) Sintax(kLineFrameTwice);
  const CommandValue block = ReadDefinitionBlock("frame", scanner);
  PictureSettings s;
  PresetOrigin(s, context);
  std::string shape = "Flicker";
  uint32_t color = 0xFF000000u;
  int32_t thick = 3;
  block.BindParams({Bind<kBindString>("src", s.src), Bind<kBindString>("blend", s.blend),
                    Bind<kBindString>("sampling", s.sampling), Bind<kBindAny>("ox", s.ox),
                    Bind<kBindAny>("oy", s.oy), Bind<kBindString>("x_define", s.xDefine),
                    Bind<kBindString>("y_define", s.yDefine), Bind<kBindString>("shape", shape),
                    Bind<kBindColor>("color", color), Bind<kBindInt>("thick", thick)});
  Path picture(CombinePath(basePath_, s.src));
  const int32_t code = PackEntryCheck(picture);
  if (code != 0) ShowLoadErrorAndExit(kSourceObjectDefinitions, kLineFrameMissing, static_cast<uint32_t>(code));
  const int32_t blend = LookupBlendModeName(s.blend);
  if (blend == 0) Sintax(kLineFrameBlend);
  const int sampling = SamplingCode(s.sampling);
  if (sampling < 0) Sintax(kLineFrameSampling);
  const int32_t outline = ParseOutlineStyle(shape);
  if (outline == 0) Sintax(kLineFrameShape);
  // A thickness of 0 is accepted; only negative values are refused.
  if (thick < 0) Sintax(kLineFrameThick);
  CheckOriginXKeyword(s.ox);
  CheckOriginYKeyword(s.oy);
  auto definition = std::make_unique<FrameDefinition>();
  definition->ox = s.ox;
  definition->oy = s.oy;
  definition->picture = picture;
  definition->blend = static_cast<uint32_t>(blend);
  definition->sampling = static_cast<uint8_t>(sampling);
  definition->shape = static_cast<uint32_t>(outline);
  definition->color = color;
  definition->thick = thick;
  StorePicture(*definition.release(), target, name, s.xDefine, s.yDefine);
}

// There is no src here, so basePath_ and the pack check play no part. A width or height of 0
// passes, and a definition without them becomes 800 by 600.
void ObjectDefinitions::ParseColor(int32_t context, FreeFormScanner& scanner, const std::string& name,
                                   ObjectDefinitionMap& target) {
  if (target.count(name) != 0) Sintax(kLineColorTwice);
  const CommandValue block = ReadDefinitionBlock("color", scanner);
  PictureSettings s;
  PresetOrigin(s, context);
  uint32_t color = 0xFF000000u;
  int32_t w = 800;
  int32_t h = 600;
  block.BindParams({Bind<kBindString>("blend", s.blend), Bind<kBindAny>("ox", s.ox), Bind<kBindAny>("oy", s.oy),
                    Bind<kBindString>("x_define", s.xDefine), Bind<kBindString>("y_define", s.yDefine),
                    Bind<kBindColor>("color", color), Bind<kBindInt>("w", w), Bind<kBindInt>("h", h)});
  if (w < 0) Sintax(kLineColorWidth);
  if (h < 0) Sintax(kLineColorHeight);
  const int32_t blend = LookupBlendModeName(s.blend);
  if (blend == 0) Sintax(kLineColorBlend);
  CheckOriginXKeyword(s.ox);
  CheckOriginYKeyword(s.oy);
  auto definition = std::make_unique<ColorDefinition>();
  definition->ox = s.ox;
  definition->oy = s.oy;
  definition->color = color;
  definition->w = w;
  definition->h = h;
  definition->blend = static_cast<uint32_t>(blend);
  StorePicture(*definition.release(), target, name, s.xDefine, s.yDefine);
}

// Reads no parameter block, so kind defaults and origins do not apply and ox and oy stay empty.
// Classes from the top level and from blocks all go into the same program.
void ObjectDefinitions::ParseClass(int32_t, FreeFormScanner& scanner, const std::string& name,
                                   ObjectDefinitionMap& target, ScriptCache& programs) {
  if (target.count(name) != 0) Sintax(kLineClassTwice);
  ProgramModule* module = programs.FindProgram(Path(ObjectProgramPath()));
  if (module == nullptr) Sintax(kLineNoObjectProgram);
  // The decor of a class definition runs the class named after the
  // definition; a class written under another name could never be found.
  std::string className;
  // The name is only peeked at, because the compiler must still read the class from its name
  // onwards. "class Snow Rain" ends the program here; when something other than an identifier
  // follows, the compiler gets to deal with it.
  if (scanner.Peek(className) == kTokenIdentifier && className != name) Sintax(kLineClassNameDiffers);
  {
    ScriptCompiler compiler(nullptr, nullptr, 0);
    // filePath_ is empty when this public method is used without a Load before it; the program
    // path then stands in as the source name.
    compiler.CompileClassAt(scanner, filePath_.Empty() ? Path(ObjectProgramPath()) : filePath_, module);
  }
  auto definition = std::make_unique<ClassDefinition>();
  definition->className = name;
  target.emplace(name, std::move(definition));
}

// ---- Position lists ---------------------------------------------------------------

void ObjectDefinitions::ParsePositionList(const std::string& text, std::map<std::string, int32_t>& out) {
  if (text.empty()) return;
  FreeFormScanner scanner(text, false);
  scanner.SetOperatorTable(StandardSymbols());
  for (;;) {
    std::string name;
    if (scanner.ReadToken(name) != kTokenIdentifier) Sintax(kLinePositionName);
    if (scanner.ExpectSymbol(":") != kScanOk) Sintax(kLinePositionColon);
    // Any constant expression is allowed as a value, not just a literal. It is compiled and
    // evaluated without a program or object behind it, which is why it must be constant, and a
    // result of another type than int is refused rather than converted.
    ScriptEnvironment environment(nullptr, nullptr);
    Expression value;
    environment.CompileExpression(value, scanner, false);
    if (value.Root() == nullptr) Sintax(kLinePositionNoRoot);
    if (!value.IsConstant()) Sintax(kLinePositionNotConstant);
    Variant result;
    environment.Evaluate(result, value);
    if (!result.Type().IsPlain(TypeKind::Int)) Sintax(kLinePositionNotInt);
    out[name] = result.IntValue();
    if (scanner.IsAtEnd()) return;
    if (scanner.ExpectSymbol(",") != kScanOk) Sintax(kLinePositionComma);
  }
}

// ---- Decors -----------------------------------------------------------------------

Decor* ObjectDefinitions::CreateDecor(const ObjectDefinition& definition, bool markSeen) const {
  switch (definition.Kind()) {
    case kObjectClass: {
      const auto& d = static_cast<const ClassDefinition&>(definition);
      return new ObjectBase(0, 0, 0, Path(ObjectProgramPath()), CommandValue(d.className));
    }
    case kObjectColor: {
      const auto& d = static_cast<const ColorDefinition&>(definition);
      return new ColorDecor(0, 0, 0, d.w, d.h, d.color, static_cast<int32_t>(d.blend));
    }
    case kObjectImage: {
      const auto& d = static_cast<const ImageDefinition&>(definition);
      // The recorder gets the relative path, so its record does not depend on where the game is
      // installed. Without markSeen, a decor can be built and leave no trace in that record.
      if (markSeen && seenRecorder_ != nullptr) seenRecorder_->MarkImageSeen(d.picture.RelativeString());
      return new ImageBase(0, 0, 0, d.picture, static_cast<int32_t>(d.blend), d.sampling != 0);
    }
    case kObjectFrame: {
      const auto& d = static_cast<const FrameDefinition&>(definition);
      if (markSeen && seenRecorder_ != nullptr) seenRecorder_->MarkImageSeen(d.picture.RelativeString());
      // The outline: all four parts, normal blending, nearest sampling, not
      // adaptive.
      return new FrameDecor(0, 0, 0, d.picture, static_cast<int32_t>(d.blend), d.sampling != 0,
                            static_cast<int32_t>(d.shape), d.color, d.thick, 15, 1, false, false);
    }
    default:
      return nullptr;
  }
}
