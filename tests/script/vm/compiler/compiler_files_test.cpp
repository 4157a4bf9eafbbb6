// Files and their ".tkn" twins, the directives, includes and the cascade of
// reports.

#include <gtest/gtest.h>

#include "script/vm/ScriptNodes.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

class CompilerFiles : public CompilerFixture {
 protected:
  std::string TokenSet(const std::string& source) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(TokenSetWriter::Build(source, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(CompilerFiles, SourceFromThePackElseTheTokenTwin) {
  // Both present: the source wins.
  WritePack("Script", {{"Main.txt", "motion FromSource() { }"}, {"Main.tkn", TokenSet("motion FromTwin() { }")}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  EXPECT_NE(module_->Globals().FindMotion("FromSource"), nullptr);
  EXPECT_EQ(module_->Globals().FindMotion("FromTwin"), nullptr);

  // Only the twin.
  WritePack("Script", {{"Main.tkn", TokenSet("motion FromTwin() { int $a; }")}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  EXPECT_EQ(UnitDump("FromTwin"), Expected("30022(k1) 30022(k3,l1) 30023(a) 30022(k4,l1) 30022(k2)"));

  // Neither: the load error ends the program (no Script Error box).
  WritePack("Script", {{"Other.txt", "motion X() { }"}});
  bool threw = false;
  EXPECT_EQ(Compile("Script\\Main.txt", false, 500, &threw), (Captions{"Load Error"}));
  EXPECT_TRUE(threw);

  // An empty path is the caller's fault.
  EXPECT_EQ(Compile(""), (Captions{"Internal Error"}));

  // A damaged token set.
  WritePack("Script", {{"Main.tkn", "TOKENSE"}});
  EXPECT_EQ(Compile("Script\\Main.txt"), (Captions{"Load Error"}));
}

TEST_F(CompilerFiles, DirectivesAndTheCascade) {
  struct Case {
    const char* text;
    Captions boxes;
  };
  const Case cases[] = {
      {"#define X\r\n", kSyntaxScript},
      {"#undef X\r\n", kSyntaxScript},
      {"#pragma once\r\n", kSyntaxScript},
      {"#version 01\r\n", kSyntaxScript},
      {"#version 5 #version 6\r\n", kSyntaxScript},
      {"#version x\r\n", kSyntaxScript},
      {"#base_path \"a\tb\"\r\n", kSyntaxScript},
      {"#include Sub.txt\r\n", kSyntaxScript},
      {"#include \"Sub\r\n.txt\"", kSyntaxScript},
      {"#base_instruction 5(x = 1)", kSyntaxScript},
      {"#base_instruction Move(x = 1", kSyntaxTwiceScript},
      {"; motion M() { }", kSyntaxScript},
      {"42", kSyntaxScript},
      {"unpass function F() { }", kSyntaxScript},
      {"Foo $x;", kSyntaxScript},
      {"motion M() { }  #version 7  motion N() { }", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CompileText(c.text), c.boxes) << c.text;
  ASSERT_TRUE(CompileText("#version 250\r\nmotion M() { }").empty());
  EXPECT_EQ(version_, 250);
}

TEST_F(CompilerFiles, IncludesShareTheCompilation) {
  // An error in an included file: its report, then one per file.
  WritePack("Script", {{"Main.txt", "#include \"Sub.txt\"\r\nmotion M() { }"}, {"Sub.txt", "#define Y"}});
  EXPECT_EQ(Compile("Script\\Main.txt"), (Captions{"Sintax Error", "Script Error", "Script Error"}));

  // Two version directives, one of them included.
  WritePack("Script", {{"Main.txt", "#version 2\r\n#include \"Sub.txt\""}, {"Sub.txt", "#version 3"}});
  EXPECT_EQ(Compile("Script\\Main.txt"), (Captions{"Sintax Error", "Script Error", "Script Error"}));

  // Self-inclusion, directly and through another file, stops at once.
  WritePack("Script", {{"Main.txt", "#include \"Main.txt\""}});
  EXPECT_EQ(Compile("Script\\Main.txt"), kSyntaxScript);
  WritePack("Script", {{"Main.txt", "#include \"A.txt\""}, {"A.txt", "#embed \"MAIN.TXT\""}});
  EXPECT_EQ(Compile("Script\\Main.txt"), (Captions{"Sintax Error", "Script Error", "Script Error"}));

  // Included definitions land in the same module; a file may be included twice
  // one after the other (it is not on the stack any more).
  WritePack("Script", {{"Main.txt", "#include \"A.txt\"\r\nmotion M() { }"},
                       {"A.txt", "struct P { int $x = 4; }\r\nfunction int F() { return 1; }"}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  EXPECT_NE(module_->FindStruct("P"), nullptr);
  EXPECT_NE(module_->Globals().FindFunction("F"), nullptr);
  EXPECT_NE(module_->Globals().FindMotion("M"), nullptr);

  // A missing included file: the load error, then the including file's report.
  WritePack("Script", {{"Main.txt", "#include \"Missing.txt\""}});
  EXPECT_EQ(Compile("Script\\Main.txt"), (Captions{"Load Error", "Script Error"}));
}

TEST_F(CompilerFiles, IncludeFoldersAndBasePath) {
  // "embed" switches both folders to the embedded file's while it is read;
  // "include" leaves them at the including file's.
  WritePack("Lib", {{"A.txt", "#include \"B.txt\""}, {"B.txt", "int $fromB = 1;"}});
  WritePack("Script", {{"Main.txt", "#embed \"../Lib/A.txt\"\r\nmotion M() { }"}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  EXPECT_TRUE(module_->Globals().Variables().Contains("fromB"));
  WritePack("Script", {{"Main.txt", "#local_include \"../Lib/A.txt\"\r\nmotion M() { }"}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());

  // Included, A.txt looks for B.txt beside Main.txt.
  WritePack("Script", {{"Main.txt", "#include \"../Lib/A.txt\"\r\nmotion M() { }"}});
  EXPECT_EQ(Compile("Script\\Main.txt"), (Captions{"Load Error", "Script Error", "Script Error"}));

  // After an embed the folders are back: B.txt is Script's own again.
  WritePack("Script", {{"Main.txt", "#embed \"../Lib/A.txt\"\r\n#include \"B.txt\""}, {"B.txt", "int $own = 1;"}});
  WritePack("Lib", {{"A.txt", "int $a = 1;"}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  EXPECT_TRUE(module_->Globals().Variables().Contains("own"));

  // base_path in an included file changes the including file's base folder.
  WritePack("Script", {{"Main.txt", "#include \"Set.txt\"\r\n#include \"A.txt\""}, {"Set.txt", "#base_path \"../Lib\""}});
  WritePack("Lib", {{"A.txt", "int $fromLib = 2;"}});
  ASSERT_TRUE(Compile("Script\\Main.txt").empty());
  EXPECT_TRUE(module_->Globals().Variables().Contains("fromLib"));
}

TEST_F(CompilerFiles, GlobalsAreEvaluatedAtCompileTime) {
  ASSERT_TRUE(CompileText("int $g = 6 * 7;\r\nstring $s;\r\nfloat $f[] ;\r\nvariant $v = \"x\";").empty());
  const VariableTable& globals = module_->Globals().Variables();
  EXPECT_EQ(globals.Find("g")->Value(), MakeIntValue(42));
  EXPECT_EQ(globals.Find("s")->Value(), MakeStringValue(""));
  EXPECT_EQ(globals.Find("f")->Type().Kind(), TypeKind::Vector);
  EXPECT_EQ(globals.Find("v")->Value(), MakeStringValue("x"));
  EXPECT_TRUE(globals.Find("v")->Type().IsPlain(TypeKind::Variant));
  EXPECT_EQ(DumpProgramModule(*module_), "global $f: vector<float> = vector{}\nglobal $g: int = 42\nglobal $s: string = \"\"\n"
                                         "global $v: variant = \"x\"\n");
}

}  // namespace
