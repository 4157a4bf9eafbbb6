/*
 * Ties the player's data to the life of the game screens: the constructor of the first one loads
 * tables and user files, and the destructor that brings the screen count back to zero saves the
 * user files. Script lookups are answered in layers, with system functions ahead of ScriptScreen's
 * and play variables ahead of share variables. The rest starts a game through a registered
 * factory, plays a message's voices at volumes taken from tables and settings, and shrinks the
 * stage into a thumbnail. Load flag and screen count are shared by the whole process.
 */
#include "gamedata/base/GameScreen.h"

#include <cmath>

#include "app/SceneManager.h"
#include "core/Error.h"
#include "decor/Decor.h"
#include "gamedata/base/GameData.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemFunctions.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/settings/GameConfig.h"
#include "graphics/PixelBuffer.h"
#include "graphics/kernels/BlitEntry.h"
#include "sound/SoundChannel.h"
#include "sound/SoundHandle.h"
#include "sound/SoundManager.h"
#include "sound/SoundSettings.h"

namespace {

// Stays set when the screen count falls back to zero, so a game screen opened after that does not
// load again.
bool g_gameDataLoaded = false;
int32_t g_gameScreens = 0;

EpisodeScreenFactory& EpisodeFactory() {
  static EpisodeScreenFactory factory;
  return factory;
}

// Within the single-precision epsilon (2^-23): an auto factor of 1.0.
bool NearlyOne(double v) { return std::fabs(v - 1.0) < 1.1920929e-7; }

const char kObjectDefinitionsPath[] = "SVSystem\\Object.txt";
const char kMainEpisodePath[] = "SVScript\\SC\\Main.txt";

// The share and the live play data take the variable definitions of
// Data.txt while the tables load, before the other tables read their
// conditions.
class ShareReceiver : public TableDataReceiver {
 public:
  void TakeVariableDefinitions(SystemTables& tables) override { GetShareData().InitFromTables(&tables); }
};

class PlayReceiver : public TableDataReceiver {
 public:
  void TakeVariableDefinitions(SystemTables& tables) override {
    PlayData& play = GetPlayData();
    play.SceneStart.Variables = tables.PlayVariableDefinitions();
    play.Current.Variables = tables.PlayVariableDefinitions();
  }
};

}  // namespace

void RegisterEpisodeScreenFactory(EpisodeScreenFactory factory) { EpisodeFactory() = std::move(factory); }

GameScreen::GameScreen(const Path& script, const CommandValue& entry) : StateScreen(script, entry) {
  if (!g_gameDataLoaded) {
    // Set ahead of the load, so a game screen constructed while the load runs does not start a
    // second one.
    g_gameDataLoaded = true;
    LoadAllGameData(*this);
  }
  // Raised after the load: a load that throws leaves no screen counted.
  ++g_gameScreens;
}

// A copy runs the same destructor as any other screen, so it has to be counted; otherwise deleting
// a clone could bring the count to zero and save while the original still lives.
GameScreen::GameScreen(const GameScreen& other) : StateScreen(other) { ++g_gameScreens; }

GameScreen::~GameScreen() {
  if (--g_gameScreens == 0) {
    try {
      SaveAllGameData();
    } catch (const CException&) {
      // A box was shown; the screen goes all the same.
    }
  }
}

bool GameScreen::IsGameDataLoaded() { return g_gameDataLoaded; }
int32_t GameScreen::GameScreenCount() { return g_gameScreens; }

void GameScreen::ResetForTesting() {
  // Needs all game screens gone: one still alive would later take the count from 0 to -1 and miss
  // the save.
  g_gameDataLoaded = false;
  g_gameScreens = 0;
}

void GameScreen::LoadAllGameData(GameScreen& screen) {
  SystemFunctionRegistry();
  ObjectDefinitions& objects = ObjectDefinitions::Instance();
  objects.Load(Path(kObjectDefinitionsPath));
  ShareReceiver share;
  PlayReceiver play;
  SystemTables& tables = SystemTables::Instance();
  // The receivers are locals of this method, so Load must be done with them when it returns. The
  // user files follow because their reading takes voice names, and a share data reset its
  // definitions, from the loaded tables.
  tables.Load(&screen, &screen, &objects, &share, &play);
  LoadUserGameData(tables);
}

// The leading :: picks the free function of GameData.h; without it the method would call itself
// without end.
void GameScreen::SaveAllGameData() { ::SaveAllGameData(); }

// ---- The script's names ----

bool GameScreen::HasScreenFunction(NameRef name) {
  return SystemFunctionRegistry().Has(name) || ScriptScreen::HasScreenFunction(name);
}

TypeSpec& GameScreen::CheckScreenFunction(TypeSpec& result, const std::string& name,
                                          const std::vector<TypeSpec>& argTypes) {
  FunctionMap& system = SystemFunctionRegistry();
  // Same precedence as in CallScreenFunction: the signature checked must belong to the function
  // that later runs.
  if (system.Has(name)) return system.Check(result, name, argTypes, nullptr);
  return ScriptScreen::CheckScreenFunction(result, name, argTypes);
}

bool GameScreen::GetScreenFunctionFlag(const std::string& name, bool& out) {
  if (SystemFunctionRegistry().HasSideEffect(name, out)) return true;
  return ScriptScreen::GetScreenFunctionFlag(name, out);
}

Variant& GameScreen::CallScreenFunction(Variant& result, const CallRecord& call) {
  FunctionMap& system = SystemFunctionRegistry();
  if (system.Has(call.Id())) return system.Invoke(result, this, call);
  return ScriptScreen::CallScreenFunction(result, call);
}

Variable* GameScreen::FindOuterVariable(const NameRef& name) {
  if (Variable* v = GetPlayData().Current.Variables.Find(name)) return v;
  if (Variable* v = GetShareData().ShareVariables.Find(name)) return v;
  return ScriptScreen::FindOuterVariable(name);
}

void GameScreen::OnImageUsed(const Path& path) { GetShareData().MarkImageSeen(path); }

void GameScreen::OnSoundUsed(const Path& path) { GetShareData().MarkSoundUsed(path); }

void GameScreen::OnEvent(const CommandValue& order) {
  if (order.Name() != "AttachShareDecor") return;
  SceneManager* manager = Owner();
  if (manager == nullptr) return;
  auto* below = dynamic_cast<ScriptScreen*>(manager->GetSceneBelow());
  if (below == nullptr || !AcceptsSharedDecors()) return;
  below->PassSharedDecors(*this);
}

// ---- Starting games ----

int32_t GameScreen::StartGame() {
  SceneManager* manager = Owner();
  // With two scenes on the stack this screen just hands back "Load"; the factory is needed when it
  // is the sole scene or has no manager.
  if (manager != nullptr && manager->GetSceneCount() != 1) return ReturnFromSubScreen("Load");
  if (!EpisodeFactory()) ReportInternalError(kSourceGameScreen, kLineNoEpisodeFactory);
  ScriptScreen* runner = EpisodeFactory()(Path(kMainEpisodePath));
  return ChangeScreen(runner);
}

void GameScreen::NewGame() { GetPlayData().NewGame(&SystemTables::Instance(), &GetShareData()); }

// ---- Voices ----

float GameScreen::EffectiveVoiceVolume(const SystemTables& tables, const GameConfig& config,
                                       const std::string& name) {
  // A save made with other tables may name a character or a voice these
  // tables lack: such a voice keeps its full volume.
  const auto chr = tables.Chars().find(name);
  if (chr == tables.Chars().end()) return 1.0f;
  const std::string& voiceName = chr->second->voice;
  const auto voice = tables.Voices().find(voiceName);
  if (voice == tables.Voices().end()) return 1.0f;
  float group = 1.0f;
  switch (voice->second->group) {
    case 1:
      group = config.VoiceMale();
      break;
    case 2:
      group = config.VoiceFemale();
      break;
    case 3:
      group = config.VoiceOther();
      break;
    default:
      break;
  }
  // A group outside 1 to 3 counts as 1.0, leaving the voice's own volume. Group 0.5 with detail
  // 0.5 gives 0.25, and a zero in either mutes the voice.
  return group * config.GetVoiceDetail(voiceName);
}

int32_t GameScreen::PlayVoices(VoicePlayContext* adventure, const std::vector<std::string>& names,
                               const std::vector<Path>& files) {
  if (!SoundAvailable) return 0;
  if (files.empty()) return 0;
  if (names.size() != files.size()) ReportInternalError(kSourceGameScreen, kLineVoiceListsDiffer);
  SoundManager* sounds = GetSoundManager();
  if (sounds == nullptr) return 0;
  SoundChannelGroup& voices = sounds->Voice();
  const GameConfig& config = GetGameConfig();
  const SystemTables& tables = SystemTables::Instance();
  if (adventure != nullptr) {
    if (adventure->IsSkipping()) {
      voices.Clear();
      return 0;
    }
    int32_t mode = config.VoicePlay();
    // Mode 2 plays voices except in auto play at another speed: at auto factor 2.0 the voices are
    // cleared; at 1.0, or outside auto mode, it continues as mode 3.
    if (mode == 2) {
      if (adventure->IsAutoMode() && !NearlyOne(adventure->AutoFactor())) {
        voices.Clear();
        return 0;
      }
      mode = 3;
    }
    if (mode == 1) {
      voices.Clear();
      return 0;
    }
    if (mode != 3) ReportInternalError(kSourceGameScreen, kLineVoicePlayMode);
    bool anyAudible = false;
    for (const std::string& name : names) anyAudible = anyAudible || EffectiveVoiceVolume(tables, config, name) != 0.0f;
    // Every speaker muted: the voices already playing go on.
    if (!anyAudible) return 0;
  }
  // Channels are numbered from 0 again for this message, so the previous message's voices go
  // first.
  voices.Clear();
  uint32_t longest = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    float volume = 1.0f;
    // Outside the adventure screen a muted character is still heard at 1.0 unless the setting
    // applies volumes there too.
    if (adventure != nullptr || config.IsReflectLogVolume()) {
      volume = EffectiveVoiceVolume(tables, config, names[i]);
      if (volume == 0.0f) continue;
    }
    // A muted speaker leaves its number unused: with the second of three muted, channels 0 and 2
    // play.
    const int32_t channel = static_cast<int32_t>(i);
    voices.Load(channel, files[i]);
    voices.Play(channel, false, volume, 0.0f, 1.0f);
    if (SoundChannel* c = voices.FindChannel(channel)) {
      const uint32_t length = c->GetHandle().GetLength();
      longest = length > longest ? length : longest;
    }
  }
  return static_cast<int32_t>(longest);
}

// ---- Thumbnails ----

void GameScreen::CaptureThumbnailInto(Decor& stage, PixelBuffer& target, int32_t width, int32_t height) {
  target.Create(width, height);
  PixelBuffer full, half, quarter;
  full.CreateFilled(kWidth, kHeight, 0x00FFFFFFu);
  half.Create(kWidth / 2, kHeight / 2);
  quarter.Create(kWidth / 4, kHeight / 4);
  const Transform2D identity;
  stage.AssignDrawRegion(identity, RectI(0, 0, kWidth, kHeight), nullptr);
  stage.DrawRegions(full, identity);
  stage.ClearDrawRegions();
  // Bilinear filtering blends few neighbouring pixels, so one large reduction would skip picture
  // detail; halving in steps lets it count. The last step is a true halving only when the target
  // is an eighth of the screen each way.
  StretchBlitBilinear(half, nullptr, full, nullptr, nullptr);
  StretchBlitBilinear(quarter, nullptr, half, nullptr, nullptr);
  StretchBlitBilinear(target, nullptr, quarter, nullptr, nullptr);
}

void GameScreen::CaptureThumbnail() {
  CaptureThumbnailInto(Stage(), GetPlayData().Thumbnail, kThumbnailWidth, kThumbnailHeight);
}
