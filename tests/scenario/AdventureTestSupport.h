#pragma once
// The adventure layers and controllers on a headless stage: an adventure
// host that records what the layers report (pages, replays, the screen's
// wait) and answers the state the test sets, the script packs the layers
// read ("SVGeneral/Script", "SC") and a message log layout without fonts.

#include <string>
#include <vector>

#include "ScenarioTestSupport.h"
#include "commands/CommandHandlers.h"
#include "commands/CreateCommands.h"
#include "commands/SoundCommands.h"
#include "commands/SystemCommands.h"
#include "decor/HeadlessStage.h"
#include "decor/SubStage.h"
#include "gamedata/base/GameScreen.h"
#include "gamedata/base/MessageLog.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/settings/GameConfig.h"
#include "platform/Clock.h"
#include "scenario/AdventureHost.h"
#include "scenario/AdventurePlayMode.h"
#include "scenario/AdventureTextObject.h"
#include "scenario/ScenarioMessageObject.h"
#include "script/vm/ScriptCache.h"
#include "decors/DecorCreateCommands.h"
#include "text/FontDefinitions.h"
#include "text/TextCommands.h"
#include "text/TextStyle.h"

// Every entry 10 pixels high.
class FlatLogLayout : public MessageLogLayout {
 public:
  int32_t MeasureBorder(LogRect& rect) override { return Box(rect); }
  int32_t MeasureHeading(LogRect& rect, const std::string&) override { return Box(rect); }
  int32_t MeasureTextLine(LogRect& rect, const std::string&, bool) override { return Box(rect); }
  int32_t MeasureMessage(LogRect& rect, const std::vector<std::string>&, const std::string&, const std::string&,
                         bool, LogRect& textRect) override {
    textRect = rect;
    return Box(rect);
  }

 private:
  static int32_t Box(LogRect& rect) {
    rect = LogRect{0, 0, 100, 10};
    return 10;
  }
};

class TestAdventure : public AdventureHost {
 public:
  int32_t state = kAdvStatePlay;
  bool replaying = false;
  std::string startLabel;
  // "PageBegin:<page>", "PageEnd:<page>", "SetPage:<page>", "Replay:<0|1>",
  // "ScreenWait", "Update:<ms>".
  std::vector<std::string> log;

  HeadlessStage& Stage() { return stage_; }

  int32_t GetAdventureState() const override { return state; }
  bool IsSkipping() const override { return state == kAdvStateSkip || replaying; }
  bool IsReplaying() const override { return replaying; }
  void SetReplaying(bool on) override {
    replaying = on;
    log.push_back(std::string("Replay:") + (on ? "1" : "0"));
  }
  // The key wait of the game layer stands for the screen's wait flag.
  bool IsWaitBegun() const override {
    SubStage* game = const_cast<TestAdventure*>(this)->GetGameLayer();
    return game != nullptr && game->IsWaitingForKey();
  }
  const std::string& GetStartLabel() const override { return startLabel; }
  void OnPageBegin(const Path& file, uint32_t label, uint32_t page) override {
    log.push_back("PageBegin:" + std::to_string(page) + ":" + std::to_string(label) + ":" + file.FileName());
  }
  void OnPageEnd(const Path& file, uint32_t label, uint32_t page) override {
    (void)file, (void)label;
    log.push_back("PageEnd:" + std::to_string(page));
  }
  void SetPage(int32_t page) override { log.push_back("SetPage:" + std::to_string(page)); }
  bool EndShortSkip() override {
    if (state != kAdvStateShortSkip) return false;
    state = kAdvStatePlay;
    if (SubStage* game = GetGameLayer()) game->ReleaseKeyWait();
    return true;
  }
  Decor* GetStage() override { return &stage_.Root(); }
  void AttachDecor(const std::string& path, Decor* decor) override { stage_.Add(path, decor); }
  void UpdateScreen(int32_t ms) override {
    log.push_back("Update:" + std::to_string(ms));
    stage_.Frame(ms);
  }
  void EndScreenWait() override { log.push_back("ScreenWait"); }
  SoundManager* GetAdventureSounds() override { return stage_.GetSoundManager(); }

  // The entries of log that begin with prefix.
  std::vector<std::string> Logged(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : log)
      if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
  }

 private:
  HeadlessStage stage_;
};

class AdventureFixture : public ScenarioFixture {
 protected:
  void SetUp() override {
    ScenarioFixture::SetUp();
    InstallObjectCommandHandlers();
    InstallSystemCommandHandlers();
    InstallCreateCommandHandlers();
    InstallSoundCommandHandlers();
    InstallTextCommandHandlers();
    ProgramRegistry::Instance().Shutdown();
    GameScreen::ResetForTesting();
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "SVGeneral'").c_str()), 0);
    SetMessageLogLayout(&layout_);
    GetPlayData().Log.Clear();
    GetPlayData().State = SceneState();
    GetGameConfig().SetMessageSpeed(5.0f);
    GetGameConfig().SetActionSpeed(1.0f);
    GetGameConfig().SetAutoWait(1.0f);
  }
  void TearDown() override {
    // A box shown on the way explains an exception the test saw.
    for (const std::string& box : RecordedCodes()) std::fprintf(stderr, "box code: %s\n", box.c_str());
    screen_.reset();
    ProgramRegistry::Instance().Shutdown();
    SetMessageLogLayout(nullptr);
    GameScreen::ResetForTesting();
    ScenarioFixture::TearDown();
  }

  // The sample game as the build packs it, copied to the scratch folder
  // (the last game screen writes the player's files beside it), with its
  // fonts and text styles and the handlers of its drawn decors.
  void UseSampleGame() {
    InstallDecorCommandHandlers();
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    // The build puts the sample's packs beside the built program.
    const std::string sample = std::string(build) + "/src/game";
    ASSERT_EQ(std::system(("cp -r '" + sample + "'/SV* '" + sample + "/System.dat' '" + dir_ + "' 2>/dev/null").c_str()),
              0)
        << "the sample packs are built";
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "UserData'").c_str()), 0);
    ClearPackIndex();
    ASSERT_TRUE(PackEntryExists(Path("SVGeneral/Script/Adventure.txt")));
    LoadFontDefinitions(Path("System/Font.def"));
    LoadTextStyles(TextStyleTable::Instance(), Path("System/TextStyle.def"));
  }

  // "SVGeneral/Script/Adventure.txt" and "AdventureSub.txt".
  void WriteLayerScripts(const std::string& adventure, const std::string& sub) {
    WritePack("SVGeneral/Script", {{"Adventure.txt", adventure}, {"AdventureSub.txt", sub}});
  }
  // "SC/<name>" files.
  void WriteScenes(const Files& files) { WritePack("SC", files); }

  TestAdventure& Screen() {
    if (!screen_) screen_ = std::make_unique<TestAdventure>();
    return *screen_;
  }
  // System orders the stage received ("System:<name>").
  std::vector<std::string> Orders() {
    std::vector<std::string> out;
    for (const std::string& s : Screen().Stage().log)
      if (s.rfind("System:", 0) == 0) out.push_back(s.substr(7));
    return out;
  }

  std::unique_ptr<TestAdventure> screen_;
  FlatLogLayout layout_;
};
