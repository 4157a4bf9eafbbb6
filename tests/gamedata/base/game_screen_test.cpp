// The game screen: the game data loaded by the first game screen and saved
// by the last, system functions ahead of the screen functions, play and
// share variables in its scripts, seen marks, voices of a message, the
// thumbnail, StartGame and the shared decors an order attaches.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/Pack.h"
#include "core/PackWriter.h"
#include "decor/Decor.h"
#include "gamedata/base/GameScreen.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ScreenFunctions.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemFunctions.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "platform/Audio.h"
#include "platform/MessageBox.h"
#include "screen_support.h"
#include "script/values/ScriptType.h"
#include "sound/SoundChannel.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

namespace {

using Log = std::vector<std::string>;

// A game screen that records the orders reaching it, after its own handling.
class RecordingGameScreen : public GameScreen {
 public:
  explicit RecordingGameScreen(const std::string& script, const std::string& entry = "Main")
      : GameScreen(Path(script), CommandValue(entry)) {}
  void OnEvent(const CommandValue& order) override {
    ScreenLog().push_back("order:" + order.Name());
    GameScreen::OnEvent(order);
  }
  void OnReturnFromSubScreen(Scene*, const std::string& result) override { ScreenLog().push_back("return:" + result); }
};

class Adventure : public VoicePlayContext {
 public:
  bool IsSkipping() override { return skipping; }
  bool IsAutoMode() override { return autoMode; }
  double AutoFactor() override { return factor; }
  bool skipping = false;
  bool autoMode = false;
  double factor = 1.0;
};

class GameScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(std::system(("mkdir -p '" + native_ + "/UserData'").c_str()), 0);
    Reset();
    Put("SVSystem/Object.txt", "// none\r\n");
    Put("SVSystem/Data.txt", "share int $Cleared = 0;\r\nplay int $Route = 3;\r\n");
    Put("SVSystem/Voice.txt", "\"Akane\", \"Female\"\r\n\"Ren\", \"Male\"\r\n");
    Put("SVSystem/Char.txt",
        "\"Akane\", \"Akane\", \"p.png\", \"Message\", \"Message\", \"Cloud\", \"p.png\"\r\n"
        "\"Ren\", \"Ren\", \"p.png\", \"Message\", \"Message\", \"Cloud\", \"p.png\"\r\n");
    Put("SVSystem/Style.txt", "\"Message\", \"\"\r\n\"Text\", \"\"\r\n");
    Put("SVSystem/p.png", "png");
    // Gallery entries: only their pictures and sounds are marked seen. The
    // condition reads a share variable through the first screen's names.
    Put("SVSystem/GalleryGraphics.txt", "\"p.png\", \"{$Cleared >= 0 : 'cg.png'}\"\r\n");
    Put("SVSystem/cg.png", "png");
    Put("SVSystem/GalleryMusic.txt", "\"p.png\", \"{ true : 'theme.wav' }\"\r\n");
    Put("SVSystem/theme.wav", "RIFF");
    PutEmptyTables();
    Script("Main.txt",
           "motion Main() {\r\n"
           "  if ($Route == 3 && $Cleared == 0) { System(order = @Vars()); }\r\n"
           "  wait 100000;\r\n"
           "}\r\n");
  }
  void TearDown() override {
    try {
      manager_.Shutdown();
    } catch (const CException&) {
    }
    GameScreen::ResetForTesting();
    RegisterEpisodeScreenFactory(nullptr);
    SoundAvailable = false;
    Reset();
    ScreenTest::TearDown();
  }
  // What a new run of the program starts with.
  static void Reset() {
    GameScreen::ResetForTesting();
    GetShareData().InitFromTables(nullptr);
    GetReadMarks().Clear();
    GetKeyMap().SetDefaults();
    GetGameConfig().SetDefaults(nullptr);
  }
  // Writes the packs, then starts the scene manager with a new game screen
  // (which loads the data when it is the first).
  GameScreen* StartWith(const std::string& script) {
    WritePacks();
    auto* screen = new RecordingGameScreen(script);
    Begin(screen);
    return screen;
  }
  bool Exists(const std::string& rel) { return std::ifstream(native_ + "/" + rel).good(); }
};

TEST_F(GameScreenTest, TheFirstScreenLoadsTheDataAndTheLastSavesIt) {
  WritePacks();
  EXPECT_FALSE(GameScreen::IsGameDataLoaded());
  auto* first = new RecordingGameScreen("Script/Main.txt");
  EXPECT_TRUE(GameScreen::IsGameDataLoaded());
  EXPECT_EQ(GameScreen::GameScreenCount(), 1);
  // No SVShare.dat: the boot still counts in the share data made anew.
  EXPECT_EQ(GetShareData().BootCount, 1u);
  EXPECT_EQ(first->GetClassId(), 11);
  Begin(first);
  // The script sees the play and the share variables.
  EXPECT_EQ(TakeLog(), (Log{"order:Vars"}));
  auto* second = new RecordingGameScreen("Script/Main.txt");
  EXPECT_EQ(GameScreen::GameScreenCount(), 2);
  EXPECT_EQ(GetShareData().BootCount, 1u);  // read nothing again
  ASSERT_EQ(first->CallSubScreen(second), 0);
  ASSERT_EQ(second->ReturnFromSubScreen(""), 0);
  Frame(17);  // the sub-screen is deleted: it was not the last
  EXPECT_EQ(GameScreen::GameScreenCount(), 1);
  for (const char* f : {"UserData/SVShare.dat", "UserData/SVPass.dat", "UserData/SVConfig.ini", "UserData/SVKeyMap.dat"})
    EXPECT_FALSE(Exists(f)) << f;
  manager_.Shutdown();
  EXPECT_EQ(GameScreen::GameScreenCount(), 0);
  for (const char* f : {"UserData/SVShare.dat", "UserData/SVPass.dat", "UserData/SVConfig.ini", "UserData/SVKeyMap.dat"})
    EXPECT_TRUE(Exists(f)) << f;
  EXPECT_TRUE(platform::RecordedBoxes().empty());
  // The next run reads what this one wrote.
  Reset();
  RecordingGameScreen again("Script/Main.txt");
  EXPECT_EQ(GetShareData().BootCount, 2u);
}

TEST_F(GameScreenTest, TheTablesKeepNothingOfTheScreenThatLoadedThem) {
  StartWith("Script/Main.txt");
  // Its gallery condition was compiled through the first screen's names.
  ASSERT_EQ(SystemTables::Instance().GalleryGraphics().size(), 1u);
  manager_.Shutdown();
  ASSERT_EQ(GameScreen::GameScreenCount(), 0);
  // The screen is gone: a condition compiled now names no variable of it
  // (the Sintax box), constants still compile.
  ClearBoxes();
  EXPECT_TRUE(Fails([] { SystemTables::Instance().CompileCondition("$Cleared >= 0"); }));
  EXPECT_FALSE(Fails([] { SystemTables::Instance().CompileCondition("1 < 2"); }));
}

TEST_F(GameScreenTest, SystemFunctionsHideScreenFunctionsOfTheSameName) {
  WritePacks();
  // A system function under a screen function's name, for this test.
  FunctionMap& system = SystemFunctionRegistry();
  if (!system.Has("GetMouseY")) {
    system.Add("GetMouseY", std::make_unique<LambdaFunction>(
                                [](const std::vector<TypeSpec>&, const TypeSpec*) { return TypeSpec(TypeKind::Int); },
                                false, [](void*, const std::vector<Variant>&) { return MakeIntValue(777); }));
  }
  GameScreen game(Path("Script/Main.txt"), CommandValue("Main"));
  RecordingScreen plain("Script/Main.txt", "Main");
  FillScreenFunctionRegistry();
  Variant v;
  EXPECT_EQ(game.CallFunction(v, CallRecord{"GetMouseY", {}}).IntValue(), 777);
  EXPECT_NE(plain.CallFunction(v, CallRecord{"GetMouseY", {}}).IntValue(), 777);
  // Both registries are reached; a setter's flag comes from its registry.
  bool flag = false;
  EXPECT_TRUE(game.HasFunction("GetConfig_MessageSpeed"));
  EXPECT_TRUE(game.HasFunction("GetDecorX"));
  EXPECT_FALSE(plain.HasFunction("GetConfig_MessageSpeed"));
  EXPECT_TRUE(game.HasSideEffect("SetConfig_MessageSpeed", flag));
  EXPECT_TRUE(flag);
  TypeSpec type;
  EXPECT_EQ(game.CheckFunction(type, "GetConfig_MessageSpeed", {}).Kind(), TypeKind::Float);
}

TEST_F(GameScreenTest, UsedPicturesAndSoundsAreMarkedSeen) {
  WritePacks();
  GameScreen game(Path("Script/Main.txt"), CommandValue("Main"));
  game.OnImageUsed(Path("SVSystem\\cg.png"));
  game.OnImageUsed(Path("SVSystem\\p.png"));
  game.OnSoundPlay(Path("SVSystem\\theme.wav"));
  EXPECT_TRUE(GetShareData().IsImageSeen(Path("SVSystem\\cg.png")));
  EXPECT_FALSE(GetShareData().IsImageSeen(Path("SVSystem\\p.png")));  // not a gallery picture
  EXPECT_TRUE(GetShareData().IsSoundUsed(Path("SVSystem\\theme.wav")));
  EXPECT_FALSE(GetShareData().IsSoundUsed(Path("General\\se\\other.wav")));
}

TEST_F(GameScreenTest, EffectiveVoiceVolumeIsTheGroupTimesTheVoice) {
  WritePacks();
  GameScreen game(Path("Script/Main.txt"), CommandValue("Main"));
  GameConfig& config = GetGameConfig();
  config.SetVoiceFemale(0.5f);
  config.SetVoiceMale(0.8f);
  config.SetVoiceDetail("Akane", 0.5f);
  struct Case {
    const char* name;
    float volume;
  };
  const Case cases[] = {
      {"Akane", 0.25f},  // Female 0.5 x Akane 0.5
      {"Ren", 0.8f},     // Male 0.8 x a voice without an entry
      {"Nobody", 1.0f},  // a character the Char table lacks (an older save)
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(GameScreen::EffectiveVoiceVolume(SystemTables::Instance(), config, c.name), c.volume) << c.name;
}

TEST_F(GameScreenTest, VoicesPlayByTheSettingsAndMutedSpeakersLeaveThePlayingOnes) {
  // Streamed sounds are stored uncompressed in their pack.
  std::vector<PackInput> voicesPack;
  for (const auto& [name, ms] : {std::pair<const char*, uint32_t>{"a.wav", 300}, {"b.wav", 500}}) {
    const std::string wav = SilentWav(ms);
    voicesPack.push_back(PackInput{name, std::vector<uint8_t>(wav.begin(), wav.end()), false});
  }
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildPack("Voice.dat", voicesPack, bytes, &error)) << error;
  PutLoose("Voice.dat", std::string(bytes.begin(), bytes.end()));
  GameScreen* screen = StartWith("Script/Main.txt");
  platform::SetVirtualAudioRate(44100);
  SoundAvailable = true;
  SoundDeviceReference device;
  SoundChannelGroup& voices = manager_.Sound().Voice();
  const std::vector<std::string> two = {"Akane", "Ren"};
  const std::vector<Path> files = {Path("Voice\\a.wav"), Path("Voice\\b.wav")};
  Adventure adv;
  GameConfig& config = GetGameConfig();
  config.SetVoicePlay(3);
  EXPECT_EQ(screen->PlayVoices(&adv, two, files), 500);
  EXPECT_TRUE(voices.HasChannel(0));
  EXPECT_TRUE(voices.HasChannel(1));
  // Every speaker muted: nothing starts and what plays goes on.
  config.SetVoiceFemale(0.0f);
  config.SetVoiceMale(0.0f);
  EXPECT_EQ(screen->PlayVoices(&adv, two, files), 0);
  EXPECT_TRUE(voices.HasChannel(0));
  EXPECT_TRUE(voices.HasChannel(1));
  // From the backlog (no adventure screen) with the log volume not
  // reflected, both play at full volume although muted.
  EXPECT_EQ(screen->PlayVoices(nullptr, two, files), 500);
  ASSERT_NE(voices.FindChannel(0), nullptr);
  // One muted speaker of two: only the other one plays.
  config.SetVoiceMale(1.0f);
  EXPECT_EQ(screen->PlayVoices(&adv, two, files), 500);
  EXPECT_FALSE(voices.HasChannel(0));
  EXPECT_TRUE(voices.HasChannel(1));
  // VoicePlay 1 and skipping stop every voice.
  config.SetVoicePlay(1);
  EXPECT_EQ(screen->PlayVoices(&adv, two, files), 0);
  EXPECT_FALSE(voices.HasChannel(1));
  config.SetVoicePlay(2);
  adv.autoMode = true;
  adv.factor = 2.0;
  EXPECT_EQ(screen->PlayVoices(&adv, {"Ren"}, {files[1]}), 0);
  adv.factor = 1.0;
  EXPECT_EQ(screen->PlayVoices(&adv, {"Ren"}, {files[1]}), 500);
  adv.skipping = true;
  EXPECT_EQ(screen->PlayVoices(&adv, {"Ren"}, {files[1]}), 0);
  EXPECT_FALSE(voices.HasChannel(0));
  EXPECT_EQ(screen->PlayVoices(&adv, {}, {}), 0);
  // Two names and one file: the lists of a message disagree.
  EXPECT_TRUE(Fails([&] { screen->PlayVoices(nullptr, two, {files[0]}); }));
  ExpectBoxes({{"Internal Error", kSourceGameScreen, kLineVoiceListsDiffer}});
  // A VoicePlay value no reader or setter of the game stores.
  ClearBoxes();
  adv.skipping = false;
  config.SetVoicePlay(5);
  EXPECT_TRUE(Fails([&] { screen->PlayVoices(&adv, {"Ren"}, {files[1]}); }));
  ExpectBoxes({{"Internal Error", kSourceGameScreen, kLineVoicePlayMode}});
  voices.Clear();
  SoundAvailable = false;
  EXPECT_EQ(screen->PlayVoices(nullptr, two, files), 0);
}

TEST_F(GameScreenTest, TheThumbnailIsTheStageHalvedThreeTimes) {
  Script("Pic.txt",
         "motion Main() {\r\n"
         "  CreateColor(name = \"Red\", w = 400, h = 300, color = RGBA(255, 0, 0, 255));\r\n"
         "  Enter(to = \"Red\");\r\n"
         "  wait 100000;\r\n"
         "}\r\n");
  GameScreen* screen = StartWith("Script/Pic.txt");
  screen->CaptureThumbnail();
  const PixelBuffer& thumb = GetPlayData().Thumbnail;
  ASSERT_EQ(thumb.Width(), 100);
  ASSERT_EQ(thumb.Height(), 75);
  // The red quarter of the picture is the thumbnail's top-left quarter; away
  // from its edge the filtering mixes nothing else in.
  EXPECT_EQ(thumb.GetPixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(thumb.GetPixel(45, 30), 0xFFFF0000u);
  EXPECT_EQ(thumb.GetPixel(80, 60), 0xFFFFFFFFu);
  EXPECT_EQ(thumb.GetPixel(10, 60), 0xFFFFFFFFu);
  EXPECT_EQ(thumb.GetPixel(80, 10), 0xFFFFFFFFu);
}

TEST_F(GameScreenTest, StartGameReturnsLoadFromAPushedScreenAndElseStartsTheRunner) {
  GameScreen* lower = StartWith("Script/Main.txt");
  auto* sub = new RecordingGameScreen("Script/Main.txt");
  ASSERT_EQ(lower->CallSubScreen(sub), 0);
  TakeLog();
  EXPECT_EQ(sub->StartGame(), 0);
  EXPECT_EQ(TakeLog(), (Log{"return:Load"}));
  EXPECT_EQ(manager_.GetCurrentScene(), lower);
  // The only screen: the episode runner on the main episode replaces it.
  std::string asked;
  RegisterEpisodeScreenFactory([&asked](const Path& episode) -> ScriptScreen* {
    asked = episode.LowerString();
    return new RecordingGameScreen("Script/Main.txt");
  });
  EXPECT_EQ(lower->StartGame(), 0);
  EXPECT_EQ(asked, Path("SVScript/SC/Main.txt").LowerString());
  EXPECT_NE(manager_.GetCurrentScene(), lower);
  EXPECT_EQ(manager_.GetSceneCount(), 1);
  // Without a runner registered the program cannot go on.
  RegisterEpisodeScreenFactory(nullptr);
  auto* only = static_cast<GameScreen*>(manager_.GetCurrentScene());
  ClearBoxes();
  EXPECT_TRUE(Fails([&] { only->StartGame(); }));
  ExpectBoxes({{"Internal Error", kSourceGameScreen, kLineNoEpisodeFactory}});
}

TEST_F(GameScreenTest, AttachShareDecorTakesTheDecorsTheScreenBelowDetached) {
  Script("Lower.txt",
         "motion Main() { CreateColor(name = \"Menu\", w = 10, h = 10); wait 100000; }\r\n");
  GameScreen* lower = StartWith("Script/Lower.txt");
  Decor* menu = lower->Stage().FindChild("Menu");
  ASSERT_NE(menu, nullptr);
  lower->RegisterSharedDecor("Menu", "Lent/Menu", true);
  lower->DetachSharedDecors();
  // The sub-screen's script creates the parent and then asks for the decor.
  Script("Sub2.txt",
         "motion Main() { CreateColor(name = \"Lent\", w = 5, h = 5); System(order = @AttachShareDecor()); "
         "wait 100000; }\r\n");
  WritePacks();
  auto* sub = new RecordingGameScreen("Script/Sub2.txt");
  ASSERT_EQ(manager_.PushScene(sub), 0);
  EXPECT_EQ(sub->Stage().FindChild("Lent/Menu"), menu);
  ASSERT_EQ(sub->ReturnFromSubScreen(""), 0);
  EXPECT_EQ(lower->Stage().FindChild("Menu"), menu);
}

}  // namespace
