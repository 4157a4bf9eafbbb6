// Player files written by an independent writer (tests/game/golden/
// make_player_files.py, from the file formats alone): the game must read
// every value back. The files players already have were written with the
// same constants; a reader that stops reading these would lose them all.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/Path.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ReadMarks.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemTables.h"
#include "gamedata/base/game_base_support.h"
#include "gamedata/settings/KeyMap.h"
#include "script/values/Containers.h"
#include "script/values/ScriptType.h"
#include "script/values/Variant.h"

namespace {

// Printed by make_player_files.py.
// 132 bytes
const char* const kGoldenKeyMap[] = {
    "53564b65794d61706500000002000000010000000d000000090000000200000002000000020000000400000007000000",
    "09000000010000000800000001000000010000000a0000000300000001000000080000000c0000000b00000001000000",
    "010000001000000011000000120000000e0000000f000000010000000100000001000000",
};
// 141 bytes
const char* const kGoldenPass[] = {
    "50617373446174616500000079000000672c6d1215e93757f4691fe2948a001f8ab21661c3bb2bc5193787591ae99997",
    "e8f7472a6551feb596b8f7176787d7e73658a7b706287797aa25d1be35d5294797b3fb176780dee73704997f12f49a60",
    "1f2ab1f76123bbcbc6b82727949a07077579e7d70af5714e9526989707067877e784efde19b618278795f9f757",
};
// 279 bytes
const char* const kGoldenShare[] = {
    "53565f5348415245660000000301000009c09319790c446e00c73d196e42f8e411a8452629c999a57a673eb9486410e1",
    "dae339cb71e8a9e049c2f498e2c27f634295b1346e85fdc8c11a6a0e04ed545302b6f634c08941ab501f8c79a2b7b6e6",
    "039480f6dc4efc4980f563d272cd9c9894e16b9b745ebef97ad95cdfb08cc2c5ad6a6e87df0b520106dcc4caf18d11ad",
    "29c594c1905a4798843ad3dc50d26ba7dfb1466430bf540706c3eafcd38a2e88e866954fca327096337dc5fb4762f7c0",
    "6d1ff66b79f1f8d8bc10f70d94892c9b1eced3ed8043a611a7535e0da297608d4149c1d0527c78e98519ad0bff65958b",
    "10d644e81b56a069cff4cf27c3f3a620afbdd63f6c1e9c693fcd6f9db2e566fa6f631625f09f49",
};
// 381 bytes
const char* const kGoldenSlot[] = {
    "53565f5f504c415964000000640000009f7ab33c10fb28b16ad1cfd082684f0ffcf4c23887bf8368c1ba88d1913c52ab",
    "36168d1d5ee215f77f8b6b9d4216b667aa9fadeb4def3b707875cca00251ceb91a83bd5d282d4d07b979621ee65ead12",
    "e8b140a3e78bd1247ca13756b04d4675182cdda1ddf59601fd000000b67b52f5395a0010476eba79e611e226228564f9",
    "6a7a9d0d9f9d13bef65769527b6549dad68be0f4fd642516faeb910ed91867c8b0c68b2fa0f216f8c03f4cc8099aa503",
    "872cd61eb29c310791dc8c97520ecd87d73c53f25315590d1c5fda34ff2127caf5ac9cc899d79870fa8b59c6f7a0fc5c",
    "219f5c60ff208739a6d4244722d270a14d2f42652e126c5bcb4ea02c69e22f23e7defea28b00a49405dc02e1041456b0",
    "ae2aba05c167ed1fd9ddc84da8012e815da931916be1186edb4aa25bd8fda8e733e3e4d032f338a19b8784e7c9f8e838",
    "73b031bdaf667e4f1ed5b5dba3b6c2eb2efcb7fab141fa06490e6a7ffea4f06e2045192aac1c5230b8ec96a10a",
};

// Takes digits and lower-case letters alone: 'b' gives 98 - 97 + 10 = 11. An upper-case letter
// would give a negative number, so the tables must stay in lower case.
int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Takes the array by reference so that the number of lines is worked out from the table itself and
// need not be kept in step by hand.
template <size_t N>
std::string FromHex(const char* const (&lines)[N]) {
  // Two digits make one byte: "0d" is 0 * 16 + 13 = 13. Each line must hold whole bytes, since a
  // single digit left at its end is dropped and not joined with the next line.
  std::string out;
  for (const char* line : lines)
    for (const char* p = line; p[0] && p[1]; p += 2) out.push_back(static_cast<char>(HexDigit(p[0]) * 16 + HexDigit(p[1])));
  return out;
}

class PlayerFilesGoldenTest : public GameBaseTest {};

// The fields follow the order of struct tm, with months counted from 0 and years from 1900. The
// list {5, 4, 3, 2, 0, 126, 5, 1, 0} thus means 03:04:05 on the second day of the first month.
void ExpectTime(const TimeStamp& t, std::vector<int> fields) {
  const auto& f = t.Fields;
  // Compared as one list so that a failure prints the whole time. The outer parentheses are
  // needed: without them the macro would split its arguments at the commas in the braces.
  EXPECT_EQ((std::vector<int>{f.sec, f.min, f.hour, f.mday, f.mon, f.year, f.wday, f.yday, f.isdst}), fields);
}

}  // namespace

TEST_F(PlayerFilesGoldenTest, KeyMapAndReadMarks) {
  SetBytes("SVKeyMap.dat", FromHex(kGoldenKeyMap));
  KeyMap keys;
  ASSERT_EQ(keys.Read(Path("SVKeyMap.dat")), 0u);
  // The map is checked in both directions, by key code through GetAction and by position in the
  // list through Codes.
  EXPECT_EQ(keys.GetAction(27), 1u);   // Esc: none
  EXPECT_EQ(keys.Codes()[2], 13u);     // right click: config
  EXPECT_EQ(keys.GetAction(33), 9u);   // PageUp keeps its backlog
  EXPECT_EQ(keys.Codes()[29], 1u);

  SetBytes("SVPass.dat", FromHex(kGoldenPass));
  ReadMarks marks;
  ASSERT_EQ(marks.Load(Path("SVPass.dat")), 0u);
  // Nested by script path, then a signed number, then a name, with a set of numbers at the bottom.
  const ReadMarks::Scripts& s = marks.Items();
  ASSERT_EQ(s.size(), 2u);
  // The negative key must come back as -2; read as unsigned it would be missing, and at() would
  // throw.
  EXPECT_EQ(s.at("Scenario\\a.txt").at(-2).at("Main"), std::set<int32_t>{0});
  EXPECT_EQ(s.at("Scenario\\a.txt").at(1).at("Main"), (std::set<int32_t>{4, 7}));
  EXPECT_EQ(s.at("Scenario\\b.txt").at(3).at("Main"), std::set<int32_t>{1});
  // Two names under the same number keep separate sets, so the 2 of "Sub" does not end up in
  // "Main".
  EXPECT_EQ(s.at("Scenario\\b.txt").at(3).at("Sub"), std::set<int32_t>{2});
}

TEST_F(PlayerFilesGoldenTest, ShareData) {
  // The variables must be declared before the file is read, one for each type. Their starting
  // values all differ from those in the file, so a value that was not read back would be noticed.
  Put("SVSystem/Data.txt",
      "share int $I = 0;\r\nshare string $S = \"\";\r\nshare float $F = 0.0;\r\nshare bool $B = false;\r\n"
      "share color $C = red;\r\n");
  PutEmptyTables();
  WritePacks();
  SystemTables tables;
  // The order matters from here on: the tables are loaded, InitFromTables takes the declarations
  // from them, and then Read fills in the stored values.
  ASSERT_FALSE(Fails([&] { tables.LoadData(Path("SVSystem\\Data.txt")); }));
  SetBytes("SVShare.dat", FromHex(kGoldenShare));
  ShareData share;
  share.InitFromTables(&tables);
  ASSERT_EQ(share.Read(Path("SVShare.dat")), 0u);
  const VariableTable& v = share.ShareVariables;
  EXPECT_EQ(v.Find("I")->Value().IntValue(), 7);
  // Text outside ASCII has to come back unchanged.
  EXPECT_EQ(v.Find("S")->Value().Text(), "名前");
  // An exact comparison is fine here, because 1.5 has an exact binary form.
  EXPECT_EQ(v.Find("F")->Value().NumberValue(), 1.5);
  EXPECT_TRUE(v.Find("B")->Value().BoolValue());
  EXPECT_EQ(v.Find("C")->Value().ColorValue(), 0xFF102030u);
  EXPECT_EQ(share.IsTitleReached, 1);
  EXPECT_EQ(share.PlayTimeTotal, 123456u);
  EXPECT_EQ(share.BootCount, 3u);
  EXPECT_EQ(share.SaveCount, 2u);
  EXPECT_EQ(share.LoadCount, 1u);
  ExpectTime(share.LastSaveTime, {5, 4, 3, 2, 0, 126, 5, 1, 0});
  EXPECT_EQ(share.ViewedGraphics, (std::set<int32_t>{1, 5}));
  // Empty lists lie between filled ones in these checks, so a reader that skipped or misread an
  // empty one would likely spoil the lists after it.
  EXPECT_TRUE(share.ViewedScenes.empty());
  EXPECT_EQ(share.ViewedMusic, std::set<int32_t>{2});
  EXPECT_EQ(share.SeenImages, std::set<std::string>{"General\\cg\\a.png"});
  EXPECT_TRUE(share.UsedSounds.empty());
  EXPECT_EQ(share.SeenDefinitions, std::set<std::string>{"defA"});
  EXPECT_EQ(share.HeardMusic, std::set<std::string>{"Song"});
  ASSERT_EQ(share.ItemMarks.size(), 1u);
  EXPECT_EQ(share.ItemMarks.at("Scenario\\a.txt").at(3), (std::set<int32_t>{9, 10}));
  EXPECT_EQ(share.SaveLoadPage, 4);
  EXPECT_EQ(share.GalleryState[0], 1);
  EXPECT_EQ(share.GalleryState[3], 4);
}

TEST_F(PlayerFilesGoldenTest, SaveSlotWholeAndHeader) {
  SetBytes("SVPL0001.dat", FromHex(kGoldenSlot));
  // Both readers get the same bytes and must agree on everything up to the continue. Each pass
  // uses a new PlayData, so the whole load cannot lean on what the header load left behind.
  for (bool header : {true, false}) {
    SCOPED_TRACE(header ? "header" : "whole");
    PlayData p(false);
    ASSERT_EQ(header ? p.LoadHeader(Path("SVPL0001.dat")) : p.Load(Path("SVPL0001.dat")), 0u);
    EXPECT_EQ(p.SaveNumber, 7);
    ExpectTime(p.SaveTime, {30, 20, 10, 15, 5, 125, 0, 165, 0});
    ASSERT_EQ(p.Thumbnail.Width(), 2);
    ASSERT_EQ(p.Thumbnail.Height(), 1);
    EXPECT_EQ(p.Thumbnail.GetPixel(0, 0), 0xFF102030u);
    // The half-transparent pixel must keep its 0x80; a reader that forced full opacity would still
    // pass the pixel before it.
    EXPECT_EQ(p.Thumbnail.GetPixel(1, 0), 0x80405060u);
    EXPECT_EQ(p.PlayTime, 654321u);
    EXPECT_EQ(p.State.GetSceneName(), "Scene2");
    EXPECT_EQ(p.State.GetPosition(), 3);
    EXPECT_EQ(p.State.GetMessageValue(), 5);
    EXPECT_EQ(p.State.GetLabel(), "");
    ASSERT_EQ(p.State.ItemCount(), 1);
    std::string item;
    EXPECT_TRUE(p.State.GetItem(0, item));
    EXPECT_EQ(item, "choiceA");
    EXPECT_EQ(p.State.EpisodeName(), "Ep1");
    EXPECT_EQ(p.State.SceneId(), 2u);
    // Variables, scene records and the log are expected from the whole load alone.
    if (header) continue;

    // A loaded play resumes from its scene's start: the variables and the
    // log of that moment.
    const VariableTable& vars = p.Current.Variables;
    EXPECT_EQ(vars.Find("N")->Value().IntValue(), 4);
    const Variant& list = vars.Find("L")->Value();
    ASSERT_EQ(list.Kind(), TypeKind::List);
    EXPECT_EQ(list.ToString(), "list{1, 2}");
    ASSERT_EQ(p.SceneStack().size(), 1u);
    const SceneRecord& r = *p.SceneStack()[0];
    EXPECT_EQ(r.State.GetSceneName(), "Scene1");
    EXPECT_EQ(r.State.GetMessageValue(), -1);
    EXPECT_EQ(r.State.SceneId(), 1u);
    // A record holds the value to put back when the play returns to its scene: N is 4 now and was
    // 1 then.
    ASSERT_NE(r.RestoreValues.Find("N"), nullptr);
    EXPECT_EQ(r.RestoreValues.Find("N")->IntValue(), 1);
    // The log length is that of the record's scene, which began with an empty log, although three
    // entries exist by now.
    EXPECT_EQ(r.LogLength, 0u);
    ASSERT_EQ(p.Log.Count(), 3u);
    EXPECT_EQ(p.Log.TotalHeight(), 250);
    EXPECT_EQ(p.Log.Entry(0).Kind, 100u);
    EXPECT_EQ(p.Log.Entry(0).Text, "Ep1");
    EXPECT_EQ(p.Log.Entry(0).Rect, (LogRect{0, 50, 600, 90}));
    EXPECT_EQ(p.Log.Entry(1).Text, "line");
    EXPECT_EQ(p.Log.Entry(1).Bottom, 120);
    // The one entry checked here with names, a face and voices; the two before it are checked for
    // their text and place alone.
    const MessageLogEntry& m = p.Log.Entry(2);
    EXPECT_EQ(m.Kind, 103u);
    EXPECT_EQ(m.Names, std::vector<std::string>{"Aki"});
    EXPECT_EQ(m.Face, "None");
    EXPECT_EQ(m.Text, "「hi」");
    EXPECT_EQ(m.Voices, std::vector<std::string>{"v.ogg"});
    EXPECT_EQ(m.TextRect, (LogRect{10, 130, 590, 240}));
  }
}
