#pragma once
// The episode tests' game: an Episode table that knows "Ep1", loaded into
// the process's system tables (the backlog measures scene headings from
// them), and the variables $f (bool true), $g (bool false), $n (int 0) and
// $number (int 12) for the expressions.

#include <string>

#include "core/OperatorTable.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/base/game_base_support.h"
#include "game/episode/EpisodeElements.h"
#include "script/values/ExpressionEval.h"

class EpisodeTest : public GameBaseTest {
 protected:
  void SetUp() override;
  // The elements of an episode text; basePath (unless null) gets the base
  // path the text leaves.
  EpisodeElementList ParseText(const std::string& text, std::string* basePath = nullptr);
  // The elements of the statements of one scene declaration.
  EpisodeElementList ParseStatements(const std::string& statements);

  SystemTables& tables_ = SystemTables::Instance();
  SimpleScriptContext variables_;
  ScriptEnvironment env_{&variables_, nullptr};
  OperatorTable symbols_;
};
