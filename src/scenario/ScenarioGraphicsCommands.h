/*
 * Declares the functions that turn picture, transform and decor lines of a scenario into entries
 * of a ScriptFunction. Each line handler has the same signature: the parse context, the command
 * read-only, and the unit it may change. The two block handlers also take the scanner, since a
 * block spans more lines than its opening one. Handlers come in three sets, with the prefix
 * telling where a line stands, while the decor commands are one set used in all three places.
 * Every handler returns void, so a caller gets no result to test after a line.
 */
#pragma once
// The scenario's picture, transform and decor commands (top level, "action"
// block and "flip" block lines), the two blocks themselves, and the value
// checks the picture commands share.

#include <string>

#include "script/values/CommandValue.h"
#include "script/values/Variant.h"

// Forward declarations are enough because these classes appear below only as references and
// pointers. A source file that uses their members has to include their headers itself.
class CrlfScanner;
class Decor;
class ScriptFunction;
class ScenarioParseContext;
class ScenarioObjectDefinition;

// "Space" for an empty name, else "Space/" + name.
std::string ScenarioTargetPath(const std::string& name);

// Value checks of the picture commands (placement keywords stay strings in
// the nodes and are resolved when they run).
void CheckNamedPositionX(const ScenarioObjectDefinition* definition, const Variant& x);
// Each axis has its own check, so a caller with both values must make both calls. The definition
// is passed as const: the check can look things up in it but not alter it.
void CheckNamedPositionY(const ScenarioObjectDefinition* definition, const Variant& y);
// Like the position checks, this one returns nothing, so a caller can't branch on the outcome.
void CheckDepthValue(const ScenarioObjectDefinition* definition, const Variant& z);
// Takes both origin values at once and no definition, so unlike the position and depth checks it
// can't depend on the object being placed.
void CheckOriginValues(const Variant& ox, const Variant& oy);

// "Left" 1, "Top" 2, "Right" 4, "Bottom" 8, "All" 15, joined by ","; false
// for any other piece.
bool ParseOutlinePartMask(const std::string& text, int32_t& mask);

// The finishing step of the decor commands: takes the prototype over and
// appends the entries that insert, place and show a copy as "Space/" + name.
void FinishScenarioDecor(ScriptFunction& unit, Decor* prototype, const std::string& name, const Variant& ox,
                         const Variant& oy, const Variant& x, const Variant& y, const Variant& sx, const Variant& sy,
                         const Variant& angle, const Variant& alpha, float tempo, const Variant& propagation,
                         const std::string& hit);

// Top-level handlers.
void ScenarioBack(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// The same command word has up to three handlers: compare ScenarioChar, ActionChar and FlipChar. A
// change to how a command is read at the top level doesn't reach the blocks by itself.
void ScenarioChar(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioSprite(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// Reset, Request and Effect are declared for the top level only; neither block has a handler of
// its own for them.
void ScenarioReset(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioMove(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioZoom(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioRotate(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioOpaque(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioDepth(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioDelete(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// Wait exists at the top level and in "action", but has no counterpart among the "flip" handlers.
void ScenarioWait(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioRequest(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioEffect(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// Decor commands (top level and both blocks).
void ScenarioNode(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// The decor commands have no Action or Flip versions. What is changed here changes in all three
// places, and the unit passed in decides where the entries go.
void ScenarioImage(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioColor(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioFrame(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioOutline(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ScenarioWindow(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// Blocks.
void ScenarioActionBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                         ScriptFunction& unit);
// The scanner is a non-const reference, so the lines the block reads are consumed for the caller
// too, which goes on from wherever the scanner is left.
void ScenarioFlipBlock(ScenarioParseContext& context, CrlfScanner& scanner, const CommandValue& command,
                       ScriptFunction& unit);
// "action" lines.
void ActionBack(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionChar(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionSprite(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionDelete(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// Clear and WaitAction are found in this set only, so a line moved from an "action" block to
// another place may have no handler there.
void ActionClear(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionWait(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionWaitAction(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionDepth(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionMove(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionZoom(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionRotate(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void ActionOpaque(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// "flip" lines.
void FlipBack(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
// The "flip" set is the "action" set without Clear, Wait and WaitAction: nine handlers against
// twelve.
void FlipChar(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipSprite(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipDelete(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipDepth(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipMove(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipZoom(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipRotate(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
void FlipOpaque(ScenarioParseContext& context, const CommandValue& command, ScriptFunction& unit);
