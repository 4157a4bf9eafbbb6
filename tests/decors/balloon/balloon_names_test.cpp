// Balloon vocabulary: the 92 names, shape classes, rim and text-entry
// words, and the padding file (patterns, later entries overriding earlier
// ones, every syntax error line followed by the 20011/56 box, the load
// error, start-up without the file).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "core/Pack.h"
#include "core/Path.h"
#include "decors/balloon/BalloonNames.h"
#include "decors/motion_support.h"

using namespace motiontest;

namespace {

TEST(BalloonNames, NinetyTwoDenseExactNames) {
  const auto& names = BalloonShapeNames();
  ASSERT_EQ(names.size(), 92u);
  // A set drops duplicates, so 92 members with smallest 1 and largest 92 prove that the kinds fill
  // the range without a gap.
  std::set<int32_t> kinds;
  for (const auto& [name, kind] : names) {
    kinds.insert(kind);
    EXPECT_EQ(BalloonShapeName(kind), name);
  }
  EXPECT_EQ(kinds.size(), 92u);
  EXPECT_EQ(*kinds.begin(), 1);
  EXPECT_EQ(*kinds.rbegin(), 92);
  const std::pair<const char*, int32_t> cases[] = {
      {"None", 1},      {"Ellipse", 2},   {"Rectangle", 9}, {"RoundRect", 17}, {"Cloud", 26},
      {"Star", 51},     {"Punch", 53},    {"Urchin", 90},   {"Mist", 92},      {"ellipse", 0},
      {"", 0},          {"Ellipse ", 0},  {"PopUrchin", 86}, {"ExactShockRect", 48}};
  // Lookup is exact: another case or a trailing blank gives 0, which is free to mean "unknown"
  // because kinds start at 1.
  for (const auto& [name, kind] : cases) EXPECT_EQ(LookupBalloonShape(name), kind) << name;
}

TEST(BalloonNames, ShapeClasses) {
  // The kinds expected in class 2. Kinds not listed here or singled out in the loop below belong
  // to class 3, so a new kind needs a decision here.
  const int32_t rect[] = {7, 8, 9, 12, 13, 14, 16, 17, 18, 20, 22, 24, 30, 32, 34, 38,
                          39, 43, 44, 46, 48, 65, 67, 69, 73, 75, 77, 79, 81, 83, 85};
  std::set<int32_t> two(std::begin(rect), std::end(rect));
  for (int32_t k = 1; k <= 92; ++k) {
    int32_t want = 3;
    if (k == 1) want = 1;
    else if (two.count(k)) want = 2;
    else if (k == 51 || k == 91 || k == 52 || k == 87 || k == 88 || k == 89) want = 4;
    else if (k == 53) want = 5;
    EXPECT_EQ(BalloonShapeClass(k, 0), want) << k;
  }
  // The second argument matters for these four, which move from class 4 at 0 to class 3 at 100,
  // while kind 51 stays in class 4.
  for (int32_t k : {52, 87, 88, 89}) EXPECT_EQ(BalloonShapeClass(k, 100), 3) << k;
  EXPECT_EQ(BalloonShapeClass(51, 100), 4);
  for (int32_t k : {0, 93, -1}) {
    Scratch("BalloonClass");
    // Kinds outside 1 to 92 are a fatal internal error, not a default class. That includes 0, the
    // result of a failed name lookup, so callers must check the lookup first.
    const auto boxes = FatalBoxes([&] { BalloonShapeClass(k, 0); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(kInternalBox, 0), 0u);
    EXPECT_TRUE(HasCode(boxes[0], 20011, 228)) << boxes[0];
  }
}

TEST(BalloonNames, RimAndTextEntryWords) {
  EXPECT_EQ(ParseBalloonRimShape("None"), 1);
  EXPECT_EQ(ParseBalloonRimShape("Vivide"), 2);
  EXPECT_EQ(ParseBalloonRimShape("Fade"), 3);
  EXPECT_EQ(ParseBalloonRimShape("Shadow"), 4);
  // "Vivide" is the accepted spelling; 0 means the word is unknown, whereas "None" is a real
  // choice with a number of its own.
  EXPECT_EQ(ParseBalloonRimShape("Vivid"), 0);
  EXPECT_EQ(ParseBalloonRimShape("fade"), 0);
  EXPECT_EQ(ParseBalloonTextEnter("Before"), 1);
  EXPECT_EQ(ParseBalloonTextEnter("After"), 2);
  EXPECT_EQ(ParseBalloonTextEnter("None"), 3);
  EXPECT_EQ(ParseBalloonTextEnter("after"), 0);
}

class BalloonPaddingTest : public ::testing::Test {
 protected:
  // The scratch folder is named after the running test, which keeps the packs of different tests
  // apart.
  void SetUp() override { Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { ClearBalloonPaddingDefinitions(); }
  // Writing the pack replaces the previous one whole, so a test can also take the file away by
  // writing a pack without it.
  static void Define(const std::string& text) { WritePack("System", {{"BalloonPadding.def", Bytes(text)}}); }
  static BalloonPadding Pad(int32_t kind) {
    const BalloonPadding* p = FindBalloonPadding(kind);
    // A kind without a record yields values that no test expects, so the comparison fails with a
    // message instead of reading through a null pointer.
    return p != nullptr ? *p : BalloonPadding{-999, -999, -999, -999};
  }
};

TEST_F(BalloonPaddingTest, PatternsPickTheirKinds) {
  // One quoted string can hold several patterns separated by commas. The numbers are left, right,
  // top, bottom, so 4, 4, 2, 2 is stored as {4, 2, 4, 2}.
  Define("// comment\r\n\"*Rect,Rectangle\", 4, 4, 2, 2\r\n");
  LoadBalloonPaddingAtStartup();
  EXPECT_TRUE(TakeBoxes().empty());
  int count = 0;
  for (const auto& [name, kind] : BalloonShapeNames()) {
    // "Rectangle" does not end in "Rect", so the wildcard misses it and the second pattern has to
    // name it.
    const bool want = kind == 9 || (name.size() >= 4 && name.compare(name.size() - 4, 4, "Rect") == 0);
    count += want;
    if (want) {
      EXPECT_EQ(Pad(kind), (BalloonPadding{4, 2, 4, 2})) << name;  // left, top, right, bottom
    } else {
      EXPECT_EQ(FindBalloonPadding(kind), nullptr) << name;
    }
  }
  EXPECT_EQ(count, 27);  // 26 names end in Rect, plus Rectangle
}

TEST_F(BalloonPaddingTest, LaterEntriesOverrideAndSignsAreAllowed) {
  // Entries may follow each other on one line with no separator. A pattern that matches no name
  // and an empty one after a trailing comma are both passed over without an error.
  Define("\"*\", 0, 0, 0, 0 /* all */ \"Star\", 8, 8, 8, 8 \"Nothing*\", 1,1,1,1 \"Ellipse,\", -1, 2, -3, +4");
  LoadBalloonPaddingAtStartup();
  EXPECT_TRUE(TakeBoxes().empty());
  for (int32_t k = 1; k <= 92; ++k) {
    if (k == 51) {
      EXPECT_EQ(Pad(k), (BalloonPadding{8, 8, 8, 8}));
    } else if (k == 2) {
      // From -1, 2, -3, +4 in the file order left, right, top, bottom.
      EXPECT_EQ(Pad(k), (BalloonPadding{-1, -3, 2, 4}));
    } else {
      EXPECT_EQ(Pad(k), (BalloonPadding{0, 0, 0, 0})) << k;
    }
  }
}

TEST_F(BalloonPaddingTest, EmptyFilesAndAMissingFile) {
  for (const char* text : {"", "  // only a comment\r\n/* and a block */"}) {
    Define(text);
    LoadBalloonPaddingAtStartup();
    EXPECT_TRUE(TakeBoxes().empty());
    // No record at all, which differs from a record of zeros such as "*" with four zeros leaves.
    for (int32_t k = 1; k <= 92; ++k) EXPECT_EQ(FindBalloonPadding(k), nullptr);
  }
  // No pack entry at start-up: nothing read, the table emptied.
  Define("\"*\", 1, 1, 1, 1");
  LoadBalloonPaddingAtStartup();
  // The table must hold something before the next load, or finding it empty afterwards would prove
  // nothing.
  ASSERT_NE(FindBalloonPadding(3), nullptr);
  WritePack("System", {{"Other.def", Bytes("x")}});
  LoadBalloonPaddingAtStartup();
  EXPECT_EQ(FindBalloonPadding(3), nullptr);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(BalloonPaddingTest, SyntaxErrorsNameTheirLines) {
  // Each number names the check that fails. A missing comma and a file that ends after the first
  // number both give 86, since the same check wants a comma there.
  const std::pair<const char*, int> cases[] = {
      {"\"Star\r\n\", 1, 2, 3, 4", 73}, {"Star, 1, 2, 3, 4", 75},   {"\"Star\" 1, 2, 3, 4", 77},
      {"\"Star\", 3.0, 2, 3, 4", 84},    {"\"Star\", 1 2, 3, 4", 86},  {"\"Star\", 1, 50%, 3, 4", 89},
      {"\"Star\", 1, 2; 3, 4", 91},      {"\"Star\", 1, 2, \"x\", 4", 94}, {"\"Star\", 1, 2, 3 4", 96},
      {"\"Star\", 1, 2, 3, 4.5", 99},    {"\"Star\", 1, 2, 3, 4 \"Ball\", 1", 86}};
  for (const auto& [text, line] : cases) {
    SCOPED_TRACE(text);
    Define(text);
    const auto boxes = FatalBoxes([] { LoadBalloonPaddingAtStartup(); });
    // The syntax error comes first, followed by the loader's own box, so both the place in the
    // file and the failed load are reported.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rfind(kSintaxBox, 0), 0u) << boxes[0];
    EXPECT_TRUE(HasCode(boxes[0], 20011, line)) << boxes[0] << " / " << Code(20011, line);
    EXPECT_EQ(boxes[1].rfind(kScriptBox, 0), 0u) << boxes[1];
    EXPECT_TRUE(HasCode(boxes[1], 20011, 56)) << boxes[1];
  }
  // An entry read before the error stays.
  Define("\"Star\", 1, 2, 3, 4 \"Ball\", 1");
  FatalBoxes([] { LoadBalloonPaddingAtStartup(); });
  // Entries are stored as they are read, so the complete one survives while the one cut short
  // leaves nothing.
  EXPECT_EQ(Pad(51), (BalloonPadding{1, 3, 2, 4}));
  EXPECT_EQ(FindBalloonPadding(6), nullptr);
}

TEST_F(BalloonPaddingTest, UnreadableFileShowsTheLoadError) {
  WritePack("System", {{"Other.def", Bytes("x")}});
  // Called directly, the loader treats a missing file as an error; start-up passes over the same
  // absence silently, as tested above.
  LoadBalloonPaddingDefinitions(Path("System/BalloonPadding.def"));  // the default answer goes on
  const auto boxes = TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Load Error"), std::string::npos) << boxes[0];
  EXPECT_TRUE(HasCode(boxes[0], 20011, 39)) << boxes[0];
  EXPECT_EQ(FindBalloonPadding(1), nullptr);
}

// A damaged System pack at start-up: the padding file is read anyway and
// shows the reader's Load Error with the file layer's code (1000 + the pack
// reader's: 100 + the index's load code, or the entry's own), as the game's
// other definition files do; the table stays empty. Passing over the file
// as absent would leave the balloons without their paddings and the damage
// unseen.
TEST_F(BalloonPaddingTest, ADamagedSystemPackShowsItsLoadError) {
  // The long trailing comment makes the entry big enough that cutting 8 bytes off the end of the
  // pack damages its data and leaves the index readable.
  Define("\"*\", 1, 1, 1, 1\r\n// " + std::string(300, 'x') + "\r\n");
  const std::string native = ScratchNative() + "/System.dat";
  std::string good;
  {
    std::ifstream in(native, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Keeps the cuts below, the longest of them 28 bytes in front of the count, well inside the
  // file.
  ASSERT_GT(good.size(), 60u);
  struct Case {
    const char* what;
    std::string bytes;
    // 1107 is 1000 + 100 + 7, a fault in the index; 1007 is 1000 + 7, a fault of the entry itself.
    uint32_t code;
  } cases[] = {
      {"empty", "", 1102},                                           // magic unreadable
      {"cut in the magic", good.substr(0, 5), 1102},
      {"cut in the name", good.substr(0, 20), 1107},                 // magic, version, length, part of the name
      {"cut before the count", good.substr(0, 8 + 4 + 4 + 10 + 2), 1109},
      {"magic garbled", std::string(8, '\x5A') + good.substr(8), 1103},  // not a pack
      {"cut in the data", good.substr(0, good.size() - 8), 1007},     // the entry lies past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block closes the stream, so the bytes are on disk before the loader opens the
      // pack.
      std::ofstream out(native, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    // The index read from an earlier pack must go, or the damaged one would not be read again. The
    // flags and leftover boxes are cleared too, so the single box counted below belongs to this
    // load.
    ClearPackIndex();
    ResetErrorFlagsForTesting();
    TakeBoxes();
    LoadBalloonPaddingAtStartup();  // the default answer goes on
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Sorvane - Load Error|", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(Code(20011, 39, c.code)), std::string::npos) << boxes[0];
    // The intact file's "*" would give this kind a record, so null shows that nothing was taken
    // from the damaged pack.
    EXPECT_EQ(FindBalloonPadding(2), nullptr);
  }
}

}  // namespace
