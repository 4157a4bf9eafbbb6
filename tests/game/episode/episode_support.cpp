/*
 * Gives the episode tests a packed fixture game and a short way from script text to parsed
 * elements. SetUp fills the tables, variables and operator symbols that ParseText hands to the
 * scanner and parser, so it has to run first; ParseStatements only wraps its input in a scene and
 * goes through ParseText.
 */
#include "episode_support.h"

#include "core/FreeFormScanner.h"
#include "game/episode/EpisodeParser.h"
#include "script/values/ScriptType.h"

void EpisodeTest::SetUp() {
  GameBaseTest::SetUp();
  Put("SVSystem/Episode.txt", "\"Ep1\", \"save1.png\", \"log1.png\"\r\n");
  Put("SVSystem/save1.png", "png");
  Put("SVSystem/log1.png", "png");
  PutEmptyTables();
  WritePacks();
  tables_.Load(nullptr, nullptr, nullptr, nullptr, nullptr);
  variables_.Set("f", Variable(TypeSpec(TypeKind::Bool), MakeBoolValue(true)));
  variables_.Set("g", Variable(TypeSpec(TypeKind::Bool), MakeBoolValue(false)));
  variables_.Set("n", Variable(TypeSpec(TypeKind::Int), MakeIntValue(0)));
  variables_.Set("number", Variable(TypeSpec(TypeKind::Int), MakeIntValue(12)));
  symbols_.RegisterDefaults();
}

EpisodeElementList EpisodeTest::ParseText(const std::string& text, std::string* basePath) {
  FreeFormScanner scanner(text, true);
  scanner.SetOperatorTable(symbols_);
  EpisodeParser parser(env_, &tables_, "SVScript\\SC\\");
  EpisodeElementList list;
  parser.ParseFile(scanner, list);
  // Read after ParseFile, since a #base_path line in the text can change it.
  if (basePath != nullptr) *basePath = parser.BasePath();
  return list;
}

EpisodeElementList EpisodeTest::ParseStatements(const std::string& statements) {
  return ParseText("scene Main() {\r\n" + statements + "\r\n}\r\n");
}
