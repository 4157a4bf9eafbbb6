// A picture is read from the game folder only: once the game has started,
// a picture name that leads out of the folder (absolute, or climbing above
// it) shows the picture's Load Error box and draws nothing, where it used
// to open and show a pack found beside the folder. (The game's start
// confines its reads for the rest of the program, so these tests have one
// of their own, and each case lifts the confinement as it ends.)
#include <gtest/gtest.h>

#include "core/ApplicationBase.h"
#include "core/File.h"
#include "decor/ImageBase.h"
#include "decor/decor_support.h"
#include "graphics/ImageCache.h"
#include "platform/FileSystem.h"

using namespace decortest;

namespace {

class ImageGameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
    ASSERT_TRUE(MakePack(dir_, "game/pics", {{"a.png", PngBytes(30, 20, 0xFF336699, false)}}));
    ASSERT_TRUE(MakePack(dir_, "elsewhere", {{"pic.png", PngBytes(12, 10, 0xFFFF0000, false)}}));
    char name[] = "Sorvane";
    char* argv[] = {name, nullptr};
    StoreStartupArguments(1, argv);
    SetBaseDirectory(platform::EnginePathFromNative(dir_ + "/game/"));
    GetImageCache().Clear();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    root_.SetScriptHostTree(&host_);
    root_.Setup();
    root_.SetVisible(true, false);
  }
  void TearDown() override {
    // The start confined reads for the rest of the process: the next
    // case makes its packs in a folder of its own.
    ConfineReadsToGameFolder(false);
    DeferImageLoading = false;
    root_.Dispose();
    GetImageCache().Clear();
  }
  ImageBase* Image(const std::string& name, const std::string& file) {
    ImageBase* d = new ImageBase(0, 0, 0, Path(file), 1, false);
    root_.AttachAt(name, d);
    d->Setup();
    d->SetVisible(true, false);
    return d;
  }

  std::string dir_;
  RecordingHost host_;
  Node root_{0, 0, 0};
};

TEST_F(ImageGameFolder, APictureOutsideTheFolderIsALoadError) {
  const std::string names[] = {dir_ + "/elsewhere/pic.png", "../elsewhere/pic.png", "pics\\..\\..\\elsewhere\\pic.png"};
  int n = 0;
  for (const std::string& file : names) {
    for (bool defer : {false, true}) {
      SCOPED_TRACE(file + (defer ? " deferred" : ""));
      ResetErrorFlagsForTesting();
      platform::ClearRecordedBoxes();
      platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
      DeferImageLoading = defer;
      ImageBase* m = Image("m" + std::to_string(n++), file);
      const std::vector<std::string> boxes = TakeBoxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u) << boxes[0];
      EXPECT_NE(boxes[0].find(BoxCode(kSourcePictureLoad, defer ? 129 : 110)), std::string::npos) << boxes[0];
      int32_t w = -1, h = -1;
      m->GetSize(&w, &h);
      EXPECT_EQ(w, 0);
      EXPECT_EQ(m->GetBitmap(), nullptr);
    }
  }
}

TEST_F(ImageGameFolder, PicturesInsideTheFolderLoadAsBefore) {
  for (const std::string& file : {std::string("pics/a.png"), std::string("pics/../pics/a.png"),
                                  dir_ + "/game/pics/a.png"}) {
    SCOPED_TRACE(file);
    ImageBase* a = Image("a" + std::to_string(file.size()), file);
    int32_t w = 0, h = 0;
    a->GetSize(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    EXPECT_TRUE(TakeBoxes().empty());
  }
}

}  // namespace
