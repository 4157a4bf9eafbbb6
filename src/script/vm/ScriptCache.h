#pragma once
// Compiled programs shared by the process. The ProgramRegistry holds every
// program compiled from a script file, counting the caches that use it, and
// keeps it compiled until the shutdown step; a ScriptCache (one per
// script-owning object) turns a script path into its program, compiling the
// file only when no cache of the process has done so yet.
//
// Both are keyed by the path's lower-case absolute form, so two spellings of
// one file ("Dir/A.txt", "dir\a.txt") share one program. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/Path.h"
#include "script/vm/ProgramModule.h"
#include "script/vm/ScriptThread.h"

class ScriptContext;
class ScriptNameResolver;

// Source-file id of the registry's and the cache's reports.
enum : int { kSourceScriptCache = 20506 };

class ProgramRegistry {
 public:
  // The one registry of the process. It is never destroyed by a static
  // destructor: the program's shutdown calls Shutdown while the platform
  // layer (and so the error box) still works.
  static ProgramRegistry& Instance();

  ProgramRegistry() = default;
  ProgramRegistry(const ProgramRegistry&) = delete;
  ProgramRegistry& operator=(const ProgramRegistry&) = delete;
  virtual ~ProgramRegistry();

  // Registers a newly compiled program (taken over) with a count of 1. A key
  // already registered is an "Internal Error" (the module is deleted).
  void Add(const std::string& key, ProgramModule* module);
  // The program registered under the key with its count raised, or null.
  ProgramModule* FindAddRef(const std::string& key);
  // Lowers the count; the program stays registered and compiled at 0. An
  // unknown key or a count below 0 is an "Internal Error".
  void Release(const std::string& key);
  bool Contains(const Path& path) const;
  bool ContainsKey(const std::string& key) const { return programs_.count(key) != 0; }
  // The count of the key; -1 when it is not registered.
  int32_t References(const std::string& key) const;
  size_t Size() const { return programs_.size(); }

  // The teardown step: deletes every program; one whose count is not 0 (a
  // cache that was never cleared) is then an "Internal Error". The registry
  // is empty and usable again afterwards.
  void Shutdown();

  // The key of a path: its lower-case absolute form.
  static const std::string& KeyOf(const Path& path) { return path.LowerString(); }

 private:
  struct Record {
    int32_t references = 0;
    std::unique_ptr<ProgramModule> module;
  };
  std::map<std::string, Record> programs_;
};

class ScriptCache : public ScriptEntrySource {
 public:
  // owner and names: what scripts are compiled against (the owner's
  // variables, mode and functions); both may be null (mode 0).
  explicit ScriptCache(ScriptContext* owner = nullptr, ScriptNameResolver* names = nullptr);
  ScriptCache(const ScriptCache&) = delete;
  ScriptCache& operator=(const ScriptCache&) = delete;
  ~ScriptCache() override;

  // Get-or-compile: the cache's own program, else the registry's (one more
  // reference), else the file compiled now and registered. A compilation
  // error is the compiler's report; nothing is kept of the failed program.
  ProgramModule* Load(const Path& path);
  // The program already held under the path, or null; never compiles.
  ProgramModule* FindProgram(const Path& path) const;
  // Stores a program compiled elsewhere (taken over), replacing and giving
  // back the one held under the key. shared: registered in the registry
  // (a key it already holds is an "Internal Error": test Contains first).
  void Put(const Path& path, ProgramModule* module, bool shared);
  // Gives back every program held (unshared ones are deleted).
  void Clear();
  // Whether the program held under the path belongs to the registry.
  bool IsShared(const Path& path) const;
  size_t Size() const { return programs_.size(); }

  // The entry at the frame's pc in the frame's unit of the frame's script.
  ProgramEntry* LoadEntry(const ScriptFrame& frame) override;
  // The frame's unit in the frame's script (loaded); the stamp changes
  // whenever a program held may be replaced or given back (Put, Clear).
  const ScriptFunction* ResolveUnit(const ScriptFrame& frame, const ProgramModule*& program) override;

 private:
  struct Record {
    bool shared = false;
    ProgramModule* module = nullptr;
  };
  void GiveBack(const std::string& key, Record& record);

  ScriptContext* owner_;
  ScriptNameResolver* names_;
  std::map<std::string, Record> programs_;
};
