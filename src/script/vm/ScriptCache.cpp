#include "script/vm/ScriptCache.h"

#include "core/Error.h"
#include "script/values/ScriptEnvironment.h"
#include "script/vm/compiler/ScriptCompiler.h"

// --- ProgramRegistry -------------------------------------------------------------------

ProgramRegistry& ProgramRegistry::Instance() {
  // Deliberately never destroyed: the teardown is the explicit Shutdown.
  static ProgramRegistry* registry = new ProgramRegistry;
  return *registry;
}

ProgramRegistry::~ProgramRegistry() = default;

void ProgramRegistry::Add(const std::string& key, ProgramModule* module) {
  std::unique_ptr<ProgramModule> owned(module);
  if (programs_.count(key) != 0) ReportInternalError(kSourceScriptCache, 101);
  Record& r = programs_[key];
  r.references = 1;
  r.module = std::move(owned);
}

ProgramModule* ProgramRegistry::FindAddRef(const std::string& key) {
  auto it = programs_.find(key);
  if (it == programs_.end()) return nullptr;
  ++it->second.references;
  return it->second.module.get();
}

void ProgramRegistry::Release(const std::string& key) {
  auto it = programs_.find(key);
  if (it == programs_.end()) ReportInternalError(kSourceScriptCache, 111);
  if (it->second.references <= 0) ReportInternalError(kSourceScriptCache, 112);
  --it->second.references;
}

bool ProgramRegistry::Contains(const Path& path) const { return ContainsKey(KeyOf(path)); }

int32_t ProgramRegistry::References(const std::string& key) const {
  auto it = programs_.find(key);
  return it == programs_.end() ? -1 : it->second.references;
}

void ProgramRegistry::Shutdown() {
  bool leftOver = false;
  for (auto& entry : programs_) leftOver = leftOver || entry.second.references != 0;
  programs_.clear();
  if (leftOver) ReportInternalError(kSourceScriptCache, 121);
}

// --- ScriptCache -----------------------------------------------------------------------

ScriptCache::ScriptCache(ScriptContext* owner, ScriptNameResolver* names) : owner_(owner), names_(names) {}

ScriptCache::~ScriptCache() {
  try {
    Clear();
  } catch (const CException&) {
    // The report has been shown; a destructor must not throw.
  }
}

void ScriptCache::GiveBack(const std::string& key, Record& record) {
  if (record.module == nullptr) return;
  // Threads holding a unit of this program look it up again.
  Restamp();
  if (record.shared) {
    record.module = nullptr;
    ProgramRegistry::Instance().Release(key);
  } else {
    delete record.module;
    record.module = nullptr;
  }
}

ProgramModule* ScriptCache::Load(const Path& path) {
  const std::string& key = ProgramRegistry::KeyOf(path);
  auto it = programs_.find(key);
  if (it == programs_.end()) it = programs_.emplace(key, Record{}).first;
  Record& record = it->second;
  if (record.module != nullptr) return record.module;

  ProgramRegistry& registry = ProgramRegistry::Instance();
  if (ProgramModule* module = registry.FindAddRef(key)) {
    record.module = module;
    record.shared = true;
    VariableLayoutChanged();
    return module;
  }
  // Compile it. On a compilation error nothing half-built is kept: the
  // record is dropped so that no later load serves a broken program.
  auto module = std::make_unique<ProgramModule>();
  try {
    ScriptCompiler compiler(owner_, names_, owner_ != nullptr ? owner_->OwnerMode() : 0);
    compiler.Compile(path, module.get(), false);
  } catch (...) {
    programs_.erase(key);
    throw;
  }
  ProgramModule* raw = module.release();
  registry.Add(key, raw);
  auto again = programs_.find(key);
  if (again == programs_.end()) ReportInternalError(kSourceScriptCache, 201);
  again->second.module = raw;
  again->second.shared = true;
  VariableLayoutChanged();
  return raw;
}

ProgramModule* ScriptCache::FindProgram(const Path& path) const {
  auto it = programs_.find(ProgramRegistry::KeyOf(path));
  return it == programs_.end() ? nullptr : it->second.module;
}

bool ScriptCache::IsShared(const Path& path) const {
  auto it = programs_.find(ProgramRegistry::KeyOf(path));
  return it != programs_.end() && it->second.shared;
}

void ScriptCache::Put(const Path& path, ProgramModule* module, bool shared) {
  const std::string key = ProgramRegistry::KeyOf(path);
  // A frame of this script that resolved through the cache (even to another
  // cache's program) now runs the new program.
  Restamp();
  auto it = programs_.find(key);
  if (it != programs_.end()) {
    GiveBack(key, it->second);
    programs_.erase(it);
  }
  if (shared) {
    // The registry takes the module over (and deletes it when the key is
    // taken, with its report); the record is made only once it is in.
    ProgramRegistry::Instance().Add(key, module);
  }
  programs_[key] = Record{shared, module};
}

void ScriptCache::Clear() {
  while (!programs_.empty()) {
    auto it = programs_.begin();
    Record record = it->second;
    std::string key = it->first;
    programs_.erase(it);
    GiveBack(key, record);
  }
}

ProgramEntry* ScriptCache::LoadEntry(const ScriptFrame& frame) {
  return Load(frame.script)->Globals().GetMotionEntry(frame.unit, frame.pc);
}

const ScriptFunction* ScriptCache::ResolveUnit(const ScriptFrame& frame, const ProgramModule*& program) {
  const ProgramModule* module = Load(frame.script);
  const ScriptFunction* unit = module->Globals().FindMotion(frame.unit);
  if (unit == nullptr) ReportInternalError(kSourceProgramModule, 501);
  program = module;
  return unit;
}
