#pragma once
// The two instant picture operations of the image decor (category 11): a
// new source rectangle in pixels, and a step to another cell of a picture
// laid out as a grid. Only image decors take them; other decors ignore
// them.

#include <cstdint>

#include "graphics/Rect.h"
#include "script/vm/Instructions.h"

enum : uint32_t {
  kSetSourceOperationId = 50013,
  kSetChipOperationId = 50014,
};

class SetSourceOperation : public NodeOperation {
 public:
  // {x, y, x + w, y + h}.
  explicit SetSourceOperation(const RectI& rect) : rect_(rect) {}
  Instruction* Clone() const override { return new SetSourceOperation(*this); }
  int32_t Category() const override { return kCategoryImageOperation; }
  uint32_t ClassId() const override { return kSetSourceOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  // The image decor takes the rectangle itself; nothing to report.
  void Apply(DecorObject&) override {}
  const RectI& Rect() const { return rect_; }

 private:
  RectI rect_;
};

class SetChipOperation : public NodeOperation {
 public:
  SetChipOperation(int32_t column, int32_t row) : column_(column), row_(row) {}
  Instruction* Clone() const override { return new SetChipOperation(*this); }
  int32_t Category() const override { return kCategoryImageOperation; }
  uint32_t ClassId() const override { return kSetChipOperationId; }
  int32_t OperationKind() const override { return kOperationAny; }
  void Apply(DecorObject&) override {}
  int32_t Column() const { return column_; }
  int32_t Row() const { return row_; }

 private:
  int32_t column_;
  int32_t row_;
};
