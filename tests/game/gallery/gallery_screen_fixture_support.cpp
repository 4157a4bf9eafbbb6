/*
 * Builds the small game that the gallery tests run on and opens galleries in it. SetUp writes the
 * scripts, variables and pictures that do not depend on a test's settings. The first Open adds the
 * tables and tracks, which do, and starts the game on a lower screen; later calls only push
 * another gallery over that same screen. The galleries write what they receive to the shared
 * screen log, where tests look for it with Has.
 */
#include "game/gallery/gallery_screen_fixture_support.h"

#include <algorithm>
#include <cstdint>

#include "core/PackWriter.h"

#include "game/gallery/gallery_script_support.h"

// Logging first keeps cause before effect: orders that the handling sends back to the gallery
// appear after the one that caused them.
void TestGallery::OnEvent(const CommandValue& order) {
  ScreenLog().push_back(OrderText(order));
  GalleryScreen::OnEvent(order);
}

void TestGallery::OnReturnFromSubScreen(Scene* from, const std::string& result) {
  ScreenLog().push_back("return:" + result);
  GalleryScreen::OnReturnFromSubScreen(from, result);
}

void GalleryFixture::SetUp() {
  GameScreenTestBase::SetUp();
  Put("SVGeneral/Script/Gallery.txt", GalleryTestScript());
  Put("SVGeneral/Script/CGView.txt",
      "motion Main() { }\r\nmotion Enter() { }\r\nmotion Exit() { }\r\n"
      "motion ChangeInstant() { Delete(to = \"Image\"); Rename(old = \"NewImage\", new = \"Image\"); }\r\n"
      "motion Change() { Delete(to = \"Image\"); Rename(old = \"NewImage\", new = \"Image\"); }\r\n");
  // The long wait keeps the lower screen idle under the gallery for the length of a test.
  Script("Lower.txt", "motion Main() { wait 100000; }\r\n");
  // The two variables differ in lifetime: $Cleared is share data and drives the unlock conditions,
  // $Route is play data and is reset by a replay.
  Put("SVSystem/Data.txt", "share int $Cleared = 0;\r\nplay int $Route = 0;\r\n");
  for (const char* picture : {"cg.png", "cg2.png", "sky.png", "t.png", "p.png"}) {
    Put(std::string("SVSystem/") + picture, PngBytes(40, 30));
  }
}

TestGallery* GalleryFixture::Open(const std::function<void()>& before) {
  if (lower_ == nullptr) {
    Put("SVSystem/Object.txt", "image Sky { src = \"sky.png\" }\r\n" + extraObjects_);
    // The tracks in a pack of their own, stored (a streamed sound is read
    // in place).
    std::vector<PackInput> tracks;
    auto track = [&tracks, this](const std::string& name) {
      const std::string wav = SilentWav(trackMs_, 11025, 1);
      tracks.push_back(PackInput{name, std::vector<uint8_t>(wav.begin(), wav.end()), false});
    };
    track("theme.wav");
    const std::string picture = PngBytes(40, 30);  // the music panels' picture, beside the tracks
    tracks.push_back(PackInput{"p.png", std::vector<uint8_t>(picture.begin(), picture.end()), false});
    Put("SVSystem/Music.txt", "#base_path \"../BGM\"\r\n\"Theme\", \"theme.wav\"\r\n");
    std::string graphics;
    if (!empty_) {
      graphics = "\"t.png\", \"'cg.png'\"\r\n\"t.png\", \"Sky\"\r\n\"t.png\", \"{$Cleared > 0 : 'cg2.png'}, 'cg.png'\"\r\n";
      // Groups 3 to 29 can never unlock, as their condition is false and they name no other
      // picture. They bring the count to 30, which fills one page of 24 and leaves 6 for a second.
      for (int i = 3; i < 30; ++i) graphics += "\"t.png\", \"{false : 'cg2.png'}\"\r\n";
    } else {
      graphics = "// none\r\n";
    }
    // Extra lines go last, so the numbers of the groups above stay the same.
    graphics += extraGraphics_;
    Put("SVSystem/GalleryGraphics.txt", graphics);
    std::string music = "#base_path \"../BGM\"\r\n";
    for (int i = 0; i < 16; ++i) {
      const std::string file = "m" + std::to_string(i) + ".wav";
      track(file);
      // Track 2 names the Music table's entry, so its file is theme.wav; m2.wav is packed but not
      // listed. With 1 and 15 locked, 13 tracks are open from the start and 14 once "Theme" is
      // heard.
      if (i == 2) {
        music += "\"p.png\", \"Theme\"\r\n";
      } else {
        music += "\"p.png\", \"{" + std::string(i == 1 || i == 15 ? "false" : "true") + " : '" + file + "'}\"\r\n";
      }
    }
    Put("SVSystem/GalleryMusic.txt", music);
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BuildPack("BGM.dat", tracks, bytes, &error)) << error;
    PutLoose("BGM.dat", std::string(bytes.begin(), bytes.end()));
    Put("SVSystem/GalleryScene.txt",
        "\"p.png\", \"QZR\", \"s0.txt\", \"true\"\r\n"
        "\"p.png\", \"ADV_QZR\", \"s1.txt\", \"$Cleared > 0\"\r\n"
        "\"p.png\", \"ADV_MSG\", \"s2.txt\", \"true\"\r\n");
    // The scenes: a general script of 300 ms; the scenarios are the fake
    // adventure screen's business.
    Put("SVSystem/s0.txt", "motion Main() { wait 300; }\r\n");
    for (const char* scene : {"s1.txt", "s2.txt"}) Put(std::string("SVSystem/") + scene, "// scenario\r\n");
    lower_ = new RecordingScreen("Script/Lower.txt", "Main");
    StartGame(lower_);
  }
  auto* g = new TestGallery();
  // Runs after the game data is loaded but before the push, so the gallery is activated with
  // whatever the test stored here.
  if (before) before();
  EXPECT_EQ(lower_->CallSubScreen(g), 0);
  return g;
}

// Compares whole lines: "order:Panel number=1" does not match "order:Panel number=12".
bool GalleryFixture::Has(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The number is not checked, so tests can also ask for locked or missing items.
CommandValue GalleryFixture::Panel(int32_t number) {
  CommandValue c("Panel");
  c.AddInt("number", number);
  return c;
}
