// Backgrounds, characters and sprites: placed at once, or faded in through
// the work page.

#include "commands/EnterExit.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/TreeOperations.h"
#include "core/String.h"
#include "decor/Decor.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/ShareData.h"
#include "scenario/nodes/NodeExecutors.h"
#include "scenario/nodes/NodeHost.h"
#include "scenario/nodes/NodeSteps.h"
#include "script/vm/ProgramModule.h"

namespace {

// These are full paths from the root. The sibling depth and swap operations below take the bare
// names "Back" and "BackNew" instead, so both spellings have to change together.
const char kBack[] = "Space/Back";
const char kBackNew[] = "Space/BackNew";

bool IsWord(const Variant& v, const char* word) { return v.Kind() == TypeKind::String && v.Text() == word; }

// What differs between the character and the sprite executors.
struct FigureKind {
  // Besides choosing the rules, this carries the numbers for NodeInternalError: one source id, and
  // one line for each of the three stops a figure can run into.
  bool isChar;
  int source;
  int noDecorLine;
  int newDepthLine;
  int replaceDepthLine;
};

FigureKind KindOf(bool isChar, bool fading) {
  if (isChar) return fading ? FigureKind{true, kSourceActionCharNode, 32, 95, 132} : FigureKind{true, kSourceCharNode, 32, 89, 113};
  return fading ? FigureKind{false, kSourceActionSpriteNode, 36, 111, 147} : FigureKind{false, kSourceSpriteNode, 36, 108, 130};
}

// The common preparation of the four figure executors.
struct FigurePlan {
  // The plan owns the new decor until an executor releases it to the tree or to an instruction.
  // The old figure is a borrowed pointer into the tree, good only until that figure is deleted.
  NodePicture picture;
  Decor* old = nullptr;
  Variant x, y, ox, oy;
};

// Builds the new decor and resolves its place without attaching anything. It looks up the standing
// figure itself, so whatever may change that figure has to happen before the call. The depth is
// left to the executors, because its rule depends on whether an old figure exists.
FigurePlan PrepareFigure(const FigureNode& node, const FigureKind& kind, NodeHost& host) {
  FigurePlan plan;
  const std::string& obj = node.Obj();
  if (FindSjisChar(obj, '.') >= 0) {
    plan.picture.decor.reset(MakeImagePicture(obj));
    // Seen marks are kept for sprites only. Characters skip them here, in the CreateDecor flag and
    // in the block after it.
    if (!kind.isChar) GetShareData().MarkImageSeen(Path(obj));
  } else {
    const ObjectDefinitions& definitions = ObjectDefinitions::Instance();
    // A character's picture is looked up under the character's own name, a sprite's among the
    // general definitions.
    const ObjectDefinition* definition =
        kind.isChar ? definitions.FindInChar(node.Name(), obj) : definitions.Find(obj);
    if (definition != nullptr) plan.picture.decor.reset(definitions.CreateDecor(*definition, !kind.isChar));
    if (!plan.picture.decor) NodeInternalError(kind.source, kind.noDecorLine);
    plan.picture.definition = definition;
    if (!kind.isChar) {
      ShareData& share = GetShareData();
      share.MarkDefinitionSeen(obj);
      if (definition->Kind() == kObjectImage || definition->Kind() == kObjectFrame) {
        share.MarkImageSeen(static_cast<const ImageDefinition*>(definition)->picture);
      }
    }
  }
  Decor& picture = *plan.picture.decor;
  picture.SetPosition(0.0, 0.0);
  picture.SetDepth(1000);
  plan.old = host.Root().FindChild("Space/" + node.Name());
  plan.x = node.X();
  plan.y = node.Y();
  // Without an old figure there is no position to keep, so "Intact" becomes a fixed point: (400,
  // 600) for a character, (400, 300) for a sprite. With an old figure the word stays and is handed
  // on to the move.
  if (plan.old == nullptr) {
    if (IsWord(plan.x, "Intact")) plan.x = MakeIntValue(400);
    if (IsWord(plan.y, "Intact")) plan.y = MakeIntValue(kind.isChar ? 600 : 300);
  }
  const ObjectDefinition* definition = plan.picture.definition;
  if (plan.x.Kind() == TypeKind::String) {
    // The word is copied because plan.x is overwritten while it is still needed for the lookup
    // below.
    const std::string word = plan.x.Text();
    if (word == "L") plan.x = MakeIntValue(200);
    if (word == "C") plan.x = MakeIntValue(400);
    if (word == "R") plan.x = MakeIntValue(600);
    // The definition has the last say: if its xDefine maps "L" to 250, that replaces the 200 set
    // just above. A word found nowhere stays a string.
    if (definition != nullptr) {
      const auto it = definition->xDefine.find(word);
      if (it != definition->xDefine.end()) plan.x = MakeIntValue(it->second);
    }
  }
  // Vertical words have no built-in values as "L", "C" and "R" do, so without a definition the
  // word passes through unchanged.
  if (plan.y.Kind() == TypeKind::String && definition != nullptr) {
    const auto it = definition->yDefine.find(plan.y.Text());
    if (it != definition->yDefine.end()) plan.y = MakeIntValue(it->second);
  }
  plan.ox = ResolveOriginX(node.OriginX(), definition);
  plan.oy = ResolveOriginY(node.OriginY(), definition, kind.isChar ? "Bottom" : "Middle");
  return plan;
}

// The depth of a figure without an old one: "Intact" keeps 1000.
void SetNewDepth(Decor& picture, const Variant& z, const FigureKind& kind) {
  if (IsWord(z, "Intact")) return;
  // Any word but "Intact" stops here, as does a number of another kind than Int.
  if (z.Kind() != TypeKind::Int) NodeInternalError(kind.source, kind.newDepthLine);
  picture.SetDepth(z.IntValue());
}

// Callers attach the decor before this and keep a raw pointer to it, since the owning pointer has
// been released by then.
void PlaceAtOnce(Decor& picture, const Variant& ox, const Variant& oy, const Variant& x, const Variant& y) {
  SetOriginOperation origin(ox, oy, false);
  picture.ApplyOperation(origin);
  ApplyInstantMove(picture, x, y, true);
}

}  // namespace

void ExecuteBackNode(const BackNode& node, NodeHost& host) {
  NodePicture made = MakeBackPicture(node.Obj(), kSourceBackNode, 45, 62);
  // Kept because release() below empties the owner, while the picture is still needed for placing.
  Decor* picture = made.decor.get();
  picture->SetPosition(0.0, 0.0);
  picture->SetDepth(0);
  const Variant ox = ResolveOriginX(node.OriginX(), made.definition);
  const Variant oy = ResolveOriginY(node.OriginY(), made.definition, "Middle");
  // The old background goes before the new one is attached, so the path never names two decors.
  host.Root().DeleteMatching(kBack);
  host.AttachAndShow(kBack, made.decor.release());
  PlaceAtOnce(*picture, ox, oy, node.X(), node.Y());
}

void ExecuteActionBackNode(const ActionBackNode& node, NodeHost& host) {
  NodePicture made = MakeBackPicture(node.Obj(), kSourceActionBackNode, 46, 63);
  made.decor->SetDepth(0);
  const Variant ox = ResolveOriginX(node.OriginX(), made.definition);
  const Variant oy = ResolveOriginY(node.OriginY(), made.definition, "Bottom");
  Decor& root = host.Root();
  Decor* back = root.FindChild(kBack);
  // The empty effect replaces one that may still be running on the background, before the leftover
  // "BackNew" is removed. After this, back is only compared with null.
  if (back != nullptr) {
    EmptyEffectOperation stop;
    back->ApplyOperation(stop);
  }
  root.DeleteMatching(kBackNew);
  // From here on the steps are appended to the page as instructions instead of being applied, so
  // their order is the order in which they will run.
  ScriptFunction* page = host.BeginWorkPage();
  if (back == nullptr) {
    // Nothing to cross-fade from: the new picture fades in by itself, as a
    // new character does, and is the background from the start, under the
    // name "Back". (Left as "BackNew", the next fading background would
    // delete it as a half-faded leftover and fade in over an empty screen
    // instead of cross-fading from it.)
    page->AppendInstruction(new InsertChildOperation(kBack, made.decor.release()));
    page->AppendTargetOperation(kBack, new SetOriginOperation(ox, oy, false));
    page->AppendTargetOperation(kBack, new MoveOperation(0, node.X(), node.Y(), false, false, 1, true, nullptr));
    page->AppendTargetOperation(kBack, new EnterOperation(0, 1, false, nullptr));
    // A time of 500 sets the opacity to 0 in no time and then raises it to 1 over 500 along the
    // node's curve. At 0 both steps are left out and the picture is simply entered.
    if (node.Time() > 0) {
      page->AppendTargetOperation(kBack, OpacityOperation::InitWithAlpha(0, 0.0, false, nullptr));
      page->AppendTargetOperation(kBack, OpacityOperation::InitWithAlpha(static_cast<uint32_t>(node.Time()), 1.0,
                                                                         false, node.Curve()));
    }
    return;
  }
  page->AppendInstruction(new InsertChildOperation(kBackNew, made.decor.release()));
  page->AppendTargetOperation(kBackNew, new SetOriginOperation(ox, oy, false));
  page->AppendTargetOperation(kBackNew, new MoveOperation(0, node.X(), node.Y(), false, false, 1, true, nullptr));
  // The new picture takes its depth from "Back", so this has to follow the insert that makes the
  // two siblings.
  page->AppendTargetOperation(kBackNew, new SiblingDepthOperation("Back"));
  // The swap is aimed at the old background and names the new one, so both must be in the tree
  // when it runs.
  page->AppendTargetOperation(kBack, new EffectSwapOperation("BackNew", static_cast<uint32_t>(node.Time()),
                                                             node.Curve()));
}

void ExecuteFigureNode(const FigureNode& node, bool isChar, NodeHost& host) {
  const FigureKind kind = KindOf(isChar, false);
  FigurePlan plan = PrepareFigure(node, kind, host);
  Decor* picture = plan.picture.decor.get();
  const std::string path = "Space/" + node.Name();
  if (plan.old == nullptr) {
    // The depth is settled before attaching, so a bad z stops with the tree still untouched.
    SetNewDepth(*picture, node.Z(), kind);
    host.AttachAndShow(path, plan.picture.decor.release());
    PlaceAtOnce(*picture, plan.ox, plan.oy, plan.x, plan.y);
    return;
  }
  double x = 0.0, y = 0.0;
  // The replacement starts where the old figure stands, so that position is already in place when
  // the final move is given an "Intact" coordinate.
  plan.old->GetPosition(x, y);
  picture->SetPosition(x, y);
  const char temp[] = "Space/@Char_Temp";
  // The replacement first stands beside the old figure under a temporary name, because taking over
  // a sibling's depth needs both in the tree at once.
  host.AttachAndShow(temp, plan.picture.decor.release());
  if (IsWord(node.Z(), "Intact")) {
    picture->MoveToSiblingDepth(node.Name());
  } else if (node.Z().Kind() == TypeKind::Int) {
    picture->SetDepth(node.Z().IntValue());
  } else {
    NodeInternalError(kind.source, kind.replaceDepthLine);
  }
  // The old one goes first, so that the name is never held twice.
  host.Root().DeleteMatching(path);
  // Only the name changes, so the raw picture pointer still leads to the same decor for the
  // placing that follows.
  host.Root().RenameChild(temp, path);
  PlaceAtOnce(*picture, plan.ox, plan.oy, plan.x, plan.y);
}

void ExecuteActionFigureNode(const ActionFigureNode& node, bool isChar, NodeHost& host) {
  const FigureKind kind = KindOf(isChar, true);
  const std::string path = "Space/" + node.Name();
  if (Decor* standing = host.Root().FindChild(path)) {
    // An unfinished fade or swap of the one standing there ends first.
    EmptyEffectOperation stop;
    standing->ApplyOperation(stop);
  }
  // This comes after the running effect has been ended, so the old figure and the position read
  // from it are those left by that ending.
  FigurePlan plan = PrepareFigure(node, kind, host);
  Decor* picture = plan.picture.decor.get();
  ScriptFunction* page = host.BeginWorkPage();
  if (plan.old == nullptr) {
    SetNewDepth(*picture, node.Z(), kind);
    page->AppendInstruction(new InsertChildOperation(path, plan.picture.decor.release()));
    page->AppendTargetOperation(path, new SetOriginOperation(plan.ox, plan.oy, false));
    page->AppendTargetOperation(path, new MoveOperation(0, plan.x, plan.y, false, false, 1, true, nullptr));
    page->AppendTargetOperation(path, new EnterOperation(0, 1, false, nullptr));
    if (node.Time() > 0) {
      page->AppendTargetOperation(path, OpacityOperation::InitWithAlpha(0, 0.0, false, nullptr));
      page->AppendTargetOperation(path, OpacityOperation::InitWithAlpha(static_cast<uint32_t>(node.Time()), 1.0,
                                                                        false, node.Curve()));
    }
    return;
  }
  double x = 0.0, y = 0.0;
  plan.old->GetPosition(x, y);
  picture->SetPosition(x, y);
  const std::string tempName = "@Temp_" + node.Name();
  const std::string temp = "Space/" + tempName;
  // Removes at once what an earlier swap of this figure may have left. The figure's name is part
  // of the temporary one ("@Temp_Mary" for "Mary"), so figures that fade together do not collide.
  host.Root().DeleteMatching(temp);
  const Variant z = node.Z();
  // Checked before the decor is released and before any instruction is appended, so a stop leaves
  // no half-built swap on the page.
  if (!IsWord(z, "Intact") && z.Kind() != TypeKind::Int) NodeInternalError(kind.source, kind.replaceDepthLine);
  if (z.Kind() == TypeKind::Int) picture->SetDepth(z.IntValue());
  page->AppendInstruction(new InsertChildOperation(temp, plan.picture.decor.release()));
  page->AppendTargetOperation(temp, new SetOriginOperation(plan.ox, plan.oy, false));
  page->AppendTargetOperation(temp, new MoveOperation(0, plan.x, plan.y, false, false, 1, true, nullptr));
  // A kept depth has to wait for the page, since the new decor has no siblings until the insert
  // has run. A numeric depth needs none and was set directly.
  if (IsWord(z, "Intact")) page->AppendTargetOperation(temp, new SiblingDepthOperation(node.Name()));
  page->AppendTargetOperation(path, new EffectSwapOperation(tempName, static_cast<uint32_t>(node.Time()),
                                                            node.Curve()));
}
