/*
 * Exercises the file layer on a real scratch folder: reading from packs and loose files, streams,
 * whole-file writes, file operations and the boxes that failures raise. Each test gets a base
 * directory named after itself, with a UserData folder inside, and MakePack adds packs to it where
 * needed. Opening returns 0 on success or a code, and its bool argument selects whether a loose
 * file is tried before the pack. The pack index and the silencing of save errors are shared state,
 * so they are reset around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/CoreTestUtil.h"
#include "platform/MessageBox.h"

namespace {

using coretest::ReadNative;
using coretest::WriteFixture;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    root_ = coretest::ScratchFolder(name);
    native_ = coretest::ScratchFolderNative(name);
    SetBaseDirectory(root_);
    // Packs indexed for the previous test's folder must not answer for this one.
    ClearPackIndex();
    ResetSaveErrorSuppressionForTesting();
    ResetErrorFlagsForTesting();
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    platform::MakeDirectory(root_ + "UserData");
  }
  void TearDown() override {
    ClearPackIndex();
    // A test may leave save errors silenced, which would hide boxes that later tests expect.
    ResetSaveErrorSuppressionForTesting();
  }
  // Builds the pack in memory and writes it under the scratch root. Entry names leave out the
  // folder: Config.ini in UserData.dat answers for UserData/Config.ini.
  void MakePack(const std::string& rel, const std::vector<PackInput>& files) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildPack(FileNamePart(rel), files, bytes));
    WriteFixture(root_ + rel, std::string(bytes.begin(), bytes.end()));
  }
  std::string root_;
  std::string native_;  // the scratch folder as the system spells it
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST_F(Files, AssetsComeFromPacksOnlyUserFilesLooseFirst) {
  WriteFixture(root_ + "UserData\\Config.ini", "loose");
  File f;
  // Asset rule: the loose file is ignored, the missing pack answers.
  EXPECT_EQ(f.OpenRead(Path("UserData/Config.ini"), false), 1101);
  // Created after the failed open above, so this also shows that a missing pack is not remembered
  // as missing.
  MakePack("UserData.dat", {{"Config.ini", Bytes("packed"), false}, {"Info.txt", Bytes("info"), true}});
  EXPECT_EQ(f.OpenRead(Path("UserData/Config.ini"), false), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()), "packed");
  EXPECT_EQ(f.GetSource(), File::kSourcePack);
  // User-file rule: loose first.
  EXPECT_EQ(f.OpenRead(Path("UserData/Config.ini"), true), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.GetData()), f.GetSize()), "loose");
  EXPECT_EQ(f.GetSource(), File::kSourceLoose);
  // Missing loose: the pack is tried next.
  EXPECT_EQ(f.OpenRead(Path("UserData/Info.txt"), true), 0);
  EXPECT_EQ(f.GetSource(), File::kSourcePack);
  // 1003 means the pack exists but has no such entry; 1101 on the next line means there is no pack
  // for that folder.
  EXPECT_EQ(f.OpenRead(Path("UserData/none.txt"), true), 1003);
  EXPECT_EQ(f.OpenRead(Path("Elsewhere/none.txt"), true), 1101);
  // Streams follow the same rule.
  EXPECT_EQ(f.OpenStream(Path("UserData/Config.ini"), "rb", true), 0);
  EXPECT_EQ(f.GetSource(), File::kSourceLoose);
  char buf[16];
  // Asking for 16 bytes yields the 5 that exist; a short read is not an error.
  EXPECT_EQ(f.ReadStream(buf, 16), 5u);
  EXPECT_EQ(std::string(buf, 5), "loose");
}

TEST_F(Files, LooseNamesMatchInAnyLetterCase) {
  platform::MakeDirectory(root_ + "SVData");
  WriteFixture(root_ + "SVData\\Title.TXT", "mixed case on disk");
  File f;
  // Folder and file name both differ in case from the disk and must still be found.
  ASSERT_EQ(f.OpenRead(Path("svdata/title.txt"), true), 0);
  EXPECT_EQ(f.GetSize(), 18u);
  EXPECT_TRUE(LooseFileExists(Path("SVDATA\\TITLE.txt")));
  EXPECT_FALSE(LooseFileExists(Path("SVData")));  // a folder is not a file
  EXPECT_EQ(GetPathAttributes(Path("svdata")), kPathAttributeDirectory);
  EXPECT_EQ(GetPathAttributes(Path("svdata/none")), kInvalidPathAttributes);
  // Shift-JIS names are UTF-8 on disk.
  WriteFixture(root_ + "SVData\\表示.txt", "sjis");
  // In CP932 the second byte of 表 is 0x5C, the same as a backslash, so splitting the path byte by
  // byte would cut this name in two.
  EXPECT_EQ(ReadNative(root_ + "svdata\\表示.TXT"), "sjis");
  // The native path takes its spelling from the disk, SVData and .txt, not from the request.
  EXPECT_EQ(platform::NativePath(root_ + "svdata\\表示.TXT").substr(platform::NativePath(root_).size()),
            "SVData/\xE8\xA1\xA8\xE7\xA4\xBA.txt");
}

TEST_F(Files, MemoryReadsAndSeeks) {
  WriteFixture(root_ + "UserData\\m.bin", "0123456789");
  File f;
  ASSERT_EQ(f.OpenRead(Path("UserData/m.bin"), true), 0);
  EXPECT_EQ(f.GetData()[10], 0);  // the block's extra terminating byte
  char buf[16] = {};
  EXPECT_EQ(f.ReadMemory(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // Four of the ten bytes are already read, so a request for 100 gets the remaining six.
  EXPECT_EQ(f.ReadMemory(buf, 100), 6u);  // only the rest
  EXPECT_EQ(f.ReadMemory(buf, 1), 0u);
  // Origins work as in fseek: 0 is the start, 1 the cursor, 2 the end. Three before the end of ten
  // bytes is offset 7.
  f.SeekMemory(-3, 2);
  EXPECT_EQ(f.ReadMemory(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "789");
  f.SeekMemory(2, 0);
  // Relative to the cursor: 2 + 1 gives offset 3, where the digit 3 lies.
  f.SeekMemory(1, 1);
  EXPECT_EQ(f.ReadMemory(buf, 1), 1u);
  EXPECT_EQ(buf[0], '3');
  f.SeekMemory(5, 7);  // unknown origin: nothing
  EXPECT_EQ(f.ReadMemory(buf, 1), 1u);
  EXPECT_EQ(buf[0], '4');
  // The cursor is set by pointer into the block, not by offset; at 9 a single byte is left.
  f.SetMemoryCursor(f.GetData() + 9);
  EXPECT_EQ(f.ReadMemory(buf, 5), 1u);
  EXPECT_EQ(f.Close(), 0);
  // After Close a read returns nothing and the size is zero, so a closed object can still be
  // queried.
  EXPECT_EQ(f.ReadMemory(buf, 1), 0u);
  EXPECT_EQ(f.GetSize(), 0u);
}

TEST_F(Files, WriteStreamsGoToLooseFilesEvenOverPackEntries) {
  MakePack("UserData.dat", {{"Save.txt", Bytes("from pack"), false}});
  WriteFixture(root_ + "UserData\\Save.txt", "old contents that are longer");
  File f;
  // 100 is the answer for writing without an open stream.
  EXPECT_EQ(f.WriteText("x"), 100);  // nothing open
  // Writing goes to the loose file although the flag is false and the pack has an entry of that
  // name. Mode wb also drops the longer old contents.
  ASSERT_EQ(f.OpenStream(Path("UserData/Save.txt"), "wb", false), 0);
  // The line ending must reach the disk unchanged, with no translation of CR LF.
  EXPECT_EQ(f.WriteText("new\r\n"), 0);
  EXPECT_EQ(f.Close(), 0);
  EXPECT_EQ(ReadNative(root_ + "UserData\\Save.txt"), "new\r\n");
  ASSERT_EQ(f.OpenStream(Path("UserData/Save.txt"), "ab", false), 0);
  EXPECT_EQ(f.WriteText("more"), 0);
  f.Close();
  EXPECT_EQ(ReadNative(root_ + "UserData\\Save.txt"), "new\r\nmore");
  // Opening for writing creates a file but not the folder it belongs in.
  EXPECT_EQ(f.OpenStream(Path("NoSuchFolder/x.txt"), "wb", false), 1);
}

TEST_F(Files, WholeFileWritesReplaceAtomically) {
  Path target("UserData/Share.dat");
  ASSERT_EQ(WriteWholeFile(target, "first", 5), 0);
  // The target exists by now, so this call has to replace it.
  ASSERT_EQ(WriteWholeFile(target, "second!", 7), 0);
  EXPECT_EQ(ReadNative(target.String()), "second!");
  ASSERT_EQ(WriteFileBytes(target, {}), 0);  // an empty vector writes an empty file
  EXPECT_EQ(ReadNative(target.String()), "");
  // No temporary file is left beside it.
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root_ + "UserData", entries));
  // Just the target may remain; a leftover temporary would make this two.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Share.dat");
}

TEST_F(Files, FailedWritesShowTheSaveErrorAndReturnFailure) {
  Path missing("NoFolder/Config.ini");
  // No keeps this kind of error reported, so the next failure shows its box as well.
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_EQ(WriteWholeFile(missing, "x", 1), 1);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The bracketed status is the system error, here 2 (ENOENT) because the folder does not exist.
  // The path appears in native form, not with the engine's backslashes.
  EXPECT_EQ(boxes[0],
            "Sorvane - Save Error|ファイル保存エラー\n\nファイルの保存に失敗しました\n" + native_ + "/NoFolder/Config.ini" +
                "\n\nお手数ですが次の点をご確認ください\n"
                "・ハードディスクの空き容量が充分であるか\n"
                "・ファイルが読み取り専用になっていないか\n"
                "・CD,DVDなどの書き込み不可能なメディアからプログラムを実行していないか\n"
                "・UserDataフォルダが存在しているか\n\n"
                "問題が解決しない場合は以下のエラーコードをサポートまでご報告ください\n\n"
                "Code: KX05-1.0-10108-72 [00000002]\n\n"
                "この種類のエラーを一時的に次回以降報告しないようにしますか？");
  // A folder in the way: the rename fails, the folder stays, no temporary is left.
  platform::MakeDirectory(root_ + "UserData\\Slot");
  WriteFixture(root_ + "UserData\\Slot\\keep", "k");
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);  // silence later boxes
  // 3 stands for a failure to put the finished file in place, while 1 above meant it could not be
  // created. The box code differs too, 91 instead of 72.
  EXPECT_EQ(WriteWholeFile(Path("UserData/Slot"), "x", 1), 3);
  boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("Code: KX05-1.0-10108-91 ["), std::string::npos);
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root_ + "UserData", entries));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(ReadNative(root_ + "UserData\\Slot\\keep"), "k");
  // Silenced: no box, but the failure is still returned every time.
  EXPECT_EQ(WriteWholeFile(missing, "x", 1), 1);
  ByteStream s(ByteStream::kWrite);
  // Saving a stream follows the same rules: the failure code comes back and the silenced box stays
  // away.
  EXPECT_EQ(s.SaveToFile(missing), 1);
  EXPECT_EQ(platform::RecordedBoxes().size(), 2u);
}

TEST_F(Files, SuppressedAtStartUpStillReportsFailures) {
  SuppressSaveErrors();  // as when the user-data folder could not be made
  EXPECT_TRUE(IsSaveErrorSuppressed());
  ByteStream s(ByteStream::kWrite);
  int32_t v = 1;
  s.Serialize(v);
  EXPECT_EQ(s.SaveToFile(Path("Missing/SVShare.dat")), 1);
  EXPECT_EQ(s.SaveToFile(Path("Missing/SVShare.dat")), 1);
  // Silencing affects the boxes, not the writes: a valid path still saves and returns 0.
  EXPECT_EQ(s.SaveToFile(Path("UserData/SVShare.dat")), 0);
  EXPECT_TRUE(platform::RecordedBoxes().empty());
}

TEST_F(Files, DataErrorShowsEveryTime) {
  // The box names the file as it lies on disk, whatever case the game asked.
  platform::MakeDirectory(root_ + "SVGeneral");
  WriteFixture(root_ + "SVGeneral\\Anim.def", "x");
  Path p("svgeneral/ANIM.def");
  // This box asks no question, so no answer is queued and there is nothing to silence it with.
  ShowDataError(10108, 300, 0x20, p);
  ShowDataError(10108, 300, 0x20, p);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            "Sorvane - Data Error|データファイル読み込みエラー\n\nデータファイルの読み込みに失敗しました\n"
            "下記のデータファイルが破損している可能性があります\n\n" +
                native_ + "/SVGeneral/Anim.def" +
                "\n\nファイル名と以下のエラーコードをサポートまでご報告ください\n\n"
                "Code: KX05-1.0-10108-300 [00000020]\n\n");
}

TEST_F(Files, ByteStreamsLoadAndSave) {
  ByteStream w(ByteStream::kWrite);
  int32_t n = 42;
  std::string name = "セーブ";
  w.WriteBytes("SVSV", 4).Serialize(n).SerializeString(name);
  ASSERT_EQ(w.SaveToFile(Path("UserData/Slot.dat")), 0);

  ByteStream r(ByteStream::kRead);
  // The lower-case path must find the file saved as Slot.dat.
  ASSERT_EQ(r.LoadFromFile(Path("userdata/slot.dat"), true), 0);
  char magic[4];
  int32_t n2;
  std::string name2;
  r.SerializeBytes(magic, 4).Serialize(n2).SerializeString(name2);
  EXPECT_EQ(n2, 42);
  EXPECT_EQ(name2, "セーブ");
  // A failed load keeps the buffer and names the file in later read errors.
  EXPECT_EQ(r.LoadFromFile(Path("UserData/none.dat"), true), 1101);
  // Four bytes of magic, four of integer and seven of string: three characters of two bytes each
  // in CP932, plus the NUL.
  EXPECT_EQ(r.Buffer().size(), 4u + 4 + 7);
  try {
    // All 15 bytes were consumed earlier, so even one more is past the end. This also shows that
    // the failed load did not rewind the position.
    r.SerializeBytes(magic, 1);
    FAIL();
  } catch (const CException_IO& e) {
    EXPECT_EQ(e.Message(), "ファイルの読み込みに失敗しました\n" + native_ + "/UserData/none.dat");
  }
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadFileBytes(Path("UserData/Slot.dat"), bytes, true), 0);
  EXPECT_EQ(bytes.size(), 15u);
}

TEST_F(Files, FileOperations) {
  WriteFixture(root_ + "UserData\\a.txt", "A");
  // With true as the last argument the copy refuses to overwrite an existing target; with false it
  // replaces it.
  EXPECT_EQ(CopyLooseFile(Path("UserData/a.txt"), Path("UserData/b.txt"), true), 0);
  EXPECT_EQ(CopyLooseFile(Path("UserData/a.txt"), Path("UserData/b.txt"), true), 1);  // exists
  EXPECT_EQ(CopyLooseFile(Path("UserData/a.txt"), Path("UserData/b.txt"), false), 0);
  EXPECT_EQ(CopyLooseFile(Path("UserData/none"), Path("UserData/c.txt"), false), 1);
  EXPECT_EQ(MoveLooseFile(Path("UserData/b.txt"), Path("UserData/c.txt")), 0);
  // The source was moved away a line earlier. A failed move answers -1, while a failed copy or
  // delete answers 1.
  EXPECT_EQ(MoveLooseFile(Path("UserData/b.txt"), Path("UserData/d.txt")), -1);
  EXPECT_EQ(ReadNative(root_ + "UserData\\c.txt"), "A");
  // Deleting ignores letter case as well, so C.TXT removes c.txt and the next call finds nothing.
  EXPECT_EQ(DeleteLooseFile(Path("UserData/C.TXT")), 0);
  EXPECT_EQ(DeleteLooseFile(Path("UserData/c.txt")), 1);
  EXPECT_EQ(DeleteLooseFile(Path("")), 1);
  // A folder that already exists counts as success.
  EXPECT_EQ(CreateDirectoryIfMissing(Path("UserData")), 0);
  EXPECT_EQ(CreateDirectoryIfMissing(Path("Thumbs")), 0);
  EXPECT_EQ(GetPathAttributes(Path("Thumbs")), kPathAttributeDirectory);
  EXPECT_EQ(CreateDirectoryIfMissing(Path("UserData/a.txt")), 1);  // a file is in the way
  // Just the last folder of a path is created; missing parents make the call fail.
  EXPECT_EQ(CreateDirectoryIfMissing(Path("No/Such/Parent")), 1);
}

}  // namespace
