/*
 * Pins what SceneState keeps, resets and writes. The first test covers the item list, assignment
 * and the reset done by SetScript; the second compares the serialized bytes with a literal, reads
 * them back through the same Serialize method, and then feeds it a cut stream.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ByteStream.h"
#include "core/Error.h"
#include "gamedata/base/SceneState.h"

TEST(SceneState, ItemsScriptAndAssignment) {
  SceneState s;
  EXPECT_EQ(s.GetMessageValue(), -1);
  s.SetEpisodeName("ep");
  s.SetSceneId(4);
  s.SetPosition(9);
  s.SetMessageValue(3);
  s.AddItem("a");
  s.AddItem("b");
  // Indexes -1 and 2 lie just outside the two items, and a failed GetItem must leave this text
  // alone.
  std::string t = "keep";
  EXPECT_FALSE(s.GetItem(-1, t));
  EXPECT_FALSE(s.GetItem(2, t));
  EXPECT_EQ(t, "keep");
  EXPECT_TRUE(s.GetItem(1, t));
  EXPECT_EQ(t, "b");

  // Self-assignment must not clear the items before copying them.
  SceneState& self = s;
  s = self;
  EXPECT_EQ(s.ItemCount(), 2);
  EXPECT_EQ(s.GetPosition(), 9);

  SceneState copy = s;
  // A new script resets position, message value and items, but keeps the episode name and scene
  // id.
  copy.SetScript("scene2");
  EXPECT_EQ(copy.GetSceneName(), "scene2");
  EXPECT_EQ(copy.GetPosition(), 0);
  EXPECT_EQ(copy.GetMessageValue(), -1);
  EXPECT_EQ(copy.ItemCount(), 0);
  EXPECT_EQ(copy.EpisodeName(), "ep");
  EXPECT_EQ(copy.SceneId(), 4u);
  EXPECT_EQ(s.ItemCount(), 2);  // the copy owns its own items

  s.ClearItems();
  EXPECT_EQ(s.GetMessageValue(), -1);
  EXPECT_EQ(s.ItemCount(), 0);
  s.RemoveLastItem();
}

TEST(SceneState, SerializedForm) {
  SceneState s;
  s.SetScript("Sc");
  s.SetPosition(0x0102);
  s.SetMessageValue(-1);
  s.AddItem("x");
  s.AddItem("");
  s.AddItem("yz");
  s.SetEpisodeName("E");
  s.SetSceneId(7);
  ByteStream out(ByteStream::kWrite);
  s.Serialize(out);
  std::string got(out.Buffer().begin(), out.Buffer().end());
  // Integers are little-endian, so position 0x0102 appears as 02 01 00 00, and each string ends
  // with a zero byte, the empty item being that byte alone.
  std::string want = std::string("Sc\0\x02\x01\0\0\xFF\xFF\xFF\xFF\0\x03\0\0\0x\0\0yz\0E\0\x07\0\0\0", 28);
  EXPECT_EQ(got, want);

  SceneState r;
  // Reading must replace this item: the count is 3 afterwards, not 4.
  r.AddItem("old");
  ByteStream in(ByteStream::kRead, &out.Buffer());
  r.Serialize(in);
  ASSERT_EQ(r.ItemCount(), 3);
  std::string t;
  r.GetItem(2, t);
  EXPECT_EQ(t, "yz");
  EXPECT_EQ(r.SceneId(), 7u);

  // A count far beyond the data ends in the read error, not in an allocation.
  std::vector<uint8_t> bad(out.Buffer().begin(), out.Buffer().begin() + 12);
  // The 12 bytes kept end just before the item count, which becomes 0x7FFFFFFF here.
  for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) bad.push_back(b);
  ByteStream cut(ByteStream::kRead, &bad);
  EXPECT_THROW(r.Serialize(cut), CException_IO);
}
