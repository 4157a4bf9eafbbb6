// Insert-child, delete, rename and the origin.
#include "commands/TreeOperations.h"
#include "commands_support.h"
#include "decor/Decor.h"

using cmdtest::BoxDecor;
using cmdtest::HasReport;
using cmdtest::Stage;
using cmdtest::TakeBoxes;

namespace {

// The operation keeps its decor as a prototype and attaches a fresh copy on every application, so
// one instruction can serve many targets or run repeatedly.
TEST(InsertChild, EveryApplicationAttachesItsOwnCopy) {
  Stage s;
  BoxDecor* t1 = s.Add("T1", 0, 0, 1, 1);
  BoxDecor* t2 = s.Add("T2", 0, 0, 1, 1);
  BoxDecor* t3 = s.Add("T3", 0, 0, 1, 1);
  InsertChildOperation insert("Child", new BoxDecor(3, 4, 20, 10));
  for (BoxDecor* t : {t1, t2, t3}) t->ApplyOperation(insert);
  Decor* c1 = t1->FindChild("Child");
  Decor* c2 = t2->FindChild("Child");
  ASSERT_NE(c1, nullptr);
  ASSERT_NE(c2, nullptr);
  EXPECT_NE(c1, c2);
  EXPECT_NE(c1, insert.GetPrototype());
  EXPECT_TRUE(c1->IsCreated());
  // Deleting an attached child must leave the prototype untouched, since the operation still needs
  // it for later targets.
  t1->DeleteMatching("Child");
  EXPECT_EQ(t1->FindChild("Child"), nullptr);
  ASSERT_NE(insert.GetPrototype(), nullptr);
  // Cloning copies the prototype as well. Two operations sharing one would both depend on the same
  // decor's lifetime.
  std::unique_ptr<Instruction> copy(insert.Clone());
  auto* copied = static_cast<InsertChildOperation*>(copy.get());
  EXPECT_NE(copied->GetPrototype(), insert.GetPrototype());
  EXPECT_EQ(copied->GetChildName(), "Child");
  // A second child of the same name is the tree's duplicate-name error.
  TakeBoxes();
  // T2 still has the child from the first round. T1 would not do here, because its child was
  // deleted above.
  EXPECT_THROW(t2->ApplyOperation(insert), CException_Internal);
  EXPECT_FALSE(TakeBoxes().empty());
}

// Unlike a bad property value, an empty name is refused in the constructor, before there is any
// target. The two variants report under their own sources, 20184 and 20190.
TEST(InsertChild, EmptyNamesAreRefused) {
  TakeBoxes();
  EXPECT_THROW(InsertChildOperation("", new BoxDecor(0, 0, 1, 1)), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20184, 14));
  EXPECT_THROW(InsertChildOperationB("", new BoxDecor(0, 0, 1, 1)), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20190, 15));
}

// A one-shot takes its name and decor from the arguments, not from the operation that makes it,
// and attaches that very decor instead of a copy. Once it is handed to the tree the operation
// holds null, so a second application finds nothing to attach.
TEST(InsertChild, OneShotAttachesOnce) {
  Stage s;
  InsertChildOperation insert("X", new BoxDecor(0, 0, 1, 1));
  std::unique_ptr<NodeOperation> once(insert.MakeOneShot("Built", new BoxDecor(5, 5, 2, 2)));
  EXPECT_EQ(once->ClassId(), 40024u);
  // The pointer has to be fetched before the operation is applied, as GetBuilt returns null
  // afterwards.
  Decor* built = dynamic_cast<InsertChildOnceAccess*>(once.get())->GetBuilt();
  s.Root().ApplyOperation(*once);
  EXPECT_EQ(s.Root().FindChild("Built"), built);
  EXPECT_EQ(dynamic_cast<InsertChildOnceAccess*>(once.get())->GetBuilt(), nullptr);
  s.Root().ApplyOperation(*once);  // nothing the second time
  EXPECT_EQ(s.Root().ChildrenByName().size(), 1u);
}

// Both operations are applied to the parent and look for the name among its children. Delete
// accepts a pattern, so "Face*" removes two decors and leaves "Back".
TEST(DeleteAndRename, ActBelowTheTarget) {
  Stage s;
  s.Add("Face1", 0, 0, 1, 1);
  s.Add("Face2", 0, 0, 1, 1);
  s.Add("Back", 0, 0, 1, 1);
  DeleteOperation del("Face*");
  s.Root().ApplyOperation(del);
  EXPECT_EQ(s.Root().FindChild("Face1"), nullptr);
  EXPECT_EQ(s.Root().FindChild("Face2"), nullptr);
  EXPECT_NE(s.Root().FindChild("Back"), nullptr);
  RenameOperation rename("Back", "Front");
  s.Root().ApplyOperation(rename);
  EXPECT_EQ(s.Root().FindChild("Back"), nullptr);
  EXPECT_NE(s.Root().FindChild("Front"), nullptr);
}

TEST(SetOrigin, KeywordsAndTheSavedPosition) {
  Stage s;
  BoxDecor* a = s.Add("A", 10, 10, 100, 50);
  // With the save flag the position moves along with the origin, so the content stays where it was
  // on screen: 10 + 20 = 30 across and 10 + 30 = 40 down.
  SetOriginOperation keep(MakeIntValue(20), MakeIntValue(30), true);
  a->ApplyOperation(keep);
  double x, y, ox, oy;
  a->GetPosition(x, y);
  a->GetOrigin(&ox, &oy);
  EXPECT_DOUBLE_EQ(x, 30.0);
  EXPECT_DOUBLE_EQ(y, 40.0);
  EXPECT_DOUBLE_EQ(ox, 20.0);
  EXPECT_DOUBLE_EQ(oy, 30.0);

  SetOriginOperation noSave(MakeIntValue(0), MakeIntValue(0), false);
  a->ApplyOperation(noSave);
  a->GetPosition(x, y);
  EXPECT_DOUBLE_EQ(x, 30.0);  // the content moves instead

  struct Case {
    Variant ox, oy;
    int32_t w, h;
    double ex, ey;
  };
  // "Right" and "Bottom" mean the last pixel, 100 - 1 = 99, but stay 0 for an empty decor instead
  // of becoming -1. The Even words drop the half pixel, so 101 gives 50 where "Center" gives 50.5.
  // A percentage is a share of the size, 25% of 200 being 50, and a number is used as it is.
  const Case cases[] = {
      {MakeStringValue("Right"), MakeStringValue("Bottom"), 100, 50, 99, 49},
      {MakeStringValue("EvenCenter"), MakeStringValue("EvenMiddle"), 101, 51, 50, 25},
      {MakeStringValue("Center"), MakeStringValue("Middle"), 101, 51, 50.5, 25.5},
      {MakeStringValue("Left"), MakeStringValue("Top"), 101, 51, 0, 0},
      {MakeStringValue("Right"), MakeStringValue("Bottom"), 0, 0, 0, 0},
      {MakePercentValue(25), MakeNumberValue(2.5), 200, 10, 50, 2.5},
  };
  for (const Case& c : cases) {
    a->SetSize(c.w, c.h);
    // Starting from 7 shows that the zeros expected for "Left" and "Top" were really written.
    a->SetOrigin(7, 7);
    SetOriginOperation op(c.ox, c.oy, false);
    a->ApplyOperation(op);
    a->GetOrigin(&ox, &oy);
    EXPECT_DOUBLE_EQ(ox, c.ex) << c.ox.ToString();
    EXPECT_DOUBLE_EQ(oy, c.ey) << c.oy.ToString();
  }
  // The 50 checked below is left over from the last row of the table.
  SetOriginOperation intact(MakeStringValue("Intact"), MakeIntValue(1), false);
  a->ApplyOperation(intact);
  a->GetOrigin(&ox, &oy);
  EXPECT_DOUBLE_EQ(ox, 50.0);

  TakeBoxes();
  SetOriginOperation bad(MakeStringValue("Middle"), MakeIntValue(1), false);
  EXPECT_THROW(a->ApplyOperation(bad), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20206, 50));
  SetOriginOperation badKind(MakeIntValue(1), MakeBoolValue(true), false);
  EXPECT_THROW(a->ApplyOperation(badKind), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Internal Error", 20206, 89));
}

TEST(SetOrigin, CloneIsIndependent) {
  Variant ox = MakeIntValue(3);
  SetOriginOperation op(ox, MakeStringValue("Top"), true);
  std::unique_ptr<Instruction> copy(op.Clone());
  // The source variant changes only after the operation and its clone exist; the clone must still
  // hold 3.
  ox.SetInt(9);
  auto* c = static_cast<SetOriginOperation*>(copy.get());
  EXPECT_EQ(c->OriginX(), MakeIntValue(3));
  EXPECT_EQ(c->OriginY(), MakeStringValue("Top"));
  EXPECT_TRUE(c->Save());
  EXPECT_EQ(c->Category(), kCategoryInstantOperation);
  EXPECT_EQ(c->ClassId(), 40019u);
}

// Each axis has its own words: "EvenCenter" passes for the horizontal origin and "Top" does not.
// The source is the same as when the operation is applied, but the title and lines differ.
TEST(SetOrigin, CompileTimeChecks) {
  TakeBoxes();
  CheckOriginXKeyword(MakeStringValue("EvenCenter"));
  CheckOriginYKeyword(MakePercentValue(3));
  EXPECT_TRUE(TakeBoxes().empty());
  EXPECT_THROW(CheckOriginXKeyword(MakeStringValue("Top")), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20206, 127));
  EXPECT_THROW(CheckOriginYKeyword(MakeBoolValue(false)), CException_Internal);
  EXPECT_TRUE(HasReport(TakeBoxes(), "Sintax Error", 20206, 158));
}

// Two siblings share depth 5, so an equal depth alone would not show where the new decor ends up.
// The order must be A, BackNew, Back, C: directly before the named sibling, not merely somewhere
// among the fives.
TEST(SiblingDepth, TakesTheSiblingsDepthAndStandsJustBelowIt) {
  Stage s;
  BoxDecor* a = s.Add("A", 0, 0, 1, 1);
  BoxDecor* back = s.Add("Back", 0, 0, 1, 1);
  BoxDecor* c = s.Add("C", 0, 0, 1, 1);
  a->SetDepth(0);
  back->SetDepth(5);
  c->SetDepth(5);
  BoxDecor* fresh = s.Add("BackNew", 0, 0, 1, 1);
  // A depth far from 5 makes sure the move comes from the operation and not from where the decor
  // was added.
  fresh->SetDepth(1000);
  SiblingDepthOperation op("Back");
  EXPECT_EQ(op.ClassId(), 40022u);
  EXPECT_EQ(op.Category(), 2);
  fresh->ApplyOperation(op);
  EXPECT_EQ(fresh->GetDepth(), 5);
  std::vector<Decor*> order(s.Root().ChildrenByDepth().begin(), s.Root().ChildrenByDepth().end());
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], a);
  EXPECT_EQ(order[1], fresh);
  EXPECT_EQ(order[2], back);
  EXPECT_EQ(order[3], c);
  // No sibling of that name: nothing changes.
  SiblingDepthOperation none("Missing");
  a->ApplyOperation(none);
  EXPECT_EQ(a->GetDepth(), 0);
  std::unique_ptr<Instruction> copy(op.Clone());
  EXPECT_EQ(static_cast<SiblingDepthOperation*>(copy.get())->Name(), "Back");
}

}  // namespace
