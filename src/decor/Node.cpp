/*
 * Runs timed operations on a decor, one slot per family, and answers whether and how long they
 * still run. ApplyOperation clones the caller's operation into its slot, Update and OnUpdate
 * advance it, and FinishSlot applies it a last time and deletes it. The node owns what its slots
 * hold. Operations receive the node itself and may change the slots from within a call, so the
 * code tests a slot again after Begin or Update.
 */
#include "decor/Node.h"

#include <algorithm>

#include "script/vm/DecorOperations.h"

// Derived parts are already destroyed here. A class whose own operations need the whole object
// must finish them in its own destructor, as Picture does.
Node::~Node() { Node::Dispose(); }

void Node::GetBounds(RectI* r) {
  int32_t w = 0, h = 0;
  GetSize(&w, &h);
  *r = RectI(0, 0, w, h);
}

TimedOperation** Node::SlotFor(int32_t family) {
  switch (family) {
    case kFamilyOpacity:
      return &opacity_;
    case kFamilyZoom:
      return &zoom_;
    case kFamilyMover:
      return &mover_;
    case kFamilyRotation:
      return &rotation_;
    case kFamilyEffect:
      return &effect_;
    case kFamilyTempo:
      return &tempo_;
    // Image effect, colour and image families have no slot here, so ApplyOperation ignores them
    // unless a derived class handles them first.
    default:
      return nullptr;
  }
}

TimedOperation* Node::GetSlot(int32_t family) const {
  TimedOperation** slot = const_cast<Node*>(this)->SlotFor(family);
  return slot != nullptr ? *slot : nullptr;
}

// Deletes the operation, so a pointer taken earlier from GetSlot must not be used after this.
void Node::FinishSlot(TimedOperation*& slot) {
  TimedOperation* op = slot;
  if (op == nullptr) return;
  // Emptied first: the end notice may reach code that looks at the slots.
  slot = nullptr;
  op->Apply(*this);
  delete op;
}

void Node::StartColorSlot(TimedOperation*& slot, const TimedOperation& op) {
  FinishSlot(slot);
  slot = op.CloneTimed();
  slot->Begin(*this);
  Invalidate();
  if (slot == nullptr) return;
  slot->Update(*this, 0);
  if (slot != nullptr && !slot->IsRunning()) FinishSlot(slot);
}

void Node::AdvanceSlot(TimedOperation*& slot, int32_t ms) {
  if (slot == nullptr) return;
  slot->Update(*this, ms);
  if (slot != nullptr && !slot->IsRunning()) FinishSlot(slot);
}

uint32_t Node::RemainingOf(const TimedOperation* op) {
  if (op == nullptr) return 0;
  // -1 (no known end) reads as the all-ones "no end".
  return static_cast<uint32_t>(op->Remaining());
}

// The slots are finished before DisposeBase, so the end notices go out while the children still
// exist. A repeated call finds the slots empty and reports no end twice.
void Node::Dispose() {
  FinishSlot(mover_);
  FinishSlot(zoom_);
  FinishSlot(opacity_);
  FinishSlot(rotation_);
  FinishSlot(effect_);
  FinishSlot(tempo_);
  DisposeBase();
}

void Node::ApplyOperation(NodeOperation& operation) {
  const int32_t family = operation.Category();
  if (family == kFamilyInstant) {
    operation.Apply(*this);
    return;
  }
  TimedOperation** slot = SlotFor(family);
  if (slot == nullptr) return;
  // An operation that claims a slot family without being a TimedOperation is dropped, and the
  // running one stays.
  const TimedOperation* timed = dynamic_cast<const TimedOperation*>(&operation);
  if (timed == nullptr) return;
  if (family == kFamilyEffect) {
    // An effect that refuses to begin leaves the running one alone.
    TimedOperation* copy = timed->CloneTimed();
    if (!copy->Begin(*this)) {
      delete copy;
      return;
    }
    FinishSlot(*slot);
    *slot = copy;
  } else {
    // The old operation ends before the new one begins, so Begin sees the node as the old one's
    // last Apply left it. Effects differ: the copy begins while the old one still runs.
    FinishSlot(*slot);
    *slot = timed->CloneTimed();
    (*slot)->Begin(*this);
  }
  if (*slot == nullptr) return;
  (*slot)->Update(*this, 0);
  // An operation of no length takes effect and reports its end within this same call.
  if (*slot != nullptr && !(*slot)->IsRunning()) FinishSlot(*slot);
}

void Node::Update(int32_t ms) {
  AdvanceSlot(tempo_, ms);
  UpdateWithTempo(ms);
}

void Node::OnUpdate(int32_t ms) {
  AdvanceSlot(mover_, ms);
  AdvanceSlot(zoom_, ms);
  AdvanceSlot(opacity_, ms);
  AdvanceSlot(rotation_, ms);
  AdvanceSlot(effect_, ms);
}

bool Node::IsOperationRunning(int32_t kind) {
  // Children are asked with the same kind, so an unknown kind walks the subtree and ends as false.
  for (const auto& [name, child] : ChildrenByName())
    if (child->IsOperationRunning(kind)) return true;
  auto running = [](const TimedOperation* op) { return op != nullptr && op->IsRunning(); };
  switch (kind) {
    case kOperationAny:
      return running(zoom_) || running(mover_) || running(opacity_) || running(rotation_) || running(effect_) ||
             running(tempo_);
    case kOperationMove:
      return running(mover_);
    case kOperationZoom:
      return running(zoom_);
    case kOperationRotate:
      return running(rotation_);
    case kOperationOpacity:
      return running(opacity_);
    case kOperationEffect:
      return running(effect_);
    case kOperationTempo:
      return running(tempo_);
    default:
      return false;
  }
}

uint32_t Node::GetRestOperationTime(int32_t kind) {
  // The unsigned maximum lets an endless operation win: a mover with 500 ms left beside an opacity
  // operation at -1 gives 0xFFFFFFFF.
  uint32_t longest = 0;
  for (const auto& [name, child] : ChildrenByName()) longest = std::max(longest, child->GetRestOperationTime(kind));
  switch (kind) {
    case kOperationAny:
      for (const TimedOperation* op : {zoom_, mover_, opacity_, rotation_, effect_, tempo_})
        longest = std::max(longest, RemainingOf(op));
      break;
    case kOperationMove:
      longest = std::max(longest, RemainingOf(mover_));
      break;
    case kOperationZoom:
      longest = std::max(longest, RemainingOf(zoom_));
      break;
    case kOperationRotate:
      longest = std::max(longest, RemainingOf(rotation_));
      break;
    case kOperationOpacity:
      longest = std::max(longest, RemainingOf(opacity_));
      break;
    case kOperationEffect:
      longest = std::max(longest, RemainingOf(effect_));
      break;
    case kOperationTempo:
      longest = std::max(longest, RemainingOf(tempo_));
      break;
    default:
      break;
  }
  return longest;
}
