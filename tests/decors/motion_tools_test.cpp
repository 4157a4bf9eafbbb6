// sorvane-dev anim-dump and effect as people call them: the printed
// definitions of the worked examples, the boxes of a faulty one, loose
// folders, relative and absolute paths, and the effect pictures, which
// must be those of the golden table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/CRand.h"
#include "decors/EffectDecor.h"
#include "decors/motion_support.h"
#include "core/File.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/FileSystem.h"

using namespace motiontest;

namespace {

class MotionToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    if (build == nullptr) GTEST_SKIP() << "SORVANE_BUILD_DIR is not set";
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = ScratchNative();
  }
  // Runs the tool in the scratch folder; returns its exit code, stdout in out.
  int Run(const std::string& arguments, std::string& out) {
    const std::string file = dir_ + "/out.txt";
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' " + arguments + " >'" + file + "' 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  void Loose(const std::string& rel, const std::string& text) {
    const std::string path = dir_ + "/" + rel;
    ASSERT_EQ(std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()), 0);
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string tool_, dir_;
};

const auto kPic = [](int32_t, int32_t) { return 0xFF336699u; };

TEST_F(MotionToolsTest, AnimDumpPrintsTheWorkedExamples) {
  WritePack("Anim", {{"list.def", Bytes("\"a.png\", 0, 0\r\n\"b.png\", 5, -6\r\n")},
                     {"mixed.def", Bytes("image \"x\", \"a.png\", 1, 2\r\nimage \"y\", \"b.png\", 0, 0\r\n"
                                         "action Walk, fps = 30 { image \"x\", flip_h = true blank 1 wait 1 }\r\n"
                                         "\"b.png\", 0, 0\r\n")},
                     {"a.png", Png(2, 2, kPic)},
                     {"b.png", Png(2, 2, kPic)}});
  std::string out;
  ASSERT_EQ(Run("anim-dump Anim/list.def", out), 0) << out;
  EXPECT_NE(out.find("image @0000 Anim\\a.png 0 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("image @0001 Anim\\b.png 5 -6\n"), std::string::npos) << out;
  EXPECT_NE(out.find("action Main interval 33 repeat true frames 2: @0000 @0001\n"), std::string::npos) << out;
  ASSERT_EQ(Run("anim-dump '" + dir_ + "/Anim/mixed.def'", out), 0) << out;
  EXPECT_NE(out.find("action Main interval 33 repeat true frames 1: @0002\n"), std::string::npos) << out;
  EXPECT_NE(out.find("action Walk interval 33.333333333333336 repeat false frames 3: x:h - -\n"), std::string::npos)
      << out;
  // --base names the game folder; the definition is relative to it.
  ASSERT_EQ(Run("anim-dump --base '" + dir_ + "' Anim/list.def", out), 0) << out;
}

TEST_F(MotionToolsTest, AnimDumpPrintsTheBoxesOfAFaultAndFails) {
  WritePack("Anim", {{"bad.def", Bytes("foo")}});
  std::string out;
  EXPECT_EQ(Run("anim-dump Anim/bad.def", out), 1);
  const size_t first = out.find("KX05-1.0-20545-70 ");
  const size_t second = out.find("KX05-1.0-20545-83 ");
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_NE(out.find("Sintax Error"), std::string::npos);
  // A loose folder is packed for the run; a missing file is named.
  Loose("Loose/l.def", "\"p.png\", 0, 0\r\n");
  {
    std::vector<uint8_t> png = Png(2, 2, kPic);
    std::ofstream(dir_ + "/Loose/p.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  }
  ASSERT_EQ(Run("anim-dump Loose/l.def", out), 0) << out;
  EXPECT_NE(out.find("action Main interval 33 repeat true frames 1: @0000"), std::string::npos) << out;
  EXPECT_EQ(Run("anim-dump Anim/none.def", out), 1);
  EXPECT_NE(out.find("none.def"), std::string::npos) << out;
  EXPECT_EQ(Run("anim-dump", out), 2);
}

TEST_F(MotionToolsTest, EffectRefusesWhatItCannotRun) {
  std::string out;
  EXPECT_EQ(Run("effect snow 10 10 0 1 o.png", out), 1);
  EXPECT_NE(out.find("unknown effect 'snow'"), std::string::npos) << out;
  EXPECT_EQ(Run("effect Snow 0 10 0 1 o.png", out), 2);
  EXPECT_EQ(Run("effect --set w Fall 10 10 0 1 o.png", out), 2);
  // No pictures in this folder: the Load Error box, then a failure.
  EXPECT_EQ(Run("effect Snow 10 10 0 1 o.png", out), 1);
  EXPECT_NE(out.find("KX05-1.0-20483-39 "), std::string::npos) << out;
  EXPECT_EQ(Run("effect --base nowhere Snow 10 10 0 1 o.png", out), 1);
  EXPECT_NE(out.find("nowhere"), std::string::npos) << out;
}

// FNV-1a over the colour bytes only (the PNG the tool writes keeps no
// alpha channel).
uint64_t RgbHash(const PixelBuffer& b) {
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < b.Height(); ++y)
    for (int32_t x = 0; x < b.Width(); ++x)
      for (int k = 0; k < 3; ++k) {
        h ^= (b.GetPixel(x, y) >> (8 * k)) & 0xFF;
        h *= 1099511628211ull;
      }
  return h;
}

TEST_F(MotionToolsTest, EffectWritesTheGoldenPictures) {
  // The golden table of the effect decor tests, made the same way: the
  // fixture pictures, a gradient under the effect, seed 1, 160 x 120. The
  // run in this process must give the table's picture, and the tool's
  // picture the same colours.
  const struct {
    const char* name;
    uint64_t hash[3];
  } golden[] = {
#include "decors/effect_golden.inc"
  };
  WriteEffectPictures();
  PixelBuffer under;
  under.CreateFilled(160, 120, 0);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 160; ++x) under.Row(y)[x] = Gradient(x, y);
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodePng(&under, png), 0);
  std::ofstream(dir_ + "/under.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/sub'").c_str()), 0);
  const int32_t times[] = {0, 160, 1000};
  for (const auto& g : golden) {
    for (int k = 0; k < 3; ++k) {
      const int32_t ms = times[k];
      // In this process.
      CommandValue effect(g.name);
      if (std::string(g.name) == "Fall") {
        effect.AddString("image", "General/Effect/Leaf.bmp");
        effect.AddInt("w", 64);
        effect.AddInt("h", 32);
        effect.AddInt("nums", 24);
      }
      PixelBuffer mine;
      mine.CreateFilled(160, 120, 0);
      for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) mine.Row(y)[x] = Gradient(x, y);
      {
        Node root(0, 0, 0);
        root.Setup();
        root.SetVisible(true, false);
        CRand::Runtime().Seed(1);
        auto* d = new EffectDecor(0, 0, 0, 160, 120, effect, GetBaseDirectory());
        root.AttachAt("fx", d);
        d->Setup();
        d->SetVisible(true, false);
        for (int32_t t = 0; t < ms; t += 16) Tick(root, std::min(16, ms - t));
        root.DrawAll(mine, Transform2D(), nullptr);
        root.Dispose();
      }
      EXPECT_EQ(PixelHash(mine), g.hash[k]) << g.name << " at " << ms << " ms";

      // Relative paths for one time, absolute ones for the others.
      const bool relative = k == 1;
      std::string args = relative ? "effect --base . --under under.png "
                                  : "effect --base '" + dir_ + "' --under '" + dir_ + "/under.png' ";
      if (std::string(g.name) == "Fall")
        args += "--set image=General/Effect/Leaf.bmp --set w=64 --set h=32 --set nums=24 ";
      args += std::string(g.name) + " 160 120 " + std::to_string(ms) + " 1 " +
              (relative ? std::string("sub/out.png") : "'" + dir_ + "/sub/out.png'");
      std::string out;
      ASSERT_EQ(Run(args, out), 0) << args << "\n" << out;
      PixelBuffer result;
      const Path outPath(platform::EnginePathFromNative(dir_ + "/sub/out.png"));
      std::vector<uint8_t> bytes;
      ASSERT_EQ(ReadFileBytes(outPath, bytes, true), 0);
      ASSERT_EQ(result.LoadFromMemory(outPath, bytes.data(), bytes.size()), 0);
      EXPECT_EQ(RgbHash(result), RgbHash(mine)) << g.name << " at " << ms << " ms";
    }
  }
}

}  // namespace
