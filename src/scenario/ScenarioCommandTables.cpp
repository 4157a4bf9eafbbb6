/*
 * Maps the command names of the scenario language to their handlers, one table per kind of line.
 * RegisterScenarioCommands fills the tables once; until then the Install functions only queue
 * their handlers, and registration replays the queue last so that those handlers win over the
 * built-in ones. The tables, the flag and the queues are function-local statics, so they exist on
 * first use, even when called while other globals are still being constructed.
 */
#include "scenario/ScenarioCommandTables.h"

#include "scenario/ScenarioGraphicsCommands.h"
#include "scenario/commands/ScenarioFlowCommands.h"
#include "scenario/commands/ScenarioLogCommands.h"
#include "scenario/commands/ScenarioMessageBlocks.h"
#include "scenario/commands/ScenarioSelectBlock.h"
#include "scenario/commands/ScenarioSoundCommands.h"

namespace {

// The id is used as an index without a check, so a function that takes an id from outside must
// test it against kScenarioTableCount first.
ScenarioCommandTable& Table(int id) {
  static ScenarioCommandTable tables[kScenarioTableCount];
  return tables[id];
}

bool& Registered() {
  static bool registered = false;
  return registered;
}

// A default entry has refused set and both handlers null. It keeps the name known, so that
// FindScenarioCommand returns an entry for it instead of null.
void Refused(int table, std::initializer_list<const char*> names) {
  for (const char* name : names) Table(table)[name] = ScenarioCommandEntry{};
}

void Handled(int table, const char* name, ScenarioCommandHandler handler) {
  Table(table)[name] = ScenarioCommandEntry{false, handler, nullptr};
}

// The block table uses the other handler field, because a block handler also receives the scanner
// and reads its own lines.
void HandledBlock(const char* name, ScenarioBlockHandler handler) {
  Table(kScenarioBlock)[name] = ScenarioCommandEntry{false, nullptr, handler};
}

// These six handlers are shared by the top-level, action and flip tables, so a change to one of
// them affects all three kinds of line.
void AddDecorCommands(int table) {
  Handled(table, "node", ScenarioNode);
  Handled(table, "color", ScenarioColor);
  Handled(table, "image", ScenarioImage);
  Handled(table, "frame", ScenarioFrame);
  Handled(table, "outline", ScenarioOutline);
  Handled(table, "window", ScenarioWindow);
}

// Handlers installed before the tables were built.
std::vector<std::pair<std::pair<int, std::string>, ScenarioCommandHandler>>& PendingCommands() {
  // Kept in order of installation and replayed in that order: if the same name is queued twice,
  // the later handler is the one that stays.
  static std::vector<std::pair<std::pair<int, std::string>, ScenarioCommandHandler>> pending;
  return pending;
}
std::vector<std::pair<std::string, ScenarioBlockHandler>>& PendingBlocks() {
  static std::vector<std::pair<std::string, ScenarioBlockHandler>> pending;
  return pending;
}

}  // namespace

void RegisterScenarioCommands() {
  if (Registered()) return;
  // The flag must be set before the queues are replayed below. With it still false, the Install
  // functions would append to the very vector being looped over, which invalidates the loop's
  // iterators and never reaches the tables.
  Registered() = true;

  // Top level (42 names).
  Handled(kScenarioTopLevel, "back", ScenarioBack);
  Handled(kScenarioTopLevel, "char", ScenarioChar);
  Handled(kScenarioTopLevel, "sprite", ScenarioSprite);
  Handled(kScenarioTopLevel, "delete", ScenarioDelete);
  Handled(kScenarioTopLevel, "move", ScenarioMove);
  Handled(kScenarioTopLevel, "depth", ScenarioDepth);
  Handled(kScenarioTopLevel, "zoom", ScenarioZoom);
  Handled(kScenarioTopLevel, "rotate", ScenarioRotate);
  Handled(kScenarioTopLevel, "opaque", ScenarioOpaque);
  AddDecorCommands(kScenarioTopLevel);
  Handled(kScenarioTopLevel, "wait", ScenarioWait);
  Handled(kScenarioTopLevel, "effect", ScenarioEffect);
  Handled(kScenarioTopLevel, "request", ScenarioRequest);
  Handled(kScenarioTopLevel, "reset", ScenarioReset);
  // Known at top level but refused there; of the three, "wait_action" does have a handler in the
  // action table.
  Refused(kScenarioTopLevel, {"wait_action", "call", "return"});
  Handled(kScenarioTopLevel, "clear", ScenarioClear);
  Handled(kScenarioTopLevel, "message_back", ScenarioMessageBack);
  Handled(kScenarioTopLevel, "log_title", ScenarioLogTitle);
  Handled(kScenarioTopLevel, "log_border", ScenarioLogBorder);
  Handled(kScenarioTopLevel, "log_text", ScenarioLogText);
  Handled(kScenarioTopLevel, "trace", ScenarioTrace);
  Handled(kScenarioTopLevel, "operate", ScenarioOperate);
  Handled(kScenarioTopLevel, "jump", ScenarioJump);
  Handled(kScenarioTopLevel, "finish", ScenarioFinish);
  Handled(kScenarioTopLevel, "qzr", ScenarioQzr);
  Handled(kScenarioTopLevel, "far_call", ScenarioFarCall);
  Handled(kScenarioTopLevel, "disable_control", ScenarioDisableControl);
  Handled(kScenarioTopLevel, "enable_control", ScenarioEnableControl);
  Handled(kScenarioTopLevel, "break_short_skip", ScenarioBreakShortSkip);
  Handled(kScenarioTopLevel, "bgm", ScenarioBgm);
  Handled(kScenarioTopLevel, "se", ScenarioSe);
  Handled(kScenarioTopLevel, "se_volume", ScenarioSeVolume);
  Handled(kScenarioTopLevel, "bgm_volume", ScenarioBgmVolume);
  Handled(kScenarioTopLevel, "se_stop", ScenarioSeStop);
  Handled(kScenarioTopLevel, "bgm_stop", ScenarioBgmStop);

  // Block commands (8 names).
  HandledBlock("message", ScenarioMessageBlock);
  HandledBlock("text", ScenarioTextBlock);
  HandledBlock("balloon", ScenarioBalloonBlock);
  HandledBlock("if", ScenarioIf);
  HandledBlock("select", ScenarioSelectBlock);
  Refused(kScenarioBlock, {"oselect"});
  HandledBlock("action", ScenarioActionBlock);
  HandledBlock("flip", ScenarioFlipBlock);

  // "action" lines (51 names).
  Handled(kScenarioAction, "back", ActionBack);
  Handled(kScenarioAction, "char", ActionChar);
  Handled(kScenarioAction, "sprite", ActionSprite);
  Handled(kScenarioAction, "delete", ActionDelete);
  Handled(kScenarioAction, "move", ActionMove);
  Handled(kScenarioAction, "depth", ActionDepth);
  Handled(kScenarioAction, "zoom", ActionZoom);
  Handled(kScenarioAction, "rotate", ActionRotate);
  Handled(kScenarioAction, "opaque", ActionOpaque);
  AddDecorCommands(kScenarioAction);
  Handled(kScenarioAction, "wait", ActionWait);
  Handled(kScenarioAction, "wait_action", ActionWaitAction);
  // "effect" and "request" use the same handlers here as at top level, while the picture commands
  // above have action versions of their own.
  Handled(kScenarioAction, "effect", ScenarioEffect);
  Handled(kScenarioAction, "request", ScenarioRequest);
  Handled(kScenarioAction, "clear", ActionClear);
  // Names listed here get a refused entry. A name left out altogether, such as "operate", gets
  // null from FindScenarioCommand, so a caller can tell a command that is misplaced from one that
  // is unknown.
  Refused(kScenarioAction,
          {"reset", "message", "text", "log_title", "log_border", "log_text", "if", "jump", "call", "select", "oselect",
           "return", "finish", "trace", "qzr", "event_call", "far_call", "turn_end", "play_end", "disable_control",
           "enable_control", "hide_calender", "show_calender", "bgm", "se", "se_volume", "bgm_volume", "se_stop",
           "bgm_stop", "action", "flip"});

  // "flip" lines (47 names).
  Handled(kScenarioFlip, "back", FlipBack);
  Handled(kScenarioFlip, "char", FlipChar);
  Handled(kScenarioFlip, "sprite", FlipSprite);
  Handled(kScenarioFlip, "delete", FlipDelete);
  Handled(kScenarioFlip, "move", FlipMove);
  Handled(kScenarioFlip, "depth", FlipDepth);
  Handled(kScenarioFlip, "zoom", FlipZoom);
  Handled(kScenarioFlip, "rotate", FlipRotate);
  Handled(kScenarioFlip, "opaque", FlipOpaque);
  AddDecorCommands(kScenarioFlip);
  Refused(kScenarioFlip,
          {"wait", "wait_action", "effect", "request", "reset", "clear", "message", "text", "balloon", "log_title",
           "log_border", "log_text", "if", "jump", "call", "select", "oselect", "return", "finish", "trace", "qzr",
           "far_call", "disable_control", "enable_control", "bgm", "se", "se_volume", "bgm_volume", "se_stop",
           "bgm_stop", "action", "flip"});

  // Runs after the built-in entries are in place, since Handled and Refused overwrite whole
  // entries and would wipe out an earlier replacement.
  for (const auto& p : PendingCommands()) InstallScenarioCommand(p.first.first, p.first.second, p.second);
  for (const auto& p : PendingBlocks()) InstallScenarioBlock(p.first, p.second);
  PendingCommands().clear();
  PendingBlocks().clear();
}

// Does not register the tables itself: before RegisterScenarioCommands has run they are empty and
// each name gives null. The entry is a map node, so the pointer stays valid as names are added,
// and a later install changes the entry it points to.
const ScenarioCommandEntry* FindScenarioCommand(int table, const std::string& name) {
  if (table < 0 || table >= kScenarioTableCount) return nullptr;
  auto it = Table(table).find(name);
  return it != Table(table).end() ? &it->second : nullptr;
}

// Registers first, so the list is complete even when this is the first call made here. Refused
// names are listed too.
std::vector<std::string> ScenarioCommandNames(int table) {
  RegisterScenarioCommands();
  std::vector<std::string> names;
  if (table < 0 || table >= kScenarioTableCount) return names;
  for (const auto& entry : Table(table)) names.push_back(entry.first);
  return names;
}

// Gives a handler to a new name, or replaces that of a known one; a refused name becomes accepted.
// For example, installing "call" at top level turns its refused entry into a working command.
void InstallScenarioCommand(int table, const std::string& name, ScenarioCommandHandler handler) {
  if (!Registered()) {
    PendingCommands().push_back({{table, name}, handler});
    return;
  }
  // A bad id, or the block table, is ignored without a report. A queued install meets this test
  // only when it is replayed.
  if (table < 0 || table >= kScenarioTableCount || table == kScenarioBlock) return;
  ScenarioCommandEntry& entry = Table(table)[name];
  entry.refused = false;
  entry.handler = handler;
}

// Needs no table id, as block handlers live in one table only. Before registration it queues like
// InstallScenarioCommand.
void InstallScenarioBlock(const std::string& name, ScenarioBlockHandler handler) {
  if (!Registered()) {
    PendingBlocks().push_back({name, handler});
    return;
  }
  ScenarioCommandEntry& entry = Table(kScenarioBlock)[name];
  entry.refused = false;
  entry.block = handler;
}
