#pragma once
// The instant operations (family 2) that change the tree or an origin:
// insert a copy of a prototype (what every Create command leaves in the
// program), insert a decor built ahead once (the ready queue's), delete by
// pattern, rename a child, and set the origin (the alignment).

#include <cstdint>
#include <memory>
#include <string>

#include "commands/CommandOperations.h"

class InsertChildOperation : public InstantOperation, public InsertChildAccess {
 public:
  // Takes the prototype over; an empty name is an "Internal Error".
  InsertChildOperation(const std::string& name, Decor* child);
  InsertChildOperation(const InsertChildOperation& other);
  ~InsertChildOperation() override;
  Instruction* Clone() const override { return new InsertChildOperation(*this); }
  uint32_t ClassId() const override { return kInsertChildOperationId; }
  // Attaches a new copy of the prototype under the target and sets it up.
  void Apply(DecorObject& target) override;

  const Decor* GetPrototype() const override { return child_.get(); }
  const std::string& GetChildName() const override { return name_; }
  NodeOperation* MakeOneShot(const std::string& path, Decor* built) const override;

 private:
  std::string name_;
  std::unique_ptr<Decor> child_;
};

class InsertChildOperationB : public InstantOperation, public InsertChildOnceAccess {
 public:
  InsertChildOperationB(const std::string& name, Decor* child);
  InsertChildOperationB(const InsertChildOperationB& other);
  ~InsertChildOperationB() override;
  Instruction* Clone() const override { return new InsertChildOperationB(*this); }
  uint32_t ClassId() const override { return kInsertChildOnceOperationId; }
  // Gives its decor away to the target, once.
  void Apply(DecorObject& target) override;
  Decor* GetBuilt() const override { return child_.get(); }
  const std::string& GetChildName() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<Decor> child_;
};

class DeleteOperation : public InstantOperation {
 public:
  explicit DeleteOperation(const std::string& pattern) : pattern_(pattern) {}
  Instruction* Clone() const override { return new DeleteOperation(*this); }
  uint32_t ClassId() const override { return kDeleteOperationId; }
  void Apply(DecorObject& target) override;
  const std::string& Pattern() const { return pattern_; }

 private:
  std::string pattern_;
};

class RenameOperation : public InstantOperation {
 public:
  RenameOperation(const std::string& oldName, const std::string& newName) : old_(oldName), new_(newName) {}
  Instruction* Clone() const override { return new RenameOperation(*this); }
  uint32_t ClassId() const override { return kRenameOperationId; }
  void Apply(DecorObject& target) override;
  const std::string& OldName() const { return old_; }
  const std::string& NewName() const { return new_; }

 private:
  std::string old_;
  std::string new_;
};

// Puts the decor at the depth and z-order place of its sibling of the
// given name (just below it); nothing when there is no such sibling.
class SiblingDepthOperation : public InstantOperation {
 public:
  explicit SiblingDepthOperation(const std::string& name) : name_(name) {}
  Instruction* Clone() const override { return new SiblingDepthOperation(*this); }
  uint32_t ClassId() const override { return kSiblingDepthOperationId; }
  void Apply(DecorObject& target) override;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Sets the origin from a number of pixels, a percentage of the size or a
// keyword; with save the position moves by the change so that the content
// stays where it is shown.
class SetOriginOperation : public InstantOperation {
 public:
  SetOriginOperation(const Variant& ox, const Variant& oy, bool save) : ox_(ox), oy_(oy), save_(save) {}
  Instruction* Clone() const override { return new SetOriginOperation(*this); }
  uint32_t ClassId() const override { return kSetOriginOperationId; }
  void Apply(DecorObject& target) override;
  const Variant& OriginX() const { return ox_; }
  const Variant& OriginY() const { return oy_; }
  bool Save() const { return save_; }

 private:
  Variant ox_;
  Variant oy_;
  bool save_;
};

// Compile-time checks of origin values ("Sintax Error").
void CheckOriginXKeyword(const Variant& v);
void CheckOriginYKeyword(const Variant& v);
