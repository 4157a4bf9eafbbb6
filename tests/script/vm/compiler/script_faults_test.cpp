// Compiled scripts on the headless host, run as flat code and entry by entry
// (FastLoops switched off): a run-time fault's exception names its cause,
// the script file and the line of the statement that failed, the same
// either way; and the text of a NaN is the same either way.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/SourcePlaces.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

// Line numbers are those of the text (line 1 first).
const char kScript[] =
    "int $n = 0;\r\n"                                              // 1
    "int $k = 0;\r\n"                                              // 2
    "string $text = \"1x\";\r\n"                                   // 3
    "function int Share(int $d) {\r\n"                             // 4
    "  int $w = 50 - $d;\r\n"                                      // 5
    "  return 1000 / $w;\r\n"                                      // 6
    "}\r\n"                                                        // 7
    "motion Divide() {\r\n"                                        // 8
    "  while ($k < 100) {\r\n"                                     // 9
    "    operate $n += 1000 / (50 - $k);\r\n"                      // 10
    "    operate $k += 1;\r\n"                                     // 11
    "  }\r\n"                                                      // 12
    "}\r\n"                                                        // 13
    "motion Convert() {\r\n"                                       // 14
    "  while ($k < 100) {\r\n"                                     // 15
    "    operate $k += 1;\r\n"                                     // 16
    "    if ($k == 60) {\r\n"                                      // 17
    "      operate $n = Int($text);\r\n"                           // 18
    "    }\r\n"                                                    // 19
    "  }\r\n"                                                      // 20
    "}\r\n"                                                        // 21
    "motion Calls() {\r\n"                                         // 22
    "  while ($k < 100) {\r\n"                                     // 23
    "    operate { $n += Share($k); $k += 1; }\r\n"                // 24
    "  }\r\n"                                                      // 25
    "}\r\n"                                                        // 26
    "motion DivideAssign() {\r\n"                                  // 27
    "  while ($k < 100) {\r\n"                                     // 28
    "    operate $k += 1;\r\n"                                     // 29
    "    operate $n = 7;\r\n"                                      // 30
    "    operate\r\n"                                              // 31
    "      $n /= 70 - $k;\r\n"                                     // 32
    "  }\r\n"                                                      // 33
    "}\r\n"                                                        // 34
    "float $a = 0.0;\r\n"                                          // 35
    "float $b = 0.0;\r\n"                                          // 36
    "float $x = 0.0;\r\n"                                          // 37
    "float $y = 0.0;\r\n"                                          // 38
    "string $sum = \"\";\r\n"                                      // 39
    "string $product = \"\";\r\n"                                  // 40
    "string $sumBack = \"\";\r\n"                                  // 41
    "string $productBack = \"\";\r\n"                              // 42
    "motion NaNs() {\r\n"                                          // 43
    "  operate { $a = sqrt(-1.0); $b = -$a; }\r\n"
    "  while ($k < 100) {\r\n"
    "    operate { $x = $a; $x += $b; $y = $a; $y *= $b; $k += 1; }\r\n"
    "  }\r\n"
    "  operate { $sum = String($x); $product = String($y); }\r\n"
    "  operate $k = 0;\r\n"
    "  while ($k < 100) {\r\n"
    "    operate { $x = $b; $x += $a; $y = $b; $y *= $a; $k += 1; }\r\n"
    "  }\r\n"
    "  operate { $sumBack = String($x); $productBack = String($y); }\r\n"
    "}\r\n";

class ScriptFaults : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(kScript).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    CompilerFixture::TearDown();
  }

  // Runs the motion; the exception's message ("" without one), and the
  // passes flat code ran.
  std::string Run(const std::string& motion, bool fast, int64_t& flatPasses, HeadlessScriptHost*& kept) {
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    host_ = std::make_unique<HeadlessScriptHost>(*module_);
    host_->Start(CommandValue(motion));
    std::string message;
    try {
      host_->Update(17);
    } catch (const CException& e) {
      message = e.GetName() + ": " + e.Message();
    }
    flatPasses = host_->Loops().PassesRun();
    for (const auto& [name, unit] : module_->Globals().Functions()) flatPasses += unit->LoopPassesRun();
    kept = host_.get();
    return message;
  }

  std::unique_ptr<HeadlessScriptHost> host_;
};

struct FaultCase {
  const char* motion;
  const char* message;
};
const FaultCase kFaults[] = {
    {"Divide", "OperateException: 0 で除算しました\nファイル: Script\\Main.txt\n行: 10"},
    {"Convert", "VariantException: 変換できない種類の値を変換しようとしました\nファイル: Script\\Main.txt\n行: 18"},
    // The innermost statement: the function's, not the call's.
    {"Calls", "OperateException: 0 で除算しました\nファイル: Script\\Main.txt\n行: 6"},
    // A statement on two lines: the line of its first word.
    {"DivideAssign", "VariantException: 0 で除算しました\nファイル: Script\\Main.txt\n行: 31"},
};

TEST_F(ScriptFaults, AFaultNamesItsCauseFileAndLineOnBothPaths) {
  const std::string heading = "スクリプトの実行中にエラーが発生しました\n\n";
  for (const bool tokenSet : {false, true}) {
    if (tokenSet) {
      // The same script read from its token set (the file's ".tkn" twin).
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(TokenSetWriter::Build(kScript, bytes, error)) << error;
      WritePack("Script", {{"Main.tkn", std::string(bytes.begin(), bytes.end())}});
      ASSERT_TRUE(Compile("Script\\Main.txt").empty());
    }
    for (const FaultCase& c : kFaults) {
      for (const bool fast : {false, true}) {
        SCOPED_TRACE(std::string(c.motion) + (fast ? " (flat code)" : " (trees)") + (tokenSet ? ", token set" : ""));
        int64_t flat = 0;
        HeadlessScriptHost* host = nullptr;
        std::string message = Run(c.motion, fast, flat, host);
        // The kind, then the heading.
        const size_t colon = message.find(": ");
        ASSERT_NE(colon, std::string::npos) << message;
        ASSERT_EQ(message.compare(colon + 2, heading.size(), heading), 0) << message;
        message.erase(colon + 2, heading.size());
        message.replace(message.find("原因: "), std::string("原因: ").size(), "");
        EXPECT_EQ(message, c.message);
        if (fast) {
          EXPECT_GT(flat, 0) << "the loop ran entry by entry";
        } else {
          EXPECT_EQ(flat, 0);
        }
      }
    }
  }
}

// Two NaNs added or multiplied give one of the two (which one depends on
// the order the processor takes them in, which flat code and the trees
// need not share): every NaN prints "nan", whatever its sign bit.
TEST_F(ScriptFaults, TheTextOfANaNIsTheSameOnBothPaths) {
  for (const bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "flat code" : "trees");
    int64_t flat = 0;
    HeadlessScriptHost* host = nullptr;
    EXPECT_EQ(Run("NaNs", fast, flat, host), "");
    for (const char* name : {"sum", "product", "sumBack", "productBack"}) {
      Variable* v = host->Global(name);
      ASSERT_NE(v, nullptr) << name;
      EXPECT_EQ(v->Value().ToStringValue().Text(), "nan") << name;
    }
    if (fast) {
      EXPECT_GT(flat, 0) << "the loop ran entry by entry";
    }
  }
}

}  // namespace

// The places a unit keeps for its entries, as the compiler notes them and
// once packed: every entry's place read back as noted, whatever the runs,
// steps and files; an index past the end has none.
TEST(EntryPlacesTable, EveryEntryKeepsItsPlaceWhenPacked) {
  struct Case {
    const char* name;
    std::vector<EntrySource> places;
  };
  std::vector<Case> cases = {
      {"statements of one to three entries", {{1, 3}, {1, 3}, {1, 4}, {1, 5}, {1, 5}, {1, 5}, {1, 7}, {1, 22}}},
      {"a run of forty entries", std::vector<EntrySource>(40, EntrySource{1, 2})},
      {"lines going back and far ahead", {{1, 10}, {1, 9}, {1, 100000}, {1, 1}, {1, 2147483647}, {1, 1}}},
      {"places not known in between", {{1, 4}, {0, 0}, {1, 5}, {0, 0}, {0, 0}, {1, 5}}},
      {"two files", {{1, 5}, {2, 5}, {2, 5}, {1, 6}, {300, 6}}},
      {"entries before any place", {{0, 0}, {0, 0}, {1, 3}}},
  };
  // Sixteen entries fifteen lines on (the largest short run but one).
  Case edge{"sixteen entries fifteen lines on", {{1, 1}}};
  edge.places.insert(edge.places.end(), 16, EntrySource{1, 16});
  edge.places.insert(edge.places.end(), 15, EntrySource{1, 31});
  cases.push_back(edge);
  auto expect_places = [](const EntryPlaces& t, const std::vector<EntrySource>& want, const char* when) {
    SCOPED_TRACE(when);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(t.At(i), want[i]) << "entry " << i;
    }
    EXPECT_EQ(t.At(want.size()), EntrySource{});
    EXPECT_EQ(t.At(want.size() + 100), EntrySource{});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryPlaces t;
    for (size_t i = 0; i < c.places.size(); ++i) t.Note(i, c.places[i]);
    expect_places(t, c.places, "as noted");
    t.Pack();
    expect_places(t, c.places, "packed");
    const EntryPlaces copy = t;
    expect_places(copy, c.places, "a copy of the packed places");
    // A change after packing: the first half kept, then another unit's
    // places joined after them.
    const size_t half = c.places.size() / 2;
    t.Truncate(half);
    std::vector<EntrySource> want(c.places.begin(), c.places.begin() + static_cast<std::ptrdiff_t>(half));
    expect_places(t, want, "the first half");
    EntryPlaces other = copy;
    t.Join(half, other, c.places.size());
    want.insert(want.end(), c.places.begin(), c.places.end());
    t.Pack();
    expect_places(t, want, "the half and the whole, packed again");
    expect_places(other, {}, "the joined unit's, given away");
  }
  // No place known: nothing is kept.
  EntryPlaces none;
  none.Note(0, {});
  none.Note(1, {});
  none.Pack();
  EXPECT_EQ(none.At(0), EntrySource{});
}

// Runs of every length from 1 to 40 (across the one-byte form's 16 entries
// and its 15 lines' step), a line, fifteen, sixteen or thousands on, in the
// same file or another, each followed by a statement on the next line and
// another run as long: every entry keeps its place packed (an entry counted
// into the wrong run would name the next line in a fault box), in a copy
// and read from the last entry back.
TEST(EntryPlacesTable, RunsOfEveryLengthAroundThePackedFormsBoundsKeepTheirPlaces) {
  const int32_t steps[] = {0, 1, 14, 15, 16, 17, 4000};
  for (size_t length = 1; length <= 40; ++length) {
    for (const int32_t step : steps) {
      for (const uint32_t file : {1u, 2u}) {
        SCOPED_TRACE("a run of " + std::to_string(length) + ", " + std::to_string(step) + " lines on, file " +
                     std::to_string(file));
        std::vector<EntrySource> places{{1, 1}};
        const int32_t line = 1 + step;
        places.insert(places.end(), length, EntrySource{file, line});
        places.insert(places.end(), 2, EntrySource{file, line + 1});
        places.insert(places.end(), length, EntrySource{1, line + 2});
        places.push_back({1, line + 2 + step});
        EntryPlaces t;
        for (size_t i = 0; i < places.size(); ++i) t.Note(i, places[i]);
        t.Pack();
        const EntryPlaces copy = t;
        for (size_t i = places.size(); i-- > 0;) {
          ASSERT_EQ(t.At(i), places[i]) << "entry " << i;
          ASSERT_EQ(copy.At(i), places[i]) << "entry " << i << " of the copy";
        }
        EXPECT_EQ(t.At(places.size()), EntrySource{});
      }
    }
  }
}
