#pragma once
// The gallery tests' fixture game: 30 picture groups (group 0 a file,
// group 1 the definition "Sky", group 2 a condition on the share variable
// $Cleared and a file, the rest locked), 16 tracks (0 and 3 to 14 unlocked
// by their conditions, 1 and 15 locked, 2 the Music table's "Theme",
// unlocked once heard), 3 scenes (0 QZR and 2 ADV_MSG unlocked, 1 ADV_QZR
// locked while $Cleared is 0); the gallery's UI script of
// gallery_script_support.h and a picture viewer script.

#include <functional>
#include <string>
#include <vector>

#include "game/gallery/GalleryScreen.h"
#include "game/gallery/gallery_screens_support.h"

// The gallery with every order it receives in the screen log
// (OrderText), before its own handling.
class TestGallery : public GalleryScreen {
 public:
  void OnEvent(const CommandValue& order) override;
  // "return:<result>" first.
  void OnReturnFromSubScreen(Scene* from, const std::string& result) override;
};

class GalleryFixture : public GameScreenTestBase {
 protected:
  void SetUp() override;
  // Builds a gallery (the first game screen loads the game data), runs
  // before (the share data is loaded then), and pushes it over the lower
  // screen. The first call writes the packs and starts the scene manager.
  TestGallery* Open(const std::function<void()>& before = nullptr);
  static bool Has(const std::vector<std::string>& log, const std::string& line);
  static CommandValue Panel(int32_t number);

  // The graphics table is empty (set before the first Open).
  bool empty_ = false;
  // The length of every track (set before the first Open).
  uint32_t trackMs_ = 1500;
  // More lines of "SVSystem/Object.txt" and of the graphics table (set
  // before the first Open).
  std::string extraObjects_;
  std::string extraGraphics_;
  RecordingScreen* lower_ = nullptr;
};
