// Animation definition files: the statement and list forms, the generated
// image names, every syntax error line with the "Script Error" box after
// it, the load errors, and the shared cache.
#include <gtest/gtest.h>

#include "decors/AnimationDefinition.h"
#include "decors/motion_support.h"

using namespace motiontest;

namespace {

// Parses animation definitions written by the tests and checks the resulting actions, images and
// frames, or the error boxes a bad text brings up. Define packs a text together with three
// pictures, and File names it for the parser or the cache. Parse expects silence, while
// ExpectSintax runs the parser inside FatalBoxes and checks two boxes in order. The cache tests go
// through the shared cache instead, which TearDown clears so that no entry reaches the next test.
class AnimationDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { GetAnimationDefinitionCache().Clear(); }

  // Packs "Anim.dat" with the definition "a.def" and the pictures a.png,
  // b.png, c.png.
  // Line ends are written CR LF, as data text files are.
  void Define(std::string text) {
    // Puts a CR before each LF that lacks one. In "a\nb" the LF is at 1; the insertion moves it to
    // 2, i++ follows it there, and the loop's ++i steps past it. Without the extra step the same
    // LF would be found again.
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos; ++i)
      if (i == 0 || text[i - 1] != '\r') text.insert(i++, "\r");
    // The three pictures share one content, since the tests here tell them apart by name only.
    const auto pic = Png(4, 4, [](int32_t, int32_t) { return 0xFF102030u; });
    WritePack("Anim", {{"a.def", Bytes(text)}, {"a.png", pic}, {"b.png", pic}, {"c.png", pic}});
  }
  Path File() { return Path(root_ + "Anim\\a.def"); }
  // Parses and expects success without any box.
  void Parse(AnimationDefinition& d) {
    ParseAnimationDefinition(d, File());
    EXPECT_TRUE(TakeBoxes().empty());
  }
  // Parses and expects the boxes of a syntax error at that line.
  void ExpectSintax(const std::string& text, int line) {
    SCOPED_TRACE(text);
    Define(text);
    AnimationDefinition d;
    const std::vector<std::string> boxes = FatalBoxes([&] { ParseAnimationDefinition(d, File()); });
    // The first box carries the code line of the particular fault. The second is the script error,
    // which has the same number, 83, for every syntax fault.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind(kSintaxBox, 0), 0u) << boxes[0];
    EXPECT_TRUE(HasCode(boxes[0], 20545, line)) << boxes[0];
    EXPECT_EQ(boxes[1].rfind(kScriptBox, 0), 0u) << boxes[1];
    EXPECT_TRUE(HasCode(boxes[1], 20545, 83)) << boxes[1];
  }
  // Turns the frames into short strings that compare easily: "-" for a blank, otherwise the image
  // name followed by "h" and "v" for its flips, as in "whv". Any kind other than blank is cast to
  // ImageFrame, so a new kind of frame needs a branch here.
  static std::vector<std::string> Frames(const AnimationAction& a) {
    std::vector<std::string> out;
    for (const AnimationFrame* f : a.frames) {
      if (f->Kind() == AnimationFrame::kBlank) {
        out.push_back("-");
      } else {
        const auto* i = static_cast<const ImageFrame*>(f);
        out.push_back(i->Image() + (i->FlipH() ? "h" : "") + (i->FlipV() ? "v" : ""));
      }
    }
    return out;
  }

  std::string root_;
};

// A file without statements still yields an action: the listed pictures become "Main", with names
// numbered in file order from "@0000".
TEST_F(AnimationDefinitionTest, ListOnlyFileIsTheRepeatingMainActionAt33Ms) {
  Define("\"a.png\", 3, 4\r\n\"b.png\", -1, 0\r\n");
  AnimationDefinition d;
  Parse(d);
  ASSERT_EQ(d.Actions().size(), 1u);
  const AnimationAction* main = d.FindAction("Main");
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->repeat);
  EXPECT_EQ(main->interval, 33.0);
  EXPECT_EQ(Frames(*main), (std::vector<std::string>{"@0000", "@0001"}));
  const AnimationImage* first = d.FindImage("@0000");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->anchor_x, 3);
  EXPECT_EQ(first->anchor_y, 4);
  // Joined to the definition's folder.
  EXPECT_EQ(first->file.LowerString(), Path(root_ + "Anim\\a.png").LowerString());
  EXPECT_EQ(d.FindImage("@0001")->anchor_x, -1);
  EXPECT_TRUE(d.HasAction("Main"));
  // Action names are compared with case, unlike the file paths in the cache.
  EXPECT_FALSE(d.HasAction("main"));
}

// Two image statements come first, so the list starts at "@0002" and not "@0000". "# Blank 2" adds
// two blank frames and "# Interval 1" one more, which makes the three dashes.
TEST_F(AnimationDefinitionTest, ImageStatementsRaiseTheFirstListNumber) {
  Define("image \"x\", \"a.png\", 0, 0 image \"y\", \"b.png\", 0, 0\n\"c.png\", 1, 2\n# Blank 2\n# Interval 1");
  AnimationDefinition d;
  Parse(d);
  EXPECT_EQ(Frames(*d.FindAction("Main")), (std::vector<std::string>{"@0002", "-", "-", "-"}));
  EXPECT_EQ(d.Images().size(), 3u);
}

// Covers how options and frame statements combine. In "Walk", "wait 2" has no frame to repeat and
// gives two blanks; "wait 1" after the image repeats it with its flips; counts of 0 and -3 add
// nothing.
TEST_F(AnimationDefinitionTest, ActionsWithOptionsAndFrameStatements) {
  Define(
      "// walking\n"
      "image \"w\", \"a.png\", 10, 20\n"
      "image \"v\", \"b.png\", 0, 0\n"
      "action Walk, fps = 30, repeat = true {\n"
      "  wait 2\n"                                    // no frame yet: blanks
      "  image \"w\", flip_h = true, flip_v = false, flip_v = true\n"
      "  wait 1 blank 0 blank -3 blank 1\n"
      "  image \"v\"\n"
      "}\n"
      "action Stand, interval = 5, interval = 250 { }\n"
      "action Fast, fps = 8, interval = 40, repeat = false {image \"v\" wait 2}\n");
  AnimationDefinition d;
  Parse(d);
  const AnimationAction* walk = d.FindAction("Walk");
  ASSERT_NE(walk, nullptr);
  // A rate is stored as a frame time: 1000 / 30.
  EXPECT_EQ(walk->interval, 33.333333333333336);
  EXPECT_TRUE(walk->repeat);
  EXPECT_EQ(Frames(*walk), (std::vector<std::string>{"-", "-", "whv", "whv", "-", "v"}));
  const AnimationAction* stand = d.FindAction("Stand");
  EXPECT_EQ(stand->interval, 250.0);  // the last option wins
  EXPECT_FALSE(stand->repeat);
  EXPECT_TRUE(stand->frames.empty());
  // By its rate alone this would be 125 ms (1000 / 8); the interval written after it replaces
  // that.
  EXPECT_EQ(d.FindAction("Fast")->interval, 40.0);
  EXPECT_EQ(Frames(*d.FindAction("Fast")), (std::vector<std::string>{"v", "v", "v"}));
  EXPECT_EQ(d.FindImage("w")->anchor_y, 20);
  // Only a picture list creates "Main" by itself; a file made of statements has just the actions
  // it names.
  EXPECT_EQ(d.FindAction("Main"), nullptr);
}

TEST_F(AnimationDefinitionTest, EverySyntaxErrorHasItsLineAndTheScriptErrorAfterIt) {
  // Declares "i" so that cases using it get past the image lookup and fail at the fault they are
  // meant to show.
  const std::string img = "image \"i\", \"a.png\", 0, 0\n";
  // Pairs a text with the code line its first box must report, so moving the parser's error sites
  // means changing these numbers. In the "@0001" case the one image statement raises the first
  // list number to 1, and the generated name then collides with the declared one.
  const std::vector<std::pair<std::string, int>> cases = {
      {"foo", 70},
      {img + "image \"i\", \"b.png\", 0, 0", 107},
      {"action \"A\" {}", 120},
      {"action A {} action A {}", 124},
      {"action A, fps 3 {}", 143},
      {"action A, interval = \"x\" {}", 148},
      {"action A, fps = 1.5 {}", 155},
      {"action A, repeat = 1 {}", 161},
      {"action A, speed = 1 {}", 165},
      {"action A, 3 = 1 {}", 170},
      {"action A, repeat = true image", 177},
      {"action A {", 182},
      {img + "action A { image \"i\"", 182},
      {"action A { jump 1 }", 197},
      {"action A { ; }", 201},
      {"action A { 3 }", 201},
      {img + "action A { image \"i\", flip_h true }", 229},
      {img + "action A { image \"i\", flip_h = 2 }", 233},
      {img + "action A { image \"i\", flip_v = \"no\" }", 238},
      {img + "action A { image \"i\", mirror = true }", 242},
      {img + "action A { image \"i\", 1 = true }", 247},
      {"action A { image \"nothing\" }", 253},
      {"action Main {} \"a.png\", 0, 0", 337},
      {"image \"@0001\", \"a.png\", 0, 0 \"b.png\", 0, 0", 384},
      {"\"a.png\", 0, 0 # 3", 406},
      {"\"a.png\", 0, 0 # Wait 3", 454},
      // A frame time of 0 or less would divide by zero when played.
      {"action A, interval = 0 {}", 148},
      {"action A, interval = -5 {}", 148},
      {"action A, fps = 0 {}", 155},
      {"action A, fps = -30 {}", 155},
  };
  for (const auto& [text, line] : cases) ExpectSintax(text, line);
}

// A count typed wrong would append frames without end: past 65,536 frames
// in one definition (over all its actions) the definition is refused with
// its own line, at once.
TEST_F(AnimationDefinitionTest, FrameCountsPastTheLimitAreRefused) {
  const std::string img = "image \"i\", \"a.png\", 0, 0\n";
  // A line of 0 marks a text that must be accepted. The limit is inclusive and shared by all
  // actions: 65536 and 1 more is refused, while 65535 and 1, or 30000 and 35536, just fit.
  const std::vector<std::pair<std::string, int>> cases = {
      {"\"a.png\", 0, 0 # Blank 2000000000", 460},
      {"\"a.png\", 0, 0 # Interval 2000000000", 460},
      {"action A { blank 2000000000 }", 460},
      {img + "action A { image \"i\" wait 2000000000 }", 460},
      {"action A { blank 65536 } action B { blank 1 }", 460},
      {img + "action A { blank 65535 image \"i\" }", 0},
      {"action A { blank 30000 } action B { wait 35536 }", 0},
  };
  for (const auto& [text, line] : cases) {
    if (line != 0) {
      ExpectSintax(text, line);
      continue;
    }
    Define(text);
    AnimationDefinition d;
    Parse(d);
    size_t frames = 0;
    // Adding up over all actions matters, because in the last case neither action reaches the
    // limit alone.
    for (const auto& [name, action] : d.Actions()) frames += action->frames.size();
    EXPECT_EQ(frames, 65536u) << text;
  }
}

TEST_F(AnimationDefinitionTest, StatementAfterTheListBelongsToTheList) {
  // "image" after the list start is read as a value of a file line.
  Define("\"a.png\", 0, 0 image \"x\", \"a.png\", 0, 0");
  AnimationDefinition d;
  const std::vector<std::string> boxes = FatalBoxes([&] { ParseAnimationDefinition(d, File()); });
  ASSERT_FALSE(boxes.empty());
  // Only the closing script error is pinned down here, not the line of the fault before it.
  EXPECT_TRUE(HasCode(boxes.back(), 20545, 83));
}

TEST_F(AnimationDefinitionTest, MissingPicturesAndFiles) {
  // A picture its pack does not hold: the Load Error box, then the Script
  // Error box.
  for (const auto& [text, line] : std::vector<std::pair<std::string, int>>{
           {"image \"i\", \"gone.png\", 0, 0", 103}, {"\"gone.png\", 0, 0", 379}}) {
    Define(text);
    AnimationDefinition d;
    const std::vector<std::string> boxes = FatalBoxes([&] { ParseAnimationDefinition(d, File()); });
    // A missing picture is fatal to the whole definition, so the load error is followed by the
    // script error, as with a syntax fault.
    ASSERT_EQ(boxes.size(), 2u) << text;
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u);
    EXPECT_TRUE(HasCode(boxes[0], 20545, line)) << boxes[0];
    EXPECT_TRUE(HasCode(boxes[1], 20545, 83));
  }
  // The definition itself: only its Load Error box. A loose file is not
  // read: definitions come from packs.
  WriteLoose("Loose/a.def", "\"a.png\", 0, 0");
  AnimationDefinition d;
  for (const Path& p : {Path(root_ + "Anim\\none.def"), Path(root_ + "Loose\\a.def")}) {
    const std::vector<std::string> boxes = FatalBoxes([&] { ParseAnimationDefinition(d, p); });
    // Here no text was ever read, so the script error box does not follow.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u);
    EXPECT_TRUE(HasCode(boxes[0], 20545, 48)) << boxes[0];
  }
}

// The same object is parsed twice from the same path with different texts. The action and image of
// the first text must be gone, not merged with the second.
TEST_F(AnimationDefinitionTest, ParsingAgainReplacesEverything) {
  Define("image \"i\", \"a.png\", 0, 0 action A { image \"i\" }");
  AnimationDefinition d;
  Parse(d);
  Define("\"b.png\", 0, 0");
  Parse(d);
  EXPECT_EQ(d.FindAction("A"), nullptr);
  EXPECT_EQ(d.FindImage("i"), nullptr);
  EXPECT_NE(d.FindImage("@0000"), nullptr);
}

// Each Acquire adds a count to one shared entry, and each needs its own Release. Paths that differ
// only in case, or are given relative to the base directory, lead to the same object.
TEST_F(AnimationDefinitionTest, CacheSharesOneDefinitionPerFile) {
  Define("\"a.png\", 0, 0");
  AnimationDefinitionCache& cache = GetAnimationDefinitionCache();
  AnimationDefinition* a = cache.Acquire(Path(root_ + "Anim\\a.def"));
  AnimationDefinition* b = cache.Acquire(Path(root_ + "ANIM\\A.DEF"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(cache.CountOf(Path(root_ + "anim\\a.def")), 2);
  // Relative to the base directory: the same entry.
  EXPECT_EQ(cache.Acquire(Path("Anim\\a.def")), a);
  EXPECT_EQ(cache.CountOf(File()), 3);
  // Gives back the three counts taken above, by another spelling of the path than two of them
  // used.
  for (int i = 0; i < 3; ++i) cache.Release(File());
  EXPECT_EQ(cache.CountOf(File()), 0);
  // Unused definitions stay parsed until purged.
  EXPECT_EQ(cache.Acquire(File()), a);
  cache.Release(File());
  // Releasing at 0 is a fatal error and not a silent no-op. The count must stay at 0 and not turn
  // negative, since -1 is the answer for a file that is not cached.
  const std::vector<std::string> boxes = FatalBoxes([&] { cache.Release(File()); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(kInternalBox, 0), 0u);
  EXPECT_TRUE(HasCode(boxes[0], 20547, 58));
  EXPECT_EQ(cache.CountOf(File()), 0);
  // A file the cache has never seen fails with a different line from one released too often.
  const std::vector<std::string> unknown = FatalBoxes([&] { cache.Release(Path(root_ + "Anim\\b.def")); });
  EXPECT_TRUE(HasCode(unknown.at(0), 20547, 52));
  cache.PurgeUnused();
  EXPECT_EQ(cache.Size(), 0u);
  // Before the purge the same call gave 0, for an entry without users; now the entry itself is
  // gone.
  EXPECT_EQ(cache.CountOf(File()), -1);
}

// An entry left behind by a failed parse would be handed out on the next Acquire. With none kept,
// the corrected text is read afresh and its count begins at 1.
TEST_F(AnimationDefinitionTest, CacheKeepsNothingOfAFailedParse) {
  Define("foo");
  AnimationDefinitionCache& cache = GetAnimationDefinitionCache();
  FatalBoxes([&] { cache.Acquire(File()); });
  EXPECT_EQ(cache.Size(), 0u);
  Define("\"a.png\", 0, 0");
  ASSERT_NE(cache.Acquire(File()), nullptr);
  EXPECT_EQ(cache.CountOf(File()), 1);
  cache.Release(File());
}

}  // namespace
