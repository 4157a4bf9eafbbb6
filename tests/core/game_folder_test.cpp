// The game's reads stay inside its folder: once the game has started
// (StoreStartupArguments), every read of a name that leads out of the base
// directory (an absolute, drive or network name elsewhere, a ".." climbing
// above it, a pack beside the folder) is refused by the file layer, whatever
// entry point the reader uses; names inside, the player's "UserData" files
// among them, read as before. The refusal lasts for the whole program, so
// these tests have a program of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CoreTestUtil.h"
#include "core/ApplicationBase.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "core/String.h"

namespace {

// "<root>\game\" is the game folder; beside it "<root>\elsewhere.dat" and
// "<root>\elsewhere\loose.txt", and the pack "<root>\game.dat" of the game
// folder itself.
class GameFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = coretest::ScratchFolder("game_folder");
    game_ = root_ + "game\\";
    const std::string native = coretest::ScratchFolderNative("game_folder");
    ASSERT_EQ(std::system(("mkdir -p '" + native + "/game/UserData' '" + native + "/elsewhere'").c_str()), 0);
    Pack(game_ + "Data.dat", {{"inside.txt", "inside"}});
    Pack(root_ + "elsewhere.dat", {{"pic.png", "outside pack"}});
    Pack(root_ + "game.dat", {{"top.txt", "beside the folder"}});
    coretest::WriteFixture(root_ + "elsewhere\\loose.txt", "outside loose");
    coretest::WriteFixture(game_ + "UserData\\SVConfig.ini", "user");
    coretest::WriteFixture(game_ + "ReadMe.txt", "read me");
    // As the game starts; then the test's own folder.
    char name[] = "Sorvane";
    char* argv[] = {name, nullptr};
    StoreStartupArguments(1, argv);
    SetBaseDirectory(game_);
    ClearPackIndex();
  }
  void TearDown() override {
    ClearPackIndex();
    (void)std::system(("rm -rf '" + coretest::ScratchFolderNative("game_folder") + "'").c_str());
  }
  static void Pack(const std::string& enginePath, const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<PackInput> inputs;
    for (const auto& [name, text] : files) inputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end()), false});
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildPack(ToLowerSjisCopy(FileNamePart(enginePath)), inputs, bytes, &error)) << error;
    coretest::WriteFixture(enginePath, std::string(bytes.begin(), bytes.end()));
  }
  // The whole-file read (loose first when asked), as text; the code on failure.
  static std::string Read(const Path& path, bool looseFirst) {
    File file;
    if (const int32_t r = file.OpenRead(path, looseFirst)) return "code " + std::to_string(r);
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
  }
  static std::string Stream(const Path& path, bool looseFirst) {
    File file;
    if (const int32_t r = file.OpenStream(path, "rb", looseFirst)) return "code " + std::to_string(r);
    std::string text(file.GetSize(), '\0');
    if (file.ReadStream(text.data(), file.GetSize()) != file.GetSize()) return "short";
    return text;
  }
  std::string root_, game_;
};

TEST_F(GameFolderTest, NamesLeadingOutOfTheGameFolderAreRefusedByEveryRead) {
  const std::string outside_pack = root_ + "elsewhere\\pic.png";
  const std::string outside_loose = root_ + "elsewhere\\loose.txt";
  struct Case {
    std::string name;
    bool loose;  // a loose file (read loose first), else a pack entry
    int32_t code = 2;  // the file layer's "outside the game folder"
  } cases[] = {
      {outside_pack, false},                          // absolute
      {"..\\elsewhere\\pic.png", false},              // climbing
      {"Data\\..\\..\\elsewhere\\pic.png", false},    // climbing from a folder inside
      {"./../elsewhere/pic.png", false},              // in the other spelling
      {"top.txt", false, 1008},                       // its pack would lie beside the folder
      {outside_loose, true},
      {"..\\elsewhere\\loose.txt", true},
      {"UserData\\..\\..\\elsewhere\\loose.txt", true},
      {"C:\\elsewhere\\pic.png", false},              // a drive
      {"\\\\server\\share\\pic.png", false},          // a network name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Path path(c.name);
    // The pack reader's "outside the game folder" is 8 (1024 from its
    // look-up), which the file layer answers as 1008.
    EXPECT_EQ(Read(path, c.loose), "code " + std::to_string(c.code));
    EXPECT_EQ(Stream(path, c.loose), "code " + std::to_string(c.code));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadFileBytes(path, bytes, c.loose), c.code);
    if (!c.loose) {
      EXPECT_FALSE(PackEntryExists(path));
      EXPECT_EQ(LookupPackEntry(path), 1024);
      EXPECT_EQ(PackEntryCheck(path), 1024 | 0x40000000);
      uint8_t* block = nullptr;
      uint32_t size = 0;
      EXPECT_EQ(ReadPackEntry(path, block, size), 8);
      EXPECT_EQ(block, nullptr);
    }
  }
}

TEST_F(GameFolderTest, NamesInsideReadAsBefore) {
  EXPECT_EQ(Read(Path("Data\\inside.txt"), false), "inside");
  EXPECT_EQ(Stream(Path("data/INSIDE.txt"), false), "inside");
  // A ".." that climbs and comes back stays inside.
  EXPECT_EQ(Read(Path("UserData\\..\\Data\\inside.txt"), false), "inside");
  EXPECT_TRUE(PackEntryExists(Path("Data\\inside.txt")));
  // The player's files, by the name relative to the folder and by the
  // absolute one the engine builds; a loose file at the top of the folder.
  EXPECT_EQ(Read(Path("UserData\\SVConfig.ini"), true), "user");
  EXPECT_EQ(Read(Path(game_ + "UserData\\SVConfig.ini"), true), "user");
  EXPECT_EQ(Read(Path("ReadMe.txt"), true), "read me");
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadFileBytes(Path("UserData\\SVConfig.ini"), bytes, true), 0);
  // Writes are the engine's own: not concerned.
  EXPECT_EQ(WriteWholeFile(Path("UserData\\New.dat"), "x", 1), 0);
  EXPECT_EQ(Read(Path("UserData\\New.dat"), true), "x");
}

// Names inside the folder that lead out of it through symbolic links: a
// folder "Link" that is a link to "<root>/elsewhere" (its loose files and
// the pack of its subfolder "Sub" lie outside), a pack "Ext.dat" that is a
// link to a pack of that name in "<root>/elsewhere". Every read is refused
// with the codes of a name outside (a link inside the player's "UserData"
// folder too); links that stay inside read as before.
TEST_F(GameFolderTest, SymbolicLinksLeadingOutOfTheGameFolderAreRefusedByEveryRead) {
  const std::string native = coretest::ScratchFolderNative("game_folder");
  ASSERT_EQ(std::system(("mkdir -p '" + native + "/away' '" + native + "/game/Data'").c_str()), 0);
  Pack(root_ + "elsewhere\\Sub.dat", {{"pic.png", "outside pack through a folder"}});
  Pack(root_ + "elsewhere\\Ext.dat", {{"pic.png", "outside linked pack"}});
  coretest::WriteFixture(root_ + "away\\SVConfig.ini", "user elsewhere");
  coretest::WriteFixture(game_ + "Data\\copy.txt", "inside loose");
  Pack(game_ + "Data\\Pics.dat", {{"a.png", "inside linked pack"}});
  const std::string links = "cd '" + native + "/game' && ln -s ../elsewhere Link && ln -s ../elsewhere/Ext.dat Ext.dat" +
                            " && ln -s Data/Pics.dat Pics.dat && ln -s Data Inner && ln -s ../../away UserData/Away" +
                            " && ln -s ../elsewhere/loose.txt Loose.txt";
  ASSERT_EQ(std::system(links.c_str()), 0);
  struct Case {
    std::string name;
    bool loose;
    int32_t code;
  } cases[] = {
      {"Link\\loose.txt", true, 2},         // a loose file through a linked folder
      {"link\\LOOSE.TXT", true, 2},         // found in another letter case
      {"Link\\Sub\\pic.png", false, 1008},  // the pack of a folder below the link
      {"Link\\Sub\\pic.png", true, 1008},   // no loose file there: the pack
      {"Ext\\pic.png", false, 1008},        // a pack that is itself a link
      {"EXT\\pic.png", true, 1008},
      {"UserData\\Away\\SVConfig.ini", true, 2},  // a folder of the player's that leads out
      {"Loose.txt", true, 2},                      // a file of the game's that leads out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.loose ? " (loose first)" : ""));
    const Path path(c.name);
    EXPECT_EQ(Read(path, c.loose), "code " + std::to_string(c.code));
    EXPECT_EQ(Stream(path, c.loose), "code " + std::to_string(c.code));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadFileBytes(path, bytes, c.loose), c.code);
    if (!c.loose) {
      EXPECT_FALSE(PackEntryExists(path));
      EXPECT_EQ(LookupPackEntry(path), 1024);
      uint8_t* block = nullptr;
      uint32_t size = 0;
      EXPECT_EQ(ReadPackEntry(path, block, size), 8);
      EXPECT_EQ(block, nullptr);
    }
  }
  // Links whose targets lie inside the folder.
  EXPECT_EQ(Read(Path("Pics\\a.png"), false), "inside linked pack");
  EXPECT_EQ(Stream(Path("Pics\\a.png"), false), "inside linked pack");
  EXPECT_EQ(Read(Path("Inner\\copy.txt"), true), "inside loose");
  // Unconfined (the tools), the same names read what they lead to.
  ConfineReadsToGameFolder(false);
  ClearPackIndex();
  EXPECT_EQ(Read(Path("Link\\loose.txt"), true), "outside loose");
  EXPECT_EQ(Read(Path("Ext\\pic.png"), false), "outside linked pack");
  EXPECT_EQ(Read(Path("Link\\Sub\\pic.png"), false), "outside pack through a folder");
  EXPECT_EQ(Read(Path("UserData\\Away\\SVConfig.ini"), true), "user elsewhere");
  ConfineReadsToGameFolder(true);
}

// The player's folder itself a link to elsewhere (kept with the user's
// other files): the player's files are read, and nothing beside them.
TEST_F(GameFolderTest, APlayerFolderThatIsALinkIsReadAsInside) {
  const std::string native = coretest::ScratchFolderNative("game_folder");
  ASSERT_EQ(std::system(("mkdir -p '" + native + "/saves'").c_str()), 0);
  coretest::WriteFixture(root_ + "saves\\SVConfig.ini", "user saves");
  ASSERT_EQ(std::system(("cd '" + native + "/game' && rm -rf UserData && ln -s ../saves UserData").c_str()), 0);
  EXPECT_EQ(Read(Path("UserData\\SVConfig.ini"), true), "user saves");
  EXPECT_EQ(Stream(Path(game_ + "UserData\\SVConfig.ini"), true), "user saves");
  // A file of it that is a link leads wherever it leads, as the player's
  // own files do (UserData: below).
  ASSERT_EQ(std::system(("cd '" + native + "/saves' && ln -s ../elsewhere/loose.txt Out.txt").c_str()), 0);
  EXPECT_EQ(Read(Path("UserData\\Out.txt"), true), "outside loose");
  // A folder of it that leads elsewhere does not.
  ASSERT_EQ(std::system(("cd '" + native + "/saves' && ln -s ../elsewhere Away").c_str()), 0);
  EXPECT_EQ(Read(Path("UserData\\Away\\loose.txt"), true), "code 2");
}

// The player's files that are links (a save kept in a synced folder): read
// where they lead, and written there, through every form of link (absolute,
// relative, a chain, one whose file is not made yet); the links stay links
// and no temporary file is left beside either end. A link among the game's
// own files that leads out is still refused.
TEST_F(GameFolderTest, APlayersFileThatIsALinkIsReadAndWrittenWhereItLeads) {
  const std::string native = coretest::ScratchFolderNative("game_folder");
  ASSERT_EQ(std::system(("mkdir -p '" + native + "/sync'").c_str()), 0);
  coretest::WriteFixture(root_ + "sync\\SVShare.dat", "share");
  coretest::WriteFixture(root_ + "sync\\Config.ini", "config");
  coretest::WriteFixture(root_ + "sync\\chain.dat", "chain");
  const std::string links = "cd '" + native + "/game/UserData' && rm -f SVConfig.ini && ln -s '" + native +
                            "/sync/SVShare.dat' SVShare.dat && ln -s ../../sync/Config.ini SVConfig.ini" +
                            " && ln -s ../../sync/chain.dat Step.dat && ln -s Step.dat Chain.dat" +
                            " && ln -s ../../sync/new.dat New.dat && ln -s Loop.dat Loop.dat" +
                            " && cd .. && ln -s ../elsewhere/loose.txt Game.txt";
  ASSERT_EQ(std::system(links.c_str()), 0);
  struct Case {
    const char* name;     // in UserData
    const char* target;   // in sync
    const char* before;   // its text before the write
  } cases[] = {
      {"SVShare.dat", "SVShare.dat", "share"},
      {"SVConfig.ini", "Config.ini", "config"},
      {"Chain.dat", "chain.dat", "chain"},
      {"New.dat", "new.dat", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Path path(std::string("UserData\\") + c.name);
    EXPECT_EQ(Read(path, true), c.before ? c.before : "code 1101");
    if (c.before) {
      EXPECT_EQ(Stream(path, true), c.before);
      std::vector<uint8_t> bytes;
      EXPECT_EQ(ReadFileBytes(path, bytes, true), 0);
    }
    const std::string text = std::string("written to ") + c.name;
    ASSERT_EQ(WriteWholeFileUnreported(path, text.data(), static_cast<uint32_t>(text.size())), 0);
    EXPECT_EQ(Read(path, true), text);
    EXPECT_EQ(coretest::ReadNative(root_ + "sync\\" + c.target), text);
    struct stat st;
    ASSERT_EQ(::lstat((native + "/game/UserData/" + c.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
  // Nothing else appeared at either end.
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root_ + "sync", entries));
  EXPECT_EQ(entries.size(), 4u);
  ASSERT_TRUE(platform::ListDirectory(game_ + "UserData", entries));
  EXPECT_EQ(entries.size(), 6u);
  // Links that lead round in a loop are not written, nor read.
  EXPECT_EQ(WriteWholeFileUnreported(Path("UserData\\Loop.dat"), "x", 1), 1);
  EXPECT_EQ(Read(Path("UserData\\Loop.dat"), true), "code 1101");
  // The game's own file that links out stays refused.
  EXPECT_EQ(Read(Path("Game.txt"), true), "code 2");
}

// Named pipes among the game's files, and links to them inside and outside
// the folder: every read turns them away at once (a pipe would hold the
// open until a writer came, and the game could not even be closed); the
// reads go on to the pack, as for a file that is not there. A hang ends the
// test program with the alarm rather than holding the suite.
TEST_F(GameFolderTest, NamedPipesAreNeverWaitedOn) {
  const std::string native = coretest::ScratchFolderNative("game_folder");
  const std::string setup = "mkdir -p '" + native + "/game/Data' && cd '" + native +
                            "' && mkfifo elsewhere/pipe game/Data/Pipe.txt game/Fifo.dat game/UserData/SVShare.dat" +
                            " && ln -s ../../elsewhere/pipe game/Data/Out.txt && ln -s Pipe.txt game/Data/In.txt" +
                            " && ln -s ../../elsewhere/pipe game/UserData/SVPass.dat";
  ASSERT_EQ(std::system(setup.c_str()), 0);
  coretest::WriteFixture(game_ + "Data\\copy-source.txt", "copied");
  ::alarm(60);
  struct Case {
    const char* name;
    bool loose;
    int32_t read, stream;
  } cases[] = {
      {"Data\\Pipe.txt", true, 1003, 1003},  // on to the pack Data.dat, which lacks it
      {"Data\\In.txt", true, 1003, 1003},
      {"Data\\Out.txt", true, 1003, 1003},
      {"Fifo\\a.png", false, 1101, 1201},  // a pack that is a pipe
      {"UserData\\SVShare.dat", true, 1101, 1201},
      {"UserData\\SVPass.dat", true, 1101, 1201},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(Path(c.name), c.loose), "code " + std::to_string(c.read));
    EXPECT_EQ(Stream(Path(c.name), c.loose), "code " + std::to_string(c.stream));
  }
  EXPECT_FALSE(PackEntryExists(Path("Fifo\\a.png")));
  EXPECT_EQ(CopyLooseFile(Path("Data\\Pipe.txt"), Path("UserData\\Copy.txt"), false), 1);
  EXPECT_EQ(CopyLooseFile(Path("Data\\copy-source.txt"), Path("Data\\Pipe.txt"), false), 1);
  // Unconfined (the tools) the same.
  ConfineReadsToGameFolder(false);
  EXPECT_EQ(Read(Path("Data\\Out.txt"), true), "code 1003");
  ConfineReadsToGameFolder(true);
  ::alarm(0);
}

TEST(GameFolderNames, InsideTheFolderByTheirFoldedForm) {
  SetBaseDirectory("\\games\\\x83\x5C\x83\x74\x83\x67\\");  // a folder named in double-byte characters
  struct Case {
    const char* name;
    bool inside, pack_inside;
  } cases[] = {
      {"a\\b.png", true, true},
      {"b.png", true, false},
      {"a\\..\\b.png", true, false},
      {"a\\.\\c\\b.png", true, true},
      {"..\\b.png", false, false},
      {"a\\..\\..\\x\\b.png", false, false},
      {"\\games\\other\\b.png", false, false},
      {"\\games\\\x83\x5C\x83\x74\x83\x67\\a\\b.png", true, true},
      {"\\games\\\x83\x5C\x83\x74\x83\x67x\\a\\b.png", false, false},  // a folder whose name only begins alike
      {"\\games\\\x83\x5C\x83\x74\x83\x67", false, false},             // the folder itself
      {"c:\\games\\a\\b.png", false, false},
      {"\\\\games\\a\\b.png", false, false},
      // A trail byte equal to "\" is no separator: the ".." after it is
      // part of the name "\x83\x5C..", which stays inside.
      {"a\\\x83\x5C..\\b.png", true, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsInsideGameFolder(Path(c.name)), c.inside);
    EXPECT_EQ(IsPackInsideGameFolder(Path(c.name)), c.pack_inside);
  }
}

}  // namespace
