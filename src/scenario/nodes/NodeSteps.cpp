/*
 * Turns the values of scenario nodes into decors, origins, paths and script commands. An executor
 * usually makes a picture first, then resolves its origins against the definition that came with
 * the picture, and lastly places it. Texts and balloons take a path, a style and a log entry here,
 * and the log entry then travels inside the "TextOut" block. The only state kept between calls is
 * the pair of counters behind unnamed paths. A value that fits no case ends in NodeInternalError
 * with the caller's source id and line.
 */
#include "scenario/nodes/NodeSteps.h"

#include "commands/Movers.h"
#include "core/Path.h"
#include "core/String.h"
#include "decor/Decor.h"
#include "decor/ImageBase.h"
#include "decors/ColorDecor.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/GameConfig.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/nodes/NodeHost.h"
#include "script/values/Operators.h"
#include "text/TextDecor.h"

// The header declares this as not returning, and callers lean on that: they read a value or use a
// pointer right after the check that calls it.
void NodeInternalError(int source, int line) { ScenarioInternalError(source, line); }

Decor* MakeImagePicture(const std::string& file) { return new ImageBase(0, 0, 0, Path(file), 1, false); }

NodePicture MakeBackPicture(const Variant& obj, int source, int noDecorLine, int kindLine) {
  NodePicture picture;
  if (obj.Kind() == TypeKind::Color) {
    picture.decor.reset(new ColorDecor(0, 0, 0, 800, 600, obj.ColorValue(), 1));
    return picture;
  }
  if (obj.Kind() != TypeKind::String) NodeInternalError(source, kindLine);
  const std::string& text = obj.Text();
  ShareData& share = GetShareData();
  // The dot alone decides: "sky.png" is taken as a file and returns with a null definition, so a
  // definition with a dot in its name is not looked up.
  if (FindSjisChar(text, '.') >= 0) {
    picture.decor.reset(MakeImagePicture(text));
    share.MarkImageSeen(Path(text));
    return picture;
  }
  const ObjectDefinitions& definitions = ObjectDefinitions::Instance();
  const ObjectDefinition* definition = definitions.Find(text);
  if (definition != nullptr) picture.decor.reset(definitions.CreateDecor(*definition, true));
  if (!picture.decor) NodeInternalError(source, noDecorLine);
  picture.definition = definition;
  share.MarkDefinitionSeen(text);
  // The definition is not null here, since a decor only comes from a found one. The cast to
  // ImageDefinition holds for these two kinds, so another kind must not enter this branch.
  if (definition->Kind() == kObjectImage || definition->Kind() == kObjectFrame) {
    share.MarkImageSeen(static_cast<const ImageDefinition*>(definition)->picture);
  }
  return picture;
}

namespace {

bool IsDefaultWord(const Variant& v) { return v.Kind() == TypeKind::String && v.Text() == "Default"; }

}  // namespace

Variant ResolveOriginX(const Variant& ox, const ObjectDefinition* definition) {
  if (!IsDefaultWord(ox)) return ox;
  if (definition != nullptr) return definition->ox;
  return MakeStringValue("Center");
}

Variant ResolveOriginY(const Variant& oy, const ObjectDefinition* definition, const char* fallbackY) {
  if (!IsDefaultWord(oy)) return oy;
  if (definition != nullptr) return definition->oy;
  return MakeStringValue(fallbackY);
}

std::string NumberedDecorPath(Decor& root, const std::string& name, const char* stem, int32_t& counter, int source,
                              int line) {
  if (!name.empty()) return "Space/" + name;
  std::string path = "Space/" + std::string(stem) + std::to_string(counter++);
  // If the stem is "Text", the counter 7 and "Space/Text7" taken, the result is "Space/Text7_".
  // The counter moves on by one per unnamed decor, however many underscores are added.
  for (int added = 0; root.ExistsMatching(path); ++added) {
    if (added == 100) NodeInternalError(source, line);
    path += "_";
  }
  return path;
}

int32_t& UnnamedTextCounter() {
  static int32_t counter = 0;
  return counter;
}

int32_t& UnnamedBalloonCounter() {
  static int32_t counter = 0;
  return counter;
}

bool NodeVoiceWait(NodeHost& host, bool hasVoices) {
  if (!hasVoices) return false;
  switch (GetGameConfig().VoiceWait()) {
    case 1:
      return false;
    case 2:
      return !host.IsSkipping() && host.IsAutoMode() && NearlyEqualAsSingle(host.AutoFactor(), 1.0);
    case 3:
      return !host.IsSkipping() && host.IsAutoMode();
    default:
      // A setting such as 0 or 4 stops here, but only for a node with voices, because the
      // voiceless case has already returned.
      NodeInternalError(kSourceVoiceWaitRule, 53);
  }
}

std::string NodeCurveName(EasingFunction curve) { return EasingName(curve != nullptr ? curve : EaseLinear); }

void ApplyInstantMove(Decor& decor, const Variant& x, const Variant& y, bool all) {
  MoveOperation move(0, x, y, false, false, 1, all, nullptr);
  decor.ApplyOperation(move);
}

CommandValue NodeLogEntry(const MessageNodeBase& node, const std::string& markup) {
  CommandValue log("AddLog");
  log.AddString("id", JoinStrings(",", node.Ids()));
  log.AddString("text", markup);
  log.AddString("voice", JoinStrings(",", node.Voices()));
  log.AddString("name", node.LogName());
  return log;
}

void StartNodeVoices(const MessageNodeBase& node, int32_t typing, NodeHost& host) {
  const int32_t length = host.PlayVoices(node.Ids(), node.Voices());
  const bool started = length != 0;
  // With a length of 3000, a typing time of 2000 sets both flags, while 3000 sets only the first,
  // as the comparison is strict. A length of 0 clears both.
  host.SetVoiceFlags(started, started && typing != -1 && typing < length);
}

void ApplyNodeTextStyle(TextDecor& text, const std::string& basePath, const StyleEntry& style) {
  text.SetBasePath(basePath);
  text.SetStyle(style.style);
  text.SetCharSpace(style.charSpace);
  text.SetLineSpace(style.lineSpace);
  text.SetLineMin(style.lineMin);
  text.SetRubyOffset(style.rubyOffset);
  text.SetRubySize(style.rubySize);
}

void CallTextOut(const MessageNodeBase& node, const CommandValue& log, const std::string& path, NodeHost& host) {
  CommandValue out("TextOut");
  out.AddCommand("log", log);
  out.AddBool("voice_wait", NodeVoiceWait(host, !node.Voices().empty()));
  out.AddString("name", path);
  out.AddBool("skip", host.IsSkipping());
  host.CallBlock(Path(kAdventureSubScript), out);
}
