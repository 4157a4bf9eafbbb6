#pragma once
// The local declaration node as the compiler builds it: the machine's
// declaration node that also answers its variable's name, so that program
// listings can show it. It runs and clones exactly like its base.

#include <string>
#include <utility>

#include "script/vm/ScriptNodes.h"

class CompiledDeclarationNode : public DeclarationNode {
 public:
  CompiledDeclarationNode(const std::string& name, TypeSpec type, Expression initialiser)
      : DeclarationNode(name, std::move(type), std::move(initialiser)), name_(name) {}
  Instruction* Clone() const override { return new CompiledDeclarationNode(*this); }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};
