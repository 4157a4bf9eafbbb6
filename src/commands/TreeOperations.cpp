/*
 * Changes the decor tree, or one decor's origin, at the moment an instant operation is applied.
 * Each Apply first turns its target into a decor with DecorOf and changes nothing in the tree when
 * there is none. Both insert operations end in AttachAndSetUp, one with a fresh copy and one with
 * its only decor. Origin values pass through two functions with the same keyword tables:
 * CheckOrigin rejects bad ones at compile time, ResolveOrigin turns good ones into pixels when
 * applied.
 */
#include "commands/TreeOperations.h"

#include "core/Error.h"
#include "decor/Decor.h"
#include "script/vm/compiler/CompilerErrors.h"

namespace {

// Attaches d (taken over) at name below target and sets it up.
void AttachAndSetUp(DecorObject& target, const std::string& name, std::unique_ptr<Decor> d) {
  Decor* parent = DecorOf(target);
  // d still owns the decor here, so returning destroys it.
  if (parent == nullptr) return;
  Decor* raw = d.get();
  parent->AttachAt(name, raw);
  // Ownership is given up before Setup runs, so an exception from Setup cannot make d delete a
  // decor the tree already holds.
  d.release();  // the tree owns it now
  raw->Setup();
}

}  // namespace

// ---- Insert child. ----

InsertChildOperation::InsertChildOperation(const std::string& name, Decor* child) : name_(name), child_(child) {
  if (name_.empty()) ReportInternalError(kSourceInsertChild, 14);
}

// The prototype is cloned because each operation deletes its own child_.
InsertChildOperation::InsertChildOperation(const InsertChildOperation& other)
    : InstantOperation(other), InsertChildAccess(other), name_(other.name_),
      child_(other.child_ ? other.child_->Clone() : nullptr) {}

InsertChildOperation::~InsertChildOperation() = default;

void InsertChildOperation::Apply(DecorObject& target) {
  if (!child_) return;
  // The prototype stays behind, so applying again attaches another copy.
  AttachAndSetUp(target, name_, std::unique_ptr<Decor>(child_->Clone()));
}

// The new operation owns built and attaches it under path, not under name_.
NodeOperation* InsertChildOperation::MakeOneShot(const std::string& path, Decor* built) const {
  return new InsertChildOperationB(path, built);
}

InsertChildOperationB::InsertChildOperationB(const std::string& name, Decor* child) : name_(name), child_(child) {
  if (name_.empty()) ReportInternalError(kSourceInsertChildOnce, 15);
}

// A copy made after Apply has no decor left to clone, and its own Apply does nothing.
InsertChildOperationB::InsertChildOperationB(const InsertChildOperationB& other)
    : InstantOperation(other), InsertChildOnceAccess(other), name_(other.name_),
      child_(other.child_ ? other.child_->Clone() : nullptr) {}

InsertChildOperationB::~InsertChildOperationB() = default;

void InsertChildOperationB::Apply(DecorObject& target) {
  if (!child_) return;
  // The move empties child_, which makes a second Apply return at the test above.
  AttachAndSetUp(target, name_, std::move(child_));
}

// ---- Delete and rename. ----

void DeleteOperation::Apply(DecorObject& target) {
  if (Decor* d = DecorOf(target)) d->DeleteMatching(pattern_);
}

void RenameOperation::Apply(DecorObject& target) {
  if (Decor* d = DecorOf(target)) d->RenameChild(old_, new_);
}

void SiblingDepthOperation::Apply(DecorObject& target) {
  if (Decor* d = DecorOf(target)) d->MoveToSiblingDepth(name_);
}

// ---- Origin. ----

namespace {

struct OriginWords {
  const char* near;
  const char* centre;
  const char* far;
  const char* even;
};
constexpr OriginWords kOriginX = {"Left", "Center", "Right", "EvenCenter"};
constexpr OriginWords kOriginY = {"Top", "Middle", "Bottom", "EvenMiddle"};

// A percentage is taken of size: 25 with a size of 640 gives 160.
double ResolveOrigin(const Variant& v, const OriginWords& w, int32_t size, double old, int badWord, int badKind) {
  if (IsNumberValue(v)) return NumberOf(v);
  if (v.Kind() == TypeKind::Percent) return v.NumberValue() * size * 0.01;
  if (v.Kind() != TypeKind::String) ReportInternalError(kSourceOriginOperation, badKind);
  const std::string& s = v.Text();
  if (s == w.centre) return size * 0.5;
  if (s == w.near) return 0.0;
  // The far edge is the last pixel, 639 for a size of 640; an empty decor gets 0 instead of -1.
  if (s == w.far) return size == 0 ? 0.0 : size - 1.0;
  if (s == "Intact") return old;
  // Integer division keeps this on a whole pixel: a size of 5 gives 2, where the centre keyword
  // gives 2.5.
  if (s == w.even) return static_cast<double>(size / 2);
  ReportInternalError(kSourceOriginOperation, badWord);
}

void CheckOrigin(const Variant& v, const OriginWords& w, int badWord, int badKind) {
  if (IsNumberValue(v) || v.Kind() == TypeKind::Percent) return;
  if (v.Kind() != TypeKind::String) ReportCompilerSyntaxError(kSourceOriginOperation, badKind);
  const std::string& s = v.Text();
  // These words must match those ResolveOrigin knows, or a value accepted here would fail when
  // applied.
  if (s != w.near && s != w.centre && s != w.far && s != "Intact" && s != w.even)
    ReportCompilerSyntaxError(kSourceOriginOperation, badWord);
}

}  // namespace

void SetOriginOperation::Apply(DecorObject& target) {
  Decor* d = DecorOf(target);
  if (d == nullptr) return;
  int32_t w = 0, h = 0;
  d->GetSize(&w, &h);
  double oldX = 0.0, oldY = 0.0;
  d->GetOrigin(&oldX, &oldY);
  const double ox = ResolveOrigin(ox_, kOriginX, w, oldX, 50, 56);
  const double oy = ResolveOrigin(oy_, kOriginY, h, oldY, 83, 89);
  if (save_) {
    double x = 0.0, y = 0.0;
    d->GetPosition(x, y);
    // Moving by the same change cancels the shift: an origin going from 0 to 50 moves x from 100
    // to 150.
    d->SetPosition(x + (ox - oldX), y + (oy - oldY));
  }
  d->SetOrigin(ox, oy);
}

void CheckOriginXKeyword(const Variant& v) { CheckOrigin(v, kOriginX, 127, 131); }
void CheckOriginYKeyword(const Variant& v) { CheckOrigin(v, kOriginY, 154, 158); }
