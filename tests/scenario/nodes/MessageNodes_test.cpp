// The message, text, face, message-back and balloon nodes.
#include "NodeTestSupport.h"
#include "decor/ImageBase.h"
#include "decors/balloon/BalloonDecor.h"
#include "text/DynamicTextDecor.h"
#include "text/TextDecor.h"

namespace {

Variant S(const char* text) { return MakeStringValue(text); }
Variant I(int32_t v) { return MakeIntValue(v); }

// Gives each test a fresh "Message" tree for the nodes to write into. A test runs a node through
// Run, then reads the result from three places: the decors found by path, the voices the layer
// recorded, and the last block call it was asked to make.
class MessageNodes : public NodeFixture {
 protected:
  // The base SetUp must come first, since it creates layer_ and the stage. The definitions are
  // loaded next, so that the styles, name plates and faces can be looked up once a node runs.
  void SetUp() override {
    NodeFixture::SetUp();
    // Akane has the faces Default and Smile and no other, and Ren has no face entry at all. The
    // face test relies on both gaps.
    LoadGame("face Akane { image Default { src = \"face.png\" } image Smile { src = \"face.png\" } }\r\n");
    // Parents go in before children, because the paths below lead through "Message".
    layer_->AttachAndShow("Message", new StageRoot);
    layer_->AttachAndShow("Message/Name", new StageRoot);
    text_ = new DynamicTextDecor(0, 0, 0, 600, 120);
    layer_->AttachAndShow("Message/Text", text_);
  }
  // The message block as the compiler builds it: face, message, face.
  static MessageNode Message(std::vector<std::string> ids, std::vector<std::string> voices,
                             const std::string& name = "Default") {
    // The text has one <BR>, which is why the block call is expected to say lines=2. Only the
    // plate name varies: "None" asks for no plate and "Bogus" is in no table.
    return MessageNode(ids, "Hello<BR>there", voices, "SC\\", "Default", name, "Default");
  }
  // The one block call, with its name stripped to what follows it.
  std::string LastCall() const { return layer_->calls.empty() ? "" : layer_->calls.back(); }
  // Checks that a node throws and reports exactly one code. What an earlier stop recorded is
  // cleared first, so several calls can follow each other in one test. The node goes straight to
  // the executor, since Run expects success and would also advance the stage.
  void ExpectStop(const AdvNode& node, const char* code) {
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    EXPECT_THROW(ExecuteScenarioNode(node, *layer_), CException);
    EXPECT_EQ(RecordedCodes(), Codes{code});
  }

  // Borrowed from the tree under layer_; this class does not delete it. Don't read it once a test
  // has taken "Message/Text" out of the tree.
  DynamicTextDecor* text_ = nullptr;
};

TEST_F(MessageNodes, OneSpeakerGetsItsStylePlateVoicesAndTheBlock) {
  // The layer returns this length from PlayVoices, so it has to be set before the node runs.
  layer_->voiceLength = 5000;
  Run(Message({"Akane"}, {"SC\\v1.wav"}));
  Decor* plate = Find("Message/Name/Image");
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(static_cast<ImageBase*>(plate)->GetTypeId(), 1001);
  EXPECT_EQ(text_->GetAccumulatedMarkup(), "Hello<BR>there");
  EXPECT_EQ(text_->GetStyle().size, 22);  // the "Akane" style of the char entry
  EXPECT_EQ(text_->GetBasePath(), "SC\\");
  EXPECT_EQ(text_->GetShadowColor(), 0x56FFFFFFu);
  EXPECT_EQ(text_->GetShadowBlend(), 5);
  EXPECT_EQ(layer_->voicesPlayed, std::vector<std::string>{"Akane=SC\\v1.wav"});
  // Five letters in each of the two lines; the <BR> between them isn't counted.
  EXPECT_EQ(layer_->CharacterCount(), 10);
  EXPECT_TRUE(layer_->VoiceStarted());
  EXPECT_TRUE(layer_->VoiceOutlastsText());  // 5 s of voice outlast the typing
  const std::string call = LastCall();
  // rfind from position 0 finds the text only at the very start, so 0 means that the call begins
  // with it. The comparison ends before the measured line height, whose value is not fixed here.
  EXPECT_EQ(call.rfind("AdventureSub.txt:@MessageOut(log=@AddLog(id=\"Akane\", text=\"Hello<BR>there\", "
                       "voice=\"SC\\v1.wav\", name=\"Default\"), voice_wait=false, lines=2, first_line_height=",
                       0),
            0u)
      << call;
  EXPECT_NE(call.find("skip=false)"), std::string::npos);
  // A second message takes the plate away when it has none.
  Run(Message({"Akane"}, {}, "None"));
  // With an empty voice list PlayVoices returns 0 and records nothing, so the voice of the first
  // message no longer counts as started.
  EXPECT_EQ(Find("Message/Name/Image"), nullptr);
  EXPECT_FALSE(layer_->VoiceStarted());
}

// Akane stands first and her own style has size 22, so the 20 of the "Message" style shows that
// the first speaker's style is not taken over. Ids and voices are joined with commas in the same
// order, and the layer pairs them by index.
TEST_F(MessageNodes, TwoSpeakersUseTheMessageStyleAndNoPlate) {
  Run(Message({"Akane", "Ren"}, {"SC\\a.wav", "SC\\r.wav"}));
  EXPECT_EQ(Find("Message/Name/Image"), nullptr);
  EXPECT_EQ(text_->GetStyle().size, 20);
  EXPECT_NE(LastCall().find("log=@AddLog(id=\"Akane,Ren\", text=\"Hello<BR>there\", voice=\"SC\\a.wav,SC\\r.wav\""),
            std::string::npos)
      << LastCall();
  EXPECT_EQ(layer_->voicesPlayed, std::vector<std::string>{"Akane=SC\\a.wav,Ren=SC\\r.wav"});
}

// The change is a sharp one at 10.0: there the wait and the time scale are both 0, while 9.9 still
// has the 200 wait and the normal scale of 1.0.
TEST_F(MessageNodes, TheTopMessageSpeedTypesAtOnce) {
  GetGameConfig().SetMessageSpeed(10.0f);
  Run(Message({}, {}));
  EXPECT_EQ(text_->GetInitialWait(), 0u);
  EXPECT_DOUBLE_EQ(text_->GetTimeScale(), 0.0);
  GetGameConfig().SetMessageSpeed(9.9f);
  Run(Message({}, {}));
  EXPECT_EQ(text_->GetInitialWait(), 200u);
  EXPECT_DOUBLE_EQ(text_->GetTimeScale(), 1.0);
  // This is a copy, so a change takes effect only when it is handed back through SetSettings.
  GameSettings settings = GetGameConfig().Settings();
  settings.IsMessageShadowBlack = true;
  GetGameConfig().SetSettings(settings);
  Run(Message({}, {}));
  // The flag changes colour and blend together: 0x56FFFFFF with blend 5, as in the first test,
  // becomes 0xFF000000 with blend 1.
  EXPECT_EQ(text_->GetShadowColor(), 0xFF000000u);
  EXPECT_EQ(text_->GetShadowBlend(), 1);
  // NodeFixture::SetUp sets the speeds and the voice wait but not this flag, so the test turns it
  // off again itself.
  settings.IsMessageShadowBlack = false;
  GetGameConfig().SetSettings(settings);
}

// The place for the plate is optional, the place for the text is not. An unknown plate name still
// stops the node when "Message/Name" is gone, with one code for a single speaker and another for
// two.
TEST_F(MessageNodes, AMissingNamePlateIsLeftOutAndAMissingTextStops) {
  Find("Message")->RemoveChild(Find("Message/Name"));
  Run(Message({"Akane"}, {}));
  EXPECT_EQ(text_->GetAccumulatedMarkup(), "Hello<BR>there");
  ExpectStop(Message({"Akane"}, {}, "Bogus"), "80072-48");
  ExpectStop(Message({"Akane", "Ren"}, {}, "Bogus"), "80072-63");
  // Removed last, because the first check of this test still reads text_.
  Find("Message")->RemoveChild(Find("Message/Text"));
  ExpectStop(Message({}, {}), "80072-81");
}

// Waiting needs voices, auto mode and no skipping. On top of that, setting 1 doesn't wait, setting
// 2 waits at factor 1.0 but not at 2.0, and setting 3 waits even at 4.0.
TEST_F(MessageNodes, TheVoiceWaitRule) {
  struct Case {
    int voiceWait;
    bool voices, skipping, autoMode;
    double factor;
    bool expected;
  } cases[] = {
      {3, false, false, true, 1.0, false}, {1, true, false, true, 1.0, false}, {2, true, false, true, 1.0, true},
      {2, true, false, true, 2.0, false},  {2, true, true, true, 1.0, false},  {2, true, false, false, 1.0, false},
      {3, true, false, true, 4.0, true},   {3, true, true, true, 1.0, false},  {3, true, false, false, 1.0, false},
  };
  for (const Case& c : cases) {
    GetGameConfig().SetVoiceWait(c.voiceWait);
    layer_->skipping = c.skipping;
    layer_->autoMode = c.autoMode;
    layer_->autoFactor = c.factor;
    EXPECT_EQ(NodeVoiceWait(*layer_, c.voices), c.expected)
        << c.voiceWait << c.voices << c.skipping << c.autoMode << c.factor;
  }
  // Set directly: the value's own sources keep it in range.
  GameSettings settings = GetGameConfig().Settings();
  settings.VoiceWait = 4;
  GetGameConfig().SetSettings(settings);
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(NodeVoiceWait(*layer_, true), CException);
  EXPECT_EQ(RecordedCodes(), Codes{"80092-53"});
  // Without voices the answer is false before the setting matters, so even the value 4 doesn't
  // stop here.
  EXPECT_FALSE(NodeVoiceWait(*layer_, false));
}

TEST_F(MessageNodes, UnnamedTextsAreNumberedAndStepAroundTakenNames) {
  // The counter outlives a single node, so it is set to a known number instead of relying on what
  // ran before.
  UnnamedTextCounter() = 3;
  layer_->AttachAndShow("Space/Text3", new StageRoot);
  layer_->AttachAndShow("Space/Text3_", new StageRoot);
  Run(TextNode("", "", "Free", "SC\\", "Default", "", I(10), I(20), 2000));
  // The decors that hold the taken names are plain StageRoots, so the cast would give null if the
  // lookup met one of those.
  auto* text = dynamic_cast<TextDecor*>(Find("Space/Text3__"));
  ASSERT_NE(text, nullptr);
  // The counter moves on by one per unnamed text, however many "_" were needed: 3 becomes 4
  // although two names were taken.
  EXPECT_EQ(UnnamedTextCounter(), 4);
  double x = 0, y = 0;
  text->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 10.0);
  EXPECT_DOUBLE_EQ(y, 20.0);
  EXPECT_EQ(text->GetDepth(), 2000);
  EXPECT_EQ(text->GetStyle().size, 16);  // "Text"
  EXPECT_EQ(text->GetLogBracket(), 1);
  EXPECT_DOUBLE_EQ(text->GetTimeScale(), 1.0);
  EXPECT_TRUE(text->IsVisible());
  EXPECT_EQ(layer_->TextDecor(), text);
  EXPECT_EQ(LastCall(), "AdventureSub.txt:@TextOut(log=@AddLog(id=\"\", text=\"Free\", voice=\"\", name=\"Default\"), "
                        "voice_wait=false, name=\"Space/Text3__\", skip=false)");
  // A named text keeps its name; the top speed types at once.
  GetGameConfig().SetMessageSpeed(10.0f);
  Run(TextNode("Akane", "SC\\v.wav", "Named", "SC\\", "Default", "Title", I(0), I(0), 2000));
  ASSERT_NE(Find("Space/Title"), nullptr);
  EXPECT_DOUBLE_EQ(static_cast<TextDecor*>(Find("Space/Title"))->GetTimeScale(), 0.0);
  // A text with a name of its own doesn't use up a number.
  EXPECT_EQ(UnnamedTextCounter(), 4);
  // A hundred "_" are the most.
  UnnamedTextCounter() = 7;
  std::string taken = "Space/Text7";
  // The "_" is added after each attach, so 101 names are taken: "Text7" bare and with 1 to 100
  // underscores. No allowed name is left for the node.
  for (int i = 0; i <= 100; ++i, taken += "_") layer_->AttachAndShow(taken, new StageRoot);
  ExpectStop(TextNode("", "", "x", "SC\\", "Default", "", I(0), I(0), 0), "80090-78");
}

TEST_F(MessageNodes, TheSecondFaceNodeRemovesTheFirstOnesFace) {
  Run(FaceNode("Akane", "Default"));
  Decor* face = Find("Face");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetDepth(), 400);
  EXPECT_TRUE(face->IsVisible());
  Run(FaceNode("Akane", "Smile"));
  // Run itself advances by 0 ms. This extra frame lets the exchange finish, after which neither
  // the old face nor the temporary name may remain.
  stage_->Frame(17);
  ASSERT_NE(Find("Face"), nullptr);
  EXPECT_NE(Find("Face"), face);
  EXPECT_EQ(Find("@TempFace"), nullptr);
  // An empty character takes the face away and puts none in its place.
  Run(FaceNode("", ""));
  stage_->Frame(17);
  EXPECT_EQ(Find("Face"), nullptr);
  // "None" and a character without a default face show none.
  Run(FaceNode("Ren", "Default"));
  Run(FaceNode("Akane", "None"));
  stage_->Frame(17);
  EXPECT_EQ(Find("Face"), nullptr);
  // A missing face is forgiven only in the cases above. A face name that a character with faces
  // doesn't have is an error.
  ExpectStop(FaceNode("Akane", "Cry"), "80058-46");
}

TEST_F(MessageNodes, MessageBackHandsTheTablesPictureToTheBlock) {
  layer_->skipping = true;
  Run(MessageBackNode("Default"));
  // The path is read from the table rather than written out, so the test compares the call with
  // whatever form the table keeps.
  EXPECT_EQ(LastCall(), "AdventureSub.txt:@SetMessageBack(image=\"" +
                            SystemTables::Instance().GetMessageBack("Default").path.String() + "\", skip=true)");
}

// On the left half the balloon starts at the speaker, on the right half it ends there; the wide
// ones reach 100 past the speaker. The result is kept on the 800 wide picture: 700 + 100 - 300 =
// 500, 750 would give 550 and is pulled back to 800 - 300 = 500, and 30 - 100 becomes 0.
TEST_F(MessageNodes, BalloonsStandBesideTheirSpeaker) {
  struct Case {
    double px;
    int32_t w;
    int32_t x;
  } cases[] = {{100, 150, 100}, {100, 300, 0}, {700, 300, 500}, {750, 300, 500}, {450, 150, 300}, {30, 250, 0}};
  for (const Case& c : cases) EXPECT_EQ(AutoBalloonX(c.px, c.w), c.x) << c.px << " " << c.w;
}

TEST_F(MessageNodes, ABalloonNextToItsSpeakerAtFiftyWithItsText) {
  layer_->AttachAndShow("Space/Akane", new StageRoot);
  // The speaker must stand in "Space" before the balloon node runs, since the automatic place is
  // worked out from the speaker's position.
  Find("Space/Akane")->SetPosition(100.0, 600.0);
  UnnamedBalloonCounter() = 0;
  Run(BalloonNode("Akane", "", "Hi!", "SC\\", "Default", "", S("Auto"), S("Auto"), S("Front"), I(300), S("Auto"),
                  S("Auto"), S("Auto"), "TapSoft", 3, 0xFF000000u, 0xF5FFFFFFu, false));
  auto* balloon = dynamic_cast<BalloonDecor*>(Find("Space/Balloon0"));
  ASSERT_NE(balloon, nullptr);
  double x = 0, y = 0;
  balloon->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 0.0);  // 100 - 100 for a balloon 300 wide
  EXPECT_DOUBLE_EQ(y, 50.0);
  EXPECT_EQ(balloon->GetDepth(), 1500);
  EXPECT_EQ(balloon->GetPadding().left, 16);
  EXPECT_EQ(balloon->GetPadding().right, 16);
  EXPECT_EQ(balloon->GetPadding().top, 0);
  ASSERT_NE(balloon->FindTextChild(), nullptr);
  // The text lives inside the balloon. The layer keeps the inner text as its current one, while
  // the block call names the balloon.
  EXPECT_EQ(layer_->TextDecor(), balloon->FindTextChild());
  EXPECT_EQ(balloon->FindTextChild()->GetStyle().size, 18);
  EXPECT_EQ(LastCall().rfind("AdventureSub.txt:@TextOut(log=@AddLog(id=\"Akane\", text=", 0), 0u);
  EXPECT_NE(LastCall().find("name=\"Space/Balloon0\", skip=false)"), std::string::npos);
  // Without a speaker on the stage: centred; shape "None" has no margins.
  Run(BalloonNode("", "", "Hm.", "SC\\", "None", "Note", S("Auto"), S("Auto"), I(700), S("Auto"), S("Auto"),
                  S("None"), S("None"), "TapSoft", 3, 0xFF000000u, 0xF5FFFFFFu, false));
  auto* note = dynamic_cast<BalloonDecor*>(Find("Space/Note"));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetPadding().left, 0);
  EXPECT_EQ(note->GetDepth(), 700);
  int32_t w = 0, h = 0;
  note->GetSize(&w, &h);
  note->GetPosition(x, y);
  // The width comes from the text, so the expected place is worked out from it. The division drops
  // half a pixel for an odd width, which the tolerance of 1 takes in.
  EXPECT_NEAR(x, (800 - w) / 2, 1.0);  // the Move keyword "Center"

  EXPECT_DOUBLE_EQ(y, 50.0);
}

TEST_F(MessageNodes, BalloonRecordsTheCompilerShouldHaveRefusedStop) {
  struct Case {
    Variant z, w, h, shape, tail;
    const char* code;
  } cases[] = {
      {S("Front"), S("Auto"), S("Auto"), I(3), S("Auto"), "80042-55"},
      {S("Front"), S("Auto"), S("Auto"), S("Blob"), S("Auto"), "80042-58"},
      {S("Middle"), S("Auto"), S("Auto"), S("Auto"), S("Auto"), "80042-71"},
      {MakeNumberValue(1.5), S("Auto"), S("Auto"), S("Auto"), S("Auto"), "80042-75"},
      {S("Front"), S("Wide"), S("Auto"), S("Auto"), S("Auto"), "80042-93"},
      {S("Front"), MakeNumberValue(1.5), S("Auto"), S("Auto"), S("Auto"), "80042-97"},
      {S("Front"), S("Auto"), S("Tall"), S("Auto"), S("Auto"), "80042-111"},
      {S("Front"), S("Auto"), MakeNumberValue(1.5), S("Auto"), S("Auto"), "80042-115"},
      {S("Front"), S("Auto"), S("Auto"), S("Auto"), S("Left"), "80042-135"},
      {S("Front"), S("Auto"), S("Auto"), S("Auto"), MakeNumberValue(1.5), "80042-139"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ExpectStop(BalloonNode("", "", "x", "SC\\", "Default", "B", S("Auto"), S("Auto"), c.z, c.w, c.h, c.shape, c.tail,
                           "TapSoft", 3, 0xFF000000u, 0xF5FFFFFFu, false),
               c.code);
  }
}

TEST_F(MessageNodes, ABalloonEntersIn300MsUnlessEffectsAreOffOrAtTheTopSpeed) {
  struct Case {
    bool effects;
    float actionSpeed;
    bool running;
  } cases[] = {{true, 1.0f, true}, {false, 1.0f, false}, {true, 10.0f, false}};
  int n = 0;
  for (const Case& c : cases) {
    GetGameConfig().SetIsADVEffect(c.effects);
    GetGameConfig().SetActionSpeed(c.actionSpeed);
    // Each row gets its own name, so the lookup can't find the balloon of an earlier row.
    const std::string name = "B" + std::to_string(n++);
    // The executor is called without Run, so no frame passes and the enter still has its whole
    // time left below.
    ASSERT_TRUE(ExecuteScenarioNode(BalloonNode("", "", "x", "SC\\", "Default", name, S("Auto"), S("Auto"), S("Front"),
                                                S("Auto"), S("Auto"), S("Auto"), S("Auto"), "Fade", 3, 0xFF000000u,
                                                0xF5FFFFFFu, false),
                                    *layer_));
    auto* balloon = dynamic_cast<BalloonDecor*>(Find("Space/" + name));
    ASSERT_NE(balloon, nullptr);
    EXPECT_TRUE(balloon->IsVisible());
    // The balloon's own enter (its text types on its own).
    const TimedOperation* enter = balloon->GetSlot(kFamilyEffect);
    // An empty slot means that no enter is running. The balloon is visible in all three rows, so
    // without the effect it is simply there.
    EXPECT_EQ(enter != nullptr, c.running) << name;
    if (enter != nullptr) EXPECT_EQ(enter->Remaining(), 300);
  }
}

}  // namespace
