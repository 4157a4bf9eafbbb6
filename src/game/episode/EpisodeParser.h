#pragma once
// The reader of episode files ("SVScript/SC/Main.txt" and the files it
// stands for): scene declarations, base-path lines and the statements of
// the scene flow, turned into the flat element list the runner walks.
// Every syntax error is fatal ("Sintax Error", source file 80134), with the
// line of the failed test in the box's code.

#include <cstdint>
#include <string>

#include "game/episode/EpisodeElements.h"

class Path;
class ScriptEnvironment;
class SystemTables;
class TextScanner;

enum : int { kSourceEpisode = 80134 };

// The code lines the syntax errors of episode files report.
namespace episode_line {
enum : int32_t {
  kOpenFailed = 604,           // "Load Error": the file cannot be opened
  kBadCharacter = 632,         // top level: a character that cannot start a token
  kSceneNoName = 641,          // "scene" not followed by an identifier
  kSceneNoOpenParen = 643,
  kSceneNoCloseParen = 644,
  kSceneNoOpenBrace = 645,
  kTopUnknownWord = 650,       // an identifier other than "scene"
  kBasePathNoString = 663,
  kBasePathEmpty = 665,
  kHashNotBasePath = 670,
  kTopUnknownSymbol = 675,     // a symbol other than "#"
  kTopOtherToken = 680,
  kBlockUnclosed = 692,        // end of the text before "}"
  kEpisodeNoString = 784,
  kEpisodeUnknown = 786,       // not a key of "SVSystem/Episode.txt"
  kStatementUnknownWord = 809,
  kStatementSemicolon = 816,
  kStatementComma = 817,
  kStatementSymbol = 818,
  kStatementOtherToken = 822,
  kNestedTooDeep = 823,        // statements nested more than kMaxNesting deep
  kSceneLabelNotWord = 848,
  kSceneLabelNoBracket = 859,
  kSceneKindNotWord = 864,
  kNoSemicolon = 896,
  kParamsNoOpenParen = 909,
  kParamsNothingAfterParen = 915,
  kParamNameNotWord = 938,
  kParamNameAtEnd = 940,
  kParamNoEquals = 955,
  kParamValue = 960,
  kParamNoSymbolAfterValue = 969,
  kParamSemicolon = 971,
  kParamBadSymbol = 975,
  kConditionNoOpenParen = 1164,
  kConditionNotBool = 1169,
  kConditionNoCloseParen = 1178,
  kExpression = 1188,
};
}  // namespace episode_line

class EpisodeParser {
 public:
  // Expressions compile in env (the episode screen's variables and
  // functions); "episode" names must be keys of tables' Episode table (with
  // no tables no name is known). baseFolder ends with "\"; the base path
  // starts equal to it.
  EpisodeParser(ScriptEnvironment& env, const SystemTables* tables, const std::string& baseFolder);

  // The top level: scene declarations and base-path lines to the end of the
  // text; the statements' elements are appended to out in file order.
  void ParseFile(TextScanner& scanner, EpisodeElementList& out);
  // One statement, its elements appended: 0 after a statement, 1 when it
  // met "}", 2 at the end of the text.
  int ParseStatement(TextScanner& scanner, EpisodeElementList& out);
  // Statements until "}".
  void ParseBlock(TextScanner& scanner, EpisodeElementList& out);
  // "(", a plain bool expression, ")".
  void ParseCondition(TextScanner& scanner, Expression& out);
  void ParseExpression(TextScanner& scanner, Expression& out);
  // "(" [name "=" expression {"," name "=" expression}] ")"; out's name
  // becomes the scene kind.
  void ParseParameters(TextScanner& scanner, const std::string& kind, CallArgs& out);
  void ExpectSemicolon(TextScanner& scanner);

  // The base path after the last base-path line of the file (the one that
  // applies to every scene).
  const std::string& BasePath() const { return basePath_; }
  const std::string& BaseFolder() const { return baseFolder_; }

 private:
  // The one statement of an if, else or while part; "}" or the end of the
  // text there is a syntax error.
  void ParsePart(TextScanner& scanner, EpisodeElementList& out);
  void ParseSceneStatement(TextScanner& scanner, EpisodeElementList& out);
  void ParseSceneDeclaration(TextScanner& scanner, EpisodeElementList& out);
  void ParseBasePath(TextScanner& scanner);

  // Blocks, ifs and whiles nest up to this depth (a deeper file would only
  // exhaust the reader's stack).
  static constexpr int32_t kMaxNesting = 256;

  ScriptEnvironment& env_;
  const SystemTables* tables_;
  int32_t depth_ = 0;
  std::string baseFolder_;
  std::string basePath_;
};

// What LoadEpisodeFile gives: the elements and the folders their paths are
// resolved against.
struct EpisodeFile {
  EpisodeElementList elements;
  std::string baseFolder;  // the file's folder + "\"
  std::string basePath;    // the base folder, or the last base-path line's
};

// Reads the episode file from its pack (the "Load Error" box, line 604,
// when it cannot be opened; the program ends) and parses it whole. out is
// emptied first.
void LoadEpisodeFile(const Path& path, ScriptEnvironment& env, const SystemTables* tables, EpisodeFile& out);
