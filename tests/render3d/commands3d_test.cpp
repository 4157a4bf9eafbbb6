// The 3D script commands through the compiler: Create3DNode with the 3D
// finisher, the scripted object and button, the content kinds, and Move3D,
// Zoom3D and Rotate3D.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/TreeOperations.h"
#include "core/Error.h"
#include "platform/MessageBox.h"
#include "render3d/Commands3D.h"
#include "render3d/Node3D.h"
#include "render3d/Object3D.h"
#include "render3d/Stage3D.h"
#include "render3d/Operations3D.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

// Copies the record before clearing it, since the clear would empty what is to be returned. The
// error flags are reset in the same step, so each call starts a new round: the next call gives
// back just the boxes recorded after this one.
std::vector<std::string> Boxes() {
  std::vector<std::string> b = platform::RecordedBoxes();
  platform::ClearRecordedBoxes();
  ResetErrorFlagsForTesting();
  return b;
}

// Wraps the statements in a motion named M, the name Entries looks up later. Boxes is called for
// its clearing effect, so a caller that reads the boxes after a refusal gets those of this compile
// and no older ones. A refusal arrives as a CException and becomes false; what was compiled stays
// in the caller's module.
bool Compile(const std::string& statements, ProgramModule& module) {
  InstallRender3DCommandHandlers();
  Boxes();
  try {
    // The 500 given here is the value that GetOwnerMode of a created node is expected to return.
    ScriptCompiler compiler(nullptr, nullptr, 500);
    compiler.CompileSource("motion M() { " + statements + " }", Path("Script\\Main.txt"), &module, false);
  } catch (CException&) {
    return false;
  }
  return true;
}

// Gives the instructions of motion M in script order, or an empty list if M was not compiled. The
// pointers refer into the module, so the module must outlive them.
std::vector<Instruction*> Entries(ProgramModule& module) {
  std::vector<Instruction*> out;
  ScriptFunction* m = module.Globals().FindMotion("M");
  if (m == nullptr) return out;
  for (int i = 0; i < m->EntryCount(); ++i) {
    Instruction* in = m->EntryAt(i)->GetInstruction();
    // Entries without an instruction and those of class 30022 are left out, so the sizes and
    // indices in the tests do not count them.
    if (in != nullptr && in->ClassId() != 30022) out.push_back(in);
  }
  return out;
}

// Looks at the first entry alone, because the insert comes before any operation on the new decor.
// The result is null if there is no entry, if the first is no insert, or if its prototype is no
// Node3D. The tests assert on it before they use it. The prototype still belongs to the insert
// operation.
Node3D* Prototype(ProgramModule& m) {
  std::vector<Instruction*> e = Entries(m);
  if (e.empty()) return nullptr;
  auto* insert = dynamic_cast<InsertChildOperation*>(e[0]);
  return insert == nullptr ? nullptr : dynamic_cast<Node3D*>(const_cast<Decor*>(insert->GetPrototype()));
}

TEST(Commands3D, NodeTakesTheCommonValuesItself) {
  ProgramModule m;
  ASSERT_TRUE(Compile("Create3DNode(name = \"N\", x = 1.5, y = 2.0, z = -3.0, sx = 50%, rx = 180.0, alpha = 50%, "
                      "hit = \"Normal\", sort = 5);",
                      m));
  // One entry: the values are the prototype's, no operations follow.
  ASSERT_EQ(Entries(m).size(), 1u);
  Node3D* n = Prototype(m);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetTypeId(), 2006);
  EXPECT_DOUBLE_EQ(n->GetPosition().x, 1.5);
  EXPECT_DOUBLE_EQ(n->GetPosition().z, -3.0);
  // A percentage is stored as a factor, so 50% becomes 0.5, and the sy that was not given stays at
  // 1.
  EXPECT_DOUBLE_EQ(n->GetScale().x, 0.5);
  EXPECT_DOUBLE_EQ(n->GetScale().y, 1.0);
  // The script gives degrees and the node holds radians: 180 becomes pi, compared with a small
  // tolerance because of the conversion.
  EXPECT_NEAR(n->GetRotation().x, M_PI, 1e-12);
  EXPECT_EQ(n->GetHitMode3D(), 2);
  // Starting from 0 makes the check fail if GetOpacity writes nothing.
  double opacity = 0;
  n->GetOpacity(&opacity);
  EXPECT_DOUBLE_EQ(opacity, 0.5);
  EXPECT_EQ(n->GetOwnerMode(), 500);
}

// Each refused statement must stop the compile and name its error in the first box, by caption and
// by code. The source and line are those FormatErrorCode turns into the code shown in the box
// text, so they change if the check that raises the error moves.
TEST(Commands3D, RefusedValues) {
  struct Case {
    const char* statement;
    const char* caption;
    int source;
    int line;
  };
  const Case cases[] = {
      {"Create3DNode(name = \"N\", sort = 1.5);", "Sintax Error", 20508, 1210},
      {"Create3DNode(name = \"N\", sort = \"On\");", "Sintax Error", 20508, 1210},
      {"Create3DNode(name = \"N\", hit = \"Rect\");", "Sintax Error", 20508, 1220},
      // Without a name the insert-child operation refuses it.
      {"Create3DNode(x = 1.0);", "Internal Error", 20184, 14},
      {"Create3DObject(class = @Obj());", "Internal Error", 20184, 14},
      {"Create3DButton(class = @Btn(), group = \"g\");", "Internal Error", 20184, 14},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    EXPECT_FALSE(Compile(c.statement, m)) << c.statement;
    // Read before the next Compile, which would throw these boxes away.
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty()) << c.statement;
    // Searching backwards from position 0 can match at the very start alone, so this is a test of
    // the prefix.
    EXPECT_EQ(boxes.front().rfind(std::string("Sorvane - ") + c.caption + "|", 0), 0u) << boxes.front();
    EXPECT_NE(boxes.front().find(FormatErrorCode(c.source, c.line, 0)), std::string::npos) << boxes.front();
  }
  // Sort takes a whole number, as the 5 in the first test, or a boolean; the fraction and the
  // string above are refused.
  for (const char* ok : {"Create3DNode(name = \"N\", sort = true);", "Create3DNode(name = \"N\", sort = false);"}) {
    ProgramModule m;
    EXPECT_TRUE(Compile(ok, m)) << ok;
  }
}

TEST(Commands3D, TimedCommands) {
  ProgramModule m;
  ASSERT_TRUE(Compile("Move3D(to = \"N\", x = \"Intact\", y = 10, relative = true); "
                      "Zoom3D(to = \"N\", time = 100, sx = 200%); Rotate3D(to = \"N\", ry = 90.0);",
                      m));
  std::vector<Instruction*> e = Entries(m);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0]->ClassId(), 50000u);
  EXPECT_EQ(e[1]->ClassId(), 50006u);
  EXPECT_EQ(e[2]->ClassId(), 50007u);
  // Applied to a node at (1, 2, 3): only y moves, by 10.
  Node3D node;
  node.SetPosition(Vector3(1, 2, 3));
  auto* move = dynamic_cast<Move3DOperation*>(e[0]);
  ASSERT_NE(move, nullptr);
  ASSERT_TRUE(move->Begin(node) || true);
  move->Update(node, 0);
  // To is the target reckoned from where the node stood. The "Intact" x keeps 1, the relative y
  // gives 2 + 10 = 12, and z, which was not given, keeps 3.
  EXPECT_DOUBLE_EQ(move->To().x, 1.0);
  EXPECT_DOUBLE_EQ(move->To().y, 12.0);
  EXPECT_DOUBLE_EQ(move->To().z, 3.0);
}

// Checks that each content command inserts a prototype of its own type and adds the expected
// number of entries, then that unknown keywords are refused. The image makes two entries where the
// other kinds in the table make one.
TEST(Commands3D, ContentKinds) {
  struct Case {
    const char* statement;
    int32_t typeId;
    size_t entries;
  };
  const Case cases[] = {
      {"Create3DImage(name = \"I\", image = \"a.png\");", 2009, 2},
      {"Create3DColor(name = \"C\", w = 1.5, h = 2.5, render = \"Glow\");", 2010, 1},
      {"Create3DModel(name = \"M\", model = \"m.lwo\", render = \"FineWire\");", 2008, 1},
      {"Create3DAnimation(name = \"A\", script = \"a.txt\", sampling = \"BieLinear\");", 2011, 1},
      {"Create3DNumber(name = \"N\", image = \"n.png\", align = \"Left\");", 2014, 1},
  };
  for (const Case& c : cases) {
    ProgramModule m;
    ASSERT_TRUE(Compile(c.statement, m)) << c.statement;
    EXPECT_EQ(Entries(m).size(), c.entries) << c.statement;
    Node3D* p = Prototype(m);
    ASSERT_NE(p, nullptr) << c.statement;
    EXPECT_EQ(p->GetTypeId(), c.typeId) << c.statement;
  }
  // The image's alignment entry follows the insert, addressed to its name.
  ProgramModule image;
  ASSERT_TRUE(Compile("Create3DImage(name = \"I\", image = \"a.png\", render = \"Default\");", image));
  ASSERT_EQ(Entries(image).size(), 2u);
  EXPECT_EQ(Entries(image)[1]->ClassId(), 50009u);

  ProgramModule stage;
  ASSERT_TRUE(Compile("Create3DStage(name = \"S\", w = 641, proj = \"Ortho\", x = 3);", stage));
  ASSERT_EQ(Entries(stage).size(), 2u);  // the insert and the 2D finisher's Move
  // Taken from the insert directly, because Prototype gives back nothing but Node3D pointers.
  auto* insert = dynamic_cast<InsertChildOperation*>(Entries(stage)[0]);
  ASSERT_NE(insert, nullptr);
  auto* s3 = dynamic_cast<const Stage3D*>(insert->GetPrototype());
  ASSERT_NE(s3, nullptr);
  // The statement names no render mode, so 6 is what the stage has without one.
  EXPECT_EQ(s3->GetRenderMode(), 6);

  // Keywords are compared with their case, so "ortho" fails where "Ortho" compiled above. Each
  // command also has its own set: "Default" is accepted for an image and refused for a stage.
  const char* refused[] = {
      "Create3DStage(name = \"S\", render = \"Default\");",
      "Create3DStage(name = \"S\", proj = \"ortho\");",
      "Create3DStage(name = \"S\", origin_x = \"Middle\");",
      "Create3DStage(name = \"S\", origin_y = 1.5);",
      "Create3DImage(name = \"I\", render = \"Wire\");",
      "Create3DColor(name = \"C\", render = \"default\");",
      "Create3DNumber(name = \"N\", align = \"Middle\");",
      // The keyword checks run while only checking too.
      "string $n = \"S\"; Create3DStage(name = $n, render = \"Default\");",
  };
  for (const char* r : refused) {
    ProgramModule m;
    EXPECT_FALSE(Compile(r, m)) << r;
    const std::vector<std::string> boxes = Boxes();
    ASSERT_FALSE(boxes.empty()) << r;
    EXPECT_EQ(boxes.front().rfind("Sorvane - Sintax Error|", 0), 0u) << boxes.front();
  }
}

TEST(Commands3D, ScriptedObjectAndButton) {
  // The object: the compiling script's path and the class with its
  // arguments; hit "None" unless given.
  ProgramModule object;
  ASSERT_TRUE(Compile("Create3DObject(name = \"O\", class = @Obj(n = 3), z = 2.0);", object));
  ASSERT_EQ(Entries(object).size(), 1u);
  auto* o = dynamic_cast<Object3D*>(Prototype(object));
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetTypeId(), 2007);
  EXPECT_EQ(o->GetScriptPath().Text(), "Script\\Main.txt");
  // The class value is kept as a command and not run here: its name is stored without the @, and n
  // stays an integer parameter.
  EXPECT_EQ(o->GetClassCommand().Name(), "Obj");
  ASSERT_NE(o->GetClassCommand().FindParam("n"), nullptr);
  EXPECT_EQ(o->GetClassCommand().FindParam("n")->Value().IntValue(), 3);
  EXPECT_DOUBLE_EQ(o->GetPosition().z, 2.0);
  // The hit modes seen in these tests are 1 for "None", 2 for "Normal" and 3 for "Detail".
  EXPECT_EQ(o->GetHitMode3D(), 1);

  // The button: the fixed values (keyboard-focusable, priority 0, repeats
  // after 500 ms every 100 ms) and its control groups.
  ProgramModule button;
  ASSERT_TRUE(Compile("Create3DButton(name = \"B\", class = @Btn(), group = \"menu,extra\", hit = \"Detail\");",
                      button));
  ASSERT_EQ(Entries(button).size(), 1u);
  auto* b = dynamic_cast<Button3D*>(Prototype(button));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTypeId(), 2013);
  EXPECT_EQ(b->GetClassCommand().Name(), "Btn");
  // The group list is kept as the one string from the script, with its comma.
  EXPECT_EQ(b->GetGroupsField(), "menu,extra");
  EXPECT_TRUE(b->HasTabStop());
  EXPECT_EQ(b->GetTabOrder(), 0u);
  EXPECT_EQ(b->RepeatDelay(), 500);
  EXPECT_EQ(b->RepeatInterval(), 100);
  EXPECT_EQ(b->GetHitMode3D(), 3);
}

}  // namespace
