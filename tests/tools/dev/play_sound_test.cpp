// sorvane-dev play-sound as an author calls it: what it writes is compared
// with what sox (and oggdec) make of the same sounds and the same timing,
// sample for sample.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

class PlaySound : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    if (!Shell("command -v sox")) GTEST_SKIP() << "sox missing";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    dir_ = std::string(tmp ? tmp : "/tmp") + "/playsound_" + info->name() + "_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/bgm' '" + dir_ + "/se'").c_str()), 0);
    // 3 s of a sweep over a tone (every stretch differs), and a short blip.
    ASSERT_TRUE(Shell("sox -n -r 44100 -c 2 -b 16 bgm/a.wav synth 3 sine 200-1200 sine 450 vol 0.5 && "
                      "sox -n -r 44100 -c 2 -b 16 se/b.wav synth 0.4 sine 1500 vol 0.4"));
  }
  void TearDown() override {
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // A shell command run in the scratch folder; true when it exits 0.
  bool Shell(const std::string& command) {
    const std::string full = (dir_.empty() ? "" : "cd '" + dir_ + "' && ") + command + " >/dev/null 2>&1";
    return std::system(full.c_str()) == 0;
  }
  // Runs "sorvane-dev play-sound <args>" in the scratch folder: its exit
  // status in status_, its standard error in err_.
  int Tool(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' play-sound " + args + " > '" + dir_ +
                            "/stdout.txt' 2> '" + dir_ + "/stderr.txt'";
    const int rc = std::system(cmd.c_str());
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    err_ = Read("stderr.txt");
    return status_;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The samples of a WAV file as sox reads them (16-bit stereo raw).
  std::string Samples(const std::string& wav) {
    EXPECT_TRUE(Shell("sox '" + wav + "' -t raw -e signed -b 16 -c 2 -r 44100 samples.raw"));
    return Read("samples.raw");
  }
  // Byte index of the first difference, or the common size when equal.
  static size_t FirstDifference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return i;
    return a.size() == b.size() ? a.size() : n;
  }
  void ExpectSameSamples(const std::string& wav, const std::string& expectedWav) {
    std::string got = Samples(wav), want = Samples(expectedWav);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got.size(), want.size());
    size_t at = FirstDifference(got, want);
    EXPECT_EQ(at, want.size()) << "first difference at frame " << at / 4;
  }

  std::string tool_;
  std::string dir_;
  int status_ = -1;
  std::string err_;
};

TEST_F(PlaySound, ALoopingBgmStoppedAt7000MsIsSoxsLoopCutThere) {
  ASSERT_EQ(Tool("8000 out.wav 0:load:BGM0:bgm/a.wav 0:play:BGM0 7000:stop:BGM0"), 0) << err_;
  // BGM loops by default: three passes cut at 7 s, then 1 s of silence.
  ASSERT_TRUE(Shell("sox bgm/a.wav bgm/a.wav bgm/a.wav want.wav trim 0 7 pad 0 1"));
  ExpectSameSamples("out.wav", "want.wav");
  // Absolute paths for the sound and the output, and a base folder given.
  ASSERT_EQ(Tool("--base '" + dir_ + "' 4000 '" + dir_ + "/abs.wav' 0:load:SE1:'" + dir_ +
                 "/bgm/a.wav' 0:play:SE1 1000:loop:SE1:off"),
            0)
      << err_;
  // On an SE channel it plays once; looping off changes nothing then.
  ASSERT_TRUE(Shell("sox bgm/a.wav want2.wav pad 0 1"));
  ExpectSameSamples("abs.wav", "want2.wav");
}

TEST_F(PlaySound, APackedOggPausedAndResumedIsOggdecsDecodingWithTheGap) {
  if (!Shell("command -v oggenc && command -v oggdec")) GTEST_SKIP() << "vorbis-tools missing";
  ASSERT_TRUE(Shell("mkdir music && oggenc -Q -o music/t.ogg bgm/a.wav && '" + tool_ +
                    "' pack --store --quiet music music.dat && oggdec -Q -o dec.wav music/t.ogg && rm music/t.ogg"));
  ASSERT_EQ(Tool("--packed 4000 out.wav 0:load:BGM0:music/t.ogg 0:play:BGM0:once 1000:pause:BGM0 "
                 "1500:resume:BGM0"),
            0)
      << err_;
  // Half a second of silence at 1 s; the rest follows, then silence.
  ASSERT_TRUE(Shell("sox dec.wav want.wav pad 22050s@44100s pad 0 22050s"));
  ExpectSameSamples("out.wav", "want.wav");
}

TEST_F(PlaySound, ASegmentListPlaysItsIntroThenItsLoopThroughAPause) {
  // At 2 s the data continues from 1 s: 0-2 s once, then 1-2 s for ever.
  std::ofstream(dir_ + "/bgm/loop.txt", std::ios::binary)
      << "\"bgm\\\\a.wav\" // intro, then a loop\r\n" << 2 * 44100 * 4 << "," << 44100 * 4 << "\r\n";
  ASSERT_EQ(Tool("6500 out.wav 0:load:BGM0:bgm/loop.txt 0:play:BGM0 3700:pause:BGM0 4200:resume:BGM0"), 0)
      << err_;
  ASSERT_TRUE(Shell("sox bgm/a.wav intro.wav trim 0 88200s && sox bgm/a.wav loop.wav trim 44100s =88200s && "
                    "sox intro.wav loop.wav loop.wav loop.wav loop.wav seq.wav trim 0 6 && "
                    "sox seq.wav want.wav pad 22050s@163170s"));
  ExpectSameSamples("out.wav", "want.wav");
}

TEST_F(PlaySound, TwoChannelsAreMixedAsSoxMixesThem) {
  ASSERT_EQ(Tool("3000 out.wav 0:load:BGM0:bgm/a.wav 0:load:SE1:se/b.wav 0:play:BGM0 1000:play:SE1"), 0) << err_;
  ASSERT_TRUE(Shell("sox se/b.wav late.wav pad 1 1.6 && sox -m -v 1 bgm/a.wav -v 1 late.wav want.wav"));
  std::string got = Samples("out.wav"), want = Samples("want.wav");
  ASSERT_EQ(got.size(), want.size());
  // Sums of two 16-bit samples: sox may round the last bit differently.
  size_t off = 0;
  for (size_t i = 0; i + 1 < got.size(); i += 2) {
    int a = static_cast<int16_t>(static_cast<uint8_t>(got[i]) | static_cast<uint8_t>(got[i + 1]) << 8);
    int b = static_cast<int16_t>(static_cast<uint8_t>(want[i]) | static_cast<uint8_t>(want[i + 1]) << 8);
    if (std::abs(a - b) > 1) ++off;
  }
  EXPECT_EQ(off, 0u);
}

TEST_F(PlaySound, FailuresSayWhatFailed) {
  EXPECT_EQ(Tool("1000 out.wav 0:load:BGM0:bgm/missing.ogg 0:play:BGM0"), 1);
  EXPECT_NE(err_.find("Load Error"), std::string::npos) << err_;
  EXPECT_NE(err_.find(dir_ + "/bgm/missing.ogg"), std::string::npos) << err_;
  EXPECT_FALSE(std::ifstream(dir_ + "/out.wav"));
  EXPECT_EQ(Tool("1000 out.wav 0:load:BGM:bgm/a.wav"), 2);
  EXPECT_NE(err_.find("'BGM' is not one channel"), std::string::npos) << err_;
  EXPECT_EQ(Tool("1000 out.wav 0:jump:BGM0"), 2);
  EXPECT_EQ(Tool("3600001 out.wav 0:stop:BGM0"), 2);  // the mix is kept in memory
  EXPECT_EQ(Tool("1000 out.wav 0:volume:SE1:101"), 2);
  EXPECT_EQ(Tool("1000 out.wav 0:load:BGM0:/etc/a.wav"), 1);
  EXPECT_NE(err_.find("/etc/a.wav is not inside the base folder"), std::string::npos) << err_;
  EXPECT_EQ(Tool("1000 '" + dir_ + "/none/out.wav' 0:load:BGM0:bgm/a.wav"), 1);
  EXPECT_NE(err_.find("cannot write " + dir_ + "/none/out.wav"), std::string::npos) << err_;
}

}  // namespace
