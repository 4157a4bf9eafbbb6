// Every message of the sample's scenarios, laid out as the game's message
// window lays it out: no line of the window begins with a closing mark
// (。、」』）). The window wraps where its width ends and hangs no mark into
// the margin, so the sample's own lines are written to break well.
// The window's text is the decor the sample's AdventureSub.txt makes
// ("Message/Text"), copied from the compiled script; each message takes its
// speaker's style and character spacing from the sample's tables and its
// mark-up from the compiled scenario, as the message node hands them over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/CommandHandlers.h"
#include "commands/CreateCommands.h"
#include "commands/SoundCommands.h"
#include "commands/SystemCommands.h"
#include "commands/TreeOperations.h"
#include "core/File.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "decor/Node.h"
#include "decors/DecorCreateCommands.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/TextCodec.h"
#include "scenario/GameScenarioDefinitions.h"
#include "scenario/ScenarioNodes.h"
#include "scenario/ScenarioParseContext.h"
#include "scenario/commands/AdventureSubCompiler.h"
#include "script/values/ExpressionEval.h"
#include "script/vm/ProgramModule.h"
#include "text/DynamicTextDecor.h"
#include "text/FontDefinitions.h"
#include "text/TextCommands.h"
#include "text/TextStyle.h"

namespace {

// The share and play variables of Data.txt, declared for the scenarios'
// conditions and expressions as on the adventure screen.
class Variables : public TableDataReceiver {
 public:
  explicit Variables(SimpleScriptContext& context) : context_(context) {}
  void TakeVariableDefinitions(SystemTables& tables) override {
    for (const VariableTable* table : {&tables.ShareVariableDefinitions(), &tables.PlayVariableDefinitions()})
      for (const auto& [name, variable] : table->Items()) context_.Set(name, variable);
  }

 private:
  SimpleScriptContext& context_;
};

// The prototype of the decor a unit inserts as name (null when it has none).
const Decor* InsertedPrototype(const ScriptFunction& unit, const std::string& name) {
  for (int i = 0; i < unit.EntryCount(); ++i) {
    const auto* insert = dynamic_cast<const InsertChildOperation*>(unit.EntryAt(i)->GetInstruction());
    if (insert != nullptr && insert->GetChildName() == name) return insert->GetPrototype();
  }
  return nullptr;
}

// The lines of a laid-out text, its characters in order: a line ends where
// the next character stands left of the one before.
std::vector<std::string> Lines(const DynamicTextDecor& text) {
  std::vector<std::string> lines;
  const VisualElement* last = nullptr;
  for (const auto& e : text.Elements()) {
    if (e->Kind() != kMarkupChar) continue;
    const auto* c = static_cast<const CharElement*>(e.get());
    if (last == nullptr || c->cell.left < last->cell.left) lines.emplace_back();
    lines.back() += c->text;
    last = c;
  }
  return lines;
}

TEST(SampleMessageLines, NoLineOfTheMessageWindowBeginsWithAClosingMark) {
  const char* build = std::getenv("SORVANE_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  SetBaseDirectory(platform::EnginePathFromNative(std::string(build) + "/src/game") + "\\");
  ClearPackIndex();
  platform::ClearRecordedBoxes();
  InstallObjectCommandHandlers();
  InstallSystemCommandHandlers();
  InstallCreateCommandHandlers();
  InstallSoundCommandHandlers();
  InstallTextCommandHandlers();
  InstallDecorCommandHandlers();
  LoadFontDefinitions(Path("System/Font.def"));
  LoadTextStyles(TextStyleTable::Instance(), Path("System/TextStyle.def"));
  SimpleScriptContext context;
  Variables variables(context);
  ObjectDefinitions::Instance().Load(Path("SVSystem/Object.txt"));
  SystemTables::Instance().Load(&context, nullptr, &ObjectDefinitions::Instance(), &variables, nullptr);
  ASSERT_TRUE(platform::RecordedBoxes().empty()) << platform::Cp932ToUtf8(platform::RecordedBoxes().front());

  // The message window's text as AdventureSub.txt's Main makes it: the
  // file up to the end of Main (its other blocks need the adventure screen's
  // functions).
  std::vector<uint8_t> bytes;
  ASSERT_EQ(ReadFileBytes(Path("SVGeneral/Script/AdventureSub.txt"), bytes, false), 0);
  const std::string source(bytes.begin(), bytes.end());
  const size_t end = source.find("\n}", source.find("motion Main()"));
  ASSERT_NE(end, std::string::npos);
  ProgramModule layer;
  AdventureSubCompiler(nullptr, nullptr)
      .CompileSource(source.substr(0, end + 2), Path("SVGeneral/Script/AdventureSub.txt"), &layer, true);
  const ScriptFunction* main = layer.Globals().FindMotion("Main");
  ASSERT_NE(main, nullptr);
  const Decor* prototype = InsertedPrototype(*main, "Message/Text");
  ASSERT_NE(prototype, nullptr);
  ASSERT_EQ(const_cast<Decor*>(prototype)->GetTypeId(), 3002);

  // The scenario files: those of the sample's sources that hold messages.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(SORVANE_SAMPLE_SOURCES "/SVScript/SC")) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.rfind("@message", 0) == 0 || bytes.find("\n@message") != std::string::npos)
      files.push_back(entry.path().filename().string());
  }
  ASSERT_GE(files.size(), 5u);

  GameScenarioDefinitions definitions(&SystemTables::Instance(), &ObjectDefinitions::Instance());
  const char* const kClosing[] = {"。", "、", "」", "』", "）"};
  int messages = 0;
  std::string wrong;  // the lines that begin with one, in UTF-8
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ProgramModule module;
    ScenarioParseContext parser;
    parser.SetDefinitions(&definitions);
    parser.SetExpressionScope(&context);
    parser.Compile(Path(("SVScript/SC/" + file).c_str()), &module, nullptr, true);
    ASSERT_TRUE(platform::RecordedBoxes().empty()) << platform::Cp932ToUtf8(platform::RecordedBoxes().front());
    const ScriptFunction* unit = module.Globals().FindMotion("Main");
    ASSERT_NE(unit, nullptr);
    for (int i = 0; i < unit->EntryCount(); ++i) {
      const auto* node = dynamic_cast<const MessageNode*>(unit->EntryAt(i)->GetInstruction());
      if (node == nullptr) continue;
      ++messages;
      // As the message node sets the window's text up.
      const SystemTables& tables = SystemTables::Instance();
      const StyleEntry& style = node->Ids().size() == 1 ? tables.GetStyle(tables.GetChar(node->Ids()[0]).messageStyle)
                                                        : tables.GetStyle("Message");
      Node root(0, 0, 0);
      root.Setup();
      auto* text = static_cast<DynamicTextDecor*>(prototype->Clone());
      root.AttachAt("Text", text);
      text->Setup();
      text->SetBasePath(node->BasePath());
      text->SetStyle(style.style);
      text->SetCharSpace(style.charSpace);
      text->Clear();
      text->AppendText(node->Text(), "");
      const std::vector<std::string> lines = Lines(*text);
      EXPECT_FALSE(lines.empty()) << platform::Cp932ToUtf8(node->Text());
      for (size_t n = 0; n < lines.size(); ++n)
        for (const char* mark : kClosing)
          if (lines[n].rfind(mark, 0) == 0)
            wrong += "\n" + file + ": \"" + (n > 0 ? platform::Cp932ToUtf8(lines[n - 1]) : std::string()) + "\" / \"" +
                     platform::Cp932ToUtf8(lines[n]) + "\"";
      root.Teardown();
      root.Dispose();
    }
  }
  EXPECT_EQ(wrong, "");
  EXPECT_GE(messages, 30);
  ObjectDefinitions::Instance().Clear();
  SystemTables::Instance().Clear();
}

}  // namespace
