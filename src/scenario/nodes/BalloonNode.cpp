// A line of speech in a balloon beside its speaker.

#include <algorithm>
#include <memory>

#include "commands/EnterExit.h"
#include "decor/Decor.h"
#include "decors/balloon/BalloonDecor.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/GameConfig.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"
#include "scenario/nodes/NodeSteps.h"
#include "text/TextDecor.h"

namespace {

// Turns one speech record into a balloon on the stage. The style, shape, depth, size and tail are
// resolved first, then the balloon is built, attached below the host's root, set up, placed and
// entered. The order matters: an automatic x needs the size of the balloon after its setup, and
// the log entry, character count and typing time are read from its own text child. A value of the
// wrong kind or an unknown word ends the run through Stop, whose number tells which check failed.
[[noreturn]] void Stop(int line) { NodeInternalError(kSourceBalloonNode, line); }

// The kind is tested first, so the text is read from strings alone and an int position simply
// gives false.
bool IsWord(const Variant& v, const char* word) { return v.Kind() == TypeKind::String && v.Text() == word; }

// An int size, or "Auto" (automatic, passed on as 0).
int32_t SizeOf(const Variant& v, bool& automatic, int wordLine, int kindLine) {
  automatic = false;
  if (v.Kind() == TypeKind::Int) return v.IntValue();
  if (v.Kind() != TypeKind::String) Stop(kindLine);
  if (v.Text() != "Auto") Stop(wordLine);
  // The flag lets the caller tell "Auto" from an explicit size of 0, since both return 0.
  automatic = true;
  return 0;
}

}  // namespace

// At speakerX 300 and width 240 the balloon starts at 300 - 100 = 200; at speakerX 600 it starts
// at 600 - 240 + 100 = 460. A speaker at exactly 400 counts as standing on the right.
int32_t AutoBalloonX(double speakerX, int32_t width) {
  double x = speakerX < 400.0 ? speakerX - (width >= 200 ? 100 : 0) : speakerX - width + (width >= 200 ? 100 : 0);
  int32_t result = static_cast<int32_t>(x);
  result = std::max(result, 0);
  // At speakerX 750 and width 300 the rule gives 550, whose right edge of 850 leaves the stage, so
  // x becomes 500.
  if (result + width > 800) result = 800 - width;
  return result;
}

void ExecuteBalloonNode(const BalloonNode& node, NodeHost& host) {
  const SystemTables& tables = SystemTables::Instance();
  const std::vector<std::string>& ids = node.Ids();
  const StyleEntry* style = nullptr;
  std::string defaultShape = "PolyRect";
  // A single speaker brings its own style and default shape; with none or several the general
  // "Balloon" style and "PolyRect" are used.
  if (ids.size() == 1) {
    const CharEntry& entry = tables.GetChar(ids[0]);
    style = &tables.GetStyle(entry.balloonStyle);
    defaultShape = entry.balloonShape;
  } else {
    style = &tables.GetStyle("Balloon");
  }
  // The shape: a name (the default for "Auto") or a command value with the
  // shape's parameters.
  CommandValue shape;
  const Variant& given = node.Shape();
  if (given.Kind() == TypeKind::String) {
    shape = CommandValue(given.Text() == "Auto" ? defaultShape : given.Text());
  } else if (given.Kind() == TypeKind::Command) {
    shape = *given.Command();
  } else {
    Stop(55);
  }
  // Checked before the balloon is built, so an unknown shape name stops with the tree untouched.
  if (LookupBalloonShape(shape.Name()) == 0) Stop(58);
  int32_t depth = 0;
  const Variant& z = node.Z();
  if (z.Kind() == TypeKind::Int) {
    depth = z.IntValue();
  } else if (z.Kind() == TypeKind::String) {
    if (z.Text() == "Back") {
      depth = 500;
    } else if (z.Text() == "Front") {
      depth = 1500;
    } else {
      Stop(71);
    }
  } else {
    Stop(75);
  }
  bool autoWidth = false, autoHeight = false;
  const int32_t width = SizeOf(node.W(), autoWidth, 93, 97);
  const int32_t height = SizeOf(node.H(), autoHeight, 111, 115);
  bool tailOn = true;
  int32_t tail = 0;
  const Variant& t = node.Tail();
  if (t.Kind() == TypeKind::Int) {
    tail = t.IntValue();
  } else if (t.Kind() == TypeKind::String) {
    if (t.Text() == "None") {
      // "Auto" leaves the tail on with the value 0, the same as an explicit 0.
      tailOn = false;
    } else if (t.Text() != "Auto") {
      Stop(135);
    }
  } else {
    Stop(139);
  }
  // Held until the tree takes it (the name may still stop the program).
  std::unique_ptr<BalloonDecor> made(new BalloonDecor(0, 0, depth, width, height, shape, tailOn, tail, node.Text(),
                                   static_cast<int32_t>(node.RimShape()), node.BodyColor(), node.RimColor(), 1, false,
                                   2, false, 0));
  BalloonDecor* balloon = made.get();
  if (shape.Name() != "None") balloon->SetPadding(16, 0, 16, 0);
  const GameConfig& config = GetGameConfig();
  TextDecor* prototype = balloon->GetText();
  ApplyNodeTextStyle(*prototype, node.BasePath(), *style);
  balloon->SetAutoSize(autoWidth, autoHeight);
  prototype->SetLogBracket(1);
  prototype->SetTimeScale(config.MessageSpeed() == 10.0f ? 0.0 : 1.0);
  Decor& root = host.Root();
  const std::string path =
      NumberedDecorPath(root, node.Name(), "Balloon", UnnamedBalloonCounter(), kSourceBalloonNode, 188);
  // The path is complete by now, so ownership can pass to the tree; balloon stays as a plain
  // pointer for the steps below.
  root.AttachAt(path, made.release());
  balloon->Setup();
  // Beside the one speaker when it stands in the scene.
  Decor* speaker = ids.size() == 1 && !ids[0].empty() ? root.FindChild("Space/" + ids[0]) : nullptr;
  Variant x = node.X();
  if (IsWord(x, "Auto")) {
    if (speaker != nullptr) {
      int32_t w = 0, h = 0;
      // The size is asked of the balloon and not taken from width, which is 0 when the record says
      // "Auto".
      balloon->GetSize(&w, &h);
      double px = 0.0, py = 0.0;
      speaker->GetPosition(px, py);
      x = MakeIntValue(AutoBalloonX(px, w));
    } else {
      x = MakeStringValue("Center");
    }
  }
  Variant y = node.Y();
  // An automatic y does not depend on the speaker.
  if (IsWord(y, "Auto")) y = MakeIntValue(50);
  ApplyInstantMove(*balloon, x, y, false);
  // Entering takes 300, or 0 when effects are off or the action speed is 10.
  const int32_t enterTime =
      config.IsADVEffect() ? static_cast<int32_t>(300 * (config.ActionSpeed() == 10.0f ? 0.0 : 1.0)) : 0;
  TextDecor* text = balloon->FindTextChild();
  host.SetTextDecor(text);
  EnterOperation enter(static_cast<uint32_t>(enterTime), EnterEffectCode(node.Effect()), false, nullptr);
  balloon->ApplyOperation(enter);
  // Without a text child the log gets an empty markup, the count is 0 and the voices are given a
  // duration of -1.
  const CommandValue log = NodeLogEntry(node, text != nullptr ? text->ToMarkup(true) : std::string());
  host.SetCharacterCount(text != nullptr ? text->GetCharCount() : 0);
  StartNodeVoices(node, text != nullptr ? text->GetTypingDuration() : -1, host);
  CallTextOut(node, log, path, host);
}
