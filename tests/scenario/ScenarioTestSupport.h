/*
 * Lets a test turn scenario text into a compiled program and compare the outcome as plain strings.
 * The fixture's SetUp makes a folder of its own the base directory and resets state kept outside
 * the fixture object; a test then packs files there, compiles, and reads either the recorded boxes
 * or the entries of "Main". Short turns one entry into one line, and Entries and Body collect
 * those lines. Table entries must be added before compiling, and each compile replaces the module
 * and drops the boxes recorded so far.
 */
#pragma once
// A scratch base folder with packs of scenario files, a compile helper that
// records the boxes a compilation showed as their "<source>-<line>" codes,
// and a short listing of entries read through the classes' own accessors.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/EnterExit.h"
#include "commands/Movers.h"
#include "commands/PropertyOperations.h"
#include "commands/TreeOperations.h"
#include "core/Error.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "scenario/ScenarioDefinitions.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParseContext.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/WaitNodes.h"
#include "sound/SoundOperation.h"

using Files = std::vector<std::pair<std::string, std::string>>;
using Codes = std::vector<std::string>;

// "<source>-<line>" of every recorded box, in order.
inline Codes RecordedCodes() {
  Codes out;
  const std::string prefix = "KX05-1.0-";
  for (const std::string& box : platform::RecordedBoxes()) {
    const size_t at = box.find(prefix);
    // A box without the prefix adds nothing, so the result can be shorter than the list of
    // recorded boxes.
    if (at == std::string::npos) continue;
    // Takes the run of digits and hyphens behind the prefix: "KX05-1.0-80108-158" gives
    // "80108-158". The hyphen has to count as part of the run, or the line number would be cut
    // off.
    size_t end = at + prefix.size();
    while (end < box.size() && ((box[end] >= '0' && box[end] <= '9') || box[end] == '-')) ++end;
    out.push_back(box.substr(at + prefix.size(), end - at - prefix.size()));
  }
  return out;
}

// The captions of the recorded boxes without the "Sorvane - " prefix.
inline std::vector<std::string> RecordedCaptions() {
  std::vector<std::string> out;
  for (const std::string& box : platform::RecordedBoxes()) {
    // The caption is the part before the first '|'. Without one, find returns npos and substr
    // keeps the whole box.
    std::string caption = box.substr(0, box.find('|'));
    const std::string prefix = "Sorvane - ";
    // Only a prefix at the very start is cut; other captions stay whole, so there is one result
    // for each box and the indexes match.
    if (caption.compare(0, prefix.size(), prefix) == 0) caption = caption.substr(prefix.size());
    out.push_back(caption);
  }
  return out;
}

// The lines of a file, each ended with CR LF.
inline std::string CrLfLines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

// A text whose lines are separated by "\n", written with CR LF and ended
// with one.
inline std::string CrLfText(const char* text) {
  // "a\nb" becomes "a\r\nb\r\n". An empty text still gives one line end, and a text that already
  // ends with "\n" gets an extra empty line.
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      out += "\r\n";
    } else {
      out += *p;
    }
  }
  return out + "\r\n";
}

// A null function is shown under the name of EaseLinear, so a listing cannot tell the two apart.
inline std::string Curve(EasingFunction f) { return EasingName(f != nullptr ? f : EaseLinear); }

// Gives "{a,b}", or "{}" for an empty list. Commas inside an item are not escaped.
inline std::string Join(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) out += (i != 0 ? "," : "") + items[i];
  return out + "}";
}

inline std::string Hex(uint32_t v) {
  char t[16];
  // Upper case, padded to eight digits: 255 gives "000000FF". Eight digits and the terminator fit
  // the buffer.
  std::snprintf(t, sizeof t, "%08X", v);
  return t;
}

// One entry as a short line, read through the classes' accessors.
inline std::string Short(const ProgramEntry& entry) {
  // A dynamic_cast also succeeds for classes derived from the one asked for, so the first matching
  // branch decides the text. A class that derives from another one in this chain must be tested
  // before its base, or it would be listed as the base and lose its extra values.
  const Instruction* in = entry.GetInstruction();
  std::string s;
  auto v = [](const Variant& x) { return x.ToString(); };
  if (auto* n = dynamic_cast<const PageBeginNode*>(in)) {
    s = "PageBegin " + std::to_string(n->Page());
  } else if (auto* n = dynamic_cast<const PageEndNode*>(in)) {
    s = "PageEnd " + std::to_string(n->Page());
  } else if (auto* n = dynamic_cast<const FarCallNode*>(in)) {
    s = "FarCall " + n->Args().Name();
  } else if (auto* n = dynamic_cast<const UiCallNode*>(in)) {
    s = "UiCall " + n->Command().Name();
  } else if (dynamic_cast<const FlipBeginNode*>(in) != nullptr) {
    s = "FlipBegin";
  } else if (auto* n = dynamic_cast<const FlipEndNode*>(in)) {
    s = "FlipEnd " + n->Effect() + " " + std::to_string(n->Time()) + " " + Curve(n->Curve());
  } else if (auto* n = dynamic_cast<const ActionBackNode*>(in)) {
    s = "ActionBack " + v(n->Obj()) + " " + v(n->X()) + " " + v(n->Y()) + " " + v(n->OriginX()) + " " +
        v(n->OriginY()) + " " + n->Effect() + " " + std::to_string(n->Time()) + " " + Curve(n->Curve());
  } else if (auto* n = dynamic_cast<const BackNode*>(in)) {
    s = "Back " + v(n->Obj()) + " " + v(n->X()) + " " + v(n->Y()) + " " + v(n->OriginX()) + " " + v(n->OriginY());
  } else if (auto* n = dynamic_cast<const ActionFigureNode*>(in)) {
    // One node class serves both kinds and the class id picks the word; an id other than
    // kActionCharNodeId is listed as a sprite.
    s = std::string(n->ClassId() == kActionCharNodeId ? "ActionChar " : "ActionSprite ") + n->Name() + " " +
        n->Obj() + " " + v(n->X()) + " " + v(n->Y()) + " " + v(n->Z()) + " " + v(n->OriginX()) + " " +
        v(n->OriginY()) + " " + n->Effect() + " " + std::to_string(n->Time()) + " " + Curve(n->Curve());
  } else if (auto* n = dynamic_cast<const FigureNode*>(in)) {
    s = std::string(n->ClassId() == kCharNodeId ? "Char " : "Sprite ") + n->Name() + " " + n->Obj() + " " +
        v(n->X()) + " " + v(n->Y()) + " " + v(n->Z()) + " " + v(n->OriginX()) + " " + v(n->OriginY());
  } else if (auto* n = dynamic_cast<const DeleteNode*>(in)) {
    s = "Delete " + n->Name() + " " + n->Effect() + " " + std::to_string(n->Time()) + " " + Curve(n->Curve());
  } else if (dynamic_cast<const ClearNode*>(in) != nullptr) {
    s = "Clear";
  } else if (auto* n = dynamic_cast<const ClearSpaceNode*>(in)) {
    s = "ClearSpace " + n->Effect() + " " + std::to_string(n->Time()) + " " + Curve(n->Curve());
  } else if (auto* n = dynamic_cast<const WaitNode*>(in)) {
    s = "Wait " + std::to_string(n->Milliseconds());
  } else if (auto* n = dynamic_cast<const WaitDecorNode*>(in)) {
    s = "WaitDecor " + n->Target() + " " + std::to_string(n->Action());
  } else if (auto* n = dynamic_cast<const RequestNode*>(in)) {
    s = "Request " + n->Target() + " " + n->Order().Name();
  } else if (auto* n = dynamic_cast<const MoveOperation*>(in)) {
    // The word "rel" or "abs" comes from RelativeX alone.
    s = "Move " + std::to_string(n->Progress().Total()) + " " + v(n->X()) + " " + v(n->Y()) + " " +
        (n->RelativeX() ? "rel" : "abs") + " " + Curve(n->Progress().Curve());
  } else if (auto* n = dynamic_cast<const ZoomOperation*>(in)) {
    s = "Zoom " + std::to_string(n->Progress().Total()) + " " + v(n->ScaleX()) + " " + v(n->ScaleY()) + " " +
        (n->RelativeX() ? "rel" : "abs") + " " + Curve(n->Progress().Curve());
  } else if (auto* n = dynamic_cast<const RotateOperation*>(in)) {
    // The curve is left out of this line, so a test that cares about it has to read the node
    // itself.
    s = "Rotate " + std::to_string(n->Progress().Total()) + " " + v(n->Angle()) + " " +
        (n->Relative() ? "rel" : "abs");
  } else if (auto* n = dynamic_cast<const OpacityOperation*>(in)) {
    s = "Opacity " + std::to_string(n->Progress().Total()) + " " + v(n->Alpha()) + " " +
        (n->Relative() ? "rel" : "abs");
  } else if (auto* n = dynamic_cast<const TempoOperation*>(in)) {
    char t[32];
    // %g drops trailing zeros and keeps six significant digits: 1.0 is listed as "1" and 1.5 as
    // "1.5".
    std::snprintf(t, sizeof t, "%g", n->Tempo());
    s = std::string("Tempo ") + t;
  } else if (auto* n = dynamic_cast<const SetOriginOperation*>(in)) {
    s = "Origin " + v(n->OriginX()) + " " + v(n->OriginY());
  } else if (auto* n = dynamic_cast<const SetDepthOperation*>(in)) {
    s = "Depth " + std::to_string(n->Depth()) + (n->Relative() ? " rel" : " abs");
  } else if (auto* n = dynamic_cast<const EnterOperation*>(in)) {
    s = "Enter " + std::to_string(n->Code());
  } else if (auto* n = dynamic_cast<const InsertChildOperation*>(in)) {
    s = "Insert " + n->GetChildName();
  } else if (auto* n = dynamic_cast<const MessageNode*>(in)) {
    s = "Message " + Join(n->Ids()) + " [" + n->Text() + "] " + Join(n->Voices()) + " " + n->BasePath() + " " +
        n->LogName() + " " + n->MessageName() + " " + n->SecondLogName();
  } else if (auto* n = dynamic_cast<const TextNode*>(in)) {
    s = "Text " + Join(n->Ids()) + " [" + n->Text() + "] " + Join(n->Voices()) + " " + n->BasePath() + " " +
        n->LogName() + " " + n->Name() + " " + v(n->X()) + " " + v(n->Y()) + " " + std::to_string(n->Z());
  } else if (auto* n = dynamic_cast<const BalloonNode*>(in)) {
    s = "Balloon " + Join(n->Ids()) + " [" + n->Text() + "] " + Join(n->Voices()) + " " + n->LogName() + " " +
        n->Name() + " " + v(n->X()) + " " + v(n->Y()) + " " + v(n->Z()) + " " + v(n->W()) + " " + v(n->H()) + " " +
        v(n->Shape()) + " " + v(n->Tail()) + " " + n->Effect() + " " + std::to_string(n->RimShape()) + " " +
        Hex(n->RimColor()) + " " + Hex(n->BodyColor());
  } else if (auto* n = dynamic_cast<const FaceNode*>(in)) {
    // The brackets keep an empty string visible: two empty values read "Face [] []".
    s = "Face [" + n->Id() + "] [" + n->Face() + "]";
  } else if (auto* n = dynamic_cast<const MessageBackNode*>(in)) {
    s = "MessageBack [" + n->Image() + "]";
  } else if (auto* n = dynamic_cast<const LogTitleNode*>(in)) {
    s = "LogTitle " + n->Id();
  } else if (auto* n = dynamic_cast<const LogTextNode*>(in)) {
    s = "LogText [" + n->Id() + "] [" + n->Text() + "]";
  } else if (dynamic_cast<const LogBorderNode*>(in) != nullptr) {
    s = "LogBorder";
  } else if (auto* n = dynamic_cast<const SoundNode*>(in)) {
    // The file's path is as long as the folder the test runs in: only the
    // numbers go through a buffer.
    char t[96];
    // The longest %g output is 13 characters, so three numbers, the word and the int need at most
    // 59 characters plus the terminator.
    std::snprintf(t, sizeof t, " %g %g %g %s %d", n->Volume(), n->Pan(), n->Frequency(), n->Loop() ? "loop" : "once",
                  n->Time());
    s = "Sound " + std::to_string(n->Kind()) + " " + std::to_string(n->Channel()) + " [" + n->SoundName() + "] " +
        n->File().Text() + t;
  } else if (auto* n = dynamic_cast<const SoundCommandNode*>(in)) {
    if (auto* op = dynamic_cast<const SoundVolumeOperation*>(n->Operation())) {
      char t[96];
      // The string returned by Curve lives until the end of the whole call, so its c_str pointer
      // stays valid while snprintf reads it.
      std::snprintf(t, sizeof t, " Volume %u %g %s %s", op->GetTween().Total(), op->GetTarget(),
                    op->IsRelative() ? "rel" : "abs", Curve(op->GetTween().Curve()).c_str());
      s = "SoundCommand " + n->Targets() + t;
    } else if (dynamic_cast<const SoundStopOperation*>(n->Operation()) != nullptr) {
      s = "SoundCommand " + n->Targets() + " Stop";
    } else {
      // An operation of another type, or a null one, still yields a line, so a comparison fails
      // with readable text.
      s = "SoundCommand " + n->Targets() + " ?";
    }
  } else if (auto* n = dynamic_cast<const SelectItemNode*>(in)) {
    s = "SelectItem " + std::to_string(n->Number());
    for (const auto& item : n->Items()) s += " [" + item.text + "|" + item.name + "]";
  } else if (auto* n = dynamic_cast<const SystemMarkNode*>(in)) {
    s = "SystemMark " + n->Script().Text() + " " + std::to_string(n->Number()) + " " + std::to_string(n->CaseIndex());
  } else if (auto* n = dynamic_cast<const SelectNode*>(in)) {
    s = "Select";
    for (const auto& c : n->Choices()) s += " " + c.name + ":" + std::to_string(c.offset);
  } else if (auto* n = dynamic_cast<const JumpNode*>(in)) {
    // The sign tells how the offset counts: "Jump +3" is relative and "Jump =3" is not. A negative
    // relative offset reads "+-3".
    s = std::string("Jump ") + (n->IsRelative() ? "+" : "=") + std::to_string(n->Offset());
  } else if (auto* n = dynamic_cast<const LabelJumpNode*>(in)) {
    s = "LabelJump " + n->Label();
  } else if (auto* n = dynamic_cast<const LabelBranchNode*>(in)) {
    s = "LabelBranch [" + n->WhenTrue() + "] [" + n->WhenFalse() + "]";
  } else if (dynamic_cast<const FinishNode*>(in) != nullptr) {
    s = "Finish";
  } else if (dynamic_cast<const OperateNode*>(in) != nullptr) {
    s = "Operate";
  } else if (auto* n = dynamic_cast<const SystemOrderNode*>(in)) {
    s = "SystemOrder " + n->Order().Name();
  } else {
    // A node class without a branch shows its class id in decimal. A new node type needs its own
    // branch above before tests can compare its values.
    s = "? " + std::to_string(in->ClassId());
  }
  // An entry with a target gets it in front, as in "@name Wait 100"; without one the line is the
  // bare text.
  return entry.HasTarget() ? "@" + entry.TargetRef() + " " + s : s;
}

// GoogleTest creates a new object for each test, so the tables and the module start fresh; only
// the state behind the free functions called in SetUp has to be reset by hand.
class ScenarioFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process id keep tests that run at the same time in separate folders.
    // The final slash is needed because pack names are appended directly.
    dir_ = std::string(tmp != nullptr ? tmp : "/tmp/sorvane-test") + "/scenario_" + info->test_suite_name() + "_" +
           info->name() + "_" + std::to_string(static_cast<long>(::getpid())) + "/";
    // The path is put between single quotes in shell commands, where an apostrophe would end the
    // quoting.
    for (char& c : dir_) {
      if (c == '\'') c = '_';
    }
    // A fatal failure here leaves SetUp, and GoogleTest then skips the test body.
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "'").c_str()), 0);
    SetBaseDirectory(platform::EnginePathFromNative(dir_));
    ClearPackIndex();
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    tables_.AddDefinition("bg1");
    // "Top1" is entered only for "spr" and, below, "Left1" only for the "smile" of "A", so a test
    // can use the same name where it is defined and where it is not.
    tables_.AddDefinition("spr").yDefines.insert("Top1");
    tables_.AddChar("A");
    tables_.AddCharDefinition("A", "Default");
    tables_.AddCharDefinition("A", "smile").xDefines.insert("Left1");
  }
  // The result of the removal is ignored, so a folder that cannot be deleted does not fail the
  // test.
  void TearDown() override {
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
    ClearPackIndex();
  }

  // Writes "<folder>.dat" holding the files.
  void WritePack(const std::string& folder, const Files& files) {
    std::vector<PackInput> inputs;
    for (const auto& [name, text] : files) inputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end()), true});
    std::vector<uint8_t> pack;
    std::string error;
    // The pack is built under its last path part: "a/b" is built as "b.dat" but written to
    // "a/b.dat" below the scratch folder. SetUp creates no subfolders, so "a" must exist already.
    const std::string leaf = folder.substr(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/') + 1);
    // A failed ASSERT returns from this helper only. CompileText would still go on to compile,
    // with the failure already recorded.
    ASSERT_TRUE(BuildPack(leaf + ".dat", inputs, pack, &error)) << error;
    std::FILE* f = std::fopen((dir_ + folder + ".dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(pack.data(), 1, pack.size(), f), pack.size());
    std::fclose(f);
    // Cleared after the write, so that a pack rewritten within one test is not looked up through
    // an older index.
    ClearPackIndex();
  }

  // Compiles "SC\Main.txt"; true when it compiled, false when a box ended it.
  bool Compile(const std::string& path = "SC\\Main.txt") {
    // Clearing first means that the codes and captions read afterwards belong to this compile
    // alone.
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    // Destroys the previous module, so references obtained from Unit and pointers to its entries
    // end here. After a failed compile the new module stays in place with whatever it received.
    module_ = std::make_unique<ProgramModule>();
    try {
      ScenarioParseContext context;
      // The context gets the address of the fixture's table, so entries added before this call are
      // the ones the compile can find.
      context.SetDefinitions(&tables_);
      context.SetExpressionScope(scope_);
      context.Compile(Path(path), module_.get(), nullptr, true);
    } catch (CException&) {
      return false;
    }
    return true;
  }

  // main as "SC\Main.txt" (lines joined with CR LF) beside the other files.
  bool CompileText(const std::string& main, Files others = {}) {
    // The list was passed by value, so the caller's files stay unchanged. Main.txt goes in exactly
    // as given.
    others.insert(others.begin(), {"Main.txt", main});
    // Gives every text an image name it can refer to in its own folder. The single byte is no real
    // picture.
    others.push_back({"room.png", "x"});
    WritePack("SC", others);
    return Compile();
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    // Needs an earlier compile, since module_ is null until then. A module without "Main" gives an
    // empty list.
    const ScriptFunction* unit = module_->Globals().FindMotion("Main");
    if (unit == nullptr) return out;
    for (int i = 0; i < unit->EntryCount(); ++i) out.push_back(Short(*unit->EntryAt(i)));
    return out;
  }

  // The entries between the first page begin and the closing far call.
  std::vector<std::string> Body() const {
    std::vector<std::string> all = Entries();
    if (all.size() < 3) return all;
    // Cuts by position without checking the kinds: one entry at the front and two at the end. Six
    // entries leave the second to the fourth, three leave none, and a shorter list is returned
    // whole above.
    return std::vector<std::string>(all.begin() + 1, all.end() - 2);
  }

  // Does not check for a missing "Main", so call it only after a compile that produced one.
  const ScriptFunction& Unit() const { return *module_->Globals().FindMotion("Main"); }

  // The entries of the game's tables the flow, sound, log and message
  // commands look up: a second character, a face, an episode, a message
  // back, a music and a sound entry.
  void AddGameEntries() {
    // Call this before compiling a text that uses these names; SetUp does not add them.
    tables_.AddChar("B");
    tables_.AddFace("A", "smile");
    tables_.AddEpisode("Ep1");
    tables_.AddMessageBack("Night");
    tables_.AddMusic("Theme", Path("BGM\\theme.ogg"));
    tables_.AddSound("Door", Path("SE\\door.wav"));
  }

  std::string dir_;
  // Owned here while the compiler works on the bare pointer. A test that releases it can no longer
  // use Entries, Body or Unit until the next compile.
  std::unique_ptr<ProgramModule> module_;
  ScenarioDefinitionTable tables_;
  // The variables the expressions see (none by default).
  ScriptContext* scope_ = nullptr;
};
