/*
 * Holds the blend, sampling and tint of a decor that paints pixels, and runs a timed colour
 * operation on it. ApplyOperation takes the colour family for its own slot and passes other
 * families to Node. OnUpdate drives the slot and empties it once the operation has stopped, and
 * the two time queries join the slot's state with Node's.
 */
#include "decor/Surface.h"

#include <algorithm>

#include "decor/DecorConstruction.h"
#include "script/vm/DecorOperations.h"

Surface::Surface(int32_t x, int32_t y, int32_t depth, int32_t blend, bool sampling)
    : Node(x, y, depth), blend_(blend), sampling_(sampling) {}

// The property objects are left out of the list, so their default initialisers bind them to this
// object and not to the one copied.
Surface::Surface(const Surface& other)
    : Node(other), blend_(other.blend_), sampling_(other.sampling_), colour_(other.colour_) {}

Surface::~Surface() { FinishSlot(colourOperation_); }

void Surface::SetBlend(int32_t blend) {
  if (blend_ == blend) return;
  blend_ = blend;
  Invalidate();
}

void Surface::SetSampling(bool sampling) {
  if (sampling_ == sampling) return;
  sampling_ = sampling;
  Invalidate();
}

void Surface::SetColor(uint32_t argb) {
  if (colour_ == argb) return;
  colour_ = argb;
  Invalidate();
}

void Surface::Dispose() {
  FinishSlot(colourOperation_);
  Node::Dispose();
}

void Surface::ApplyOperation(NodeOperation& operation) {
  if (operation.Category() != kFamilyColor) {
    Node::ApplyOperation(operation);
    return;
  }
  const TimedOperation* timed = dynamic_cast<const TimedOperation*>(&operation);
  if (timed == nullptr) return;
  StartColorSlot(colourOperation_, *timed);
}

void Surface::OnUpdate(int32_t ms) {
  if (colourOperation_ != nullptr) {
    const uint32_t before = colour_;
    colourOperation_->Update(*this, ms);
    if (colour_ != before) Invalidate();
    // Read again after Update, which gets this decor and so could have emptied the slot.
    if (colourOperation_ != nullptr && !colourOperation_->IsRunning()) FinishSlot(colourOperation_);
  }
  Node::OnUpdate(ms);
}

bool Surface::IsOperationRunning(int32_t kind) {
  if (Node::IsOperationRunning(kind)) return true;
  return (kind == kOperationAny || kind == kOperationEffect) && colourOperation_ != nullptr &&
         colourOperation_->IsRunning();
}

uint32_t Surface::GetRestOperationTime(int32_t kind) {
  uint32_t rest = Node::GetRestOperationTime(kind);
  // Both run side by side, so the longer counts: 300 ms in Node and 500 in the slot give 500.
  if (kind == kOperationAny || kind == kOperationEffect) rest = std::max(rest, RemainingOf(colourOperation_));
  return rest;
}

void Surface::DescribeConstruction(DecorConstruction& out) const {
  Node::DescribeConstruction(out);
  out.arguments.Int("blend", blend_).Flag("sampling", sampling_);
}
