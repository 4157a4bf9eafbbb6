#pragma once
// ObjectBase (type id 3009): the scriptable decor of the 2D tree, a Node
// with a script thread of its own (see ScriptObject.h for what it does).

#include <cstdint>

#include "core/Path.h"
#include "decor/Node.h"
#include "decor/ScriptObject.h"
#include "script/values/CommandValue.h"

// Where the 2D object reports (the object runner's source id) and its decor
// queries (ObjectDecorQueries).
const ScriptObjectKind& ObjectBaseKind();

class ObjectBase : public ScriptObject<Node> {
 public:
  ObjectBase(int32_t x, int32_t y, int32_t depth, const Path& script, const CommandValue& classCommand)
      : ScriptObject<Node>(ObjectBaseKind(), script, classCommand, x, y, depth) {}
  ObjectBase(const ObjectBase& other) = default;

  Decor* Clone() const override { return new ObjectBase(*this); }
  int32_t GetTypeId() const override { return 3009; }
};
