// A warp map is read from the game folder only: once the game has started,
// a map name that leads out of the folder (absolute, or climbing above it)
// is the map reader's Load Error, where it used to read a loose file by that
// name anywhere. (The game's start confines its reads for the rest of the
// program, so these tests have one of their own.)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "commands/ImageEffects.h"
#include "commands_support.h"
#include "core/ApplicationBase.h"
#include "core/Path.h"
#include "decor/ImageBase.h"
#include "platform/FileSystem.h"

using cmdtest::Stage;
using cmdtest::TakeBoxes;

namespace {

class MapGameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/commands_map_folder_" + std::to_string(getpid()) + "/";
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "game/Map' '" + dir_ + "elsewhere'").c_str()), 0);
    Write("elsewhere/flat.map", kFlat);
    Write("game/Map/flat.map", kFlat);
    char name[] = "Sorvane";
    char* argv[] = {name, nullptr};
    StoreStartupArguments(1, argv);
    SetBaseDirectory(platform::EnginePathFromNative(dir_ + "game/"));
    TakeBoxes();
  }
  void TearDown() override { (void)std::system(("rm -rf '" + dir_ + "'").c_str()); }
  void Write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // A picture decor of 30 x 20 with pixels of its own.
  ImageBase* Picture(Stage& s, const std::string& name) {
    auto* p = new ImageBase(0, 0, 0, Path("unused.png"), 1, false);
    s.Root().AttachAt(name, p);
    auto* b = new PixelBuffer;
    b->CreateFilled(30, 20, 0xFFFFFFFFu);
    p->SetBitmap(b);
    p->SetVisible(true, false);
    return p;
  }
  static constexpr const char* kFlat = "map 3,2 {(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)}";
  std::string dir_;
};

TEST_F(MapGameFolder, AMapOutsideTheFolderIsALoadError) {
  const std::string names[] = {dir_ + "elsewhere/flat.map", "../elsewhere/flat.map", "Map\\..\\..\\elsewhere\\flat.map"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Stage s;
    ImageBase* p = Picture(s, "P");
    MapTransformOperation warp(Path("Map/flat.map"), Path(name), 100, nullptr);
    EXPECT_THROW(p->ApplyOperation(warp), CException_Internal);
    const std::vector<std::string> boxes = TakeBoxes();
    // The map reader's Load Error, with the file layer's "outside the game
    // folder" code.
    ASSERT_EQ(boxes.size(), 1u);  // the program ends after it
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u);
    EXPECT_NE(boxes[0].find("KX05-1.0-" + std::to_string(kSourceMapTransform) + "-280 [00000002]"), std::string::npos)
        << boxes[0];
  }
}

TEST_F(MapGameFolder, MapsInsideTheFolderAreReadAsBefore) {
  Stage s;
  ImageBase* p = Picture(s, "P");
  MapTransformOperation warp(Path("Map/flat.map"), Path("Map/../Map/flat.map"), 100, nullptr);
  p->ApplyOperation(warp);
  EXPECT_NE(p->GetImageEffect(), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
}

}  // namespace
