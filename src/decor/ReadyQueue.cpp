/*
 * Collects a ready block into a batch, prepares its parts ahead and applies them in one go. Begin
 * runs the thread through the block until End stops it, and QueueEntry either executes an entry at
 * once or stores it in batch_. PreloadStep then works through the decors and sounds found there
 * while Step counts the time and applies the batch. preload_ holds bare pointers into batch_, so
 * it has to be emptied before the batch is moved or cleared.
 */
#include "decor/ReadyQueue.h"

#include <utility>

#include "core/Error.h"
#include "decor/DecorCommandAccess.h"
#include "decor/ImageBase.h"
#include "graphics/ImageCache.h"
#include "decor/ScriptObject.h"
#include "decor/ScriptHostBase.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/ScriptCache.h"
#include "script/vm/ScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptRunner.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/ScriptThread.h"
#include "script/vm/compiler/ScriptCompiler.h"
#include "sound/SoundOperation.h"

namespace {

// An empty side adds no slash: "" and "b" give "b", while "a" and "b" give "a/b".
std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "/" + b;
}

// The entries a deferred command compiles to, with its arguments evaluated
// on the host now.
void CompileDeferred(ScriptHost& host, const DeferredCommandNode& node, ScriptFunction& block) {
  CommandValue value;
  node.Args().EvaluateInto(value, host);
  ScriptContext* context = ContextOf(&host);
  ScriptCompiler compiler(context, ResolverOf(&host), context != nullptr ? context->OwnerMode() : 500);
  compiler.RunCommand(value, node.Context(), block);
}

}  // namespace

ReadyQueue::~ReadyQueue() = default;

void ReadyQueue::Reset() {
  pending_ = false;
  collecting_ = false;
  preloading_ = false;
  preload_.clear();
  batch_.Clear();
}

// When nothing is collected, the block runs as ordinary statements: readyTime_ is only noted here
// and End turns it into a wait. A time of 0 leaves nothing to prepare in, so such a block isn't
// collected either.
void ReadyQueue::Begin(int32_t ms) {
  Reset();
  if (owner_ == nullptr) return;
  if (GetScriptSystemServices().IsReadyable()) {
    if (ms == 0) {
      readyTime_ = 0;
      return;
    }
    if (owner_->CanReady()) {
      Collect();
      GatherPreloads();
      pending_ = true;
      readyTime_ = static_cast<uint32_t>(ms);
      elapsed_ = 0;
      preloading_ = true;
      owner_->Yield();
      return;
    }
  }
  if (ms != 0) owner_->Yield();
  readyTime_ = static_cast<uint32_t>(ms);
}

// During Collect this only clears collecting_, which stops that loop at the end of the block; Step
// keeps the time from then on. Otherwise the block has run as ordinary statements and its time
// becomes a wait of the thread.
void ReadyQueue::End() {
  if (!collecting_ && owner_ != nullptr) {
    if (ScriptThread* thread = owner_->GetThread()) thread->AddWait(static_cast<int32_t>(readyTime_));
    readyTime_ = 0;
  }
  collecting_ = false;
}

void ReadyQueue::Collect() {
  ScriptThread* thread = owner_->GetThread();
  ScriptCache* cache = owner_->GetScriptCache();
  if (thread == nullptr || cache == nullptr) return;
  collecting_ = true;
  LoopWatch watch(kSourceReadyQueue, 308);
  while (collecting_) {
    ProgramEntry* entry = thread->FetchNext(*cache);
    if (entry == nullptr) break;
    QueueEntry(*owner_, batch_, std::string(), *entry);
    if (watch.Pass()) break;
  }
  collecting_ = false;
}

// Statements and control nodes act right away, because they steer what the thread fetches next;
// operations on decors and sounds are stored for later. What is stored is a clone or a new node,
// since the entry may come from a compiled block that is gone when the batch is applied.
void ReadyQueue::QueueEntry(ScriptHost& host, ScriptFunction& batch, const std::string& prefix,
                            const ProgramEntry& entry) {
  Instruction* instruction = entry.GetInstruction();
  if (instruction == nullptr) return;
  const int32_t category = instruction->Category();
  if (category == kCategoryLoopMarker) return;
  if (category == kCategoryScript) {
    const uint32_t id = instruction->ClassId();
    if (id == kDeferredCommandNodeId) {
      ScriptFunction block;
      CompileDeferred(host, *static_cast<DeferredCommandNode*>(instruction), block);
      for (int i = 0; i < block.EntryCount(); ++i) QueueEntry(host, batch, prefix, *block.EntryAt(i));
      return;
    }
    if (id == kSoundCommandNodeId) {
      auto* node = static_cast<SoundCommandNode*>(instruction);
      if (auto* load = dynamic_cast<SoundLoadOperation*>(node->Operation())) {
        batch.AppendInstruction(new SoundCommandNode(node->Targets(), load->MakePrepared()));
      } else {
        batch.AppendInstruction(node->Clone());
      }
      return;
    }
    if (entry.IsIgnoredByHosts()) return;
    static_cast<ScriptNode*>(instruction)->Execute(host);
    return;
  }
  if (category == kCategoryControl) {
    if (ScriptThread* thread = host.GetThread()) static_cast<ControlNode*>(instruction)->Execute(*thread);
    return;
  }
  if (instruction->ClassId() == kInsertChildOperationId) {
    auto* insert = dynamic_cast<InsertChildAccess*>(instruction);
    DecorObject* rootObject = host.GetRootDecor();
    Decor* root = rootObject != nullptr ? rootObject->GetDecor() : nullptr;
    if (insert == nullptr || insert->GetPrototype() == nullptr || root == nullptr)
      ReportInternalError(kSourceReadyQueue, 420);
    // Where the same command lands outside a ready block: under the parent
    // its entry names (the entry's target), below the prefix.
    const std::string path = JoinPath(JoinPath(prefix, entry.TargetRef()), insert->GetChildName());
    // With prefix "a", target "b" and child name "c" the path is "a/b/c". The clone is built now,
    // and the one-shot insertion carries it until the batch is applied.
    Decor* clone = insert->GetPrototype()->Clone();
    clone->SetScriptHostTree(host.GetChildHost());
    clone->SetInputOwnerTree(root->GetInputOwner());
    batch.AppendInstruction(insert->MakeOneShot(path, clone));
    // A scriptable object (of any decor base) queues its constructor too.
    auto* object = clone->IsScriptObject() ? dynamic_cast<ScriptObjectCore*>(clone->GetScriptHost()) : nullptr;
    // The insertion is already in the batch, so the constructor's entries, addressed from path
    // downwards, run after it. PrepareInReadyBlock also marks the object as prepared, which makes
    // StartConstructor return without running the constructor again.
    if (object != nullptr) {
      clone->SetParentPointer(root);
      object->PrepareInReadyBlock(path, batch);
    }
    return;
  }
  batch.AppendTargetOperation(JoinPath(prefix, entry.TargetRef()), instruction->Clone());
}

void ReadyQueue::GatherPreloads() {
  preload_.clear();
  for (int i = 0; i < batch_.EntryCount(); ++i) {
    Instruction* instruction = batch_.EntryAt(i)->GetInstruction();
    if (instruction == nullptr) continue;
    if (instruction->ClassId() == kInsertChildOnceOperationId) {
      if (auto* access = dynamic_cast<InsertChildOnceAccess*>(instruction)) {
        if (Decor* d = access->GetBuilt()) preload_.push_back(PreloadItem{d, nullptr});
      }
    } else if (instruction->ClassId() == kSoundCommandNodeId) {
      auto* node = static_cast<SoundCommandNode*>(instruction);
      if (node->Operation() != nullptr && node->Operation()->ClassId() == kSoundLoadPreparedId) {
        if (auto* sound = dynamic_cast<SoundPreloadable*>(node->Operation()))
          preload_.push_back(PreloadItem{nullptr, sound});
      }
    }
  }
}

int ReadyQueue::StepItem(const PreloadItem& item) {
  if (item.decor != nullptr) return PreloadDecorStep(*item.decor);
  if (item.sound != nullptr) return item.sound->Prepare();
  return 0;
}

void ReadyQueue::PreloadStep() {
  if (!pending_ || !preloading_) return;
  if (preload_.empty()) {
    preloading_ = false;
    return;
  }
  if (StepItem(preload_.front()) == 0) {
    preload_.erase(preload_.begin());
    if (preload_.empty()) preloading_ = false;
  } else {
    // A nonzero result gives up on the rest of the list: with preloading_ off, the next Step with
    // time to spend applies the batch.
    preloading_ = false;
  }
}

void ReadyQueue::ApplyBatch() {
  ScriptFunction batch;
  // The entries move to a local first, so a ready block begun by one of them can reset and refill
  // batch_ without disturbing the list being run.
  batch_.MoveEntriesTo(batch);
  for (int i = 0; i < batch.EntryCount(); ++i) {
    ProgramEntry* entry = batch.EntryAt(i);
    owner_->Execute(entry->TargetRef(), entry->GetInstruction());
  }
}

uint32_t ReadyQueue::Step(uint32_t ms) {
  if (!pending_ || ms == 0) return 0;
  elapsed_ += ms;
  if (readyTime_ <= elapsed_) {
    for (const PreloadItem& item : preload_) StepItem(item);
    preloading_ = false;
    pending_ = false;
    preload_.clear();
    ApplyBatch();
    owner_->Yield();
    // Only the time still missing counts as used: with readyTime_ 100, 90 already elapsed and ms
    // 30, elapsed_ is now 120 and the result is 100 - (120 - 30) = 10.
    return readyTime_ - (elapsed_ - ms);
  }
  if (!preloading_ || preload_.empty()) {
    pending_ = false;
    preloading_ = false;
    preload_.clear();
    ApplyBatch();
    // A batch applied early still takes the block's full time: with readyTime_ 100 and elapsed_
    // 40, the thread waits the other 60.
    if (ScriptThread* thread = owner_->GetThread()) thread->AddWait(static_cast<int32_t>(readyTime_ - elapsed_));
    return ms;
  }
  return ms;
}

int PreloadDecorStep(Decor& decor) {
  int result = 0;
  if (auto* image = dynamic_cast<ImageBase*>(&decor)) {
    if (image->IsSetUp()) {
      image->GetBitmap();
    } else if (!image->GetPath().Empty() && image->GetPath().Extension() != "psx") {
      // Not set up yet: the picture goes into the image cache (kept), where
      // the decor's set-up finds it without reading the file.
      ImageCache& cache = GetImageCache();
      if (cache.Get(image->GetPath(), true) != nullptr) {
        cache.Release(image->GetPath());
      } else {
        result = 1;  // unreadable: its set-up reports it
      }
    }
  }
  // The loop goes on after a failure, so one unreadable picture doesn't keep its siblings from
  // loading; the 1 then stands for the whole subtree.
  for (const auto& [name, child] : decor.ChildrenByName())
    if (PreloadDecorStep(*child) != 0) result = 1;
  return result;
}
