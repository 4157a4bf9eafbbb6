// sorvane-dev with the object commands: compile and run see the installed
// handlers, entries prints what a statement becomes, and the frames animate
// makes of every Enter and Exit effect, a wipe, a blur and a map warp are
// pinned by hashes of their pixels (each checked against ImageMagick's
// reading of the written PNG when it is installed).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/Md5.h"

namespace {

// Runs the built sorvane-dev program as a child process and pins its printed text, exit codes and
// frame pixels. SetUp gives the test a scratch folder of its own; inputs go there through Write or
// WritePicture, then Tool runs one command from inside that folder. Tool returns standard output,
// leaves the exit code in status_ and the error stream in err.txt, and the next Tool call replaces
// them all, so a test has to check them in between. TearDown removes the folder again.
class CommandsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing build variable fails the test, while a missing program further down only skips it.
    // Either way the test body does not run, but TearDown still does.
    const char* build = std::getenv("SORVANE_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    // The check below opens this path from the test's own working folder, but Tool uses it after a
    // cd into the scratch folder, so SORVANE_BUILD_DIR has to be an absolute path.
    tool_ = std::string(build) + "/src/tools/dev/sorvane-dev";
    if (!std::ifstream(tool_)) GTEST_SKIP() << "sorvane-dev not built: " << tool_;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* tmp = std::getenv("SORVANE_TEST_TMP");
    // Test name and process id together keep test processes that run side by side out of each
    // other's files. The member is set only after the skip above, so a skipped test leaves it
    // empty.
    dir_ = std::string(tmp ? tmp : "/tmp") + "/commandstool_" + info->name() + "_" + std::to_string(getpid());
    // The rm clears what an earlier process with the same id may have left. Only the Script folder
    // is made here; a test that needs other folders creates them before it calls Write.
    ASSERT_EQ(std::system(("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "/Script'").c_str()), 0);
  }
  void TearDown() override {
    // An empty name means SetUp stopped before it made a folder, so there is nothing to remove.
    if (!dir_.empty()) (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Binary mode keeps the \r\n line ends of scripts and the bytes of pictures as given. The stream
  // closes on return, so the program started next sees the whole file. A folder in the name must
  // exist already, since the stream creates none.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a missing output shows up as a
  // failed comparison in the caller.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Runs "sorvane-dev <args>" in the scratch folder; its standard output.
  // A file of the base folder as the engine names it in the entries.
  std::string EnginePath(const std::string& name) const {
    // Only the separators change: /tmp/x/a.png becomes \tmp\x\a.png. The file need not exist; the
    // entries test names an a.png that was never written.
    std::string path = dir_ + "/" + name;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  std::string Tool(const std::string& args) {
    // The arguments go to the shell as they are, so callers put single quotes around a statement,
    // which lets its double quotes through. Relative paths in them, and the two output files,
    // resolve in the scratch folder because of the cd.
    const std::string cmd = "cd '" + dir_ + "' && '" + tool_ + "' " + args + " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    // An end without an exit code becomes -1, which matches none of the codes the tests expect.
    status_ = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return Read("out.txt");
  }
  // A 64 x 48 24-bit BMP whose every pixel differs from its neighbours.
  void WritePicture(const std::string& name) {
    // A BMP row has to fill a multiple of 4 bytes. 64 * 3 = 192 does already, so the loops write
    // no padding; a width such as 63 would need it.
    const int w = 64, h = 48, stride = w * 3;
    std::string data;
    // A positive height in the header means the bottom row is stored first, hence the loop down
    // from 47. y still counts from the top of the picture.
    for (int y = h - 1; y >= 0; --y) {
      for (int x = 0; x < w; ++x) {
        // Blue is the one channel that wraps: at x + y = 85 it is 255, at 86 it is 258 & 255 = 2.
        // Green ends at 47 * 5 = 235 and red at 63 * 4 = 252.
        data.push_back(static_cast<char>(((x + y) * 3) & 255));  // blue
        data.push_back(static_cast<char>((y * 5) & 255));        // green
        data.push_back(static_cast<char>((x * 4) & 255));        // red
      }
    }
    // Both writers put the low byte first, as BMP requires, and u32 sends its low half before its
    // high half. The file size 9270 is 0x2436 and is written as 36 24 00 00.
    auto u16 = [](std::string& s, uint32_t v) { s.push_back(static_cast<char>(v)), s.push_back(static_cast<char>(v >> 8)); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, v & 0xFFFF), u16(s, v >> 16); };
    std::string bmp = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header. With 192 * 48 = 9216 bytes of
    // pixels the file has 9270 bytes, and the pixels start at offset 54, given two fields on.
    u32(bmp, 54 + static_cast<uint32_t>(data.size()));
    u32(bmp, 0);
    u32(bmp, 54);
    u32(bmp, 40);
    u32(bmp, w);
    u32(bmp, h);
    u16(bmp, 1);
    u16(bmp, 24);
    u32(bmp, 0);
    u32(bmp, static_cast<uint32_t>(data.size()));
    u32(bmp, 2835);
    u32(bmp, 2835);
    u32(bmp, 0);
    u32(bmp, 0);
    (void)stride;
    Write(name, bmp + data);
  }
  std::string tool_;
  std::string dir_;
  // Holds -1 until the first Tool call, so a check made too early cannot pass as success.
  int status_ = -1;
};

TEST_F(CommandsTool, CompileAndRunSeeTheInstalledHandlers) {
  Write("Script/T.txt", "motion Main() {\r\n  Move(to = \"A\", x = \"Center\", time = 100);\r\n  Exit(to = \"A\");\r\n}\r\n");
  const std::string dump = Tool("compile Script/T.txt --dump");
  EXPECT_EQ(status_, 0) << dump;
  EXPECT_EQ(dump.find("Internal Error"), std::string::npos) << dump;
  // 40003 is the number entries prints for a Move. Both operations have to stand next to each
  // other and in script order, so a dump that lost one or swapped them fails.
  EXPECT_NE(dump.find("\"A\"->40003 \"A\"->40016"), std::string::npos) << dump;
  const std::string run = Tool("run Script/T.txt Main 3");
  EXPECT_EQ(status_, 0) << run;
  EXPECT_EQ(run.find("Internal Error"), std::string::npos) << run;
}

TEST_F(CommandsTool, EntriesPrintsTheOperations) {
  std::string out = Tool("entries 'Shake(interval = 0);'");
  EXPECT_EQ(status_, 1);
  // rfind with position 0 matches only at the start of the output, so the error has to be the
  // first thing printed, and on standard output. Sintax is matched letter for letter as the
  // program prints it.
  EXPECT_EQ(out.rfind("Sorvane - Sintax Error|", 0), 0u) << out;
  // The pattern stops at the dash and leaves the last number open. The checks below that do pin it
  // end in a space, so that 83 cannot match 830.
  EXPECT_NE(out.find("Code: KX05-1.0-20505-"), std::string::npos) << out;

  out = Tool("entries 'Move(to = \"A\", x = \"Center\", time = 500, relative = \"y\");'");
  EXPECT_EQ(status_, 0);
  // Naming y in relative turns on the second flag only, hence false,true. The y value itself was
  // not given and prints as Intact, which differs from 0.
  EXPECT_EQ(out,
            "\"A\" 40003 Move time=500 step=Linear pitch=1 x=\"Center\" y=\"Intact\" relative=false,true all=false\n");
  out = Tool("entries 'Enter(effect = \"TapSoft\", subject = \"Group\");'");
  // Without a to argument the target is the empty name. The effect is printed both as the word
  // given and as the code it resolves to.
  EXPECT_EQ(out, "\"\" 40015 Enter time=500 step=Linear effect=\"TapSoft\" code=4 subject=Group\n");
  // The effect name Enter accepted just above is refused for Exit, so the two commands do not
  // share one list of effects.
  out = Tool("entries 'Exit(effect = \"TapSoft\");'");
  EXPECT_EQ(status_, 1);
  EXPECT_NE(out.find("Code: KX05-1.0-20505-83 "), std::string::npos) << out;
  // Check-only: validated, nothing built.
  out = Tool("entries 'Blur(type = \"Stack\");' --check-only");
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(out, "(no entries)\n");
  out = Tool("entries 'Blur(type = \"Gaussian\");' --check-only");
  EXPECT_NE(out.find("Code: KX05-1.0-20505-973 "), std::string::npos) << out;
  // A missing base folder is named.
  Tool("entries --base nowhere 'Lock();'");
  EXPECT_EQ(status_, 1);
  // The leading slash asks for a path with a folder before the name, which the bare argument as
  // typed would not satisfy.
  EXPECT_NE(Read("err.txt").find("/nowhere"), std::string::npos) << Read("err.txt");
}

TEST_F(CommandsTool, EntriesPrintsWhatACreateBuilds) {
  // The values are chosen to spread one statement over seven entries: the insert, addressed to the
  // empty name, and then six operations addressed to the new node A.
  std::string out = Tool("entries 'CreateNode(name = \"A\", ox = 1, x = 1, sx = 50%, angle = 30, alpha = 50%, tempo = 200%, "
                         "z = 3, follow = \"NoTempo\");'");
  EXPECT_EQ(status_, 0) << out;
  // The order of the entries is part of the check. z = 3 shows up twice, as the depth argument and
  // as z; sx = 50% leaves sy at 100.0%; tempo = 200% becomes the factor 2. The operations after
  // the insert that take a time have time=0, and the unset y and oy print as 0.
  EXPECT_EQ(out,
            "\"\" 40000 InsertChild name=\"A\" type=1000 args(x=0 y=0 depth=3) z=3 owner_mode=500 propagation=true "
            "follow=false hit=4\n"
            "\"A\" 40019 SetOrigin ox=1 oy=0 save=false\n"
            "\"A\" 40003 Move time=0 step=Linear pitch=1 x=1 y=0 relative=false,false all=false\n"
            "\"A\" 40009 Zoom time=0 step=Linear sx=50.0% sy=100.0% relative=false,false\n"
            "\"A\" 40010 Rotate time=0 step=Linear angle=30 relative=false\n"
            "\"A\" 40013 Opacity time=0 step=Linear alpha=50.0% relative=false\n"
            "\"A\" 40020 Tempo time=0 step=Linear tempo=2 relative=false\n");
  // The owner mode reaches the prototype and chooses CreateAnimation's form.
  out = Tool("entries --owner-mode 400 'CreateAnimation(name = \"B\", image = \"a.png\");'");
  EXPECT_EQ(status_, 0) << out;
  // The image is printed as a full path with backslashes, so the expected text is put together at
  // run time from the scratch folder.
  EXPECT_EQ(out,
            "\"\" 40000 InsertChild name=\"B\" type=2000 args(x=0 y=0 depth=0 image=\"" + EnginePath("a.png") +
                "\" blend=1 sampling=false) settings(flip_h=false flip_v=false color=FFFFFFFF source_x=0 source_y=0 "
                "source_w=0 source_h=0) z=0 owner_mode=400 propagation=true follow=true hit=4\n");
  // The same statement without the option fails. The CreateNode output above shows that the owner
  // mode is then 500.
  out = Tool("entries 'CreateAnimation(name = \"B\", image = \"a.png\");'");
  EXPECT_EQ(status_, 1) << out;
  out = Tool("entries --owner-mode x 'CreateNode(name = \"A\");'");
  // Exit code 2 marks a command line that cannot be used, here an owner mode that is no number; a
  // statement that fails gives 1.
  EXPECT_EQ(status_, 2) << out;
  // Checked but not built; built, it fails.
  out = Tool("entries 'CreateImage(name = \"I\");' --check-only");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_EQ(out, "(no entries)\n");
  out = Tool("entries 'CreateImage(name = \"I\");'");
  EXPECT_EQ(status_, 1) << out;
  // The missing image is noticed only when the object is built, so it carries a 20508 code, unlike
  // the 20505 codes that the checks of Shake, Exit and Blur gave.
  EXPECT_NE(out.find("Code: KX05-1.0-20508-"), std::string::npos) << out;
  out = Tool("entries 'Move3D(to = \"N\", y = 10, relative = true);'");
  EXPECT_EQ(status_, 0) << out;
  // Only the start is compared here; the three-dimensional test below pins a whole Move3D line.
  EXPECT_EQ(out.rfind("\"N\" 50000", 0), 0u) << out;
  out = Tool("entries 'CreateScrollBar(name = \"S\", w = 3);'");
  EXPECT_EQ(status_, 0) << out;
  // This statement succeeds and still yields no entries, although --check-only was not given.
  EXPECT_EQ(out, "(no entries)\n");
}

// With --base, the statement sees that folder's System pack as the game
// sees it: a text style of its TextStyle.def is known to CreateText.
TEST_F(CommandsTool, EntriesReadsTheBaseFoldersSystemPack) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/game/System'").c_str()), 0);
  Write("game/System/TextStyle.def", "style Shout { size = 30 }\r\n");
  Tool("pack game/System game/System.dat");
  // Stops the test here if packing failed, since the folder with the source is deleted next.
  ASSERT_EQ(status_, 0) << Read("err.txt");
  // With the loose folder gone, only the pack can supply the style, so the success below shows
  // that the pack was read.
  ASSERT_EQ(std::system(("rm -r '" + dir_ + "/game/System'").c_str()), 0);
  // The shell quotes are part of the string, so it can be added after any options.
  const std::string statement = "'CreateText(name = \"T\", text = \"a\", style = \"Shout\");'";
  std::string out = Tool("entries --base game " + statement);
  EXPECT_EQ(status_, 0) << out << Read("err.txt");
  EXPECT_EQ(out.rfind("\"\" 40000 InsertChild name=\"T\"", 0), 0u) << out;
  // Elsewhere the style is unknown.
  out = Tool("entries " + statement);
  // The control for the run above: the statement is the same and only --base is gone, so its
  // success there came from the game folder.
  EXPECT_EQ(status_, 1) << out;
}

// A damaged System pack in the base folder: the commands that load the
// game's definitions as the game does at its start stop there, naming the
// pack's native path, with a non-zero exit, rather than running without
// the definitions into a "Sintax Error" about a style the pack holds.
TEST_F(CommandsTool, ADamagedSystemPackStopsTheCommandsThatLoadItsDefinitions) {
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/game/System' '" + dir_ + "/game/SVGeneral/Script' '" + dir_ +
                         "/game/Script'")
                            .c_str()),
            0);
  std::string filler;
  // Adds lines until the definition file has well over 2000 bytes. The factor makes the numbers
  // jump (0, 919, 838, ...), so the lines differ from one another.
  for (int i = 0; filler.size() < 2000; ++i) filler += "// line " + std::to_string(i * 7919 % 1000) + "\r\n";
  Write("game/System/TextStyle.def", "style Shout { size = 30 }\r\n" + filler);
  Write("game/System/BalloonPadding.def", "\"*\", 1, 1, 1, 1\r\n");
  Tool("pack --quiet game/System game/System.dat");
  ASSERT_EQ(status_, 0) << Read("err.txt");
  Write("game/SVGeneral/Script/Title.txt", "motion Main() {\r\n}\r\n");
  Tool("pack --quiet game/SVGeneral/Script game/SVGeneral/Script.dat");
  ASSERT_EQ(status_, 0) << Read("err.txt");
  // Only the packs stay. A loose TextStyle.def left beside them could supply the style and hide
  // the damage.
  ASSERT_EQ(std::system(("rm -r '" + dir_ + "/game/System' '" + dir_ + "/game/SVGeneral/Script'").c_str()), 0);
  Write("game/Script/T.txt", "motion Main() {\r\n  CreateText(name = \"T\", text = \"a\", style = \"Shout\");\r\n}\r\n");
  WritePicture("pic.bmp");
  // The intact bytes stay in memory, so each damage below starts from them and not from the file
  // the previous case left behind.
  const std::string good = Read("game/System.dat");
  // Keeps the offsets used below inside the pack: the cuts at 20 and 40, the bytes 30 to 89, and
  // size() - 10, which would wrap around for a shorter one.
  ASSERT_GT(good.size(), 200u);
  const std::string entries = "entries --base game 'CreateText(name = \"T\", text = \"a\", style = \"Shout\");'";
  // The script path is relative to the base: T.txt was written to game/Script, while the Script
  // folder beside game is empty.
  const std::string commands[] = {
      entries,
      "compile --base game Script/T.txt",
      "run --base game Script/T.txt Main 1",
      "animate --base game 'Move();' pic.bmp 10 frame.png",
  };
  // Intact, each runs and knows the style (the game's start in play needs
  // more game data than this folder has).
  for (const std::string& command : commands) {
    // The intact run comes first. Without it, a command that fails for some other reason could not
    // be told from one that the damage stops.
    const std::string out = Tool(command);
    EXPECT_EQ(status_, 0) << command << "\n" << out << Read("err.txt");
  }
  // Expects exit code 1, the native path with forward slashes in the message, and no style error
  // in either stream. err.txt is read straight after the call because the next one overwrites it.
  const auto expectStopped = [&](const std::string& command) {
    SCOPED_TRACE(command);
    const std::string out = Tool(command);
    const std::string err = Read("err.txt");
    EXPECT_EQ(status_, 1) << out << err;
    EXPECT_NE(err.find("the pack " + dir_ + "/game/System.dat is damaged"), std::string::npos) << err;
    EXPECT_EQ(out.find("Sintax Error"), std::string::npos) << out;
    EXPECT_EQ(err.find("Sintax Error"), std::string::npos) << err;
  };
  // Every command, the pack cut in its index.
  Write("game/System.dat", good.substr(0, 40));
  for (const std::string& command : commands) expectStopped(command);
  expectStopped("play --base game --frames 1");
  // The other damages, through one command.
  std::string garbled = good;
  // XOR with a constant other than zero changes each of these 60 bytes and keeps the length, so
  // this case cannot be noticed by the file's size.
  for (size_t i = 30; i < 90; ++i) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
  // The last case loses only the final 10 bytes, so everything before them is still as it was
  // packed.
  const std::pair<const char*, std::string> damages[] = {
      {"cut in the head", good.substr(0, 20)},
      {"index garbled", garbled},
      {"cut in the data", good.substr(0, good.size() - 10)},
  };
  for (const auto& [what, bytes] : damages) {
    SCOPED_TRACE(what);
    Write("game/System.dat", bytes);
    expectStopped(entries);
  }
}

TEST_F(CommandsTool, EntriesPrintsTheConstructorArgumentsAndSettingsOfEachKind) {
  // Each kind's arguments in the order its constructor takes them, then what
  // the command set on the prototype afterwards.
  struct Case {
    std::string statement;
    // Searched for inside the output, not compared with all of it, so it may start or stop in the
    // middle of an entry. That is how two cases can look at different parts of the same CreateText
    // line.
    std::string shown;
  };
  // Some values are derived. w = 641 gives origin_x=320, half rounded down, and the unset height
  // 600 gives origin_y=300. sort = 4 also turns sort on, where an object without it prints
  // sort=false sort_value=0. A statement given on the command line counts as the script
  // Entries.txt.
  const Case cases[] = {
      {"CreateObject(name = \"O\", class = @Foo(a = 1), silent = true, z = 2);",
       "type=3009 args(x=0 y=0 depth=2 script=\"Entries.txt\" class=@Foo(a=1)) settings(silent=true) z=2"},
      {"CreateButton(name = \"B\", class = @Btn(), tab = 3, group = \"g1,g2\", key_left = \"L\", "
       "press_begin = 300, press_cycle = 50);",
       "type=3011 args(x=0 y=0 depth=0 script=\"Entries.txt\" class=@Btn() tab_stop=true tab_order=3 "
       "press_begin=300 press_cycle=50) settings(silent=false key_left=\"L\" key_right=\"\" key_up=\"\" "
       "key_down=\"\" group=\"g1,g2\")"},
      {"CreateSubStage(name = \"S\", script = \"Script/M.txt\", begin = @Start(n = 2));",
       "type=3004 args(x=0 y=0 depth=0 script=\"" + EnginePath("Script/M.txt") + "\" begin=@Start(n=2))"},
      {"CreateColor(name = \"C\", w = 4, h = 5, blend = \"Add\");",
       "type=1004 args(x=0 y=0 depth=0 w=4 h=5 color=FF000000 blend=2)"},
      {"Create3DStage(name = \"S\", w = 641, proj = \"Ortho\");",
       "type=2005 args(x=0 y=0 depth=0 w=641 h=600 origin_x=320 origin_y=300) settings(ortho=true render=6)"},
      {"Create3DObject(name = \"O\", class = @Obj(n = 3), y = 2.0);",
       "type=2007 args(script=\"Entries.txt\" class=@Obj(n=3)) settings(alpha=1 position=(0,2,0) scale=(1,1,1) "
       "rotation=(0,0,0) sort=false sort_value=0 hit=1 silent=false)"},
      {"Create3DButton(name = \"B\", class = @Btn(), group = \"menu\", sx = 50%, sort = 4, hit = \"Normal\");",
       "type=2013 args(script=\"Entries.txt\" class=@Btn() tab_stop=true tab_order=0 press_begin=500 "
       "press_cycle=100) settings(alpha=1 position=(0,0,0) scale=(0.5,1,1) rotation=(0,0,0) sort=true "
       "sort_value=4 hit=2 silent=false group=\"menu\")"},
      {"Create3DColor(name = \"C\", w = 1.5, h = 2.5, render = \"Glow\");",
       "type=2010 args(w=1.5 h=2.5 color=FF000000 render=7 blend=1)"},
      {"CreateText(name = \"T\", text = \"abc\", w = 100, h = 20, line_space = 4);",
       "type=1005 args(x=0 y=0 depth=0 w=100 h=20 text=\"abc\") settings(style=(size=16 "},
      {"CreateText(name = \"T\", text = \"abc\", w = 100, h = 20, line_space = 4);", " line_space=4 line_min=16 "},
  };
  for (const Case& c : cases) {
    const std::string out = Tool("entries '" + c.statement + "'");
    EXPECT_EQ(status_, 0) << c.statement << "\n" << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.statement << "\n" << out;
  }
}

TEST_F(CommandsTool, EntriesPrintsTheThreeDimensionalOperations) {
  struct Case {
    const char* statement;
    const char* lines;
  };
  const Case cases[] = {
      // Only y moves, by 10; the unset z stays as it is.
      {"Move3D(to = \"N\", x = \"Intact\", y = 10, relative = true);",
       "\"N\" 50000 Move3D time=0 step=Linear x=\"Intact\" y=10 z=\"Intact\" relative=true\n"},
      // Degrees are kept as radians, percentages as factors.
      {"Rotate3D(to = \"N\", rx = 180.0, time = 500);",
       "\"N\" 50007 Rotate3D time=500 step=Linear radians=(3.14159,0,0) relative=false\n"},
      {"Zoom3D(to = \"N\", sx = 50%, time = 100, relative = true);",
       "\"N\" 50006 Zoom3D time=100 step=Linear scale=(0.5,1,1) relative=true\n"},
  };
  for (const Case& c : cases) {
    const std::string out = Tool(std::string("entries '") + c.statement + "'");
    EXPECT_EQ(status_, 0) << c.statement;
    // The whole output is compared, so an additional entry fails the case too.
    EXPECT_EQ(out, c.lines) << c.statement;
  }
  // The image's alignment entry follows its insert, with the values as given.
  const std::string out = Tool("entries 'Create3DImage(name = \"I\", image = \"a.png\", ox = \"Left\", oy = 5);'");
  EXPECT_EQ(status_, 0) << out;
  // The newline at the front of the pattern means that another line, the insert, stands before
  // this entry. Left stays a word and is not turned into a number.
  EXPECT_NE(out.find("\n\"I\" 50009 Image3DAlignment ox=\"Left\" oy=5 keep=false\n"), std::string::npos) << out;
}

// CreateBalloon's padding list, its text's origin entry and its seed word.
TEST_F(CommandsTool, EntriesPrintsWhatACreateBalloonBuilds) {
  // Two padding numbers mean horizontal, then vertical: 4,8 becomes L4 R4 T8 B8. Four numbers are
  // left, right, top, bottom, as the next statement shows.
  std::string out = Tool("entries 'CreateBalloon(name = \"B\", padding = \"4,8\", text_ox = 0, text_oy = 10);'");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_EQ(out,
            "\"\" 40000 InsertChild name=\"B\" type=1006 z=0 owner_mode=500 propagation=true follow=true hit=4 "
            "shape=@PolyRect() w=Auto h=Auto tail=None seed=Random rim=3 rim_color=0xFF000000 body_color=0xF5FFFFFF "
            "text_enter=2 padding=\"L4 R4 T8 B8\"\n"
            "\"B/Text\" 40019 SetOrigin ox=0 oy=10 save=true\n");
  out = Tool("entries 'CreateBalloon(name = \"B\", padding = \"1,2,3,4\", text_ox = 0, text_oy = 0);'");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_NE(out.find("padding=\"L1 R2 T3 B4\"\n"), std::string::npos) << out;
  // With both text offsets at 0 no origin entry is made, although the arguments were given; above,
  // oy = 10 was enough for one.
  EXPECT_EQ(out.find("SetOrigin"), std::string::npos) << out;
  // Three numbers fit neither the form with two nor the one with four and are refused.
  out = Tool("entries 'CreateBalloon(name = \"B\", padding = \"1,2,3\");'");
  EXPECT_EQ(status_, 1) << out;
  EXPECT_NE(out.find("Sintax Error"), std::string::npos) << out;
  // An unset seed prints as Random, but the word in lower case is an error.
  out = Tool("entries 'CreateBalloon(name = \"B\", seed = \"random\");'");
  EXPECT_EQ(status_, 1) << out;
  EXPECT_NE(out.find("Code: KX05-1.0-20508-"), std::string::npos) << out;
}

TEST_F(CommandsTool, StageRunsCreateAndDrawInALoop) {
  // Each pass of the loop draws once: after 3 frames the node has moved by
  // 3 steps of 10, not run the whole loop in one frame.
  Write("Script/S.txt",
        "motion Main() {\r\n"
        "  CreateNode(name = \"A\", x = 5);\r\n"
        "  CreateColor(name = \"C\", w = 4, h = 4, alpha = 50%, z = 2);\r\n"
        "  for (int $i = 0; $i < 100; $i++) {\r\n"
        "    Move(to = \"A\", x = 10, relative = true);\r\n"
        "    Draw();\r\n"
        "  }\r\n"
        "}\r\n");
  const std::string out = Tool("stage . Script/S.txt --frames 3");
  EXPECT_EQ(status_, 0) << out;
  EXPECT_EQ(out.find("box "), std::string::npos) << out;
  // Starts at 5 and gains 10 a frame: 5 + 3 * 10 = 35. The whole loop in one frame would have
  // given 1005.
  EXPECT_NE(out.find("A type=1000 pos=35,0 "), std::string::npos) << out;
  // alpha = 50% arrives as opacity 0.5 and z as depth. The script never calls Enter, and C is
  // reported with visible=0.
  EXPECT_NE(out.find("C type=1004 pos=0,0 opacity=0.5 visible=0 depth=2"), std::string::npos) << out;
}

TEST_F(CommandsTool, AnimatedFramesKeepTheirPixels) {
  WritePicture("pic.bmp");
  // Both maps have the same 3,2 shape with six pairs. The begin map is all zeros, so the
  // distortion comes from warp.map alone.
  Write("flat.map", "map 3,2 {(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)}");
  Write("warp.map", "map 3,2 {(0,-5)(4,0)(0,-5)(0,10)(-3,6)(0,10)}");
  struct Case {
    const char* command;
    int ms;
    const char* frame;
  };
  // Most frames are taken partway, such as 208 of 500 ms, where a wrong curve shows; Blur is taken
  // at its full 300 ms. Each hash covers the raw RGB bytes and not the PNG file, so it changes
  // with the pixels and not with the compression.
  const Case cases[] = {
      {"Enter(effect = \"Instant\", time = 500);", 208, "3d420eb6835d7e4f6be379b0437cf01a"},
      {"Enter(effect = \"Fade\", time = 500);", 208, "8483b8ec24b5d64407ad2394b9e88f50"},
      {"Enter(effect = \"Tap\", time = 500);", 208, "f4b5b46796adc2fe1a11d4094eb628ca"},
      {"Enter(effect = \"TapSoft\", time = 500);", 208, "1d8e7c55e6393c58210d71212fe784ec"},
      {"Enter(effect = \"TapHard\", time = 500);", 208, "69d9308cebe789d6e7d55cc9e885f533"},
      {"Enter(effect = \"Shock\", time = 500);", 208, "fd57456a231c56d6514cda277f603321"},
      {"Enter(effect = \"ShockSoft\", time = 500);", 208, "7fc9cedc6c067ce41f75f260d9751cd3"},
      {"Enter(effect = \"ShockHard\", time = 500);", 208, "85ed5d923e343222781b2cbad76b563a"},
      {"Enter(effect = \"Bound\", time = 500);", 208, "ad3455072c578c18497f3ff483cf1fd1"},
      {"Enter(effect = \"BoundSoft\", time = 500);", 208, "2ea4a0089bbea40813dbdc99358ee483"},
      {"Enter(effect = \"BoundHard\", time = 500);", 208, "5e00832194066bff433ad9b25d915b13"},
      {"Enter(effect = \"Expand\", time = 500);", 208, "bc713c5bc5549469199010494520453d"},
      {"Enter(effect = \"ExpandSoft\", time = 500);", 208, "59a1eebcd6d31194ed3c82cc18b4c86d"},
      {"Enter(effect = \"ExpandHard\", time = 500);", 208, "47305b78b3e0a254e97d9f587ef2c42b"},
      {"Enter(effect = \"Shrink\", time = 500);", 208, "143022d6c720842ecb245267595d12dd"},
      {"Enter(effect = \"ShrinkSoft\", time = 500);", 208, "b693fa56717786f9b8f5f8b24be8ef80"},
      {"Enter(effect = \"ShrinkHard\", time = 500);", 208, "b43f8187089442eb9dc401165f553e83"},
      {"Enter(effect = \"Push\", time = 500);", 208, "cbeceac763082741c13219924af2ac15"},
      {"Enter(effect = \"PushSoft\", time = 500);", 208, "f9568dfbb733b69a3a54ff720be1b965"},
      {"Enter(effect = \"PushHard\", time = 500);", 208, "56670390afdbd45bc9e6713d83a39081"},
      {"Enter(effect = \"Shake\", time = 500);", 208, "62b266a49b55c26f0b17a02d10933eac"},
      {"Enter(effect = \"ShakeSoft\", time = 500);", 208, "46c670ed3be82bca13c808423c1c98b9"},
      {"Enter(effect = \"ShakeHard\", time = 500);", 208, "a97dab8962525324490fc68ab526c70c"},
      {"Exit(effect = \"Instant\", time = 500);", 300, "803a5b74ca684def0737fe9d96f6f66e"},
      {"Exit(effect = \"Fade\", time = 500);", 300, "a5ce3fdee4cdff0f0cc4a9bca24a077f"},
      {"Exit(effect = \"Expand\", time = 500);", 300, "96c0f000dc91238a2554ecccf7179b51"},
      {"Exit(effect = \"Bound\", time = 500);", 300, "29a6329081a98f6918457ef7115a6320"},
      {"Exit(effect = \"Tap\", time = 500);", 300, "381674dd63250918163d5c759fa0f904"},
      {"Exit(effect = \"Shock\", time = 500);", 300, "55f6d96099aeb03c4441b6172a9964bb"},
      {"Transform(effect = \"CircleCenter\", time = 400);", 160, "be458c895423f0280c0bf1288f40cedc"},
      {"Blur(w_end = 6, h_end = 3, type = \"Gaus\", time = 300);", 300, "fbda5faa612fe25d35ed0f040647be7c"},
      {"MapTransform(begin = \"flat.map\", end = \"warp.map\", time = 200);", 96, "babed75d73b72f59801e709756c1dd64"},
  };
  // Without ImageMagick only the second check is dropped; the pinned hashes are still compared.
  const bool magick = std::system("command -v convert > /dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    // The statement goes through a file because it contains double quotes. The shell does not
    // parse the text that $(cat ...) yields for quotes again, so it arrives as one unchanged
    // argument.
    Write("command.txt", c.command);
    const std::string out = Tool("animate \"$(cat command.txt)\" pic.bmp " + std::to_string(c.ms) + " frame.png");
    // A command that fails ends the loop, while a wrong hash is only noted, so one run lists all
    // the frames that changed.
    ASSERT_EQ(status_, 0) << c.command << "\n" << out << Read("err.txt");
    EXPECT_NE(out.find(std::string("frame ") + c.frame + "\n"), std::string::npos) << c.command << "\n" << out;
    if (magick) {
      // The rgb: format is three bytes a pixel without a header, which makes its hash comparable
      // to the one the program prints.
      const std::string cmd = "cd '" + dir_ + "' && convert frame.png -depth 8 rgb:frame.rgb";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      EXPECT_EQ(Md5HexOf(Read("frame.rgb")), c.frame) << c.command;
    }
  }
}

// SetSource and SetChip choose the part of A shown at its place: the frame
// is ImageMagick's crop of the picture on the black stage.
TEST_F(CommandsTool, AnimateShowsThePartSetSourceAndSetChipChoose) {
  // The expected pixels come from convert itself, so without it there is nothing to compare and
  // the test is skipped as a whole.
  if (std::system("command -v convert > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  WritePicture("pic.bmp");
  struct Case {
    const char* command;
    const char* crop;
  };
  // SetChip counts in tiles of the source's size: chip 2,3 of 16 x 12 starts at 2 * 16 = 32 and 3
  // * 12 = 36. In the last case the start is 2 * 20 = 40 and 1 * 10 = 10, so the x = 4, y = 2 of
  // SetSource is replaced and not added.
  const Case cases[] = {
      {"SetSource(x = 8, y = 4, w = 16, h = 12);", "16x12+8+4"},
      {"SetSource(w = 16, h = 12); SetChip(x = 2, y = 3);", "16x12+32+36"},
      {"SetSource(x = 4, y = 2, w = 20, h = 10); SetChip(x = 2, y = 1);", "20x10+40+10"},
  };
  for (const Case& c : cases) {
    Write("command.txt", c.command);
    const std::string out = Tool("animate \"$(cat command.txt)\" pic.bmp 32 frame.png");
    ASSERT_EQ(status_, 0) << c.command << "\n" << out << Read("err.txt");
    // +repage drops the offset the crop keeps, so the piece lands in the top left corner when the
    // canvas is extended to 800 x 600.
    const std::string convert = "cd '" + dir_ + "' && convert pic.bmp -crop " + c.crop +
                                " +repage -background black -extent 800x600 -depth 8 rgb:want.rgb";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    EXPECT_NE(out.find("frame " + Md5HexOf(Read("want.rgb")) + "\n"), std::string::npos) << c.command << "\n" << out;
  }
}

TEST_F(CommandsTool, AnimateReportsWhatItRan) {
  WritePicture("pic.bmp");
  const std::string out = Tool("animate 'Move(x = 100, y = 50, time = 200);' pic.bmp 100 frame.png");
  EXPECT_EQ(status_, 0);
  // At 100 of 200 ms a linear Move has gone half way: 50 of 100 and 25 of 50.
  EXPECT_NE(out.find("position 50 25\n"), std::string::npos) << out;
  EXPECT_NE(out.find("rest 2 100\n"), std::string::npos) << out;
  EXPECT_NE(out.find("effect off\n"), std::string::npos) << out;
  Tool("animate 'Move();' missing.png 10 frame.png");
  EXPECT_EQ(status_, 1);
  // The picture was given as a relative name, yet the message has to show its full path.
  EXPECT_NE(Read("err.txt").find(dir_ + "/missing.png"), std::string::npos) << Read("err.txt");
  Tool("animate 'Move();' pic.bmp ten frame.png");
  // A time that is no number is a bad command line and gives 2; the missing picture above gave 1.
  EXPECT_EQ(status_, 2);
}

}  // namespace
