// Every refusal of the scenario compiler and of its picture, transform,
// decor, action and flip commands, by the Code line of its box: one row per
// numbered line, with the further boxes a failure reports once more.

#include <initializer_list>

#include "ScenarioTestSupport.h"
#include "core/CrlfScanner.h"
#include "core/OperatorTable.h"
#include "scenario/ScenarioCommandTables.h"
#include "scenario/ScenarioErrors.h"
#include "scenario/ScenarioParameters.h"

namespace {

// One row of a refusal table: a script that must not compile and the full list of its boxes. When
// a failure is reported again further out, the inner box comes first, as with an include of
// "oops", which gives 80096-190 for the text and then 80096-156 for the include.
struct Refusal {
  const char* main;      // "SC\Main.txt" (lines separated by "\n", written with CR LF)
  Codes codes;           // the boxes in order
  const char* sub = "";  // "SC\Sub.txt", when not empty
};

class ScenarioRefusals : public ScenarioFixture {
 protected:
  // Each row must fail to compile and must record exactly the listed boxes in that order, so an
  // additional box fails as well as a missing one. The checks are not fatal, so the remaining rows
  // still run and the caller gets control back to undo what it changed.
  void Run(const std::vector<Refusal>& rows) {
    for (const Refusal& row : rows) {
      SCOPED_TRACE(row.main);
      Files others;
      // Without a second text no Sub.txt is packed at all, which is different from packing an
      // empty one.
      if (*row.sub != '\0') others.push_back({"Sub.txt", CrLfText(row.sub)});
      EXPECT_FALSE(CompileText(CrLfText(row.main), others));
      EXPECT_EQ(RecordedCodes(), row.codes);
    }
  }
};

TEST_F(ScenarioRefusals, LinesOfTheFile) {
  // Where names are concerned the code tells the case: @wait_action and @call are known but
  // refused at top level, @oselect is a refused block command and @nope is unknown. Labels are
  // shared between a file and its includes, so "*a" in Sub.txt clashes with the one in Main.txt,
  // and the failed include then adds its own box. An include cycle adds no such box.
  Run({
      {"-move", {"80096-181"}},
      {"\\", {"80096-185"}},
      {"text outside a body", {"80096-190"}},
      {"表示", {"80096-190"}},  // a 0x5C trail byte is no "\"
      {"@", {"80096-496"}},
      {"@ 5", {"80096-496"}},
      {"@wait_action", {"80096-512"}},
      {"@call", {"80096-512"}},
      {"@oselect", {"80096-526"}},
      {"@nope", {"80096-532"}},
      {"*=x", {"80096-675"}},
      {"*", {"80096-680"}},
      {"*a b", {"80096-683"}},
      {"*a\n*a", {"80096-686"}},
      {"*a\n#include \"Sub.txt\"", {"80096-686", "80096-156"}, "*a"},
      {"#", {"80096-390"}},
      {"#include", {"80096-397"}},
      {"#base_path 5", {"80096-409"}},
      {"#base_path_back", {"80096-426"}},
      {"#base_path_char", {"80096-433"}},
      {"#base_path_sprite", {"80096-440"}},
      {"#base_path_se", {"80096-447"}},
      {"#base_path_bgm", {"80096-454"}},
      {"#base_path_voice", {"80096-461"}},
      {"#base_path_face", {"80096-468"}},
      {"#base_path_message_name", {"80096-475"}},
      {"#base_path_log_name", {"80096-482"}},
      {"#include \"Missing.txt\"", {"80096-144"}},
      {"#include \"Sub.txt\"", {"80096-190", "80096-156"}, "oops"},
      // A file that includes itself, directly or through another file.
      {"#include \"Main.txt\"", {"80096-148"}},
      // The refusal of the include chain is the only box: no file of the
      // chain adds the box of a failed include.
      {"#include \"Sub.txt\"", {"80096-148"}, "#include \"Main.txt\""},
  });
}

// A known name whose handler was taken away is an internal fault of the
// tables, not passed over.
TEST_F(ScenarioRefusals, KnownNameWithoutHandler) {
  // The tables are filled before the handlers are read, so the saved pointers are the ones to put
  // back.
  RegisterScenarioCommands();
  const ScenarioCommandHandler trace = FindScenarioCommand(kScenarioTopLevel, "trace")->handler;
  // Block commands keep their handler in the block field, top-level commands in the handler field,
  // so each is saved from its own field and restored with its own install function.
  const ScenarioBlockHandler message = FindScenarioCommand(kScenarioBlock, "message")->block;
  InstallScenarioCommand(kScenarioTopLevel, "trace", nullptr);
  InstallScenarioBlock("message", nullptr);
  Run({
      {"@trace", {"80096-150"}},
      {"@message", {"80096-150"}},
  });
  // The tables outlive the test, so both handlers must return before anything else compiles. The
  // compile that follows shows that they work again: "x" is the body of the message and the
  // backslash line ends it.
  InstallScenarioCommand(kScenarioTopLevel, "trace", trace);
  InstallScenarioBlock("message", message);
  EXPECT_TRUE(CompileText(CrLfText("@trace\n@message\nx\n\\")));
}

// Includes nested deeper than the cap are refused with one box, not one
// per file of the chain; a chain within it compiles. A cycle as long as the
// cap is refused with one box too, and a fault inside the chain's last file
// keeps its box and that of the include that failed.
TEST_F(ScenarioRefusals, IncludeDepthIsCapped) {
  // Files F0 .. F(files - 1), each including the next; the last one holds
  // `last`.
  auto chain = [this](int files, const std::string& last) {
    Files packed;
    for (int i = 0; i < files; ++i) {
      // Every file but the last includes its successor. With files = 2, F0 holds the include of
      // F1.txt and F1 holds the text passed as last.
      const std::string next = i + 1 < files ? "#include \"F" + std::to_string(i + 1) + ".txt\"\r\n" : last;
      packed.push_back({"F" + std::to_string(i) + ".txt", next});
    }
    WritePack("SC", packed);
    // The chain starts at F0.txt and not at Main.txt, so the pack is written by hand and Compile
    // is called with the path.
    return Compile("SC\\F0.txt");
  };
  // The cap counts files with the top file among them: a chain of exactly that many compiles, and
  // one more is refused.
  EXPECT_TRUE(chain(kMaxScenarioIncludeDepth, ""));
  EXPECT_EQ(RecordedCodes(), Codes{});
  EXPECT_FALSE(chain(kMaxScenarioIncludeDepth + 1, ""));
  EXPECT_EQ(RecordedCodes(), Codes{"80096-149"});
  // The last allowed file includes the first again, which breaks both rules at once. The box is
  // that of the cycle and not that of the depth, so the cycle is checked first.
  EXPECT_FALSE(chain(kMaxScenarioIncludeDepth, "#include \"F0.txt\"\r\n"));
  EXPECT_EQ(RecordedCodes(), Codes{"80096-148"});
  // An ordinary fault in the last file does add the box of the include, unlike the two refusals
  // above.
  EXPECT_FALSE(chain(2, "oops\r\n"));
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-190", "80096-156"}));
}

TEST_F(ScenarioRefusals, ParameterLists) {
  // Each of these faults shows two boxes, first the one that names the fault in the list and then
  // 80096-766 for the list as a whole. In the last row the first line is valid, so both boxes come
  // from the second.
  Run({
      {"@wait 5", {"80096-721", "80096-766"}},
      {"@wait time=1,", {"80096-723", "80096-766"}},
      {"@wait time 1", {"80096-738", "80096-766"}},
      {"@wait time=1 time=2", {"80096-752", "80096-766"}},
      // The literal reader shows its own box (no value at the end of the
      // line; a bare word) before the 766 one.
      {"@wait time=", {"20119-131", "80096-766"}},
      {"@wait time=1\n@wait time=bad", {"20119-103", "80096-766"}},
  });
}

TEST_F(ScenarioRefusals, Binding) {
  // The binder tells three faults apart: a key the command does not declare, a value of the wrong
  // kind, and a string that is not in the table. For blend these last two are 80096-935 for the
  // number 1 and 80096-940 for "Plain". Integers are not rounded from 1.5 or taken from 50%, and
  // table names are case sensitive, so "linear" and "nearest" are refused.
  Run({
      {"@wait nope=1", {"80096-813"}},
      {"@action time=1", {"80096-813"}},
      {"@flip\n-move time=1", {"80096-813"}},
      {"@move rel=1", {"80096-841"}},
      {"@wait time=1.5", {"80096-847"}},
      {"@wait time=50%", {"80096-847"}},
      {"@node name=\"a\", tempo=50", {"80096-859"}},
      {"@color name=\"a\", color=1", {"80096-865"}},
      {"@move name=1", {"80096-871"}},
      {"@request at=1", {"80096-962"}},
      {"@node name=1", {"80096-877"}},
      {"@image name=\"a\", image=1", {"80096-885"}},
      {"@move step=1", {"80096-899"}},
      {"@move step=\"linear\"", {"80096-925"}},
      {"@color name=\"a\", blend=1", {"80096-935"}},
      {"@color name=\"a\", blend=\"Plain\"", {"80096-940"}},
      {"@image name=\"a\", image=\"p.png\", sampling=1", {"80096-949"}},
      {"@image name=\"a\", image=\"p.png\", sampling=\"nearest\"", {"80096-956"}},
  });
  // Run compares codes only, so one script is compiled again to read its caption.
  EXPECT_FALSE(CompileText(CrLfText("@color name=\"a\", blend=\"Plain\"")));
  EXPECT_EQ(RecordedCaptions(), (std::vector<std::string>{"Internal Error"}));
}

// Codes no command declares: run through the binder directly.
TEST_F(ScenarioRefusals, CodesNoCommandUses) {
  ScenarioParseContext context;
  struct Row {
    int code;
    Variant value;
    const char* expected;
  };
  // One float serves as the target for all rows, because each of them is refused. Its type matters
  // only for the real conversion at the end.
  float real = 0;
  // A real takes a number value and not an integer, so 1 is refused here while 0.1 is accepted
  // below. The codes 16 and 0 belong to no type and end in the same box.
  const Row rows[] = {{kScenarioReal, MakeIntValue(1), "80096-853"},
                      {kScenarioRefused, MakeIntValue(1), "80096-971"},
                      {16, MakeIntValue(1), "80096-975"},
                      {0, MakeIntValue(1), "80096-975"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    // The converter is called directly, without the compile step, so the record is cleared by hand
    // before each row.
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    EXPECT_THROW(ConvertParameterValue(context, row.code, &real, row.value), CException);
    EXPECT_EQ(RecordedCodes(), (Codes{row.expected}));
  }
  ConvertParameterValue(context, kScenarioReal, &real, MakeNumberValue(0.1));
  // The value is given as a double and stored as a float, so it is compared with 0.1f. The double
  // 0.1 would not be equal.
  EXPECT_EQ(real, 0.1f);
}

TEST_F(ScenarioRefusals, LineReadersCalledOnTheWrongLine) {
  // The line loop calls each reader only on its own first character; called
  // elsewhere they refuse with their own lines.
  OperatorTable table;
  table.RegisterDefaults();
  struct Row {
    const char* text;
    // Picks the reader to call: 0 for the command line, 1 for the directive, 2 for the label line.
    int reader;
    const char* expected;
  };
  // The command reader has a separate code for a wrong first character, 80096-492, apart from the
  // 80096-496 for a missing name. The label reader answers with 80096-675, the same code that
  // "*=x" gives.
  const Row rows[] = {{"x", 0, "80096-492"}, {"x", 1, "80096-386"}, {"x", 2, "80096-675"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    const std::string text = row.text;
    CrlfScanner scanner(text, true);
    scanner.SetOperatorTable(table);
    ScenarioParseContext context;
    ScriptFunction unit;
    // The macro takes a single statement, so the braces bundle the three conditions, of which one
    // holds in each row.
    EXPECT_THROW(
        {
          if (row.reader == 0) context.ReadCommandLine(scanner, unit);
          if (row.reader == 1) context.ReadDirective(scanner, unit);
          if (row.reader == 2) context.ReadLabelLine(scanner, unit);
        },
        CException);
    EXPECT_EQ(RecordedCodes(), (Codes{row.expected}));
  }
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  ScenarioParseContext context;
  ProgramModule program;
  // The empty path is refused with its own code, before it could count as a file that is not
  // found. That case follows below and gives 80096-114, while a missing include gives 80096-144.
  EXPECT_THROW(context.Compile(Path(""), &program, nullptr, true), CException);
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-69"}));
  EXPECT_FALSE(Compile("SC\\Missing.txt"));
  EXPECT_EQ(RecordedCodes(), (Codes{"80096-114"}));
}

// The captions: "Internal Error" for the lines the tables mark internal,
// "Script Error" for the report of a failed include, else "Sintax Error";
// each box with its own message.
TEST_F(ScenarioRefusals, Captions) {
  using Captions = std::vector<std::string>;
  // A failure with two boxes has two captions, in the order the boxes were shown. The fault in the
  // included file is a "Sintax Error", and the include that failed because of it is a "Script
  // Error".
  const std::pair<const char*, Captions> rows[] = {
      {"@back obj=1", {"Internal Error"}},
      {"@reset back=1", {"Internal Error"}},
      {"@action\n-back obj=1", {"Internal Error"}},
      {"@flip\n-back obj=1", {"Internal Error"}},
      {"@color name=\"a\", blend=\"Plain\"", {"Internal Error"}},
      // The expression parser shows its own box before the handler's.
      {"@if exp=\"1+\"", {"Sintax Error", "Internal Error"}},
      {"@operate exp=\"$x\"", {"Internal Error"}},
      {"#include \"Sub.txt\"", {"Sintax Error", "Script Error"}},
      {"@wait time=1,", {"Sintax Error", "Sintax Error"}},
  };
  for (const auto& [text, captions] : rows) {
    SCOPED_TRACE(text);
    // Sub.txt is packed for every row although only one includes it, since a file that is not
    // included has no effect.
    EXPECT_FALSE(CompileText(CrLfText(text), {{"Sub.txt", CrLfText("oops")}}));
    EXPECT_EQ(RecordedCaptions(), captions);
    const std::vector<std::string> boxes = platform::RecordedBoxes();
    // The comparison of captions above is not fatal, so the lists may differ in length here. The
    // loop stops at the shorter one and reads past neither.
    for (size_t i = 0; i < boxes.size() && i < captions.size(); ++i) {
      const std::string message = captions[i] == "Internal Error"  ? "内部で不正な処理を行いました"
                                  : captions[i] == "Script Error" ? "スクリプト処理中に不正な処理を行いました"
                                                                  : "スクリプト解析中に不正な処理を行いました";
      // A bar separates the parts of a recorded box, so searching with the bar in front finds the
      // message only at the start of a part.
      EXPECT_NE(boxes[i].find("|" + message), std::string::npos) << i;
    }
  }
}

TEST_F(ScenarioRefusals, BlockLines) {
  // Block lines take one hyphen and a name, so "--move" and "-5" fail before any lookup. In an
  // action block, -message and -reset are known but refused while -balloon is unknown. In a flip
  // block -balloon and -wait are known but refused, and only a name like "nope" is unknown there.
  Run({
      {"@action\n--move", {"80096-549"}},
      {"@action\n-5", {"80096-553"}},
      {"@action\n-message", {"80096-569"}},
      {"@action\n-reset", {"80096-569"}},
      {"@action\n-balloon", {"80096-578"}},
      {"@flip\n--move", {"80096-596"}},
      {"@flip\n-5", {"80096-600"}},
      {"@flip\n-balloon", {"80096-616"}},
      {"@flip\n-wait", {"80096-616"}},
      {"@flip\n-nope", {"80096-624"}},
  });
}

TEST_F(ScenarioRefusals, ObjectNames) {
  // The check looks at the name byte by byte and gives each forbidden character its own code, so
  // the box shows which one it met.
  Run({
      {"@node name=\"\"", {"80100-170"}},
      {"@node name=\"a,b\"", {"80100-194"}},
      {"@node name=\"a*b\"", {"80100-198"}},
      {"@node name=\"a b\"", {"80100-202"}},
      {"@node name=\"a-b\"", {"80100-214"}},
  });
  // Bytes a quoted string cannot hold, through the check itself.
  const std::pair<std::string, const char*> rows[] = {
      {std::string("a\x81", 2), "80100-183"}, {"a\tb", "80100-206"}, {"a\rb", "80100-210"}, {"a\nb", "80100-210"}};
  // The first row ends in 0x81, a Shift_JIS lead byte without its second byte. The string is built
  // with an explicit length of 2, and CR and LF share one code.
  for (const auto& [name, expected] : rows) {
    platform::ClearRecordedBoxes();
    ResetErrorFlagsForTesting();
    EXPECT_THROW(CheckObjectName(name), CException);
    EXPECT_EQ(RecordedCodes(), (Codes{expected}));
  }
  // In Shift_JIS the characters used here have 0x5C as their second byte. It must be taken as part
  // of the character and not as a backslash, so these names are accepted.
  for (const std::string& name : {std::string("Ab_9/x.y"), std::string("表ソ"), std::string("\x81\x5C")}) {
    EXPECT_NO_THROW(CheckObjectName(name));
  }
}

TEST_F(ScenarioRefusals, PictureCommandsAtTopLevel) {
  // The rest of each line is valid, so only the parameter under test can fail. "bg1", "spr" and
  // the character "A" are known names, while "B" and the "sad" of "A" are not. A name with an
  // extension and one without fail with different codes, as "nope.png" and "nope" do for @sprite.
  Run({
      {"@back obj=1", {"80100-270"}},
      {"@back", {"80100-265"}},
      {"@back obj=\"nope.png\"", {"80100-258"}},
      {"@back obj=\"bg1\", effect=\"Nope\"", {"80100-273"}},
      {"@back obj=\"bg1\", time=-1", {"80100-275"}},
      {"@back obj=#000000, y=\"L\"", {"20228-321"}},
      {"@char name=\"B\"", {"80100-322"}},
      {"@char name=\"A\", obj=\"nope.png\"", {"80100-328"}},
      {"@char name=\"A\", obj=\"sad\"", {"80100-335"}},
      {"@char name=\"A\", effect=\"Nope\"", {"80100-338"}},
      {"@char name=\"A\", time=-1", {"80100-340"}},
      {"@char name=\"A\", z=1.5", {"80101-68"}},
      {"@sprite obj=\"spr\", z=50%", {"80101-68"}},
      {"@sprite obj=\"nope.png\"", {"80100-392"}},
      {"@sprite obj=\"nope\"", {"80100-399"}},
      {"@sprite obj=\"spr\", effect=\"Nope\"", {"80100-402"}},
      {"@sprite obj=\"spr\", time=-1", {"80100-404"}},
      {"@reset back=1", {"80100-926"}},
      {"@reset back=\"nope\"", {"80100-921"}},
      {"@reset back=\"nope.png\"", {"80100-914"}},
      {"@reset effect=\"Nope\"", {"80100-929"}},
      {"@reset time=-1", {"80100-931"}},
  });
}

TEST_F(ScenarioRefusals, TransformAndOtherCommandsAtTopLevel) {
  // Each command checks its time and effect in its own handler, so the same mistake has a
  // different code each time: time=-1 is 80100-702 for @move and 80100-766 for @zoom.
  Run({
      {"@delete effect=\"Nope\"", {"80100-662"}},
      {"@delete time=-1", {"80100-664"}},
      {"@move time=-1", {"80100-702"}},
      {"@depth effect=\"Nope\"", {"80100-733"}},
      {"@zoom time=-1", {"80100-766"}},
      {"@rotate time=-1", {"80100-796"}},
      {"@opaque time=-1", {"80100-825"}},
      {"@wait time=-1", {"80100-881"}},
  });
}

TEST_F(ScenarioRefusals, DecorCommands) {
  // Width and height are checked apart, with a code for each that is missing. @outline gives
  // 80100-613 without w and 80100-614 without h. The part list is split at its commas, and the
  // empty piece in "Left,,Top" is refused. Names are case sensitive here too, as "left" and "fade"
  // show.
  Run({
      {"@node", {"80100-73"}},
      {"@node name=\"a\", propagation=\"x\"", {"80100-106"}},
      {"@node name=\"a\", propagation=1", {"80100-127"}},
      {"@node name=\"a\", hit=\"rect\"", {"80100-143"}},
      {"@image name=\"a\"", {"80100-470"}},
      {"@frame name=\"a\", outline_shape=\"Nope\"", {"80100-538"}},
      {"@frame name=\"a\", outline_part=\"left\"", {"80100-553"}},
      {"@outline name=\"a\", w=1, h=1, part=\"Left,,Top\"", {"80100-605"}},
      {"@outline name=\"a\", w=1, h=1, shape=\"fade\"", {"80100-609"}},
      {"@outline name=\"a\", h=1", {"80100-613"}},
      {"@outline name=\"a\", w=1", {"80100-614"}},
      {"@window name=\"a\", h=1", {"80100-637"}},
      {"@window name=\"a\", w=1", {"80100-638"}},
  });
}

TEST_F(ScenarioRefusals, ActionLines) {
  // These repeat mistakes of the top-level commands but expect codes that begin with 80098,
  // because the action block has handlers of its own for these names. A change to a check at top
  // level therefore does not reach the block by itself.
  Run({
      {"@action\n-back obj=1", {"80098-84"}},
      {"@action\n-back obj=\"nope\"", {"80098-79"}},
      {"@action\n-back obj=\"nope.png\"", {"80098-72"}},
      {"@action\n-back obj=\"bg1\", effect=\"Nope\"", {"80098-87"}},
      {"@action\n-back obj=\"bg1\", time=-1", {"80098-89"}},
      {"@action\n-char name=\"B\"", {"80098-127"}},
      {"@action\n-char name=\"A\", obj=\"nope.png\"", {"80098-133"}},
      {"@action\n-char name=\"A\", obj=\"sad\"", {"80098-140"}},
      {"@action\n-char name=\"A\", effect=\"Nope\"", {"80098-143"}},
      {"@action\n-char name=\"A\", time=-1", {"80098-145"}},
      {"@action\n-sprite obj=\"nope.png\"", {"80098-188"}},
      {"@action\n-sprite obj=\"nope\"", {"80098-195"}},
      {"@action\n-sprite obj=\"spr\", effect=\"Nope\"", {"80098-198"}},
      {"@action\n-sprite obj=\"spr\", time=-1", {"80098-200"}},
      {"@action\n-delete effect=\"Nope\"", {"80098-227"}},
      {"@action\n-delete time=-1", {"80098-229"}},
      {"@action\n-clear effect=\"Nope\"", {"80098-250"}},
      {"@action\n-clear time=-1", {"80098-252"}},
      {"@action\n-move time=-1", {"80098-282"}},
      {"@action\n-zoom time=-1", {"80098-332"}},
      {"@action\n-rotate time=-1", {"80098-360"}},
      {"@action\n-opaque time=-1", {"80098-388"}},
      {"@action\n-wait time=-1", {"80098-407"}},
      {"@action\n-wait_action action=\"move\"", {"80098-435"}},
  });
}

TEST_F(ScenarioRefusals, FlipLines) {
  // Effect and time belong to the @flip line, so they are tested there and not on the picture
  // lines inside the block, where only the object or the name can be wrong. As in the action
  // block, the picture checks have their own codes, here beginning with 80099.
  Run({
      {"@flip effect=\"Nope\"", {"80099-38"}},
      {"@flip time=-1", {"80099-40"}},
      {"@flip\n-back obj=1", {"80099-90"}},
      {"@flip\n-back obj=\"nope\"", {"80099-85"}},
      {"@flip\n-back obj=\"nope.png\"", {"80099-78"}},
      {"@flip\n-char name=\"B\"", {"80099-123"}},
      {"@flip\n-char name=\"A\", obj=\"nope.png\"", {"80099-129"}},
      {"@flip\n-char name=\"A\", obj=\"sad\"", {"80099-136"}},
      {"@flip\n-sprite obj=\"nope.png\"", {"80099-174"}},
      {"@flip\n-sprite obj=\"nope\"", {"80099-181"}},
  });
}

}  // namespace
