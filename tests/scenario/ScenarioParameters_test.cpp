// The scenario binder: what each type code stores, defaults kept for keys
// not given, a key given twice, and base paths at the time of the command.

#include "ScenarioTestSupport.h"
#include "decor/ImageBase.h"
#include "scenario/ScenarioParameters.h"

namespace {

// Gives one command a value for nearly every type code, binds them all in one call to local
// variables and then reads those back. The numeric targets start at something other than the
// expected result, so one that was never written shows up. The exception is real, whose key is
// left out on purpose.
TEST(ScenarioParameters, EachCodeStoresItsValue) {
  ScenarioParseContext context;
  // 0 and 1 are both valid sampling results, so the variable starts at 9 to make a missing write
  // visible.
  uint8_t b = 0, sampling = 9;
  int32_t i = 0, blend = 0;
  float percent = 0, real = 0;
  uint32_t colour = 0;
  std::string text, name;
  CommandValue command, at;
  Variant any;
  EasingFunction curve = nullptr;
  at.SetName("Go");
  at.AddValue("n", MakeIntValue(4));
  command.SetName("test");
  command.AddValue("b", MakeBoolValue(true));
  command.AddValue("i", MakeIntValue(-7));
  command.AddValue("p", MakePercentValue(50.0));
  command.AddValue("c", MakeColorValue(0x80102030u));
  // In Shift_JIS the second byte of this character is 0x5C, the code of the backslash, and the
  // text must still come through unchanged.
  command.AddValue("s", MakeStringValue("表"));
  // A Variant takes a command through SetCommand, so a lambda called on the spot builds the value
  // inside the argument.
  command.AddValue("at", [&] {
    Variant v;
    v.SetCommand(at);
    return v;
  }());
  command.AddValue("any", MakePercentValue(12.5));
  command.AddValue("name", MakeStringValue("a/b.c_9"));
  command.AddValue("step", MakeStringValue("DecAcc5"));
  command.AddValue("blend", MakeStringValue("Lighten"));
  command.AddValue("sampling", MakeStringValue("BieLinear"));
  command.AddValue("i", MakeIntValue(8));  // given twice: the later value stays
  // Keys are matched by name, so their order here need not follow the command's. A declared key
  // may be missing from the command, but a given parameter that no key declares is refused.
  BindCommandParameters(context, command,
                        {Key<kScenarioBool>("b", b), Key<kScenarioInt>("i", i), Key<kScenarioPercent>("p", percent),
                         Key<kScenarioReal>("r", real), Key<kScenarioColor>("c", colour),
                         Key<kScenarioString>("s", text), Key<kScenarioCommand>("at", at),
                         Key<kScenarioAny>("any", any), Key<kScenarioObjectName>("name", name),
                         Key<kScenarioEasing>("step", curve), Key<kScenarioBlend>("blend", blend),
                         Key<kScenarioSampling>("sampling", sampling)});
  EXPECT_EQ(b, 1);
  EXPECT_EQ(i, 8);
  EXPECT_EQ(percent, 50.0f);
  EXPECT_EQ(real, 0.0f);  // not given: the default stays
  EXPECT_EQ(colour, 0x80102030u);
  EXPECT_EQ(text, "表");
  EXPECT_EQ(at.Name(), "Go");
  EXPECT_EQ(any.Kind(), TypeKind::Percent);
  EXPECT_EQ(name, "a/b.c_9");
  EXPECT_EQ(curve, EaseDecAcc5);
  EXPECT_EQ(blend, 19);
  EXPECT_EQ(sampling, 1);
  // The target is passed as a bare pointer and the type code decides what is written through it,
  // so the variable must have the type that goes with the code, a uint8_t for sampling.
  uint8_t nearest = 9;
  ConvertParameterValue(context, kScenarioSampling, &nearest, MakeStringValue("Nearest"));
  EXPECT_EQ(nearest, 0);
  // Every easing name of the table.
  for (const char* n : {"Linear", "AccSin", "Acc2", "Acc3", "Acc4", "Acc5", "DecSin", "Dec2", "Dec3", "Dec4", "Dec5",
                        "AccSig", "DecSig", "AccDec2", "AccDec3", "AccDec4", "AccDec5", "DecAcc2", "DecAcc3",
                        "DecAcc4", "DecAcc5"}) {
    // Set back to null for each name, so the result of the name before cannot pass for this one.
    EasingFunction f = nullptr;
    ConvertParameterValue(context, kScenarioEasing, &f, MakeStringValue(n));
    // This comparison would also hold if both sides were null, so the next line rules that out.
    EXPECT_EQ(f, EasingFromName(n)) << n;
    EXPECT_NE(f, nullptr) << n;
  }
}

// An empty key list accepts a command without parameters and throws as soon as there is one.
TEST(ScenarioParameters, AHandlerWithoutKeysRefusesAnyParameter) {
  ScenarioParseContext context;
  CommandValue none;
  none.SetName("x");
  EXPECT_NO_THROW(BindCommandParameters(context, none, std::vector<ScenarioParam>()));
  none.AddValue("a", MakeIntValue(1));
  // The boxes stay recorded until cleared, so both resets come right before the call whose single
  // box is checked.
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  EXPECT_THROW(BindCommandParameters(context, none, std::vector<ScenarioParam>()), CException);
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-813"}));
}

TEST_F(ScenarioFixture, FileValuesJoinTheBasePathInForceAtTheCommand) {
  // The image file of a decor command: joined to the general base path of
  // its line, not to a later one.
  ASSERT_TRUE(CompileText("@image name=\"a\", image=\"p.png\"\r\n#base_path \"Sub\"\r\n@image name=\"b\", image=\"p.png\"\r\n"));
  // The unit also holds page markers and other entries, so the insert operations are filtered out
  // by their class. They keep the order of the script: index 0 is the line before the directive,
  // index 1 the one after it.
  std::vector<const InsertChildOperation*> inserts;
  for (int i = 0; i < Unit().EntryCount(); ++i) {
    if (auto* op = dynamic_cast<const InsertChildOperation*>(Unit().EntryAt(i)->GetInstruction())) inserts.push_back(op);
  }
  ASSERT_EQ(inserts.size(), 2u);
  const auto* a = dynamic_cast<const ImageBase*>(inserts[0]->GetPrototype());
  const auto* b = dynamic_cast<const ImageBase*>(inserts[1]->GetPrototype());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The path starts with SC because that is the folder of the compiled top file, and "Sub" is
  // added below it for the second picture only.
  EXPECT_EQ(a->GetPath().Text(), "SC\\p.png");
  EXPECT_EQ(b->GetPath().Text(), "SC\\Sub\\p.png");
}

}  // namespace
