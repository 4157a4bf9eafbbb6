// The save and load screen on its UI script: activation, pages and panel
// places, the panels' contents, policies, keys, and the slot operations
// through the script's orders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "decor/Button.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "game/saveload/SaveLoadScreen.h"
#include "game/screens/game_screens_support.h"
#include "gamedata/settings/GameConfig.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"

namespace {

namespace msg = platform::msg;
using Log = std::vector<std::string>;

// The panel class makes the picture's place; the panels' control group
// answers from the start; every block ends at once.
const char kSaveLoad[] =
    "class CPanel {\r\n"
    "  method CPanel(int $number = 0, bool $IsSave = false) {\r\n"
    "    CreateColor(name = \"Thumb\", w = 80, h = 60, color = RGBA(0, 0, 0, 255));\r\n"
    "  }\r\n"
    "}\r\n"
    "motion Start(bool $IsSave = false) { SetControlGroup(group = \"Select\"); }\r\n"
    "motion Main() { }\r\n";

const char* const kBlocks[] = {"Act_Enter",     "Act_ShowPage",   "SelectPanel",    "Act_SaveEnd",     "Act_SaveOK",
                               "Act_SaveCancel", "Act_Load",       "Act_LoadCancel", "Act_LoadCaution", "Act_SaveCaution",
                               "Act_OverwriteCaution", "Act_Exit", "Act_DeleteFrom", "Act_DeleteEnd",   "Act_DeleteStop",
                               "Act_MoveFrom",  "Act_CopyFrom"};

class SaveLoadScreenTest : public GameScreensTest {
 protected:
  void SetUp() override {
    GameScreensTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
    std::string script = kSaveLoad;
    for (const char* block : kBlocks) {
      script += std::string("motion ") + block + "(string $target = \"\") { }\r\n";
    }
    Put("SVGeneral/Script/SaveLoad.txt", script);
    PutBlankPanelPicture();
    Script("Lower.txt", "motion Main() { wait 100000; }\r\n");
    GetShareData().SaveLoadPage = 0;
    GetPlayData().NewGame(nullptr, &GetShareData());
    lower_ = new RecordingScreen("Script/Lower.txt", "Main");
    Begin(lower_);
  }
  SaveLoadScreen* Push(bool save) {
    auto* s = new SaveLoadScreen(nullptr, save);  // the first game screen reads the settings file (none)
    GameSettings settings = GetGameConfig().Settings();
    settings.IsCautionSave = settings.IsCautionLoad = settings.IsCautionOverwrite = settings.IsCautionDelete = false;
    GetGameConfig().SetSettings(settings);
    EXPECT_EQ(lower_->CallSubScreen(s), 0);
    return s;
  }
  Button* Panel(SaveLoadScreen* s, int32_t slot) {
    return dynamic_cast<Button*>(s->Stage().FindChild(SavePanelName(slot)));
  }
  bool Exists(int32_t slot) { return ::access((native_ + "/UserData/SVPL" + Four(slot + 1) + ".dat").c_str(), F_OK) == 0; }
  static std::string Four(int32_t n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", static_cast<int>(n));
    return text;
  }
  void SaveSlot(int32_t slot, const std::string& scene) {
    PlayData p(false);
    p.State.SetScript(scene);
    ASSERT_EQ(p.Save(SaveSlotPath(slot)), 0);
  }
  int32_t Send(SaveLoadScreen* s, uint32_t message, WParam wParam = 0) { return s->OnMessage(nullptr, message, wParam, 0); }
  static CommandValue Order(const char* name, int32_t number) {
    CommandValue c(name);
    c.AddInt("number", number);
    return c;
  }

  RecordingScreen* lower_ = nullptr;
};

TEST_F(SaveLoadScreenTest, PagesPlaceTheirPanelsAndAnOldPageBecomesTheFirst) {
  GetShareData().SaveLoadPage = 12;  // from an old share file
  SaveLoadScreen* s = Push(true);
  EXPECT_EQ(s->GetState(), kSaveLoadChoose);
  EXPECT_EQ(s->CurrentPage(), 0);
  ASSERT_NE(Panel(s, 0), nullptr);
  EXPECT_NE(s->Stage().FindChild("OldVision"), nullptr);

  s->ShowPage(3);
  EXPECT_EQ(GetShareData().SaveLoadPage, 3);
  EXPECT_EQ(Panel(s, 0), nullptr);
  const struct {
    int32_t slot;
    double x, y;
  } places[] = {{36, 214, 32}, {37, 495, 32}, {46, 214, 462}, {47, 495, 462}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.slot);
    Button* panel = Panel(s, p.slot);
    ASSERT_NE(panel, nullptr);
    double x = 0, y = 0;
    static_cast<Decor*>(panel)->GetPosition(x, y);
    EXPECT_EQ(x, p.x);
    EXPECT_EQ(y, p.y);
  }
  EXPECT_EQ(Panel(s, 48), nullptr);

  // Key "9" shows page 8; no key reaches page 9.
  EXPECT_EQ(Send(s, msg::KeyFirstPress, '9'), 1);
  EXPECT_EQ(s->CurrentPage(), 8);
  EXPECT_NE(Panel(s, 96), nullptr);
  EXPECT_NE(Panel(s, 107), nullptr);
  ExpectBoxes({});
}

TEST_F(SaveLoadScreenTest, LoadModeDisablesEmptySlotsAndSaveModeNone) {
  SaveSlot(1, "one");
  SaveLoadScreen* load = Push(false);
  ASSERT_NE(Panel(load, 0), nullptr);
  EXPECT_FALSE(Panel(load, 0)->IsEnabled());
  EXPECT_TRUE(Panel(load, 1)->IsEnabled());
  load->OnEvent(Order("Panel", 0));  // a disabled panel's order, had it come: no file, a Data Error, nothing loaded
  ClearBoxes();
  load->OnEvent(CommandValue("Exit"));
  EXPECT_EQ(TakeLog(), (Log{"return:"}));
  Frame(17);

  SaveLoadScreen* save = Push(true);
  EXPECT_TRUE(Panel(save, 0)->IsEnabled());
  EXPECT_TRUE(Panel(save, 1)->IsEnabled());
}

// The panels take the keyboard focus like any button of the screen: Tab
// goes to the first panel that can take it (in load mode the first filled
// slot), and Return presses the focused one.
TEST_F(SaveLoadScreenTest, TabReachesThePanels) {
  SaveSlot(1, "one");
  SaveLoadScreen* load = Push(false);
  ASSERT_NE(Panel(load, 1), nullptr);
  EXPECT_TRUE(Panel(load, 1)->CanFocus());
  EXPECT_FALSE(Panel(load, 0)->CanFocus());  // empty, so disabled here
  EXPECT_EQ(Send(load, msg::KeyFirstPress, 9), 1);
  EXPECT_EQ(load->FocusKeys().GetFocused(), static_cast<FocusTarget*>(Panel(load, 1)));
  load->OnEvent(CommandValue("Exit"));
  TakeLog();
  Frame(17);

  SaveLoadScreen* save = Push(true);
  EXPECT_EQ(Send(save, msg::KeyFirstPress, 9), 1);
  EXPECT_EQ(save->FocusKeys().GetFocused(), static_cast<FocusTarget*>(Panel(save, 0)));
  EXPECT_EQ(Send(save, msg::KeyFirstPress, 9), 1);
  EXPECT_EQ(save->FocusKeys().GetFocused(), static_cast<FocusTarget*>(Panel(save, 1)));
  EXPECT_EQ(Send(save, msg::KeyFirstPress, 13), 1);
  EXPECT_TRUE(Panel(save, 1)->IsPressed());
  Send(save, msg::KeyRelease, 13);
  EXPECT_FALSE(Panel(save, 1)->IsPressed());
}

// The panels are controls of the group "Select", on every page: they
// answer while the UI script has made it current, and not while another
// group is (a caution's), nor while none is.
TEST_F(SaveLoadScreenTest, ThePanelsAnswerOnlyWhileTheGroupSelectIsCurrent) {
  SaveLoadScreen* s = Push(true);
  for (int32_t page : {0, 5}) {
    s->ShowPage(page);
    for (int32_t slot : {12 * page, 12 * page + 11}) {
      SCOPED_TRACE(slot);
      ASSERT_NE(Panel(s, slot), nullptr);
      EXPECT_EQ(Panel(s, slot)->GetGroupsField(), "Select");
      EXPECT_TRUE(Panel(s, slot)->CanFocus());
    }
  }
  const int32_t slot = 12 * 5;
  s->Focus().SetGroup("Caution");
  EXPECT_FALSE(Panel(s, slot)->CanFocus());
  Send(s, msg::KeyFirstPress, 9);  // nothing of this test's script can take the focus then
  EXPECT_NE(s->FocusKeys().GetFocused(), static_cast<FocusTarget*>(Panel(s, slot)));
  s->Focus().SetGroup("");
  EXPECT_FALSE(Panel(s, slot)->CanFocus());
  s->Focus().SetGroup("Select");
  EXPECT_TRUE(Panel(s, slot)->CanFocus());
  EXPECT_EQ(Send(s, msg::KeyFirstPress, 9), 1);
  EXPECT_EQ(s->FocusKeys().GetFocused(), static_cast<FocusTarget*>(Panel(s, slot)));
}

TEST_F(SaveLoadScreenTest, OneClickSavesAndShowsTheNewMark) {
  SaveLoadScreen* s = Push(true);
  // Probes where the panel's class would put its "Data" and "New".
  AttachProbes(*s, {"Data/Panel004/Data", "Data/Panel004/New", "Data/Panel005/New"});
  const uint32_t count = GetShareData().SaveCount;
  s->OnEvent(Order("Panel", 4));
  EXPECT_TRUE(Exists(4));
  EXPECT_EQ(GetShareData().SaveCount, count + 1);
  EXPECT_EQ(s->GetState(), kSaveLoadChoose);
  const Log log = TakeLog();
  const Log expected = {"Data/Panel004/Data <- ResetData process year month day hour min",
                        "Data/Panel004/Data <- Update", "Data/Panel004/New <- Show", "Data/Panel005/New <- Hide"};
  EXPECT_EQ(log, expected);
  // The thumbnail: the stored 100 x 75 picture scaled into 80 x 60.
  Decor* image = s->Stage().FindChild("Data/Panel004/Thumb/Image");
  ASSERT_NE(image, nullptr);
  ExpectBoxes({});
}

TEST_F(SaveLoadScreenTest, DeleteRemovesTheFileAtOnceAndADamagedSlotKeepsTheScreen) {
  SaveSlot(2, "two");
  SaveLoadScreen* s = Push(false);
  s->OnEvent(CommandValue("FileDelete"));
  EXPECT_EQ(s->GetState(), kSaveLoadChooseDelete);
  s->OnEvent(Order("Panel", 2));
  EXPECT_FALSE(Exists(2));
  EXPECT_EQ(s->GetState(), kSaveLoadChooseDelete);
  s->OnEvent(CommandValue("Cancel"));
  ASSERT_EQ(s->GetState(), kSaveLoadChoose);

  // A damaged slot: Data Error, the live play unchanged, the screen open.
  {
    std::FILE* f = std::fopen((native_ + "/UserData/SVPL0004.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("SV__PLAY damaged", f);
    std::fclose(f);
  }
  GetPlayData().State.SetScript("playing");
  ClearBoxes();
  s->OnEvent(Order("Panel", 3));
  EXPECT_EQ(GetPlayData().State.GetSceneName(), "playing");
  EXPECT_EQ(s->GetState(), kSaveLoadChoose);
  EXPECT_EQ(manager_.GetCurrentScene(), s);
  ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
  EXPECT_NE(platform::RecordedBoxes()[0].find("Sorvane - Data Error|"), std::string::npos);

  // A whole slot loads and returns "Load" to the screen below.
  SaveSlot(5, "five");
  s->OnEvent(Order("Panel", 5));
  EXPECT_EQ(GetPlayData().State.GetSceneName(), "five");
  EXPECT_EQ(TakeLog(), (Log{"return:Load"}));
}

}  // namespace
