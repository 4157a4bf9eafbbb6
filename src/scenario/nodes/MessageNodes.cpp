// The story's words: the message window, free texts, the face beside the
// window and the window's picture.

#include <memory>

#include "commands/EnterExit.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/TreeOperations.h"
#include "core/String.h"
#include "decor/Decor.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/GameConfig.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"
#include "scenario/nodes/NodeSteps.h"
#include "script/vm/ProgramModule.h"
#include "text/DynamicTextDecor.h"
#include "text/TextDecor.h"

namespace {

// Brings the story's words, the speaker's face and the window's picture to the adventure screen. A
// name or face with a dot in it is taken for a picture file, and one without for a keyword or a
// defined face. Messages and free texts share a path: pick a style, fill the text, make the log
// entry, report the character count, start the voices, then have a script block carry on. The face
// is instead queued as operations on the work page.
bool HasDot(const std::string& text) { return FindSjisChar(text, '.') >= 0; }

}  // namespace

void ExecuteMessageNode(const MessageNode& node, NodeHost& host) {
  const SystemTables& tables = SystemTables::Instance();
  const std::vector<std::string>& ids = node.Ids();
  const std::string& name = node.MessageName();
  const StyleEntry* style = nullptr;
  std::string plate;
  // With exactly one speaker the style and the "Default" plate come from its character entry. With
  // none or several there is no such entry, so "Default" gives no plate, just as "None" does.
  if (ids.size() == 1) {
    const CharEntry& entry = tables.GetChar(ids[0]);
    style = &tables.GetStyle(entry.messageStyle);
    if (name == "Default") {
      plate = entry.messageNamePicture.String();
    } else if (HasDot(name)) {
      plate = name;
    } else if (name != "None") {
      NodeInternalError(kSourceMessageNode, 48);
    }
  } else {
    style = &tables.GetStyle("Message");
    if (HasDot(name)) {
      plate = name;
    } else if (name != "None" && name != "Default") {
      NodeInternalError(kSourceMessageNode, 63);
    }
  }
  Decor& root = host.Root();
  // A window without a name plate shows none (the scripts decide whether
  // there is one).
  if (Decor* nameplate = root.FindChild("Message/Name")) {
    // The old plate goes first, so a message with an empty plate also clears the one left by the
    // message before.
    nameplate->DeleteMatching("Image");
    if (!plate.empty()) {
      Decor* picture = MakeImagePicture(plate);
      nameplate->AttachAt("Image", picture);
      picture->Setup();
    }
  }
  auto* text = dynamic_cast<DynamicTextDecor*>(root.FindChild("Message/Text"));
  // The plate may be missing, but the message cannot run without its text decor.
  if (text == nullptr) NodeInternalError(kSourceMessageNode, 81);
  const GameConfig& config = GetGameConfig();
  // At message speed 10 both the initial wait of 200 and the time scale drop to 0.
  const bool top = config.MessageSpeed() == 10.0f;
  text->SetBasePath(node.BasePath());
  text->SetStyle(style->style);
  text->SetCharSpace(style->charSpace);
  text->SetInitialWait(top ? 0 : 200);
  text->SetTimeScale(top ? 0.0 : 1.0);
  // The window's text decor is reused from message to message, so the old text must go before the
  // new one is appended.
  text->Clear();
  // Colour and blend are set as a pair in both branches, because the decor still holds those of
  // the last message.
  if (config.IsMessageShadowBlack()) {
    text->SetShadowColor(0xFF000000u);
    text->SetShadowBlend(1);
  } else {
    text->SetShadowColor(0x56FFFFFFu);
    text->SetShadowBlend(5);
  }
  text->AppendText(node.Text(), "");
  // Markup, count and total time are read from the decor, so this has to follow AppendText.
  const CommandValue log = NodeLogEntry(node, text->GetMarkup(true));
  host.SetCharacterCount(text->GetCharCount());
  StartNodeVoices(node, text->GetTotalTime(), host);
  CommandValue out("MessageOut");
  out.AddCommand("log", log);
  // Asked after the voices of this message have been started.
  out.AddBool("voice_wait", NodeVoiceWait(host, !node.Voices().empty()));
  out.AddInt("lines", text->GetLineCount());
  out.AddInt("first_line_height", text->GetFirstLineHeight());
  out.AddBool("skip", host.IsSkipping());
  host.CallBlock(Path(kAdventureSubScript), out);
}

void ExecuteTextNode(const TextNode& node, NodeHost& host) {
  const SystemTables& tables = SystemTables::Instance();
  const std::vector<std::string>& ids = node.Ids();
  // A single speaker's text style is used, else the general "Text" style.
  const StyleEntry& style = ids.size() == 1 ? tables.GetStyle(tables.GetChar(ids[0]).textStyle) : tables.GetStyle("Text");
  // Held until the tree takes it (the name may still stop the program).
  std::unique_ptr<TextDecor> made(new TextDecor(0, 0, node.Z(), 0, 0, node.Text()));
  TextDecor* text = made.get();
  ApplyNodeTextStyle(*text, node.BasePath(), style);
  text->SetFixedWidth(false);
  text->SetInitialWait(0);
  text->SetTimeScale(static_cast<int32_t>(GetGameConfig().MessageSpeed()) == 10 ? 0.0 : 1.0);
  text->SetLogBracket(1);
  // The path is worked out while made still owns the text, so that a refused name leaves nothing
  // half attached.
  const std::string path =
      NumberedDecorPath(host.Root(), node.Name(), "Text", UnnamedTextCounter(), kSourceTextNode, 78);
  host.AttachAndShow(path, made.release());
  // The text pointer stays valid after the release because the tree now owns the object; it is
  // moved once it stands in the tree.
  ApplyInstantMove(*text, node.X(), node.Y(), false);
  host.SetTextDecor(text);
  EnterOperation enter(0, 1, false, nullptr);
  text->ApplyOperation(enter);
  const CommandValue log = NodeLogEntry(node, text->ToMarkup(true));
  host.SetCharacterCount(text->GetCharCount());
  StartNodeVoices(node, text->GetTypingDuration(), host);
  CallTextOut(node, log, path, host);
}

void ExecuteFaceNode(const FaceNode& node, NodeHost& host) {
  const std::string& id = node.Id();
  const std::string& face = node.Face();
  std::unique_ptr<Decor> picture;
  const ObjectDefinition* definition = nullptr;
  // An empty id or the face "None" leaves picture empty, which leads to the last branch below and
  // takes the present face away.
  if (!id.empty() && face != "None") {
    const ObjectDefinitions& definitions = ObjectDefinitions::Instance();
    if (face == "Default") {
      // A character without a "Default" face is accepted and shows none, whereas a face asked for
      // by name must exist.
      definition = definitions.FindInFace(id, "Default");
    } else if (HasDot(face)) {
      picture.reset(MakeImagePicture(face));
    } else {
      definition = definitions.FindInFace(id, face);
      if (definition == nullptr) NodeInternalError(kSourceFaceNode, 46);
    }
    // Faces are never marked as seen.
    if (definition != nullptr) picture.reset(definitions.CreateDecor(*definition, false));
    if (picture) picture->SetDepth(400);
  }
  // A picture given by file name has no definition, so its origin falls back to the middle of its
  // bottom edge.
  const Variant ox = definition != nullptr ? definition->ox : MakeStringValue("Center");
  const Variant oy = definition != nullptr ? definition->oy : MakeStringValue("Bottom");
  const Variant x = MakeStringValue("InLeft");
  const Variant y = MakeStringValue("InBottom");
  ScriptFunction* page = host.BeginWorkPage();
  // Looked up now, while the page runs later, so the choice between the branches rests on the
  // scene as it stands at this node.
  const bool hadFace = host.Root().FindChild("Face") != nullptr;
  if (picture && !hadFace) {
    // The first face is inserted, given its origin, moved and entered in this order, as the later
    // entries address it by the name it gets here.
    page->AppendInstruction(new InsertChildOperation("Face", picture.release()));
    page->AppendTargetOperation("Face", new SetOriginOperation(ox, oy, false));
    page->AppendTargetOperation("Face", new MoveOperation(0, x, y, false, false, 1, true, nullptr));
    page->AppendTargetOperation("Face", new EnterOperation(0, 1, false, nullptr));
    page->AppendTargetOperation("Face", OpacityOperation::InitWithAlpha(0, 0.0, false, nullptr));
    page->AppendTargetOperation("Face", OpacityOperation::InitWithAlpha(0, 1.0, false, EaseLinear));
  } else if (picture) {
    // A temporary face left from before is deleted at once, ahead of the queued insert, so that
    // its name is free again.
    host.Root().DeleteMatching("@TempFace");
    page->AppendInstruction(new InsertChildOperation("@TempFace", picture.release()));
    page->AppendTargetOperation("@TempFace", new SetOriginOperation(ox, oy, false));
    page->AppendTargetOperation("@TempFace", new MoveOperation(0, x, y, false, false, 1, true, nullptr));
    // The new face is fully placed under its temporary name before the swap, so the old one stays
    // until its replacement is ready.
    page->AppendTargetOperation("Face", new EffectSwapOperation("@TempFace", 0, EaseLinear));
  } else {
    // Swapping to the empty name removes the face without a successor.
    page->AppendTargetOperation("Face", new EffectSwapOperation("", 0, EaseLinear));
  }
}

void ExecuteMessageBackNode(const MessageBackNode& node, NodeHost& host) {
  const PathEntry& entry = SystemTables::Instance().GetMessageBack(node.Image());
  CommandValue command("SetMessageBack");
  // The block gets the path from the system table, not the key written in the record.
  command.AddString("image", entry.path.String());
  command.AddBool("skip", host.IsSkipping());
  host.CallBlock(Path(kAdventureSubScript), command);
}
