/*
 * Checks ByteStream in both directions: the bytes write mode appends and how read mode takes them
 * back through the same calls. The layout carries no lengths or type tags, so reader and writer
 * must name the same fields in the same order. The failure tests cover reads past the end, the
 * file name in the error text and a write call on a reading stream.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "core/Path.h"
#include "platform/MessageBox.h"

namespace {

// One Serialize serves saving and loading, so the order of its calls is the data layout.
struct Record : Serializable {
  int32_t number = 0;
  double real = 0;
  bool flag = false;
  std::string name;
  void Serialize(ByteStream& s) override { s.Serialize(number).Serialize(real).Serialize(flag).SerializeString(name); }
};

TEST(ByteStream, IntAndStringLayoutRoundTrips) {
  ByteStream w(ByteStream::kWrite);
  int32_t n = 100;
  std::string ab = "ab";
  w.SerializeBytes(&n, 4).SerializeString(ab);
  // 100 is stored as four little-endian bytes starting with 0x64, then the text and its NUL.
  EXPECT_EQ(w.Buffer(), (std::vector<uint8_t>{0x64, 0, 0, 0, 0x61, 0x62, 0}));

  std::vector<uint8_t> bytes = w.Buffer();
  ByteStream r(ByteStream::kRead, &bytes);
  int32_t n2 = 0;
  // Old contents must be replaced, not appended to.
  std::string s2 = "junk";
  r.SerializeBytes(&n2, 4).SerializeString(s2);
  EXPECT_EQ(n2, 100);
  EXPECT_EQ(s2, "ab");
  // Four bytes of integer plus three of string: the NUL is consumed too.
  EXPECT_EQ(r.Position(), 7u);
}

TEST(ByteStream, ObjectsAndEmptyStrings) {
  Record a;
  a.number = -7;
  a.real = 2.5;
  a.flag = true;
  a.name = "";
  ByteStream w(ByteStream::kWrite);
  w.WriteBytes("MAGC", 4).SerializeObject(a);
  EXPECT_EQ(w.Buffer().size(), 4u + 4 + 8 + 1 + 1);  // empty string is one NUL
  std::vector<uint8_t> bytes = w.Buffer();
  ByteStream r(ByteStream::kRead, &bytes);
  char magic[4];
  Record b;
  b.name = "stale";
  r.SerializeBytes(magic, 4).SerializeObject(b);
  EXPECT_EQ(b.number, -7);
  EXPECT_EQ(b.real, 2.5);
  EXPECT_TRUE(b.flag);
  EXPECT_EQ(b.name, "");
}

TEST(ByteStream, ReadingPastTheEndThrowsAndCopiesNothing) {
  std::vector<uint8_t> bytes = {1, 2, 3};
  {
    ByteStream r(ByteStream::kRead, &bytes);
    uint8_t out[4] = {9, 9, 9, 9};
    try {
      r.SerializeBytes(out, 4);
      FAIL();
    } catch (const CException_IO& e) {
      EXPECT_EQ(e.Message(), "ファイルの読み込みに失敗しました\nUnknown");
      EXPECT_EQ(e.GetName(), "IOException");
    }
    // Three bytes were available, yet not even those may be copied when four are asked for.
    EXPECT_EQ(out[0], 9);
    r.SerializeBytes(out, 0);  // nothing
    r.SerializeBytes(out, -5);
    EXPECT_EQ(r.Position(), 0u);
  }
  {
    ByteStream r(ByteStream::kRead, &bytes);  // no NUL anywhere
    std::string s;
    EXPECT_THROW(r.SerializeString(s), CException_IO);
  }
  {
    // A position near 2^32 must not wrap past the bounds check.
    ByteStream r(ByteStream::kRead, &bytes);
    r.SetPosition(2);
    uint8_t out[2];
    // 2 + 0x7FFFFFFF is 0x80000001, negative as a signed 32-bit sum, which would pass a plain
    // comparison with the size.
    EXPECT_THROW(r.SerializeBytes(out, 0x7FFFFFFF), CException_IO);
    r.SetPosition(0xFFFFFFF0u);
    EXPECT_THROW(r.SerializeBytes(out, 0x20), CException_IO);
    std::string s;
    // The search for the NUL needs its own bounds check, since it starts from a position already
    // outside the data.
    EXPECT_THROW(r.SerializeString(s), CException_IO);
  }
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));  // external vector untouched
}

TEST(ByteStream, ReadErrorNamesTheFile) {
  SetBaseDirectory("C:\\Game\\");
  // No data is supplied, so the first read fails.
  ByteStream r(ByteStream::kRead);
  {
    Path p("UserData/Share.dat");
    r.SetFile(p);
  }  // the stream keeps its own copy of the name
  uint8_t b;
  try {
    r.SerializeBytes(&b, 1);
    FAIL();
  } catch (const CException_IO& e) {
    // The path as the system spells it, not the engine's drive-and-backslash form.
    EXPECT_EQ(e.Message(), "ファイルの読み込みに失敗しました\n/Game/UserData/Share.dat");
  }
}

TEST(ByteStream, WriteBytesInReadModeIsFatal) {
  ResetErrorFlagsForTesting();
  platform::ClearRecordedBoxes();
  ByteStream r(ByteStream::kRead);
  EXPECT_THROW(r.WriteBytes("x", 1), CException_Internal);
  auto boxes = platform::RecordedBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Code: KX05-1.0-10102-83 [00000000]"), std::string::npos);
}

}  // namespace
