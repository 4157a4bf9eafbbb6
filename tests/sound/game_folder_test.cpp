// A movie's sound is read from the game folder only: once the game has
// started, a name that leads out of the folder (absolute, or climbing above
// it) is a Load Error, where the movie reader used to open a loose file by
// that name anywhere. (The game's start confines its reads for the rest of
// the program, so these tests have one of their own.)
#include <gtest/gtest.h>

#include <cstdlib>

#include "SoundMgrTestSupport.h"
#include "core/ApplicationBase.h"
#include "platform/FileSystem.h"
#include "sound/SoundHandle.h"

using namespace mgrtest;

namespace {

class SoundGameFolder : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    // (ScratchDir() makes the scratch folder the base folder: asked once.)
    const std::string scratch = soundtest::ScratchDir();
    outside_ = scratch + "elsewhere/movie.avi";
    ASSERT_EQ(std::system(("mkdir -p '" + scratch + "game/Movie' '" + scratch + "elsewhere'").c_str()), 0);
    soundtest::AviLayout layout;
    layout.audioFormat = soundtest::PcmFormat(2, kRate, 16);
    layout.audio = Pcm(300);
    soundtest::WriteScratch("elsewhere/movie.avi", soundtest::MakeAvi(layout));
    soundtest::WriteScratch("game/Movie/movie.avi", soundtest::MakeAvi(layout));
    char name[] = "Sorvane";
    char* argv[] = {name, nullptr};
    StoreStartupArguments(1, argv);
    SetBaseDirectory(platform::EnginePathFromNative(scratch + "game/"));
  }
  std::string outside_;
};

TEST_F(SoundGameFolder, AMovieOutsideTheFolderIsALoadError) {
  for (const std::string& name : {outside_, std::string("../elsewhere/movie.avi"),
                                  std::string("Movie\\..\\..\\elsewhere\\movie.avi")}) {
    SCOPED_TRACE(name);
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
    SoundHandle h;
    EXPECT_NE(h.Open(Path(name), false), 0);
    ASSERT_EQ(platform::RecordedBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedBoxes()[0].rfind("Sorvane - Load Error|", 0), 0u);
    EXPECT_TRUE(BoxSays("10128-147 [00000258]"));  // the movie reader's 600
  }
}

TEST_F(SoundGameFolder, AMovieInsideTheFolderOpensAsBefore) {
  for (const std::string& name : {std::string("Movie/movie.avi"), std::string("Movie/../Movie/movie.avi")}) {
    SCOPED_TRACE(name);
    platform::ClearRecordedBoxes();
    SoundHandle h;
    EXPECT_EQ(h.Open(Path(name), false), 0);
    EXPECT_EQ(h.GetLength(), 300u);
    EXPECT_TRUE(platform::RecordedBoxes().empty());
  }
}

}  // namespace
