/*
 * Translates the words of balloon scripts into numbers and holds the padding for each shape. Two
 * static tables carry the state: one from name to kind, filled from a fixed array on first need,
 * and one from kind to padding, filled by parsing a definition text. Loading matches wildcard
 * patterns against the names, so the name table has to exist before any entry is read; the loaders
 * see to that themselves. Lookups by kind then read the padding table directly.
 */
#include "decors/balloon/BalloonNames.h"

#include <vector>

#include "core/Error.h"
#include "core/File.h"
#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/Path.h"
#include "core/String.h"
#include "decor/DecorPath.h"
#include "script/values/LiteralParser.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace {

// The position in the array is the kind number, and the empty first slot lets kinds start at 1.
// The class switch below and the drawing and region code test these numbers, so a name inserted in
// the middle would silently shift the later shapes.
const char* const kNames[kBalloonKindCount + 1] = {
    "",
    "None", "Ellipse", "Dumpling", "Clay", "Potato", "Ball", "Cocoon", "Bale", "Rectangle", "Pentagon",
    "Octagon", "Polygon", "AngleRect", "Emerald", "Ice", "PolyRect", "RoundRect", "StrainRect", "FlickerEllipse",
    "FlickerRect", "TearEllipse", "TearRect", "RippleEllipse", "RippleRect", "Pool", "Cloud", "Rock", "Lump",
    "LackEllipse", "LackRect", "NumbEllipse", "NumbRect", "WormEllipse", "WormRect", "NoiseEllipse",
    "HNoiseEllipse", "VNoiseEllipse", "HNoiseRect", "VNoiseRect", "ShockEllipse", "HShockEllipse",
    "VShockEllipse", "HShockRect", "VShockRect", "ExactNoiseEllipse", "ExactNoiseRect", "ExactShockEllipse",
    "ExactShockRect", "Explode", "Strike", "Star", "FatStar", "Punch", "SplashEllipse", "DropEllipse",
    "DropDumpling", "DropPotato", "DropClay", "ThinkEllipse", "ThinkDumpling", "ThinkPotato", "ThinkClay",
    "ThinkCloud", "BlockEllipse", "BlockRect", "StepEllipse", "StepRect", "JaggedCircle", "JaggedRect", "Wart",
    "PrickleEllipse", "PlosiveEllipse", "PlosiveRect", "SpineEllipse", "SpineRect", "SawEllipse", "SawRect",
    "FlowerEllipse", "FlowerRect", "HollyEllipse", "HollyRect", "RimEllipse", "RimRect", "DoubleEllipse",
    "DoubleRect", "PopUrchin", "HuskyUrchin", "PeakedUrchin", "Gas", "Urchin", "Burst", "Mist",
};

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of globals.
std::map<std::string, int32_t>& NameTable() {
  static std::map<std::string, int32_t> table;
  return table;
}

std::map<int32_t, BalloonPadding>& PaddingTable() {
  static std::map<int32_t, BalloonPadding> table;
  return table;
}

[[noreturn]] void Sintax(int line) {
  ReportFatalError(kSourceBalloonPadding, line, 0, "Sintax Error", "スクリプト解析中に不正な処理を行いました");
}

// Accepts a whole value expression, but its result must be of kind Int; any other kind is reported
// as a syntax error and not converted.
int32_t ReadIntValue(FreeFormScanner& scanner, int line) {
  Variant value;
  ParseValueExpression(scanner, value, false, false);
  if (value.Kind() != TypeKind::Int) {
    Sintax(line);
  }
  return value.IntValue();
}

// An entry is a quoted pattern list and four numbers, with no separator before the next entry. The
// numbers come as left, right, top, bottom, which is not the member order of BalloonPadding:
// "Pool,Ball",1,2,3,4 gives kinds 25 and 6 left 1, right 2, top 3 and bottom 4.
void ReadEntries(FreeFormScanner& scanner) {
  std::string text;
  while (!scanner.IsAtEnd()) {
    const int r = scanner.ReadString(text);
    if (r == kScanBrokenString) Sintax(73);
    if (r != kScanOk) Sintax(75);
    if (scanner.ExpectSymbol(",") != 0) Sintax(77);
    std::vector<std::string> patterns;
    SplitString(',', text, patterns);
    BalloonPadding p;
    p.left = ReadIntValue(scanner, 84);
    if (scanner.ExpectSymbol(",") != 0) Sintax(86);
    p.right = ReadIntValue(scanner, 89);
    if (scanner.ExpectSymbol(",") != 0) Sintax(91);
    p.top = ReadIntValue(scanner, 94);
    if (scanner.ExpectSymbol(",") != 0) Sintax(96);
    p.bottom = ReadIntValue(scanner, 99);
    for (const auto& [name, kind] : NameTable()) {
      for (const std::string& pattern : patterns) {
        if (!pattern.empty() && WildcardMatch(pattern, name)) {
          // Assignment lets a later entry replace an earlier one, so broad patterns belong before
          // specific ones. A pattern that matches no name is passed over without a report.
          PaddingTable()[kind] = p;
        }
      }
    }
  }
}

}  // namespace

void InitBalloonShapeNames() {
  auto& table = NameTable();
  if (!table.empty()) {
    return;
  }
  for (int32_t kind = 1; kind <= kBalloonKindCount; ++kind) {
    table.emplace(kNames[kind], kind);
  }
}

int32_t LookupBalloonShape(const std::string& name) {
  InitBalloonShapeNames();
  const auto it = NameTable().find(name);
  return it == NameTable().end() ? 0 : it->second;
}

const char* BalloonShapeName(int32_t kind) { return kind >= 1 && kind <= kBalloonKindCount ? kNames[kind] : ""; }

const std::map<std::string, int32_t>& BalloonShapeNames() {
  InitBalloonShapeNames();
  return NameTable();
}

int32_t BalloonShapeClass(int32_t kind, int32_t ownerMode) {
  switch (kind) {
    case 1:
      return 1;
    case 7: case 8: case 9: case 12: case 13: case 14: case 16: case 17: case 18: case 20: case 22: case 24:
    case 30: case 32: case 34: case 38: case 39: case 43: case 44: case 46: case 48: case 65: case 67: case 69:
    case 73: case 75: case 77: case 79: case 81: case 83: case 85:
      return 2;
    case 51: case 91:
      return 4;
    case 52: case 87: case 88: case 89:
      return ownerMode == 100 ? 3 : 4;
    case 53:
      return 5;
    default:
      break;
  }
  // Kinds not listed above fall into class 3, so a new rectangular or star shape must be added to
  // the switch or it will be sized as an ellipse.
  if (kind >= 1 && kind <= kBalloonKindCount) {
    return 3;
  }
  ReportInternalError(kSourceBalloonPadding, 228);
}

int32_t ParseBalloonRimShape(const std::string& text) {
  if (text == "None") return 1;
  if (text == "Vivide") return 2;
  if (text == "Fade") return 3;
  if (text == "Shadow") return 4;
  return 0;
}

int32_t ParseBalloonTextEnter(const std::string& text) {
  if (text == "Before") return 1;
  if (text == "After") return 2;
  if (text == "None") return 3;
  return 0;
}

void ClearBalloonPaddingDefinitions() { PaddingTable().clear(); }

void LoadBalloonPaddingText(const char* text, int32_t length) {
  // ReadEntries walks the name table; with an empty one, every entry would parse and set nothing.
  InitBalloonShapeNames();
  try {
    FreeFormScanner scanner(text, length, true);
    OperatorTable operators;
    operators.RegisterDefaults();
    scanner.SetOperatorTable(operators);
    ReadEntries(scanner);
  } catch (const CException&) {
    ReportFatalError(kSourceBalloonPadding, 56, 0, "Script Error", "スクリプト処理中に不正な処理を行いました");
  }
}

void LoadBalloonPaddingDefinitions(const Path& path) {
  ClearBalloonPaddingDefinitions();
  File file;
  const int32_t code = file.OpenRead(path, false);
  if (code != 0) {
    ShowLoadError(kSourceBalloonPadding, 39, static_cast<uint32_t>(code));
    return;
  }
  LoadBalloonPaddingText(reinterpret_cast<const char*>(file.GetData()), static_cast<int32_t>(file.GetSize()));
}

void LoadBalloonPaddingAtStartup() {
  // Cleared before the pack is tested, so an absent definition leaves an empty table and not the
  // previous contents.
  ClearBalloonPaddingDefinitions();
  const Path path("System/BalloonPadding.def");
  // Also when the pack is there but damaged: the read shows its Load Error.
  if (PackEntryToLoad(path)) {
    LoadBalloonPaddingDefinitions(path);
  }
}

// The pointer leads into the table itself. Adding other kinds leaves it valid, a new entry for the
// same kind changes the values behind it, and clearing or reloading the definitions makes it
// dangle.
const BalloonPadding* FindBalloonPadding(int32_t kind) {
  const auto it = PaddingTable().find(kind);
  return it == PaddingTable().end() ? nullptr : &it->second;
}
