// The object definitions of "SVSystem/Object.txt" (source file 80102).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "decor/Decor.h"
#include "decor/ImageBase.h"
#include "decor/ObjectBase.h"
#include "decors/ColorDecor.h"
#include "decors/FrameDecor.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "game_base_support.h"
#include "script/vm/ProgramModule.h"

namespace {

// Keeps the reported paths in the order of the calls, so a test can both count the marks and
// compare the path of each one. It is handed to ObjectDefinitions as a plain pointer.
class Recorder : public SeenImageRecorder {
 public:
  void MarkImageSeen(const std::string& relativePath) override { seen.push_back(relativePath); }
  // One entry per call, with repeats kept: an image marked twice would show up as a size of 2.
  std::vector<std::string> seen;
};

class ObjectDefinitionsTest : public GameBaseTest {
 protected:
  // Object.txt with the pictures "a.png" and "b.png" beside it and "c.png"
  // in "General/".
  bool Load(const std::string& text) {
    // Load may run many times in one test, as in the table of faults. The files of the run before
    // are dropped so that the packs hold these four alone.
    packs_.clear();
    Put("SVSystem/Object.txt", text);
    Put("SVSystem/a.png", "a");
    Put("SVSystem/b.png", "b");
    Put("General/c.png", "c");
    WritePacks();
    // Cleared after the packs are written and before the load, so that ExpectBoxes compares the
    // boxes of this load alone.
    ClearBoxes();
    // A new object for each load, because definitions stay stored in the old one: two cases that
    // both define "A" would otherwise end in the box for a name given twice.
    objects_ = std::make_unique<ObjectDefinitions>();
    // True means that the load failed, so a good file is checked with ASSERT_FALSE. The object
    // stays in objects_ after a failure too, and a test can look at what was stored up to the
    // fault.
    return Fails([&] { objects_->Load(Path("SVSystem/Object.txt")); });
  }
  static std::string Text(const Variant& v) { return v.Text(); }

  // Set by Load, so it is null until a test has called it. The definitions returned by Find are
  // plain pointers that the tests read while this object is alive.
  std::unique_ptr<ObjectDefinitions> objects_;
};

// The same empty block is written at the top level, in a char block and in a face block. The three
// share all the defaults checked in the loop and differ in the vertical origin, which is checked
// after it.
TEST_F(ObjectDefinitionsTest, AnEmptyColorDefinitionIsAFullScreenOfOpaqueBlack) {
  ASSERT_FALSE(Load("color Black { }\r\nchar Akane { color Black { } }\r\nface Akane { color Black {} }\r\n"));
  ExpectBoxes({});
  for (const ObjectDefinition* d :
       {objects_->Find("Black"), objects_->FindInChar("Akane", "Black"), objects_->FindInFace("Akane", "Black")}) {
    ASSERT_NE(d, nullptr);
    // Asserted before the cast, because static_cast checks nothing at run time: with another kind
    // the fields below would be read from the wrong type.
    ASSERT_EQ(d->Kind(), 2);
    const auto& c = static_cast<const ColorDefinition&>(*d);
    EXPECT_EQ(c.w, 800);
    EXPECT_EQ(c.h, 600);
    // The top byte is the opacity, so black without a colour setting is 0xFF000000 and not 0,
    // which would be fully transparent.
    EXPECT_EQ(c.color, 0xFF000000u);
    // 1 is also what the word "Normal" gives, as the test of the kind defaults shows, so a
    // definition without a blend setting is drawn as "Normal".
    EXPECT_EQ(c.blend, 1u);
    EXPECT_EQ(Text(c.ox), "Center");
    EXPECT_TRUE(c.xDefine.empty());
  }
  // The default of oy depends on where the definition stands: "Middle" at the top level, "Bottom"
  // inside a char or face block. Code that builds the defaults must know the block it is in.
  EXPECT_EQ(Text(objects_->Find("Black")->oy), "Middle");
  EXPECT_EQ(Text(objects_->FindInChar("Akane", "Black")->oy), "Bottom");
  EXPECT_EQ(Text(objects_->FindInFace("Akane", "Black")->oy), "Bottom");
  // A lookup that finds nothing gives null and shows no fault, whether the entry or the whole
  // block is unknown. The name of a block is not itself a definition, hence the null for a
  // top-level "Akane".
  EXPECT_EQ(objects_->FindInChar("Akane", "White"), nullptr);
  EXPECT_EQ(objects_->FindInChar("Nobody", "Black"), nullptr);
  EXPECT_EQ(objects_->Find("Akane"), nullptr);
}

// Sky sets nearly everything, Box almost nothing and Box2 the rest, so given values and defaults
// are seen side by side. The directive comes last, so it acts on Far while the three before it
// find their pictures beside Object.txt.
TEST_F(ObjectDefinitionsTest, ImageAndFrameDefinitionsTakeTheirSettingsAndDefaults) {
  ASSERT_FALSE(Load(
      "image Sky { src = \"a.png\", blend = \"Add\", sampling = \"BieLinear\", ox = 10, oy = 50% }\r\n"
      "frame Box { src = \"b.png\", thick = 0 }\r\n"
      "frame Box2 { src = \"b.png\", shape = \"Vivide\", color = red, thick = 7, oy = \"Top\" }\r\n"
      "#base_path \"../General\"\r\nimage Far { src = \"c.png\" }\r\n"));
  ExpectBoxes({});
  const auto* sky = static_cast<const ImageDefinition*>(objects_->Find("Sky"));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->Kind(), 3);
  EXPECT_EQ(sky->picture.LowerString(), Path("SVSystem\\a.png").LowerString());
  // Compared with the default 1 rather than with a fixed number: what matters here is that "Add"
  // was not dropped.
  EXPECT_NE(sky->blend, 1u);
  EXPECT_EQ(sky->sampling, 1);
  EXPECT_EQ(sky->ox.IntValue(), 10);
  // A percentage stays a percentage in the definition and is not turned into pixels at load.
  EXPECT_EQ(sky->oy.Kind(), TypeKind::Percent);
  const auto* box = static_cast<const FrameDefinition*>(objects_->Find("Box"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Kind(), 4);
  // Zero is a legal thickness and must not be taken for "not given". The limit lies just below it:
  // -1 is refused with box 597.
  EXPECT_EQ(box->thick, 0);
  EXPECT_EQ(box->color, 0xFF000000u);
  EXPECT_EQ(box->shape, 11u);  // "Flicker"
  EXPECT_EQ(box->sampling, 0);
  EXPECT_EQ(Text(box->oy), "Middle");
  const auto* box2 = static_cast<const FrameDefinition*>(objects_->Find("Box2"));
  // A colour word comes out with full opacity: red is 0xFFFF0000.
  EXPECT_EQ(box2->color, 0xFFFF0000u);
  EXPECT_EQ(box2->thick, 7);
  EXPECT_EQ(box2->shape, 2u);  // "Vivide"
  // base_path is taken from the file's folder.
  const auto* far = static_cast<const ImageDefinition*>(objects_->Find("Far"));
  // "../General" seen from "SVSystem" leads to "General", so "c.png" becomes "General\c.png".
  // Taken from the root instead, the picture would not be found and the load would fail with box
  // 505.
  EXPECT_EQ(far->picture.LowerString(), Path("General\\c.png").LowerString());
}

// Before stands ahead of both default blocks, After takes everything from them and Own overrides
// one setting. The block for "sprite" shows that defaults are accepted for a kind word that is
// refused in a definition (box 278).
TEST_F(ObjectDefinitionsTest, KindDefaultsMergeAndApplyOnlyToLaterDefinitionsWithoutTheirOwnValue) {
  ASSERT_FALSE(Load("image Before { src = \"a.png\" }\r\n"
                    "image* { src = \"a.png\", blend = \"Add\" }\r\n"
                    "image* { blend = \"Normal\", sampling = \"BieLinear\" }\r\n"
                    "image After { }\r\n"
                    "image Own { blend = \"Sub\" }\r\n"
                    "sprite* { anything = 1 }\r\n"));
  ExpectBoxes({});
  const CommandValue& defaults = *objects_->KindDefaults().at("image");
  // The two blocks give four settings, but blend occurs in both, so three are left: src, blend,
  // sampling. The replaced blend keeps its place at index 1.
  ASSERT_EQ(defaults.ParamCount(), 3);
  EXPECT_EQ(defaults.ParamAt(1)->Name(), "blend");
  EXPECT_EQ(defaults.ParamAt(1)->Value().Text(), "Normal");  // the second block replaced it
  const auto* before = static_cast<const ImageDefinition*>(objects_->Find("Before"));
  EXPECT_EQ(before->sampling, 0);  // defaults given later do not touch it
  const auto* after = static_cast<const ImageDefinition*>(objects_->Find("After"));
  EXPECT_EQ(after->blend, 1u);
  EXPECT_EQ(after->sampling, 1);
  // After has no src of its own, and an image without a picture fails with box 505. The load
  // succeeds because the defaults are merged in before the picture is looked up.
  EXPECT_EQ(after->picture.LowerString(), Path("SVSystem\\a.png").LowerString());
  const auto* own = static_cast<const ImageDefinition*>(objects_->Find("Own"));
  // Defaults are applied per setting, not per block: Own keeps its "Sub" and still takes the
  // sampling of the defaults.
  EXPECT_NE(own->blend, 1u);
  EXPECT_EQ(own->sampling, 1);
}

// "Akane" is used as a top-level image, as a block and as an image inside that block, and "Smile"
// occurs in two blocks. None of these counts as a name given twice, because each block has its own
// set of names.
TEST_F(ObjectDefinitionsTest, BlocksNameTheirEntriesApartFromTheTopLevel) {
  ASSERT_FALSE(Load("image Akane { src = \"a.png\" }\r\nchar Akane { image Smile { src = \"b.png\" }\r\n"
                    "image Akane { src = \"a.png\" } }\r\nchar Ren { image Smile { src = \"a.png\" }\r\n"));
  ExpectBoxes({});
  ASSERT_NE(objects_->Find("Akane"), nullptr);
  ASSERT_NE(objects_->FindInChar("Akane", "Smile"), nullptr);
  // The pointers are compared: two separate definitions must exist, even though both have the same
  // name and picture.
  EXPECT_NE(objects_->Find("Akane"), objects_->FindInChar("Akane", "Akane"));
  // The file ended inside the open block "Ren": its entries are kept.
  EXPECT_NE(objects_->FindInChar("Ren", "Smile"), nullptr);
  // Char and face blocks are kept apart as well, so the "Smile" of char "Akane" is not found under
  // face "Akane".
  EXPECT_EQ(objects_->FindInFace("Akane", "Smile"), nullptr);
}

TEST_F(ObjectDefinitionsTest, PositionListsGiveNamedPositions) {
  // The values are small expressions, not just digits: "10 * 2" is worked out to 20 at load. Three
  // pairs for x leave two entries, since L is given twice, and a negative position is allowed.
  ASSERT_FALSE(Load("image A { src = \"a.png\", x_define = \"L: 200, R: 600, L: -5\", "
                    "y_define = \"Top: 10 * 2\" }\r\n"));
  ExpectBoxes({});
  const ObjectDefinition* a = objects_->Find("A");
  ASSERT_EQ(a->xDefine.size(), 2u);
  EXPECT_EQ(a->xDefine.at("L"), -5);  // the last value of a repeated name
  EXPECT_EQ(a->xDefine.at("R"), 600);
  EXPECT_EQ(a->yDefine.at("Top"), 20);
}

// The first word after "class" is the name of the definition, the second the name of the script
// class. Both classes land in the one program of the object file, even Blink, which is written
// inside a char block.
TEST_F(ObjectDefinitionsTest, ClassDefinitionsCompileIntoTheObjectProgram) {
  ASSERT_FALSE(Load("class Snow Snow { int $count; method Snow() { } }\r\n"
                    "char Akane { class Blink Blink { method Blink() { } } }\r\n"));
  ExpectBoxes({});
  const ObjectDefinition* snow = objects_->Find("Snow");
  ASSERT_NE(snow, nullptr);
  EXPECT_EQ(snow->Kind(), 1);
  EXPECT_EQ(static_cast<const ClassDefinition*>(snow)->className, "Snow");
  // A class definition has no origin, unlike the other kinds, whose ox starts as "Center". Code
  // that reads ox for any kind has to allow for None.
  EXPECT_EQ(snow->ox.Kind(), TypeKind::None);
  // The program is found under the path "Object", without the folder and the extension of the file
  // it was read from.
  ProgramModule* program = objects_->ObjectPrograms().FindProgram(Path("Object"));
  ASSERT_NE(program, nullptr);
  EXPECT_NE(program->FindClass("Snow"), nullptr);
  EXPECT_NE(program->FindClass("Blink"), nullptr);

  // CreateDecor returns a plain pointer that the caller owns, hence the unique_ptr around it.
  std::unique_ptr<Decor> decor(objects_->CreateDecor(*snow, true));
  ASSERT_NE(decor, nullptr);
  EXPECT_EQ(decor->GetTypeId(), 3009);
  auto* object = static_cast<ObjectBase*>(decor.get());
  // The decor does not hold the class itself but what is needed to find it: the class name,
  // without parameters, and the path under which the program was found above. The two paths must
  // agree.
  EXPECT_EQ(object->GetClassCommand().Name(), "Snow");
  EXPECT_EQ(object->GetClassCommand().ParamCount(), 0);
  EXPECT_EQ(object->GetScriptPath().LowerString(), Path("Object").LowerString());
}

// A class written under another name than its definition's would load and
// then fail when its decor asks for the definition's class: it is refused.
TEST_F(ObjectDefinitionsTest, AClassNamedUnlikeItsDefinitionIsRefusedAtLoad) {
  EXPECT_TRUE(Load("class Snow Rain { method Rain() { } }\r\n"));
  // Box 394 comes from the check of the name and box 62 from the load as a whole, in that order.
  // Nothing is stored for the refused definition.
  ExpectBoxes({{"Sintax Error", 80102, 394}, {"Script Error", 80102, 62}});
  EXPECT_EQ(objects_->Find("Snow"), nullptr);
}

// The second argument of CreateDecor decides whether the picture is reported to the recorder: Sky
// is built with true, Box with false. Dim is built with true as well but has no picture to report.
TEST_F(ObjectDefinitionsTest, CreateDecorBuildsTheDecorOfEachKind) {
  ASSERT_FALSE(Load("image Sky { src = \"a.png\", blend = \"Add\" }\r\n"
                    "frame Box { src = \"b.png\", shape = \"Fade\", color = red, thick = 5 }\r\n"
                    "color Dim { color = #112233, w = 10, h = 20 }\r\n"));
  Recorder recorder;
  objects_->SetSeenImageRecorder(&recorder);

  std::unique_ptr<Decor> sky(objects_->CreateDecor(*objects_->Find("Sky"), true));
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->GetTypeId(), 1001);
  // Started at -1 so that a GetPosition which left them untouched would not pass for the expected
  // position 0, 0.
  double x = -1, y = -1;
  sky->GetPosition(x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  EXPECT_EQ(sky->GetDepth(), 0);
  EXPECT_EQ(static_cast<ImageBase*>(sky.get())->GetPath().LowerString(), Path("SVSystem\\a.png").LowerString());
  // Asserted, because the next line reads entry 0, which does not exist in an empty list.
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(Path(recorder.seen[0]).LowerString(), Path("SVSystem\\a.png").LowerString());

  std::unique_ptr<Decor> box(objects_->CreateDecor(*objects_->Find("Box"), false));
  EXPECT_EQ(box->GetTypeId(), 3001);
  EXPECT_EQ(recorder.seen.size(), 1u);  // not marked

  std::unique_ptr<Decor> dim(objects_->CreateDecor(*objects_->Find("Dim"), true));
  ASSERT_EQ(dim->GetTypeId(), 1004);
  int32_t w = 0, h = 0;
  dim->GetSize(&w, &h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 20);
  // "#112233" gives no opacity, and the full one is filled in: 0xFF112233.
  EXPECT_EQ(static_cast<ColorDecor*>(dim.get())->GetColor(), 0xFF112233u);
  // Still the one mark from Sky, although this decor was created with true.
  EXPECT_EQ(recorder.seen.size(), 1u);
}

TEST_F(ObjectDefinitionsTest, AMissingObjectFileShowsOnlyTheLoadErrorBox) {
  // Load of the fixture is not used here because it would put an Object.txt in place. Another file
  // is packed instead, so that a pack exists which lacks just this one.
  packs_.clear();
  Put("SVSystem/Other.txt", "x");
  WritePacks();
  ClearBoxes();
  ObjectDefinitions objects;
  EXPECT_TRUE(Fails([&] { objects.Load(Path("SVSystem/Object.txt")); }));
  // One box alone: the Script Error that follows faults inside the file does not follow here, as
  // there was no text to read.
  ExpectBoxes({{"Load Error", 80102, 48}});
}

// Every fault of the file: its own box, then the Script Error of the load
// (80102, 62). Faults inside a parameter block are reported once more at
// 770 between the two.
TEST_F(ObjectDefinitionsTest, FaultsEndInTheirBoxThenTheScriptError) {
  // The cases go through the reader from the outside in: top level, blocks, parameter blocks, the
  // settings of each kind, position lists. An example of the order: "color A { w = 1," gives 724
  // at the place of the fault, then 770 for the parameter block, then 62 for the load.
  const struct {
    const char* name;
    std::string text;
    // Box 62 is left out of the table since it ends every case; the loop adds it.
    std::vector<ExpectedBox> first;  // the boxes before the Script Error
  } cases[] = {
      // The top level.
      {"directive word a number", "# 12", {{"Sintax Error", 80102, 241}}},
      {"another directive", "#include \"a\"", {{"Sintax Error", 80102, 252}}},
      {"base_path without a string", "#base_path General", {{"Sintax Error", 80102, 247}}},
      {"a symbol", "; image A { }", {{"Sintax Error", 80102, 257}}},
      {"a number", "12", {{"Sintax Error", 80102, 282}}},
      {"a symbol after the kind word", "image { }", {{"Sintax Error", 80102, 270}}},
      {"a number after the kind word", "image 12 { }", {{"Sintax Error", 80102, 270}}},
      {"an unknown kind word", "sprite A { }", {{"Sintax Error", 80102, 278}}},
      {"Image with a capital", "Image A { src = \"a.png\" }", {{"Sintax Error", 80102, 278}}},
      // Blocks.
      {"char block twice", "char A { } char A { }", {{"Sintax Error", 80102, 618}}},
      {"char block without brace", "char A image B { }", {{"Sintax Error", 80102, 622}}},
      {"a number in a char block", "char A { 12 }", {{"Sintax Error", 80102, 635}}},
      {"a symbol in a char block", "char A { ; }", {{"Sintax Error", 80102, 635}}},
      {"entry name a number", "char A { image 12 { } }", {{"Sintax Error", 80102, 640}}},
      {"char in a char block", "char A { char B { } }", {{"Sintax Error", 80102, 646}}},
      {"face in a char block", "char A { face B { } }", {{"Sintax Error", 80102, 647}}},
      {"unknown kind in a char block", "char A { sprite B { } }", {{"Sintax Error", 80102, 648}}},
      {"face block twice", "face A { } face A { }", {{"Sintax Error", 80102, 655}}},
      {"face block without brace", "face A ;", {{"Sintax Error", 80102, 659}}},
      {"a string in a face block", "face A { \"x\" }", {{"Sintax Error", 80102, 672}}},
      {"entry name a string", "face A { color \"B\" { } }", {{"Sintax Error", 80102, 677}}},
      {"char in a face block", "face A { char B { } }", {{"Sintax Error", 80102, 683}}},
      {"face in a face block", "face A { face B { } }", {{"Sintax Error", 80102, 684}}},
      {"unknown kind in a face block", "face A { sprite B { } }", {{"Sintax Error", 80102, 685}}},
      // Parameter blocks.
      {"block missing at the end", "color A", {{"Sintax Error", 80102, 698}, {"Sintax Error", 80102, 770}}},
      {"block not braced", "color A w = 1", {{"Sintax Error", 80102, 699}, {"Sintax Error", 80102, 770}}},
      {"block open at the end", "color A {", {{"Sintax Error", 80102, 703}, {"Sintax Error", 80102, 770}}},
      {"parameter name a number", "color A { 12 = 1 }", {{"Sintax Error", 80102, 722}, {"Sintax Error", 80102, 770}}},
      {"a comma before the brace", "color A { w = 1, }", {{"Sintax Error", 80102, 722}, {"Sintax Error", 80102, 770}}},
      {"parameter name at the end", "color A { w = 1,", {{"Sintax Error", 80102, 724}, {"Sintax Error", 80102, 770}}},
      {"no equals", "color A { w 1 }", {{"Sintax Error", 80102, 739}, {"Sintax Error", 80102, 770}}},
      {"the end after a value", "color A { w = 1", {{"Sintax Error", 80102, 752}, {"Sintax Error", 80102, 770}}},
      {"no comma between", "color A { w = 1 h = 2 }", {{"Sintax Error", 80102, 756}, {"Sintax Error", 80102, 770}}},
      {"a single-quoted value", "image A { src = 'a.png' }", {{"Sintax Error", 0, 0}, {"Sintax Error", 80102, 770}}},
      {"kind defaults broken", "image* { src = }", {{"Sintax Error", 0, 0}, {"Sintax Error", 80102, 770}}},
      // The kinds.
      {"image twice", "image A { src = \"a.png\" } image A { src = \"a.png\" }", {{"Sintax Error", 80102, 466}}},
      {"frame twice", "frame A { src = \"a.png\" } frame A { src = \"a.png\" }", {{"Sintax Error", 80102, 535}}},
      {"color twice", "color A { } color A { }", {{"Sintax Error", 80102, 404}}},
      {"class twice", "class A A { } class A A { }", {{"Sintax Error", 80102, 386}}},
      {"image picture missing", "image A { src = \"gone.png\" }", {{"Load Error", 80102, 505}}},
      {"image without src", "image A { }", {{"Load Error", 80102, 505}}},
      {"frame picture missing", "frame A { src = \"gone.png\" }", {{"Load Error", 80102, 580}}},
      {"color width", "color A { w = -1 }", {{"Sintax Error", 80102, 442}}},
      {"color height", "color A { h = -1 }", {{"Sintax Error", 80102, 444}}},
      {"image blend", "image A { src = \"a.png\", blend = \"normal\" }", {{"Sintax Error", 80102, 509}}},
      {"frame blend", "frame A { src = \"a.png\", blend = \"X\" }", {{"Sintax Error", 80102, 584}}},
      {"color blend", "color A { blend = \"X\" }", {{"Sintax Error", 80102, 447}}},
      {"image sampling spelt Bilinear", "image A { src = \"a.png\", sampling = \"Bilinear\" }",
       {{"Sintax Error", 80102, 515}}},
      {"frame sampling", "frame A { src = \"a.png\", sampling = \"nearest\" }", {{"Sintax Error", 80102, 590}}},
      {"frame shape", "frame A { src = \"a.png\", shape = \"Dotted\" }", {{"Sintax Error", 80102, 595}}},
      {"frame thickness", "frame A { src = \"a.png\", thick = -1 }", {{"Sintax Error", 80102, 597}}},
      {"a value of the wrong kind", "color A { w = \"wide\" }", {{"Sintax Error", 0, 0}, {"Sintax Error", 0, 0}}},
      {"an origin word of y for x", "color A { ox = \"Middle\" }", {{"Sintax Error", 0, 0}}},
      {"an origin word of x for y", "color A { oy = \"Left\" }", {{"Sintax Error", 0, 0}}},
      {"class body broken", "class A A { int }", {{"Sintax Error", 0, 0}}},
      {"class without its class name", "class A { }", {{"Sintax Error", 0, 0}}},
      // Position lists.
      {"a closing comma", "color A { x_define = \"L: 1,\" }", {{"Sintax Error", 80102, 296}}},
      {"a fraction", "color A { x_define = \"L: 1.5\" }", {{"Sintax Error", 80102, 307}}},
      {"two pairs without comma", "color A { x_define = \"L: 1 R: 2\" }", {{"Sintax Error", 80102, 313}}},
      {"no colon", "color A { y_define = \"L 1\" }", {{"Sintax Error", 80102, 298}}},
      {"a variable", "color A { y_define = \"L: $v\" }", {{"Sintax Error", 80102, 302}}},
  };
  for (const auto& c : cases) {
    // Puts the name of the case into each failure message; without it all cases would fail at the
    // same lines with no hint of which one it was.
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Load(c.text));
    // Copied because the table is const and the last box still has to be added.
    std::vector<ExpectedBox> boxes = c.first;
    boxes.push_back({"Script Error", 80102, 62});
    ExpectBoxes(boxes);
  }
}

TEST_F(ObjectDefinitionsTest, APositionListFaultComesAfterTheDefinitionIsStored) {
  EXPECT_TRUE(Load("color A { x_define = \"L: 1,\" }"));
  ASSERT_NE(objects_->Find("A"), nullptr);
  // The pairs are stored one by one as they are read: "L: 1" is in the map before the comma with
  // nothing behind it raises box 296. A failed load can therefore leave a definition with part of
  // its list.
  EXPECT_EQ(objects_->Find("A")->xDefine.at("L"), 1);
}

// Each axis has its own set of words: "Middle" for ox and "Left" for oy are refused in the table
// of faults. The words are kept as text here, and a number may be negative.
TEST_F(ObjectDefinitionsTest, OriginsTakeNumbersPercentsAndTheirOwnWords) {
  ASSERT_FALSE(Load("color A { ox = \"EvenCenter\", oy = \"EvenMiddle\" }\r\ncolor B { ox = -3, oy = 25% }\r\n"
                    "color C { ox = \"Intact\", oy = \"Bottom\" }\r\n"));
  ExpectBoxes({});
  EXPECT_EQ(Text(objects_->Find("A")->ox), "EvenCenter");
  EXPECT_EQ(objects_->Find("B")->ox.IntValue(), -3);
  EXPECT_EQ(Text(objects_->Find("C")->oy), "Bottom");
}

}  // namespace
