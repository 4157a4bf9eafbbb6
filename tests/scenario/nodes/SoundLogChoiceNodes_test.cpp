// Sound and voice nodes, the log nodes, choice items and marks.
#include <cmath>

#include "NodeTestSupport.h"
#include "decor/ObjectBase.h"
#include "sound/SoundChannel.h"
#include "sound/SoundManager.h"
#include "sound/SoundOperation.h"

namespace {

using SoundNodes = NodeFixture;
using LogNodes = NodeFixture;
using ChoiceNodes = NodeFixture;

// Fixture with sound switched on and a BGM pack of three wave files. Its helpers turn a null
// channel into a value the tests never expect (volume -1, name "-"), so a missing channel fails an
// expectation instead of being dereferenced.
class SoundNodesOn : public NodeFixture {
 protected:
  void SetUp() override {
    NodeFixture::SetUp();
    SoundOn();
    WritePack("BGM", {{"a.wav", WavText(2000)}, {"b.wav", WavText(2000)}, {"se.wav", WavText(300)}});
  }
  SoundChannelGroup& Music() { return stage_->GetSoundManager()->BGM(); }
  // The volume a channel's sound is set to now.
  static float VolumeOf(SoundChannel* c) { return c != nullptr ? c->GetVolume() : -1.0f; }
  static std::string FileOf(SoundChannel* c) { return c != nullptr ? c->GetHandle().GetPath().FileName() : "-"; }
};

// Builds a music node for channel 1 at volume 0.8. Only the file, the fade time and the name vary,
// so a volume other than 0.8 in a test comes from a fade or from the test itself.
SoundNode Bgm(const char* file, int32_t time, const char* name = "") {
  return SoundNode(SoundNode::kKindBgm, 1, name, Path(std::string("BGM\\") + file), 0.8f, 0.0f, 1.0f, true, time);
}

TEST_F(SoundNodesOn, TheFileThatPlaysDoesNotRestartAndAStoppedOneDoes) {
  Run(Bgm("a.wav", 0));
  SoundChannel* first = Music().FindChannel(1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsPlayingFlag());
  EXPECT_FLOAT_EQ(VolumeOf(first), 0.8f);
  // A piece that goes on keeps what was done to it since it started.
  stage_->Frame(500);
  // The 0.3 serves as a marker: a restart would bring the volume back to the node's 0.8, so
  // finding 0.3 after the next run shows that the channel was left alone.
  first->SetVolume(0.3f);
  Run(Bgm("A.WAV", 0));  // the same file, written otherwise
  EXPECT_EQ(Music().FindChannel(1), first);
  EXPECT_FLOAT_EQ(VolumeOf(first), 0.3f);
  // Stopped: loaded and started again.
  Music().StopChannel(1);
  // The old pointer is still read here, so StopChannel has to keep the channel object. After the
  // next run the channel is looked up afresh, since loading may put another object in its place.
  EXPECT_FALSE(first->IsPlayingFlag());
  Run(Bgm("a.wav", 0));
  ASSERT_NE(Music().FindChannel(1), nullptr);
  EXPECT_TRUE(Music().FindChannel(1)->IsPlayingFlag());
  EXPECT_FLOAT_EQ(VolumeOf(Music().FindChannel(1)), 0.8f);
  // Another file on the channel replaces it.
  Music().FindChannel(1)->SetVolume(0.3f);
  // With a time of 0 the new file takes over channel 1 directly, and the 0.3 set on the old piece
  // must not carry over to it.
  Run(Bgm("b.wav", 0));
  EXPECT_EQ(FileOf(Music().FindChannel(1)), "b.wav");
  EXPECT_FLOAT_EQ(VolumeOf(Music().FindChannel(1)), 0.8f);
}

// A music node with a fade time moves the piece on channel 1 to channel 10001, which leaves
// channel 1 free for the new one. Both then change volume as frames advance.
TEST_F(SoundNodesOn, ACrossFadeMovesTheOldPieceAwayAndRaisesTheNewOne) {
  Run(Bgm("a.wav", 0));
  Run(Bgm("b.wav", 400));
  SoundChannel* old = Music().FindChannel(10001);
  SoundChannel* fresh = Music().FindChannel(1);
  EXPECT_EQ(FileOf(old), "a.wav");
  EXPECT_EQ(FileOf(fresh), "b.wav");
  EXPECT_FLOAT_EQ(VolumeOf(fresh), 0.0f);
  stage_->Frame(200);
  // Half way: the old piece has fallen along DecSin, the new risen along
  // AccSin.
  EXPECT_NEAR(VolumeOf(Music().FindChannel(10001)), 0.8 * (1.0 - std::sin(0.5 * 3.14159265358979 / 2)), 0.02);
  // At 200 of 400 both formulas give 0.8 * (1 - 0.7071), about 0.234, because sine and cosine are
  // equal at a quarter of pi. The tolerance of 0.02 leaves room for small differences in the
  // curve.
  EXPECT_NEAR(VolumeOf(Music().FindChannel(1)), 0.8 * (1.0 - std::cos(0.5 * 3.14159265358979 / 2)), 0.02);
  // 200 + 300 = 500 runs past the fade time of 400, so the volume has to stop at its target of 0.8
  // and not overshoot.
  stage_->Frame(300);
  EXPECT_NEAR(VolumeOf(Music().FindChannel(1)), 0.8, 1e-6);
  // The faded piece may be gone by now or still be there in silence; both are accepted.
  if (SoundChannel* c = Music().FindChannel(10001)) EXPECT_NEAR(VolumeOf(c), 0.0, 1e-6);
}

// The fade in does not depend on an old piece: with channel 1 empty the new one still starts at 0
// and reaches 0.8 when exactly the 400 has passed.
TEST_F(SoundNodesOn, ACrossFadeWithNothingPlayingStillRisesFromSilence) {
  Run(Bgm("b.wav", 400, "Theme"));
  SoundChannel* fresh = Music().FindChannel(1);
  EXPECT_EQ(FileOf(fresh), "b.wav");
  EXPECT_FLOAT_EQ(VolumeOf(fresh), 0.0f);
  stage_->Frame(400);
  EXPECT_NEAR(VolumeOf(Music().FindChannel(1)), 0.8, 1e-6);
}

// The node's kind chooses the group. The sound has to appear on channel 2 of the effects, while
// the music group does not even gain a channel.
TEST_F(SoundNodesOn, EffectsPlayOnceInTheEffectGroup) {
  Run(SoundNode(SoundNode::kKindSe, 2, "Click", Path("BGM\\se.wav"), 0.5f, -0.5f, 1.0f, false, 0));
  SoundChannel* se = stage_->GetSoundManager()->SE().FindChannel(2);
  ASSERT_NE(se, nullptr);
  EXPECT_TRUE(se->IsPlayingFlag());
  EXPECT_FLOAT_EQ(se->GetVolume(), 0.5f);
  EXPECT_EQ(Music().ChannelCount(), 0u);
}

TEST_F(SoundNodesOn, WaitVoiceClearsTheVoicesUnlessTheyContinue) {
  SoundChannelGroup& voice = stage_->GetSoundManager()->Voice();
  // The voice is loaded straight into its group, without a voice node, so the test depends on
  // WaitVoiceNode alone.
  voice.Load(0, Path("BGM\\se.wav"));
  voice.Play(0, false, 1.0f, 0.0f, 1.0f);
  // The same node runs twice and only the setting changes between the runs: first the channel
  // survives, then it is removed.
  GetGameConfig().SetIsVoiceContinue(true);
  WaitVoiceNode node;
  node.Execute(*layer_);
  EXPECT_EQ(voice.ChannelCount(), 1u);
  GetGameConfig().SetIsVoiceContinue(false);
  node.Execute(*layer_);
  EXPECT_EQ(voice.ChannelCount(), 0u);
}

TEST_F(LogNodes, TheLogCommandsAndTheSubScriptBorder) {
  LoadGame();
  Run(LogTitleNode("Ep1"));
  // An empty speaker name gives a plain text line; a name, as in the next call, gives a message
  // entry that also carries names, a face and voices.
  Run(LogTextNode("", "The rain."));
  Run(LogTextNode("Akane", "Hello."));
  Run(LogBorderNode());
  LogNode(101, "", "").Execute(*layer_);  // a border right after a border is not added
  // Held by reference, so the checks further down also see the entries added after this point.
  const MessageLog& log = GetPlayData().Log;
  // Five commands ran but only four entries exist, because the second border was dropped.
  ASSERT_EQ(log.Count(), 4u);
  EXPECT_EQ(log.Entry(0).Kind, MessageLogEntry::kHeading);
  EXPECT_EQ(log.Entry(1).Kind, MessageLogEntry::kTextLine);
  EXPECT_EQ(log.Entry(2).Kind, MessageLogEntry::kMessage);
  EXPECT_EQ(log.Entry(2).Names, std::vector<std::string>{"Akane"});
  EXPECT_EQ(log.Entry(2).Face, "Default");
  EXPECT_TRUE(log.Entry(2).Voices.empty());
  EXPECT_EQ(log.Entry(3).Kind, MessageLogEntry::kBorder);
  LogNode(101, "", "").Execute(*layer_);
  Run(LogTextNode("", "More."));
  // The text added just before separates this border from the last one, so this time it is stored
  // and becomes the last entry.
  LogNode(101, "", "").Execute(*layer_);
  EXPECT_EQ(log.Entry(log.Count() - 1).Kind, MessageLogEntry::kBorder);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  // Kind 100 is refused where 101 gave a border. The boxes and error flags are reset first, so
  // that the recorded codes hold this failure alone.
  EXPECT_THROW(LogNode(100, "", "").Execute(*layer_), CException);
  EXPECT_EQ(RecordedCodes(), Codes{"80025-46"});
}

TEST_F(ChoiceNodes, ItemsStandByTheirCountAndShowTheirMarks) {
  struct Case {
    int count;
    std::vector<double> ys;
  } cases[] = {{1, {300}}, {2, {350, 450}}, {3, {200, 300, 400}}, {4, {150, 250, 350, 450}}};
  for (const Case& c : cases) {
    // Only the first and the last item of each case are compared; the values between them in ys
    // are for the reader.
    EXPECT_EQ(SelectItemY(c.count, 0), c.ys[0]) << c.count;
    EXPECT_EQ(SelectItemY(c.count, c.count - 1), c.ys.back()) << c.count;
  }
  // The folder has to exist before a pack is written below it. With -p the command also succeeds
  // when the folder is already there.
  ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "SVGeneral'").c_str()), 0);
  WritePack("SVGeneral/Script",
            {{"AdventureSub.txt", "class CSelectItem {\r\n"
                                  "  method CSelectItem(int $number = 0, string $text = \"\", bool $selected = false) {\r\n"
                                  "  }\r\n}\r\n"}});
  ShareData& share = GetShareData();
  // The marks are shared data, so they are emptied first; the one set next is then the only one.
  share.ItemMarks.clear();
  // Marks item 1 of choice 4 for this layer's scenario path. The node below has the same number 4,
  // so its second item must come out as selected.
  Run(SystemMarkNode(layer_->ScenarioPath(), 4, 1));
  EXPECT_TRUE(share.HasItemMark(layer_->ScenarioPath().String(), 4, 1));
  SelectItemNode node(4);
  node.AddItem("Go", "Select/Item1");
  node.AddItem("Stay", "Select/Item2");
  // The items are named below "Select", so that parent is put in place before the node runs.
  layer_->AttachAndShow("Select", new StageRoot);
  // An exception is caught only to print the recorded message boxes, which tell more about the
  // cause than the exception would.
  try {
    Run(node);
  } catch (CException&) {
    FAIL() << ::testing::PrintToString(platform::RecordedBoxes());
  }
  auto* first = dynamic_cast<ObjectBase*>(Find("Select/Item1"));
  auto* second = dynamic_cast<ObjectBase*>(Find("Select/Item2"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  double x = 0, y = 0;
  first->GetPosition(x, y);
  // Two items stand at 350 and 450, the heights SelectItemY gives for a count of 2.
  EXPECT_DOUBLE_EQ(x, 400.0);
  EXPECT_DOUBLE_EQ(y, 350.0);
  EXPECT_EQ(first->GetDepth(), 200);
  second->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(y, 450.0);
  EXPECT_TRUE(first->IsVisible());
  // The entry command carries the number, text and the mark.
  EXPECT_EQ(first->GetClassCommand().ToString(), "@CSelectItem(number=0, text=\"Go\", selected=false)");
  EXPECT_EQ(second->GetClassCommand().ToString(), "@CSelectItem(number=1, text=\"Stay\", selected=true)");
  // No items: nothing.
  Find("Select")->RemoveAllChildren();
  // The children were removed just before, so an empty parent proves that a node without items
  // adds nothing.
  Run(SelectItemNode(5));
  EXPECT_TRUE(Find("Select")->ChildrenByName().empty());
}

}  // namespace

namespace {

// Loads a game that defines the colours Night and Star, the character Akane with one picture, and
// the music name Theme, which the tests then show or play to see which marks appear.
class SeenMarks : public NodeFixture {
 protected:
  void SetUp() override {
    NodeFixture::SetUp();
    LoadGame("color Night { color = #102030, w = 800, h = 600 }\r\ncolor Star { color = #FFFF00, w = 8, h = 8 }\r\n"
             "char Akane { image Smile { src = \"cg1.png\" } }\r\n",
             "\"log1.png\", \"Night, Star, {true : 'cg1.png'}\"\r\n", "\"log1.png\", \"Theme\"\r\n");
    cg1_ = Path("SVSystem\\cg1.png");
  }
  Path cg1_;
};

// Marks stay once they are set, so the steps that must leave none come before those that set them.
// The character shows the same picture as the sprite after it; in the other order the check for
// "not seen" would fail.
TEST_F(SeenMarks, PicturesOfBacksAndSpritesAreSeenButCharactersAndColoursAreNot) {
  const ShareData& share = GetShareData();
  Run(BackNode(MakeColorValue(0xFF000000u), MakeIntValue(0), MakeIntValue(0), MakeStringValue("Default"),
               MakeStringValue("Default")));
  EXPECT_TRUE(share.SeenImages.empty());
  EXPECT_TRUE(share.SeenDefinitions.empty());
  Run(CharNode("Akane", cg1_.String(), MakeIntValue(0), MakeIntValue(0), MakeIntValue(1000),
               MakeStringValue("Default"), MakeStringValue("Default")));
  EXPECT_FALSE(share.IsImageSeen(cg1_));
  Run(SpriteNode("S", cg1_.String(), MakeIntValue(0), MakeIntValue(0), MakeIntValue(1000),
                 MakeStringValue("Default"), MakeStringValue("Default")));
  EXPECT_TRUE(share.IsImageSeen(cg1_));
  // A colour given by its defined name is marked as a definition, unlike the bare colour value at
  // the start of the test.
  Run(BackNode(MakeStringValue("Night"), MakeIntValue(0), MakeIntValue(0), MakeStringValue("Default"),
               MakeStringValue("Default")));
  EXPECT_TRUE(share.IsDefinitionSeen("Night"));
  Run(SpriteNode("T", "Star", MakeIntValue(0), MakeIntValue(0), MakeIntValue(1000), MakeStringValue("Default"),
                 MakeStringValue("Default")));
  EXPECT_TRUE(share.IsDefinitionSeen("Star"));
}

// The effect runs first, because a mark left by the music would hide whether the effect had set
// one. Name and file are the same in both nodes, so the kind has to decide.
TEST_F(SeenMarks, MusicIsHeardByItsNameAndEffectsNeverMarkIt) {
  const ShareData& share = GetShareData();
  Run(SoundNode(SoundNode::kKindSe, 0, "Theme", Path("SVSystem\\theme.ogg"), 1.0f, 0.0f, 1.0f, false, 0));
  EXPECT_FALSE(share.IsMusicHeard("Theme"));
  Run(SoundNode(SoundNode::kKindBgm, 0, "Theme", Path("SVSystem\\theme.ogg"), 1.0f, 0.0f, 1.0f, true, 0));
  EXPECT_TRUE(share.IsMusicHeard("Theme"));
}

}  // namespace
