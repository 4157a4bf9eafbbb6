// The message, text and balloon blocks (checks in step order, names and
// files resolved, one page per block) and the log and message-window
// commands.

#include "scenario/ScenarioTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class MessageBlocks : public ScenarioFixture {
 protected:
  void SetUp() override {
    ScenarioFixture::SetUp();
    AddGameEntries();
  }
  // The files hold only "x" and blocks naming them still compile, so a compile needs them to exist
  // but not to hold real sound or picture data.
  bool CompileBlocks(const std::string& main) {
    return CompileText(main, {{"a.ogg", "x"}, {"b.ogg", "x"}, {"f.png", "x"}, {"n.png", "x"}});
  }
  // Pictures appear in the entries under the text that Path makes of them, so the expected name is
  // built the same way. Voices are compared with fixed lower-case text such as "sc\a.ogg".
  static std::string Absolute(const char* file) { return Path(file).String(); }
};

TEST_F(MessageBlocks, AMessageIsAPageOfItsOwnBetweenItsFaces) {
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@message", "hello", "\\"})));
  // Body leaves out the opening "PageBegin 0" and the closing "PageWait" call with its page end,
  // so Body()[i] is the unit's entry i + 1. The face is set before the message and emptied after
  // it, both inside page 1.
  EXPECT_EQ(Body(), (Lines{"PageEnd 0", "PageBegin 1", "Face [] [Default]",
                           "Message {} [hello] {} SC\\ Default Default Default", "Face [] []", "PageEnd 1",
                           "PageBegin 2"}));
  // A body of three lines holds two "<BR>".
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@message id=\"A\"", "one", "two", "three", "\\"})));
  EXPECT_EQ(Body()[3], "Message {A} [one<BR>two<BR>three] {} SC\\ Default Default Default");
}

TEST_F(MessageBlocks, SeveralSpeakersNeedTheirVoicesAndNoDefaults) {
  // With two speakers "None" has to be written for all three names: leaving one out falls back to
  // the default, which is refused for more than one speaker.
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@message id=\"A,B\", voice=\"a.ogg,b.ogg\", log_name=\"None\", face=\"None\", "
                               "message_name=\"None\"",
                               "hi", "\\"})));
  EXPECT_EQ(Body(), (Lines{"PageEnd 0", "PageBegin 1", "Face [A,B] [None]",
                           "Message {A,B} [hi] {sc\\a.ogg,sc\\b.ogg} SC\\ None None None", "Face [] []", "PageEnd 1",
                           "PageBegin 2"}));
  // Pictures for all three, given as files.
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@message id=\"A,B\", voice=\"a.ogg,b.ogg\", log_name=\"n.png\", face=\"f.png\", "
                               "message_name=\"n.png\"",
                               "hi", "\\"})));
  const std::string n = Absolute("SC\\n.png");
  EXPECT_EQ(Body()[2], "Face [A,B] [" + Absolute("SC\\f.png") + "]");
  // The face's file shows up only in the Face entry. The message's three name fields all hold
  // "n.png".
  EXPECT_EQ(Body()[3], "Message {A,B} [hi] {sc\\a.ogg,sc\\b.ogg} SC\\ " + n + " " + n + " " + n);
}

// Face names belong to a speaker: "smile" is known for "A" and refused for "B".
TEST_F(MessageBlocks, FacesOfOneSpeaker) {
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@message id=\"A\", face=\"smile\"", "x", "\\"})));
  EXPECT_EQ(Body()[2], "Face [A] [smile]");
  EXPECT_FALSE(CompileBlocks(CrLfLines({"@message id=\"B\", face=\"smile\"", "x", "\\"})));
  EXPECT_EQ(RecordedCodes(), (Codes{"80101-559"}));
}

TEST_F(MessageBlocks, TextBlocks) {
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@text", "free", "\\", "@text id=\"A\", voice=\"a.ogg\", log_name=\"n.png\", "
                                                      "name=\"t1\", x=\"Center\", y=10, z=5",
                               "words", "\\", "@text voice=\"b.ogg\", x=50%", "v", "\\"})));
  const Lines body = Body();
  // Each text adds five entries (page end, page begin, the text, page end, page begin), so three
  // blocks make 15 and the texts stand at 2, 7 and 12. The size is asserted first because the
  // indexes below depend on it.
  ASSERT_EQ(body.size(), 15u);
  // Without arguments the name is empty, which leaves the two spaces, and x, y and z are 0, 0 and
  // 2000.
  EXPECT_EQ(body[2], "Text {} [free] {} SC\\ Default  0 0 2000");
  EXPECT_EQ(body[7], "Text {A} [words] {sc\\a.ogg} SC\\ " + Absolute("SC\\n.png") + " t1 \"Center\" 10 5");
  // A voice without a speaker is accepted in a text.
  EXPECT_EQ(body[12].substr(0, 24), "Text {} [v] {sc\\b.ogg} S");
}

TEST_F(MessageBlocks, BalloonBlocks) {
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@balloon", "b", "\\"})));
  // After the empty name come x, y, z, w, h, shape and tail, then the effect, the rim shape, the
  // rim colour and the body colour. The default body colour is not opaque: its alpha is F5.
  EXPECT_EQ(Body()[2], "Balloon {} [b] {} Default  \"Auto\" \"Auto\" \"Front\" \"Auto\" \"Auto\" \"Auto\" \"Auto\" "
                       "TapSoft 3 FF000000 F5FFFFFF");
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@balloon id=\"A\", voice=\"a.ogg\", name=\"b1\", x=10, y=\"InTop\", z=\"Back\", w=200, "
                               "h=\"Auto\", shape=@Auto(n=1), tail=0, effect=\"Fade\", rim_shape=\"None\", "
                               "rim_color=#102030, body_color=#405060",
                               "c", "\\", "@balloon z=3, tail=\"None\", x=\"Auto\", y=\"Auto\", shape=\"Auto\"", "d",
                               "\\"}))) << ::testing::PrintToString(RecordedCodes());
  const Lines body = Body();
  // A colour written with six digits becomes opaque, so #102030 reads FF102030. The rim shape
  // "None" prints as 1, where the default prints as 3.
  EXPECT_EQ(body[2], "Balloon {A} [c] {sc\\a.ogg} Default b1 10 \"InTop\" \"Back\" 200 \"Auto\" @Auto(n=1) 0 Fade 1 "
                     "FF102030 FF405060");
  // The 40 characters end after y, so for z=3 and tail="None" this block shows only that they
  // compile.
  EXPECT_EQ(body[7].substr(0, 40), "Balloon {} [d] {} Default  \"Auto\" \"Auto\"");
  // Entry 3 of the unit is Body()[2], the first balloon.
  const auto* balloon = dynamic_cast<const BalloonNode*>(Unit().EntryAt(3)->GetInstruction());
  ASSERT_NE(balloon, nullptr);
  // The shape's command value is kept whole.
  EXPECT_EQ(balloon->Shape().Kind(), TypeKind::Command);
  EXPECT_EQ(balloon->Shape().Command()->ParamCount(), 1);
}

TEST_F(MessageBlocks, LogAndMessageWindowCommandsAddNoPages) {
  ASSERT_TRUE(CompileBlocks(CrLfLines({"@log_title id=\"Ep1\"", "@log_text text=\"plain\"", "@log_text id=\"A\", text=\"said\"",
                               "@log_border", "@message_back image=\"Night\"", "@message_back"})));
  // Six commands give exactly six entries with no page marker among them. A message_back without
  // an image is accepted and carries an empty name.
  EXPECT_EQ(Body(), (Lines{"LogTitle Ep1", "LogText [] [plain]", "LogText [A] [said]", "LogBorder",
                           "MessageBack [Night]", "MessageBack []"}));
}

}  // namespace
