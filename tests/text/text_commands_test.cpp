// CreateText and CreateDynamicText through the compiler: the entries they
// append, the settings of their prototypes in the order that decides which
// value wins, keyword and size errors, and a dynamic text created, fed and
// typed on the headless stage.
#include "text/TextCommands.h"

#include <gtest/gtest.h>

#include "platform/MessageBox.h"

#include "commands/CommandHandlers.h"
#include "commands/TreeOperations.h"
#include "core/Error.h"
#include "core/Path.h"
#include "decor/HeadlessStage.h"
#include "script/vm/DecorOperations.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "text/DynamicTextDecor.h"
#include "text/TextDecor.h"
#include "text/TextStyle.h"
#include "text/style_support.h"
#include "text/text_support.h"

namespace {

class TextCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    texttest::UseHandFont("text_commands");
    InstallObjectCommandHandlers();
    InstallTextCommandHandlers();
    texttest::UseBigStyleTable();
  }
  void TearDown() override {
    TextStyleTable::Instance().Clear();
    RegisterEditTextChildFactory(nullptr);
  }
  bool Compile(const std::string& statements, ProgramModule& module) {
    texttest::ResetBoxes();
    try {
      ScriptCompiler compiler(nullptr, nullptr, 500);
      compiler.CompileSource("motion M() { " + statements + " }", Path("Script\\Main.txt"), &module, false);
    } catch (CException&) {
      return false;
    }
    return true;
  }
  static std::vector<Instruction*> Entries(ProgramModule& module, std::vector<std::string>* names = nullptr) {
    std::vector<Instruction*> out;
    ScriptFunction* m = module.Globals().FindMotion("M");
    if (m == nullptr) return out;
    for (int i = 0; i < m->EntryCount(); ++i) {
      const ProgramEntry* e = m->EntryAt(i);
      Instruction* in = e->GetInstruction();
      if (in == nullptr || in->ClassId() == 30022) continue;  // the motion's scope nodes
      out.push_back(in);
      if (names != nullptr) names->push_back(e->TargetRef() + "->" + std::to_string(in->ClassId()));
    }
    return out;
  }
  template <typename T>
  static T* Prototype(ProgramModule& m) {
    const auto entries = Entries(m);
    if (entries.empty()) return nullptr;
    auto* insert = dynamic_cast<InsertChildOperation*>(entries[0]);
    return insert == nullptr ? nullptr : dynamic_cast<T*>(const_cast<Decor*>(insert->GetPrototype()));
  }
};

TEST_F(TextCommandsTest, CreateDynamicTextAppendsItsTextAfterTheFinisher) {
  struct Case {
    const char* args;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      // An empty text still gets its TextAdd entry.
      {"", {"->40000", "A->50020"}},
      {", x = 10, text = \"hi\"", {"->40000", "A->40003", "A->50020"}},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    const std::string statement = std::string("CreateDynamicText(name = \"A\"") + c.args + ");";
    ASSERT_TRUE(Compile(statement, m)) << statement << " " << texttest::LastBox();
    std::vector<std::string> names;
    const auto entries = Entries(m, &names);
    EXPECT_EQ(names, c.entries) << statement;
    auto* add = dynamic_cast<TextAddOperation*>(entries.back());
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->Id().empty());
  }
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateDynamicText(name = \"A\", text = \"a<W>b\");", m));
  EXPECT_EQ(dynamic_cast<TextAddOperation*>(Entries(m).back())->Text(), "a<W>b");
}

TEST_F(TextCommandsTest, AStyleGivesAllButSizeEffectIntervalAndSpeed) {
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateText(name = \"T\", text = \"abc\", style = \"Big\", w = 300);", m)) << texttest::LastBox();
  auto* t = Prototype<TextDecor>(m);
  ASSERT_NE(t, nullptr);
  texttest::ExpectBigUnderTheDefaultBases(t->GetStyle());

  ProgramModule d;
  ASSERT_TRUE(Compile("CreateDynamicText(name = \"D\", style = \"Big\", base_size = 20, base_interval = 30, "
                      "shadow = #00000080, shadow_thick = 4, base = \"<B>\", w = 200, h = \"Auto\", "
                      "direction = \"Vertical\", ruby_face = \"\");",
                      d))
      << texttest::LastBox();
  auto* dt = Prototype<DynamicTextDecor>(d);
  ASSERT_NE(dt, nullptr);
  EXPECT_EQ(dt->GetStyle().size, 20);
  EXPECT_EQ(dt->GetStyle().interval, 30u);
  EXPECT_EQ(dt->GetStyle().speed, 200);
  EXPECT_EQ(dt->GetStyle().effect, kEffectNormal);
  EXPECT_EQ(dt->GetStyle().color, 0xFFFF0000u);
  EXPECT_EQ(dt->GetShadowColor(), 0x80000000u);
  EXPECT_EQ(dt->GetShadowThick(), 4);
  EXPECT_FALSE(dt->IsHorizontal());
  // The prototype holds no text.
  EXPECT_TRUE(dt->GetAccumulatedMarkup().empty());
}

TEST_F(TextCommandsTest, KeywordsAndSizesAreChecked) {
  const char* bad[] = {
      "CreateText(name = \"T\", h_align = \"left\");",
      "CreateText(name = \"T\", direction = \"Horizontal\");",
      "CreateText(name = \"T\", voice_flow = \"Twice\");",
      "CreateText(name = \"T\", log_bracket = \"Curly\");",
      "CreateText(name = \"T\", w = \"auto\");",
      "CreateText(name = \"T\", h = 1.5);",
      "CreateText(name = \"T\", style = \"Nope\");",
      "CreateDynamicText(name = \"D\", v_align = \"Centre\");",
      "CreateDynamicText(name = \"D\", w = \"Wide\");",
      "CreateDynamicText(name = \"D\", style = \"Nope\");",
      // Mark-up errors of CreateText are found while the command is built.
      "CreateText(name = \"T\", text = \"<W>\");",
  };
  for (const char* statement : bad) {
    ProgramModule m;
    EXPECT_FALSE(Compile(statement, m)) << statement;
  }
  const char* good[] = {
      "CreateText(name = \"T\", h_align = \"JustFit\", v_align = \"Bottom\", direction = \"Vertical\", "
      "voice_flow = \"Repeat\", log_bracket = \"DQuote\", w = 300, h = 40);",
      "CreateDynamicText(name = \"D\", h_align = \"Right\", v_align = \"Top\", w = \"Auto\", h = 30);",
      // The text of CreateDynamicText is parsed when its entry runs.
      "CreateDynamicText(name = \"D\", text = \"<W\");",
  };
  for (const char* statement : good) {
    ProgramModule m;
    EXPECT_TRUE(Compile(statement, m)) << statement << " " << texttest::LastBox();
  }
}

TEST_F(TextCommandsTest, AutoWidthLaysOutWithoutWrapping) {
  ProgramModule fixed, autoWidth;
  ASSERT_TRUE(Compile("CreateText(name = \"T\", text = \"abcdefghij\", w = 30);", fixed));
  ASSERT_TRUE(Compile("CreateText(name = \"T\", text = \"abcdefghij\");", autoWidth));
  HeadlessStage stage;
  for (ProgramModule* m : {&fixed, &autoWidth}) {
    auto* p = Prototype<TextDecor>(*m);
    ASSERT_NE(p, nullptr);
    Decor* copy = p->Clone();
    stage.Root().AttachAt(m == &fixed ? "F" : "A", copy);
    copy->Setup();
  }
  int32_t fw = 0, fh = 0, aw = 0, ah = 0;
  stage.Root().FindChild("F")->GetSize(&fw, &fh);
  stage.Root().FindChild("A")->GetSize(&aw, &ah);
  // Base size 16: half-width characters 8 wide.
  EXPECT_LE(fw, 30);
  EXPECT_GT(fh, 16);
  EXPECT_EQ(aw, 80);
  EXPECT_EQ(ah, 16);
}

TEST_F(TextCommandsTest, AScriptCreatesFeedsAndClearsADynamicTextOnTheStage) {
  ProgramModule m;
  ASSERT_TRUE(Compile("CreateDynamicText(name = \"D\", x = 10, text = \"ab\", style = \"Big\");"
                      "TextAdd(to = \"D\", text = \"cd\", id = \"k\");",
                      m))
      << texttest::LastBox();
  HeadlessStage stage;
  std::vector<std::string> names;
  const auto entries = Entries(m, &names);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string target = names[i].substr(0, names[i].find("->"));
    stage.Execute(target, entries[i]);
  }
  auto* d = dynamic_cast<DynamicTextDecor*>(stage.Root().FindChild("D"));
  ASSERT_NE(d, nullptr);
  double x = 0, y = 0;
  d->GetPosition(x, y);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(d->GetAccumulatedMarkup(), "abcd");
  EXPECT_EQ(d->GetCharCount(), 4);
  // Shown and typed: "cd" is logged once it has appeared.
  d->ShowAndEnter();
  for (int i = 0; i < 40; ++i) stage.Frame(16);
  EXPECT_EQ(d->GetTypingState(), kDynamicFinished);
  ASSERT_FALSE(stage.log.empty());
  EXPECT_NE(stage.log.back().find("cd"), std::string::npos) << stage.log.back();
  ProgramModule clear;
  ASSERT_TRUE(Compile("TextClear(to = \"D\");", clear));
  std::vector<std::string> clearNames;
  const auto clearEntries = Entries(clear, &clearNames);
  ASSERT_EQ(clearEntries.size(), 1u);
  stage.Execute("D", clearEntries[0]);
  EXPECT_TRUE(d->GetAccumulatedMarkup().empty());
  EXPECT_EQ(d->GetCharCount(), 0);
  EXPECT_EQ(d->GetTypingState(), kDynamicIdle);
}

}  // namespace

namespace {

// CreateText with a text past the message windows' limit: the script does
// not compile (the "Script Error" box of the decor's layout), instead of a
// decor that lays out and draws hundreds of thousands of characters.
TEST_F(TextCommandsTest, CreateTextRefusesATextPastTheMessageWindowLimit) {
  // The decor's own box comes first; the compiler's follows it.
  const auto sawLimitBox = [] {
    for (const std::string& b : platform::RecordedBoxes())
      if (b.rfind("Sorvane - Script Error|", 0) == 0 && b.find("-20111-1201 [") != std::string::npos) return true;
    return false;
  };
  ProgramModule m;
  EXPECT_FALSE(Compile("CreateText(name = \"T\", text = \"" + std::string(300000, 'a') + "\");", m));
  EXPECT_TRUE(sawLimitBox());
  ProgramModule base;
  EXPECT_FALSE(Compile("CreateText(name = \"T\", text_base = \"" + std::string(16000, 'a') + "\", text = \"" +
                           std::string(400, 'a') + "\");",
                       base));
  EXPECT_TRUE(sawLimitBox());
  ProgramModule fits;
  EXPECT_TRUE(Compile("CreateText(name = \"T\", text = \"" + std::string(16384, 'a') + "\");", fits))
      << texttest::LastBox().substr(0, 80);
}

// The same text made at run time: a script doubles a string in a loop and
// hands it to CreateText, a command compiled when the script reaches it.
// Past the limit it ends with the decor's "Script Error" box alone (the
// script's fault), never with the compiler's "Internal Error" of a
// run-time compile; at the limit it runs without a box.
TEST_F(TextCommandsTest, ATextMadeAtRunTimePastTheLimitEndsWithTheScriptErrorBoxAlone) {
  struct Case {
    int doublings;  // the text has 2^doublings characters
    std::vector<std::string> boxes;
  };
  const Case cases[] = {{14, {}}, {15, {"Sorvane - Script Error|-20111-1201 ["}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doublings);
    ProgramModule module;
    ScriptCompiler compiler(nullptr, nullptr, 500);
    compiler.CompileSource("string $s = \"a\";\r\nint $i = 0;\r\nmotion M() {\r\n  while ($i < " +
                               std::to_string(c.doublings) +
                               ") { operate { $s = $s + $s; $i += 1; } }\r\n"
                               "  CreateText(name = \"T\", text = $s);\r\n}\r\n",
                           Path("Script\\Main.txt"), &module, false);
    texttest::ResetBoxes();
    HeadlessScriptHost host(module);
    host.Start(CommandValue("M"));
    try {
      host.Update(17);
    } catch (const CException&) {
      // The run ends with the report.
    }
    EXPECT_EQ(host.Global("s")->Value().Text().size(), size_t{1} << c.doublings);
    std::vector<std::string> boxes;
    for (const std::string& b : platform::RecordedBoxes()) {
      const size_t code = b.find("-20");
      boxes.push_back(b.substr(0, b.find('|') + 1) + (code == std::string::npos ? "" : b.substr(code, b.find('[', code) + 1 - code)));
    }
    EXPECT_EQ(boxes, c.boxes);
  }
}

}  // namespace
