// The Create commands of the drawn decors through the compiler: each kind's
// parameters, keyword codes and checks, which run while only checking, and
// the owner mode's two forms of CreateAnimation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/TreeOperations.h"
#include "core/Error.h"
#include "decors/AnimationDecor.h"
#include "decors/DecorCreateCommands.h"
#include "decors/ImageDecor.h"
#include "decors/ImageOperations.h"
#include "decors/LineDecor.h"
#include "decors/MovieDecor.h"
#include "decors/OutlineDecor.h"
#include "decors/WindowDecor.h"
#include "decors/create_support.h"
#include "decors/motion_support.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/compiler/ScriptCompiler.h"

namespace {

using createtest::Compile;
using createtest::Entries;
using createtest::EntryInstructions;
using createtest::Fails;
using createtest::Prototype;

// Each statement must leave exactly one entry in the motion, an insert-child operation whose
// prototype carries the type id of the case. The ids are not unique per command: the three
// animation commands all build a 3020. The entry reads "->40000" with nothing before the arrow
// because its target reference is empty. No owner mode is passed, so Compile uses its default of
// 500, and CreateAnimation accordingly takes a script here.
TEST(CreateCommandsDecors, EveryKindBuildsItsPrototype) {
  struct Case {
    const char* statement;
    int32_t typeId;
  };
  const Case cases[] = {
      {"CreateImage(name = \"A\", image = \"a.png\");", 2000},
      {"CreateAnimation(name = \"A\", script = \"a.txt\");", 3020},
      {"CreateAnimationEx(name = \"A\", script = \"a.txt\", interval = 16.5);", 3020},
      {"CreateAnimationEx2(name = \"A\", script = \"a.txt\");", 3020},
      {"CreateMovie(name = \"A\", movie = \"m.mpg\", flow = \"Repeat\");", 1002},
      {"CreateNumber(name = \"A\", image = \"n.png\", align = \"Center\");", 3019},
      {"CreateMask(name = \"A\", mask = \"m.png\");", 2003},
      {"CreateSnapshot(name = \"A\");", 3007},
      {"CreateCopy(name = \"A\", target = \"B\");", 3008},
      {"CreateColor(name = \"A\", w = 10, h = 10);", 1004},
      {"CreateBuffer(name = \"A\", w = 10, h = 10, sampling = \"BieLinear\");", 2002},
      {"CreateLine(name = \"A\", shape = \"Point\");", 1003},
      {"CreateWindow(name = \"A\", w = 320, h = 240);", 2001},
      {"CreateOutline(name = \"A\", w = 10, h = 10, part = \"Left,Right\");", 3000},
      {"CreateFrame(name = \"A\", image = \"f.png\", outline_part = \"Top\");", 3001},
      {"CreateEffect(name = \"A\", w = 10, h = 10, effect = @Snow());", 2004},
  };
  for (const Case& c : cases) {
    // A fresh module for each case, since Prototype returns the first insert entry and would keep
    // finding an earlier statement's decor in a shared one.
    ProgramModule m;
    ASSERT_TRUE(Compile(c.statement, m)) << c.statement;
    EXPECT_EQ(Entries(m), std::vector<std::string>({"->40000"})) << c.statement;
    Decor* p = Prototype(m);
    ASSERT_NE(p, nullptr) << c.statement;
    EXPECT_EQ(p->GetTypeId(), c.typeId) << c.statement;
  }
}

TEST(CreateCommandsDecors, ValuesReachTheDecors) {
  ProgramModule window;
  ASSERT_TRUE(Compile("CreateWindow(name = \"W\", w = 320, h = 240, x = 5);", window));
  // The position does not go into the prototype. x = 5 becomes a second entry aimed at the new
  // child "W", while w and h are read back from the prototype itself just below.
  EXPECT_EQ(Entries(window), std::vector<std::string>({"->40000", "W->40003"}));
  int32_t w = 0, h = 0;
  Prototype(window)->GetSize(&w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);

  struct Parts {
    const char* part;
    int32_t mask;
  };
  // The part names are combined as bits. Left and Right together give 5, Bottom gives 8 and All
  // gives 15, which leaves 2 for Top. "Top,All" must stay 15; adding the codes instead of merging
  // the bits would give 17.
  for (const Parts& p : {Parts{"Left,Right", 5}, Parts{"All", 15}, Parts{"Top,All", 15}, Parts{"Bottom", 8}}) {
    ProgramModule m;
    const std::string s = std::string("CreateOutline(name = \"O\", w = 1, h = 1, part = \"") + p.part + "\");";
    ASSERT_TRUE(Compile(s, m)) << s;
    auto* o = dynamic_cast<OutlineDecor*>(Prototype(m));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetParts(), p.mask) << s;
    // The statement names no style, so this is the default the command fills in.
    EXPECT_EQ(o->GetStyle(), ParseOutlineStyle("Fade"));
  }

  ProgramModule line;
  ASSERT_TRUE(Compile("CreateLine(name = \"L\", shape = \"Point\", connect = \"Break\", quality = \"Rough\");", line));
  auto* l = dynamic_cast<LineDecor*>(Prototype(line));
  ASSERT_NE(l, nullptr);
  // The codes the three keywords stand for: "Point" is 1, "Break" is 3 and "Rough" is 0. No colour
  // is given, so the last check pins the default, opaque black.
  EXPECT_EQ(l->GetShape(), 1);
  EXPECT_EQ(l->GetConnect(), 3);
  EXPECT_EQ(l->GetQuality(), 0);
  EXPECT_EQ(l->GetColor(), 0xFF000000u);

  ProgramModule movie;
  ASSERT_TRUE(Compile("CreateMovie(name = \"M\", movie = \"m.mpg\", flow = \"Repeat\", audio = false);", movie));
  auto* mv = dynamic_cast<MovieDecor*>(Prototype(movie));
  ASSERT_NE(mv, nullptr);
  EXPECT_TRUE(mv->GetRepeat());
  EXPECT_FALSE(mv->GetAudio());

  ProgramModule image;
  ASSERT_TRUE(Compile("CreateImage(name = \"I\", image = \"a.png\");", image));
  auto* img = dynamic_cast<ImageDecor*>(Prototype(image));
  ASSERT_NE(img, nullptr);
  // Without source parameters: the percentages 0, 0, 100, 100.
  const double expected[] = {0.0, 0.0, 100.0, 100.0};
  for (int i = 0; i < 4; ++i) {
    // The kind matters as much as the number: a width of 100 pixels and a width of 100 percent
    // hold the same value but select different rectangles.
    EXPECT_EQ(img->GetSourceValue(i).Kind(), TypeKind::Percent) << i;
    EXPECT_DOUBLE_EQ(img->GetSourceValue(i).NumberValue(), expected[i]) << i;
  }
}

// Owner modes 500 and 499 are the two sides of the switch. From 500 the command wants a script and
// builds an AnimationDecor; at 499 it wants an image and builds an ImageDecor. Each form refuses
// the other's parameter, which is why both sides also have a failing statement.
TEST(CreateCommandsDecors, AnimationFollowsTheOwnerMode) {
  ProgramModule newer;
  ASSERT_TRUE(Compile("CreateAnimation(name = \"A\", script = \"a.txt\", cache = false);", newer, 500));
  auto* anim = dynamic_cast<AnimationDecor*>(Prototype(newer));
  ASSERT_NE(anim, nullptr);
  EXPECT_FALSE(anim->GetCacheFlag());
  EXPECT_TRUE(Fails("CreateAnimation(name = \"A\", image = \"a.png\");", 0, 500));

  ProgramModule older;
  ASSERT_TRUE(Compile("CreateAnimation(name = \"A\", image = \"a.png\", source_w = 32, source_h = 16);", older, 499));
  auto* img = dynamic_cast<ImageDecor*>(Prototype(older));
  ASSERT_NE(img, nullptr);
  // The older form yields the same type id, 2000, as CreateImage does, so a script for such an
  // owner gets an ordinary image decor.
  EXPECT_EQ(Prototype(older)->GetTypeId(), 2000);
  EXPECT_TRUE(Fails("CreateAnimation(name = \"A\", script = \"a.txt\");", 0, 499));
  // The second form of the animation decor whatever the owner mode.
  ProgramModule ex2;
  ASSERT_TRUE(Compile("CreateAnimationEx2(name = \"A\", script = \"a.txt\");", ex2, 100));
  EXPECT_NE(dynamic_cast<AnimationDecor*>(Prototype(ex2)), nullptr);
}

TEST(CreateCommandsDecors, RefusedValues) {
  struct Case {
    const char* statement;
    int line;
  };
  const Case cases[] = {
      {"CreateImage(name = \"A\");", 530},
      {"CreateAnimationEx(name = \"A\", interval = \"fast\");", 610},
      {"CreateMovie(name = \"A\", flow = \"repeat\");", 660},
      {"CreateNumber(name = \"A\", align = \"Middle\");", 700},
      {"CreateLine(name = \"A\", shape = \"Curve\");", 800},
      {"CreateLine(name = \"A\", connect = \"Closed\");", 812},
      {"CreateLine(name = \"A\", quality = \"Smooth\");", 822},
      {"CreateWindow(name = \"A\", w = 50%, h = 10);", 860},
      {"CreateWindow(name = \"A\", w = 10);", 862},
      {"CreateOutline(name = \"A\", w = 1, h = 1, part = \"left\");", 900},
      {"CreateOutline(name = \"A\", w = 1, h = 1, shape = \"Nothing\");", 910},
      {"CreateOutline(name = \"A\", h = 1);", 920},
      {"CreateFrame(name = \"A\", outline_shape = \"Nothing\");", 960},
      {"CreateFrame(name = \"A\", outline_part = \"Top,Middle\");", 970},
      {"CreateEffect(name = \"A\", w = 1, h = 1, effect = @NoSuchEffect());", 1010},
      {"CreateEffect(name = \"A\", w = 1, h = 1);", 1010},
      {"CreateEffect(name = \"A\", w = 1.5, h = 1, effect = @Snow());", 1020},
      {"CreateSnapshot(name = \"A\", image = \"x.png\");", 0},
  };
  for (const Case& c : cases) EXPECT_TRUE(Fails(c.statement, c.line)) << c.statement;
}

// Shows which checks depend on the name being a constant. CreateImage without an image and a
// window 50% wide are refused in RefusedValues but pass here, because no prototype is built from
// them. Wrong keywords, a non-numeric interval and an unknown effect are refused either way.
TEST(CreateCommandsDecors, WhatRunsWhileOnlyChecking) {
  // A run-time name makes the statement only checked now.
  const char* passes[] = {
      "CreateImage(name = $n);",
      "CreateWindow(name = $n, w = 50%);",
      "CreateOutline(name = $n);",
      "CreateEffect(name = $n);",
  };
  for (const char* s : passes) {
    ProgramModule m;
    // The declaration goes in front of the statement inside the same motion, so $n is a known
    // variable, yet its value is not taken as a constant.
    EXPECT_TRUE(Compile(std::string("string $n = \"A\"; ") + s, m)) << s;
  }
  // The keyword checks run while only checking.
  const char* fails[] = {
      "CreateMovie(name = $n, flow = \"repeat\");",
      "CreateAnimationEx(name = $n, interval = \"fast\");",
      "CreateNumber(name = $n, align = \"left\");",
      "CreateLine(name = $n, shape = \"Curve\");",
      "CreateOutline(name = $n, part = \"left\");",
      "CreateFrame(name = $n, outline_shape = \"Nothing\");",
      "CreateEffect(name = $n, effect = @NoSuchEffect());",
  };
  for (const char* s : fails) EXPECT_TRUE(Fails(std::string("string $n = \"A\"; ") + s, 0)) << s;
}

TEST(CreateCommandsDecors, SourceAndChip) {
  ProgramModule m;
  ASSERT_TRUE(Compile("SetSource(to = \"I\", x = 10, y = 20, w = 100, h = 50); SetSource(to = \"I\", x = 3, y = 4); "
                      "SetChip(to = \"I\", x = 2, y = 1);",
                      m));
  // Two SetSource statements on the same target stay two entries in script order; the later one
  // does not replace the earlier.
  EXPECT_EQ(Entries(m), std::vector<std::string>({"I->50013", "I->50013", "I->50014"}));
  const std::vector<Instruction*> ins = EntryInstructions(m);
  ASSERT_EQ(ins.size(), 3u);
  // The static casts are unchecked and rest on the class ids compared above: 50013 for the first
  // two instructions, 50014 for the third. Width and height are turned into edges, so right is 10
  // + 100 = 110 and bottom is 20 + 50 = 70.
  const RectI a = static_cast<SetSourceOperation*>(ins[0])->Rect();
  EXPECT_EQ(a.left, 10);
  EXPECT_EQ(a.top, 20);
  EXPECT_EQ(a.right, 110);
  EXPECT_EQ(a.bottom, 70);
  // Without w and h the rectangle is empty at (x, y).
  const RectI b = static_cast<SetSourceOperation*>(ins[1])->Rect();
  EXPECT_EQ(b.left, 3);
  EXPECT_EQ(b.right, 3);
  EXPECT_EQ(b.top, 4);
  EXPECT_EQ(b.bottom, 4);
  // SetChip's x and y are a cell's column and row, not pixels. They are kept as given, because the
  // cell size is known only to the decor that receives the operation.
  EXPECT_EQ(static_cast<SetChipOperation*>(ins[2])->Column(), 2);
  EXPECT_EQ(static_cast<SetChipOperation*>(ins[2])->Row(), 1);
}

}  // namespace
