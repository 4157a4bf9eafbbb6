// Save slots: files and panels, the header cache, and the states of the
// save and load screen with the slot operations (source file 80132).
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/File.h"
#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/base/game_base_support.h"
#include "game/saveload/SaveSlotStates.h"
#include "game/saveload/SaveSlots.h"
#include "gamedata/settings/GameConfig.h"
#include "platform/MessageBox.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"
#include "script/values/Containers.h"

namespace {

// The screen side of the states, written down call by call.
class RecordingScreen : public SaveLoadScreenOps {
 public:
  // Gives the name and then each parameter as name=value, in order, such as "Act_SaveEnd
  // target=Data/Panel005". An integer parameter comes out with nothing after the equals sign, so
  // numbers have to be checked through IntValue.
  static std::string Text(const CommandValue& c) {
    std::string s = c.Name();
    for (int i = 0; i < c.ParamCount(); ++i) s += " " + c.ParamAt(i)->Name() + "=" + c.ParamAt(i)->Value().Text();
    return s;
  }
  // The named and the command forms write the same prefix, so a test sees what was asked for but
  // not which overload was used. No call here changes a state: a test that wants the work of the
  // next state must call OnEnterState itself.
  void ChangeStateByName(int32_t s, const char* a) override { Add("change " + std::to_string(s) + " " + a); }
  void ChangeState(int32_t s, const CommandValue& a) override { Add("change " + std::to_string(s) + " " + Text(a)); }
  void ForceChangeStateByName(int32_t s, const char* a) override { Add("force " + std::to_string(s) + " " + a); }
  void ForceChangeState(int32_t s, const CommandValue& a) override { Add("force " + std::to_string(s) + " " + Text(a)); }
  void SetState(int32_t s) override { Add("set " + std::to_string(s)); }
  void RunActionByName(const char* a) override { Add("run " + std::string(a)); }
  void RunAction(const CommandValue& a) override { Add("run " + Text(a)); }
  void SendToDecors(const std::string& path, const CommandValue& e) override { Add(path + " <- " + Text(e)); }
  void ShowPage(int32_t page) override { Add("page " + std::to_string(page)); }
  void SetPanelPolicy(PanelPolicy p) override { Add("policy " + std::to_string(static_cast<int>(p))); }
  void InvalidatePanel(int32_t slot) override { Add("invalidate " + std::to_string(slot)); }
  void StartGame() override { Add("start game"); }
  void ReturnFromSubScreen(const std::string& r) override { Add("return '" + r + "'"); }

  // Empties the record as it hands it over, so each comparison covers just the calls made since
  // the previous Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }

 private:
  void Add(const std::string& s) { calls_.push_back(s); }
  std::vector<std::string> calls_;
};

using Calls = std::vector<std::string>;

// The default -2 means that no "number" parameter is added at all. That differs from
// Order("Panel", -7), which carries a number that is out of range.
CommandValue Order(const char* name, int32_t number = -2) {
  CommandValue c(name);
  if (number != -2) c.AddInt("number", number);
  return c;
}

class SaveSlotsTest : public GameBaseTest {
 protected:
  // The folder must exist before anything is saved, and the cautions start off so that a panel
  // order acts at once unless a test turns one on.
  void SetUp() override {
    GameBaseTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
    Cautions(false, false, false, false);
    GetPlayData().NewGame(nullptr, &GetShareData());
    // The silencing outlives a single box, so one answered in an earlier test could hide a box
    // that this test expects.
    ResetSaveErrorSuppressionForTesting();
  }
  // The boxes gone and the "Save Error" box shown again (its default
  // answer silences the later ones).
  static void ClearAllBoxes() {
    ClearBoxes();
    ResetSaveErrorSuppressionForTesting();
  }
  // Sets all four cautions together. The states objects read config_ when an order arrives, so a
  // test can switch cautions between orders without building new states.
  void Cautions(bool save, bool load, bool overwrite, bool remove) {
    GameSettings s = config_.Settings();
    s.IsCautionSave = save;
    s.IsCautionLoad = load;
    s.IsCautionOverwrite = overwrite;
    s.IsCautionDelete = remove;
    config_.SetSettings(s);
  }
  // Slots count from 0 and files from 1, padded to four digits: slot 5 is SVPL0006.dat and slot
  // 100 is SVPL0101.dat. It is spelled out apart from SaveSlotPath, so the tests check the real
  // file name.
  std::string Native(int32_t slot) { return native_ + "/UserData/SVPL" + (slot + 1 < 10 ? "000" : slot + 1 < 100 ? "00" : "0") + std::to_string(slot + 1) + ".dat"; }
  // Reads the file unconverted for byte comparisons. A file that cannot be opened gives an empty
  // string, not a failure.
  std::string Bytes(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // True for a folder as well as a file, which matters where a test puts a folder in a slot's
  // place.
  bool Exists(const std::string& native) { return ::access(native.c_str(), F_OK) == 0; }
  // A slot saved from a play whose scene is named scene.
  void SaveSlot(int32_t slot, const std::string& scene) {
    // Uses a play of its own and saves it directly, so the live play stays as it was and screen_
    // records nothing.
    PlayData p(false);
    p.State.SetScript(scene);
    // A failed assertion leaves only this helper. The calling test goes on without the slot.
    ASSERT_EQ(p.Save(SaveSlotPath(slot)), 0);
  }

  GameConfig config_;
  RecordingScreen screen_;
};

// A page holds twelve slots in two columns and six rows. Slot 46 is place 10 of page 3, so it lies
// in the left column of the bottom row, at 214, 462. Slot 143 is the last place of page 11.
TEST_F(SaveSlotsTest, FilesPanelsAndPlaces) {
  EXPECT_EQ(SaveSlotPath(0).String(), Path("UserData\\SVPL0001.dat").String());
  EXPECT_EQ(SaveSlotPath(143).String(), Path("UserData\\SVPL0144.dat").String());
  EXPECT_EQ(SavePanelName(0), "Data/Panel000");
  EXPECT_EQ(SavePanelName(143), "Data/Panel143");
  const struct {
    int32_t slot, x, y;
  } places[] = {{36, 214, 32}, {37, 495, 32}, {46, 214, 462}, {47, 495, 462}, {0, 214, 32}, {143, 495, 462}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.slot);
    EXPECT_EQ(SlotPanelPlace(p.slot).x, p.x);
    EXPECT_EQ(SlotPanelPlace(p.slot).y, p.y);
  }
  // The valid slots are 0 to 143, so these are the first numbers outside on either side.
  EXPECT_FALSE(IsSaveSlot(-1));
  EXPECT_FALSE(IsSaveSlot(144));
  const struct {
    PanelPolicy policy;
    bool filled, empty;
  } policies[] = {{PanelPolicy::kNone, false, false},
                  {PanelPolicy::kAll, true, true},
                  {PanelPolicy::kFilledOnly, true, false},
                  {PanelPolicy::kEmptyOnly, false, true}};
  // The second argument tells whether the slot is filled, so each policy is asked about both kinds
  // of slot.
  for (const auto& p : policies) {
    EXPECT_EQ(PanelAccepts(p.policy, true), p.filled);
    EXPECT_EQ(PanelAccepts(p.policy, false), p.empty);
  }
}

// With no caution to wait for, the whole save runs inside the one panel order. No state change is
// recorded and OnEnterState is not needed.
TEST_F(SaveSlotsTest, OneClickSavesWithEveryCautionOff) {
  ShareData& share = GetShareData();
  const uint32_t count = share.SaveCount;
  SaveSlotStates states(screen_, true, GetPlayData(), share, config_);
  states.OnEvent(kSaveLoadChoose, Order("Panel", 5));
  // The cached header is invalidated after the write and before the closing block runs, so a panel
  // redrawn from then on cannot show the old header.
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel005 <- ButtonPressLock", "run SelectPanel", "invalidate 5",
                                   "run Act_SaveEnd target=Data/Panel005"}));
  ASSERT_TRUE(Exists(Native(5)));
  EXPECT_TRUE(Exists(native_ + "/UserData/SVShare.dat"));  // the other user files follow a save
  EXPECT_EQ(share.SaveCount, count + 1);
  // A new cache holds nothing yet, so the record below comes from the file that was just written.
  SlotHeaderCache cache;
  const SlotHeaderCache::Record& r = cache.Get(5);
  ASSERT_TRUE(r.loaded);
  // The slot gets the count as it stood before the save, and the shared count then moves on: with
  // a count of 7, the file holds 7 and the share data 8.
  EXPECT_EQ(r.header.SaveNumber, static_cast<int32_t>(count));
  EXPECT_TRUE(r.header.SaveTime.Equals(share.LastSaveTime));
  EXPECT_TRUE(ShowsNewMark(r, share));
  ExpectBoxes({});
}

// Follows the orders on both sides of each caution. The states object takes the current state as
// an argument but remembers the chosen slot itself, so the panel order has to come before the
// answer to its caution.
TEST_F(SaveSlotsTest, CautionsAskBeforeSavingAndLoading) {
  SaveSlot(7, "s1");
  SaveSlotStates save(screen_, true, GetPlayData(), GetShareData(), config_);
  // The save caution is for empty slots, the overwrite caution for filled ones.
  Cautions(true, false, false, false);
  // Slot 7 is filled, so the save caution does not apply and the slot is overwritten at once. Slot
  // 8 is empty and has to ask.
  save.OnEvent(kSaveLoadChoose, Order("Panel", 7));
  EXPECT_EQ(screen_.Take().back(), "run Act_SaveEnd target=Data/Panel007");
  save.OnEvent(kSaveLoadChoose, Order("Panel", 8));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel008 <- ButtonPressLock", "change 109 Act_SaveCaution"}));
  Cautions(false, false, true, false);
  save.OnEvent(kSaveLoadChoose, Order("Panel", 7));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel007 <- ButtonPressLock", "change 109 Act_OverwriteCaution"}));
  save.OnEvent(kSaveLoadSaveCaution, Order("No"));
  EXPECT_EQ(screen_.Take(), (Calls{"change 101 Act_SaveCancel target=Data/Panel007"}));
  // Yes can follow No here because the recording screen never left the caution and slot 7 is still
  // remembered. The answer only sets state 113; nothing is written yet.
  save.OnEvent(kSaveLoadSaveCaution, Order("Yes"));
  EXPECT_EQ(screen_.Take(), (Calls{"set 113"}));
  // The save itself happens on entering 113. It ends with Act_SaveOK and a forced return to 101,
  // where a save without a caution runs Act_SaveEnd and stays in its state.
  save.OnEnterState(kSaveLoadSaveAfterCaution);
  EXPECT_EQ(screen_.Take(), (Calls{"invalidate 7", "force 101 Act_SaveOK target=Data/Panel007"}));

  // A second states object in load mode on the same recorder. Each Take below empties it, so the
  // two objects' calls do not mix.
  SaveSlotStates load(screen_, false, GetPlayData(), GetShareData(), config_);
  Cautions(false, true, false, false);
  load.OnEvent(kSaveLoadChoose, Order("Panel", 7));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel007 <- ButtonPressLock", "change 108 Act_LoadCaution"}));
  load.OnEvent(kSaveLoadLoadCaution, Order("No"));
  EXPECT_EQ(screen_.Take(), (Calls{"change 101 Act_LoadCancel target=Data/Panel007"}));
  load.OnEvent(kSaveLoadLoadCaution, Order("Yes"));
  EXPECT_EQ(screen_.Take(), (Calls{"change 114 Act_Load"}));
  Cautions(false, false, false, false);
  // Without the caution SelectPanel runs first, and the load still waits for state 114 to be
  // entered.
  load.OnEvent(kSaveLoadChoose, Order("Panel", 7));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel007 <- ButtonPressLock", "run SelectPanel", "change 114 Act_Load"}));
}

// A save that cannot be written must leave the share data and the live play's number and time as
// they were, because those values would otherwise describe a file that does not exist.
TEST_F(SaveSlotsTest, AFailedSaveCountsNothing) {
  // A folder where the slot's file should be: the write cannot replace it.
  ASSERT_EQ(std::system(("mkdir -p '" + Native(3) + "'").c_str()), 0);
  ShareData& share = GetShareData();
  const uint32_t count = share.SaveCount;
  const TimeStamp last = share.LastSaveTime;
  PlayData& live = GetPlayData();
  // A value set just for this test, so the check below notices a number that was changed for the
  // save and not put back.
  live.SaveNumber = 41;
  const TimeStamp before = live.SaveTime;
  // Moves the clock so that a time stamp left over from the failed attempt would differ from both
  // remembered times. With the clock unmoved, such a leftover could pass unnoticed.
  platform::SetVirtualWallTime(1800000000);  // a later time than any save so far
  SaveSlotStates states(screen_, true, live, share, config_);
  states.OnEvent(kSaveLoadChoose, Order("Panel", 3));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel003 <- ButtonPressLock", "run SelectPanel", "invalidate 3",
                                   "run Act_SaveCancel target=Data/Panel003"}));
  EXPECT_EQ(share.SaveCount, count);
  EXPECT_TRUE(share.LastSaveTime.Equals(last));
  EXPECT_EQ(live.SaveNumber, 41);
  EXPECT_TRUE(live.SaveTime.Equals(before));
  // The other user files are written only after the slot itself has succeeded.
  EXPECT_FALSE(Exists(native_ + "/UserData/SVShare.dat"));
  ExpectBoxes({{"Save Error", 80132, 1087}});  // the slot's own code, once

  // After a caution, the failure returns to 101 through the cancel block.
  ClearBoxes();
  states.OnEvent(kSaveLoadChoose, Order("Panel", 3));
  screen_.Take();
  // Slot 3 is still the remembered one, so entering 113 tries the same impossible write again.
  states.OnEnterState(kSaveLoadSaveAfterCaution);
  EXPECT_EQ(screen_.Take(), (Calls{"invalidate 3", "force 101 Act_SaveCancel target=Data/Panel003"}));
}

// A load that fails must not touch the live play, and one that succeeds must replace all of it.
// The same states object does both, so a failure must not spoil the load that follows it.
TEST_F(SaveSlotsTest, ADamagedSlotLeavesTheLivePlayAndTheScreen) {
  PlayData& live = GetPlayData();
  live.State.SetScript("playing");
  SaveSlot(10, "saved");
  const std::string good = Bytes(Native(10));
  {
    std::string bad = good;
    bad[bad.size() / 2] ^= 0x55;  // fails its check value
    std::ofstream(Native(11), std::ios::binary) << bad;
  }
  ShareData& share = GetShareData();
  const uint32_t loads = share.LoadCount;
  SaveSlotStates states(screen_, false, live, share, config_);
  for (int32_t slot : {11, 12}) {  // damaged, and gone since it was listed
    SCOPED_TRACE(slot);
    ClearBoxes();
    states.OnEvent(kSaveLoadChoose, Order("Panel", slot));
    screen_.Take();
    // The panel order only asks for state 114. The file is read when that state is entered.
    states.OnEnterState(kSaveLoadLoad);
    EXPECT_EQ(screen_.Take(), (Calls{"force 101 Act_Enter"}));
    EXPECT_EQ(live.State.GetSceneName(), "playing");
    ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
    EXPECT_NE(platform::RecordedBoxes()[0].find("Sorvane - Data Error|"), std::string::npos);
    EXPECT_NE(platform::RecordedBoxes()[0].find("80132-1104"), std::string::npos);
  }
  // Failed loads are counted too, so the two refused slots add two. Saves differ: a failed one
  // leaves SaveCount alone.
  EXPECT_EQ(share.LoadCount, loads + 2);

  // A whole slot: the live play takes over all of it.
  {
    PlayData p(false);
    p.State.SetScript("first");
    p.Log.AddTextLine("one");
    p.Log.AddTextLine("two");
    p.BeginScene();  // a load goes back to the start of the saved scene, with its log
    p.State.SetScript("saved");
    p.State.SetPosition(12);
    p.Thumbnail.CreateFilled(PlayData::kThumbWidth, PlayData::kThumbHeight, 0xFF204060);
    ASSERT_EQ(p.Save(SaveSlotPath(10)), 0);
  }
  ClearBoxes();
  states.OnEvent(kSaveLoadChoose, Order("Panel", 10));
  screen_.Take();
  states.OnEnterState(kSaveLoadLoad);
  EXPECT_EQ(screen_.Take(), (Calls{"start game"}));
  EXPECT_EQ(live.State.GetSceneName(), "saved");
  EXPECT_EQ(live.State.GetPosition(), 12);
  EXPECT_EQ(live.SceneStack().size(), 1u);
  EXPECT_EQ(live.Log.Count(), 2u);
  ASSERT_EQ(live.Thumbnail.Width(), PlayData::kThumbWidth);
  // The bottom right pixel of the 100 by 75 picture, so the picture data came through to its end.
  EXPECT_EQ(live.Thumbnail.GetPixel(99, 74), 0xFF204060u);
  ExpectBoxes({});
}

// Every bit of a slot flipped in turn: loading it either starts the game or
// shows the load's "Data Error" box and stays on the screen; its panel shows
// the header's box at most. No value reader's box ends the game.
TEST_F(SaveSlotsTest, AFlippedBitInASlotShowsTheLoadBoxAndTheScreenStays) {
  {
    // The play holds an integer, a string, a vector, log entries and a choice item, so the flipped
    // bits reach many kinds of stored value. The picture is only 2 by 2 because the loop runs
    // eight times for every byte of the file.
    PlayData p(false);
    VariableTable& vars = p.Current.Variables;
    vars.Set("I", Variable(TypeSpec(TypeKind::Int), MakeIntValue(3)));
    vars.Set("S", Variable(TypeSpec(TypeKind::String), MakeStringValue("name")));
    Variant list(TypeSpec::Container(TypeKind::Vector, TypeSpec(TypeKind::Int)));
    list.Vector()->PushBack(MakeIntValue(5));
    vars.Set("L", Variable(list.Type(), list));
    p.SceneStart = p.Current;
    p.State.SetScript("first");
    p.Log.AddTextLine("one");
    p.BeginScene();
    p.Current.Variables.Set("I", Variable(TypeSpec(TypeKind::Int), MakeIntValue(4)));
    p.State.SetScript("saved");
    p.State.AddItem("choice");
    p.Log.AddBorder();
    p.Thumbnail.CreateFilled(2, 2, 0xFF204060);
    ASSERT_EQ(p.Save(SaveSlotPath(5)), 0);
  }
  const std::string good = Bytes(Native(5));
  PlayData& live = GetPlayData();
  ShareData& share = GetShareData();
  SaveSlotStates states(screen_, false, live, share, config_);
  SlotHeaderCache headers;
  int refused = 0;
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    std::string bad = good;
    // Bit 13, for example, is bit 5 of byte 1, so that byte is combined with 0x20 and the rest of
    // the file stays as it was.
    bad[bit / 8] = static_cast<char>(bad[bit / 8] ^ (1 << (bit % 8)));
    std::ofstream(Native(6), std::ios::binary | std::ios::trunc) << bad;
    // Set again for every bit, because an accepted load in an earlier round has replaced the live
    // scene.
    live.State.SetScript("playing");
    ClearBoxes();
    // The cache keeps even a header it failed to read, so without this it would answer from an
    // earlier round and never look at the new file.
    headers.Invalidate(6);
    ASSERT_FALSE(Fails([&] { headers.Get(6); }));
    // Taken before the load below, so the boxes of the two readings stay apart: 80132-1420 belongs
    // to the header and 80132-1104 to the load. A flip need not show up in the header at all.
    auto boxes = platform::RecordedBoxes();
    ASSERT_LE(boxes.size(), 1u);
    if (!boxes.empty()) EXPECT_NE(boxes[0].find("Sorvane - Data Error|"), std::string::npos) << boxes[0];
    if (!boxes.empty()) EXPECT_NE(boxes[0].find("80132-1420"), std::string::npos) << boxes[0];

    ClearBoxes();
    ASSERT_FALSE(Fails([&] {
      states.OnEvent(kSaveLoadChoose, Order("Panel", 6));
      screen_.Take();
      states.OnEnterState(kSaveLoadLoad);
    }));
    const Calls calls = screen_.Take();
    boxes = platform::RecordedBoxes();
    // A flip may be accepted, but then the load has to be silent. Starting the game and showing a
    // box as well would fail here.
    if (calls == Calls{"start game"}) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ++refused;
    EXPECT_EQ(calls, (Calls{"force 101 Act_Enter"}));
    EXPECT_EQ(live.State.GetSceneName(), "playing");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Sorvane - Data Error|"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("80132-1104"), std::string::npos) << boxes[0];
  }
  // If every flip were accepted, the checks for refusals would never have run and the test would
  // prove nothing about them.
  EXPECT_GT(refused, 0);
}

// Each operation takes two steps: the panel order picks the slot and asks for a working state, and
// entering that state changes the file and forces the way back to choosing. The files change as
// the test goes on, so later steps depend on earlier ones.
TEST_F(SaveSlotsTest, DeleteMoveAndCopyWorkOnTheFiles) {
  SaveSlot(0, "zero");
  SaveSlot(1, "one");
  SaveSlot(2, "two");
  const std::string zero = Bytes(Native(0)), one = Bytes(Native(1));
  SaveSlotStates states(screen_, true, GetPlayData(), GetShareData(), config_);

  // Delete without a caution: at once, and ready for the next one.
  states.OnEvent(kSaveLoadChooseDelete, Order("Panel", 2));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel002 <- ButtonPressLock", "change 110 Act_DeleteEnd"}));
  states.OnEnterState(kSaveLoadDelete);
  EXPECT_FALSE(Exists(Native(2)));
  EXPECT_EQ(screen_.Take(), (Calls{"invalidate 2", "force 102 Act_DeleteFrom"}));
  Cautions(false, false, false, true);
  states.OnEvent(kSaveLoadChooseDelete, Order("Panel", 1));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel001 <- ButtonPressLock", "run SelectPanel", "change 107 Act_DeleteCaution"}));
  // No names the panel in its block's target and returns to the delete mode, not to 101, so the
  // player can pick another slot.
  states.OnEvent(kSaveLoadDeleteCaution, Order("No"));
  EXPECT_EQ(screen_.Take(), (Calls{"change 102 Act_DeleteCancel target=Data/Panel001"}));

  // Move onto a filled slot: one rename replaces it.
  states.OnEvent(kSaveLoadChooseMoveFrom, Order("Panel", 0));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel000 <- ButtonPressLock", "run SelectPanel", "change 104 Act_MoveTo"}));
  // The cancel is only recorded, and slot 0 stays remembered as the source. That is why the order
  // for slot 1 below can still complete the move.
  states.OnEvent(kSaveLoadChooseMoveTo, Order("Cancel"));
  EXPECT_EQ(screen_.Take(), (Calls{"change 101 Act_MoveStop from=Data/Panel000"}));
  states.OnEvent(kSaveLoadChooseMoveTo, Order("Panel", 1));
  EXPECT_EQ(screen_.Take(), (Calls{"change 111 Act_MoveEnd"}));
  states.OnEnterState(kSaveLoadMove);
  // A move changes both slots, so both cached headers are dropped. The copy further down drops
  // only its target, since its source stays the same.
  EXPECT_EQ(screen_.Take(), (Calls{"invalidate 0", "invalidate 1", "force 103 Act_MoveFrom"}));
  EXPECT_FALSE(Exists(Native(0)));
  EXPECT_EQ(Bytes(Native(1)), zero);
  // Shows that the two files differed to begin with. Otherwise the comparison above would also
  // hold if nothing had moved.
  EXPECT_NE(Bytes(Native(1)), one);

  // Copy: the same bytes in the target, the source kept.
  states.OnEvent(kSaveLoadChooseCopyFrom, Order("Panel", 1));
  EXPECT_EQ(screen_.Take(), (Calls{"Data/Panel001 <- ButtonPressLock", "run SelectPanel", "change 106 Act_CopyTo"}));
  states.OnEvent(kSaveLoadChooseCopyTo, Order("Panel", 100));
  EXPECT_EQ(screen_.Take(), (Calls{"change 112 Act_CopyEnd"}));
  states.OnEnterState(kSaveLoadCopy);
  EXPECT_EQ(screen_.Take(), (Calls{"invalidate 100", "force 105 Act_CopyFrom"}));
  // Slot 1 has held the bytes of slot 0 since the move, so both copies are compared with zero.
  EXPECT_EQ(Bytes(Native(100)), zero);
  EXPECT_EQ(Bytes(Native(1)), zero);
  ExpectBoxes({});

  // Failures are reported, and the mode goes on.
  states.OnEvent(kSaveLoadChooseDelete, Order("Panel", 50));
  screen_.Take();
  states.OnEnterState(kSaveLoadDelete);
  EXPECT_EQ(screen_.Take(), (Calls{"invalidate 50", "force 102 Act_DeleteFrom"}));
  ExpectBoxes({{"Save Error", kSourceSaveLoad, saveload_line::kDeleteFailed}});
  // The answer to the box above silences later save errors, so without the full clearing the next
  // expected box would not appear.
  ClearAllBoxes();
  EXPECT_FALSE(MoveSlotFile(60, 61));
  ExpectBoxes({{"Save Error", kSourceSaveLoad, saveload_line::kMoveFailed}});
  ClearAllBoxes();
  EXPECT_FALSE(CopySlotFile(60, 61));
  ExpectBoxes({{"Save Error", kSourceSaveLoad, saveload_line::kCopyReadFailed}});
  // A source that cannot be read must not leave an empty or partial target behind.
  EXPECT_FALSE(Exists(Native(61)));
  // A target that cannot be written: one box, with the copy's own code.
  ClearAllBoxes();
  ASSERT_EQ(std::system(("mkdir -p '" + Native(62) + "'").c_str()), 0);
  EXPECT_FALSE(CopySlotFile(1, 62));
  ExpectBoxes({{"Save Error", kSourceSaveLoad, saveload_line::kCopyWriteFailed}});
}

TEST_F(SaveSlotsTest, OrdersOutsideTheirStatesOrWithoutANumberAreIgnored) {
  SaveSlotStates states(screen_, true, GetPlayData(), GetShareData(), config_);
  // Covers every state from 100 to 115. A missing number, one just past the last slot, a negative
  // one and an unknown order must all pass without a single call to the screen.
  for (int32_t state = 100; state <= 115; ++state) {
    SCOPED_TRACE(state);
    states.OnEvent(state, Order("Panel"));
    states.OnEvent(state, Order("Panel", 144));
    states.OnEvent(state, Order("Panel", -7));
    states.OnEvent(state, Order("Page"));
    states.OnEvent(state, Order("Unknown", 3));
    EXPECT_EQ(screen_.Take(), Calls{});
  }
  // The page order counts from 1 and ShowPage from 0, so number 3 shows page 2.
  states.OnEvent(kSaveLoadChoose, Order("Page", 3));
  states.OnEvent(kSaveLoadChoose, Order("FileMove"));
  states.OnEvent(kSaveLoadChoose, Order("FileCopy"));
  states.OnEvent(kSaveLoadChoose, Order("FileDelete"));
  states.OnEvent(kSaveLoadChoose, Order("Cancel"));  // not taken in 101
  states.OnEvent(kSaveLoadChoose, Order("Exit"));
  states.OnEvent(kSaveLoadChooseCopyFrom, Order("Cancel"));
  states.OnEvent(kSaveLoadChooseDelete, Order("Exit"));
  // Eight orders give seven calls, because Cancel in 101 leaves no trace. Exit asks for 115 from
  // the delete mode as well as from 101.
  EXPECT_EQ(screen_.Take(), (Calls{"page 2", "change 103 Act_MoveFrom", "change 105 Act_CopyFrom",
                                   "change 102 Act_DeleteFrom", "change 115 Act_Exit", "change 101 Act_CopyStop",
                                   "change 115 Act_Exit"}));
  // The return to the screen below waits until 115 is entered, so the Act_Exit block can be
  // started first.
  states.OnEnterState(kSaveLoadLeave);
  EXPECT_EQ(screen_.Take(), (Calls{"return ''"}));
}

TEST_F(SaveSlotsTest, EnteringAChoosingStateSetsItsPolicy) {
  SaveSlotStates save(screen_, true, GetPlayData(), GetShareData(), config_);
  SaveSlotStates load(screen_, false, GetPlayData(), GetShareData(), config_);
  // Sent before the policy is set. In the other order, enabling everything would undo what the
  // policy has disabled.
  const Calls open = {"Data/* <- Enable", "Data/* <- ButtonPressRelease"};
  // The first choosing states enable and release everything, but 104 and 106 only change the
  // policy, so the source panel locked by the order before them stays locked. Load mode differs
  // from save mode in 101, where it gets policy 2 in place of 1.
  const struct {
    SaveSlotStates* states;
    int32_t state;
    Calls calls;
  } cases[] = {
      {&save, 101, {open[0], open[1], "policy 1"}},  {&load, 101, {open[0], open[1], "policy 2"}},
      {&load, 102, {open[0], open[1], "policy 2"}},  {&load, 103, {open[0], open[1], "policy 2"}},
      {&save, 105, {open[0], open[1], "policy 2"}},  {&save, 104, {"policy 3"}},
      {&save, 106, {"policy 3"}},                    {&save, 107, {}},
      {&save, 100, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    c.states->OnEnterState(c.state);
    EXPECT_EQ(screen_.Take(), c.calls);
  }
}

TEST_F(SaveSlotsTest, HeadersAreReadOnceAndAgainAfterAChange) {
  SlotHeaderCache cache;
  EXPECT_FALSE(cache.Get(20).loaded);  // no file: looked for again next time
  SaveSlot(20, "a");
  EXPECT_TRUE(cache.Get(20).loaded);
  EXPECT_EQ(cache.Get(20).header.State.GetSceneName(), "a");
  // Written behind the cache's back. The cache does not watch the file, so whoever changes a slot
  // has to invalidate it.
  SaveSlot(20, "b");
  EXPECT_EQ(cache.Get(20).header.State.GetSceneName(), "a");  // kept until invalidated
  cache.Invalidate(20);
  EXPECT_EQ(cache.Get(20).header.State.GetSceneName(), "b");

  std::ofstream(Native(21), std::ios::binary) << "SV__PLAYdamaged";
  // The record counts as loaded although its header could not be read. That keeps a second Get
  // from reading the damaged file and showing the box again.
  EXPECT_TRUE(cache.Get(21).loaded);
  EXPECT_TRUE(cache.Get(21).loaded);
  ExpectBoxes({{"Data Error", kSourceSaveLoad, saveload_line::kHeaderFailed}});  // once per reading
  cache.Reset();
  EXPECT_FALSE(cache.Get(22).loaded);
}

TEST_F(SaveSlotsTest, ResetDataNamesTheEpisodeLogoOnlyWhenKnown) {
  Put("SVSystem/Episode.txt", "\"Ep1\", \"save1.png\", \"log1.png\"\r\n");
  Put("SVSystem/save1.png", "png");
  Put("SVSystem/log1.png", "png");
  PutEmptyTables();
  WritePacks();
  SystemTables tables;
  tables.Load(nullptr, nullptr, nullptr, nullptr, nullptr);
  SlotHeaderCache::Record r;
  r.loaded = true;
  // The fields count like those of the C library's tm, years from 1900 and months from 0, so 126
  // and 2 must come out as 2026 and 3.
  r.header.SaveTime.Fields.year = 126;
  r.header.SaveTime.Fields.mon = 2;
  r.header.SaveTime.Fields.mday = 9;
  r.header.SaveTime.Fields.hour = 21;
  r.header.SaveTime.Fields.min = 5;
  r.header.State.SetSceneId(4);
  // Checks the names and their order only, since the numbers have no text here. The values are
  // compared one by one below.
  EXPECT_EQ(RecordingScreen::Text(SlotResetData(r, tables)), "ResetData process= year= month= day= hour= min=");
  const CommandValue plain = SlotResetData(r, tables);
  EXPECT_EQ(plain.FindParam("logo"), nullptr);
  // Pairs of parameter place and expected value. The first is the scene number set above and the
  // others are the date and time.
  const int32_t expected[][2] = {{0, 4}, {1, 2026}, {2, 3}, {3, 9}, {4, 21}, {5, 5}};
  for (const auto& e : expected) EXPECT_EQ(plain.ParamAt(e[0])->Value().IntValue(), e[1]);

  r.header.State.SetEpisodeName("Ep1");
  const CommandValue known = SlotResetData(r, tables);
  ASSERT_NE(known.FindParam("logo"), nullptr);
  // The logo goes in front and moves the other parameters up by one, so the places used above hold
  // only for a command without a logo.
  EXPECT_EQ(known.ParamAt(0)->Name(), "logo");
  EXPECT_EQ(known.FindParam("logo")->Value().Text(), tables.GetEpisode("Ep1").savePicture.String());
  r.header.State.SetEpisodeName("Gone");  // an episode the table no longer has
  EXPECT_EQ(SlotResetData(r, tables).FindParam("logo"), nullptr);
  ExpectBoxes({});
}

// A process killed in a loop of saves, copies and moves leaves every slot
// old or new: each reads whole.
TEST_F(SaveSlotsTest, KilledWhileWorkingOnSlotsLeavesWholeFiles) {
  for (int32_t slot : {0, 1, 2}) SaveSlot(slot, "start");
  // Three rounds with a growing last argument, 150000, 220000 and 290000, so the loop is not cut
  // off at the same point each time. Later rounds start from the files the earlier ones left.
  for (int round = 0; round < 3; ++round) {
    ForkLoopAndKill(
        [](int i) {
          PlayData& live = GetPlayData();
          // Adds 0 to 29 lines per pass to a log that keeps growing, so the size of the saved file
          // changes between passes.
          for (int j = 0; j < i % 30; ++j) live.Log.AddTextLine("line");
          SaveGameToSlot(0, live, GetShareData());
          CopySlotFile(0, 1);
          MoveSlotFile(1, 2);
          CopySlotFile(2, 1);
        },
        150000 + 70000 * round);
    for (int32_t slot : {0, 1, 2}) {
      SCOPED_TRACE(slot);
      if (!Exists(Native(slot))) continue;  // between the move and the copy back
      PlayData p(false);
      EXPECT_EQ(p.Load(SaveSlotPath(slot)), 0u);
    }
    // Slots 0 and 2 are only ever replaced, never moved away, so unlike slot 1 they must exist
    // whenever the process was stopped.
    EXPECT_TRUE(Exists(Native(0)));
    EXPECT_TRUE(Exists(Native(2)));
  }
}

}  // namespace
