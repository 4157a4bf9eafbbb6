/*
 * Holds what the script hosts share. Each decor query is a DecorQueryFunction that carries its
 * kind and options; RegisterDecorQueries puts them in a table under their script names, and a call
 * resolves its path argument from the owner's decor. Apart from the tables stand the scaling of
 * time by tempo, the dispatch of common entries, and a method call that swaps the host's scope and
 * restores it.
 */
#include "decor/ScriptHostBase.h"

#include <cmath>
#include <limits>
#include <memory>

#include "core/Error.h"
#include "decor/Decor.h"
#include "script/vm/Instructions.h"
#include "script/vm/ProgramModule.h"
#include "script/values/VariableLayout.h"

namespace {

// The nine queries, by what they answer.
enum QueryKind : int {
  kIsExist,
  kDecorX,
  kDecorY,
  kDecorW,
  kDecorH,
  kGlobalX,
  kGlobalY,
  kOpaque,
  kRestTime,
};

class DecorQueryFunction : public NativeFunction {
 public:
  DecorQueryFunction(QueryKind kind, int32_t resultKind, const DecorQueryOptions& options)
      : kind_(kind), resultKind_(resultKind), options_(options) {}

  TypeSpec& Check(TypeSpec& result, const std::vector<TypeSpec>& argTypes, const TypeSpec*) override {
    CheckArgumentKinds(argTypes, TypeKind::String, 0);
    result = TypeSpec(resultKind_);
    return result;
  }
  // A query reads the tree as it is at the call.
  bool HasSideEffect() override { return options_.sideEffect; }

  // With no decor found, position, size and opacity answer zero, while the global position reports
  // an error. A call without arguments uses an empty path.
  Variant& Call(Variant& result, void* owner, const std::vector<Variant>& args) override {
    // owner arrives as void*, so without a root option it must have been passed as a Decor*, not
    // as a pointer to a derived class or another base.
    Decor* from = options_.root != nullptr ? options_.root(owner) : static_cast<Decor*>(owner);
    const std::string path = args.empty() ? std::string() : args[0].Text();
    switch (kind_) {
      case kIsExist:
        result = MakeBoolValue(from != nullptr && from->ExistsMatching(path));
        return result;
      case kRestTime: {
        const uint32_t rest = from != nullptr ? from->GetRestOperationTimeMatching(path, kOperationAny) : 0;
        result = MakeIntValue(static_cast<int32_t>(rest));
        return result;
      }
      default:
        break;
    }
    Decor* d = from != nullptr ? from->FindByPath(path) : nullptr;
    switch (kind_) {
      case kDecorX:
      case kDecorY: {
        double x = 0.0, y = 0.0;
        if (d != nullptr) d->GetPosition(x, y);
        result = MakeNumberValue(kind_ == kDecorX ? x : y);
        return result;
      }
      case kDecorW:
      case kDecorH: {
        int32_t w = 0, h = 0;
        if (d != nullptr) d->GetSize(&w, &h);
        result = MakeIntValue(kind_ == kDecorW ? w : h);
        return result;
      }
      case kGlobalX:
      case kGlobalY: {
        // d is used unguarded below, so this report must not return.
        if (d == nullptr)
          ReportInternalError(options_.sourceId, kind_ == kGlobalX ? options_.globalXLine : options_.globalYLine);
        double x = 0.0, y = 0.0;
        d->GetGlobalPosition(&x, &y);
        result = MakeNumberValue(kind_ == kGlobalX ? x : y);
        return result;
      }
      case kOpaque: {
        double opacity = 0.0;
        if (d != nullptr) d->GetOpacity(&opacity);
        result = MakePercentValue(opacity * options_.opacityScale);
        return result;
      }
      default:
        result = Variant();
        return result;
    }
  }

 private:
  QueryKind kind_;
  int32_t resultKind_;
  DecorQueryOptions options_;
};

// Each table needs function objects of its own because the source id is stored in them.
void FillObjectQueries(FunctionMap& table) { RegisterDecorQueries(table, kSourceObjectRunner); }
void FillSubStageQueries(FunctionMap& table) { RegisterDecorQueries(table, kSourceSubStageRunner); }

}  // namespace

void RegisterDecorQueries(FunctionMap& table, int sourceId) {
  DecorQueryOptions options;
  options.sourceId = sourceId;
  RegisterDecorQueries(table, options);
}

void RegisterDecorQueries(FunctionMap& table, const DecorQueryOptions& options) {
  struct Entry {
    const char* name;
    QueryKind kind;
    int32_t result;
  };
  static const Entry kEntries[] = {
      {"IsExistDecor", kIsExist, TypeKind::Bool},     {"GetDecorX", kDecorX, TypeKind::Float},
      {"GetDecorY", kDecorY, TypeKind::Float},        {"GetDecorW", kDecorW, TypeKind::Int},
      {"GetDecorH", kDecorH, TypeKind::Int},          {"GetDecorGlobalX", kGlobalX, TypeKind::Float},
      {"GetDecorGlobalY", kGlobalY, TypeKind::Float}, {"GetDecorOpaque", kOpaque, TypeKind::Percent},
      {"GetRestActionTime", kRestTime, TypeKind::Int},
  };
  for (const Entry& e : kEntries)
    table.Add(e.name, std::make_unique<DecorQueryFunction>(e.kind, e.result, options));
}

FunctionMap& ObjectDecorQueries() {
  static FunctionMap table(&FillObjectQueries);
  table.EnsureFilled();
  return table;
}

FunctionMap& SubStageDecorQueries() {
  static FunctionMap table(&FillSubStageQueries);
  table.EnsureFilled();
  return table;
}

int32_t ScaleByTempo(Decor& decor, int32_t ms, double& remainder) {
  double tempo = 1.0;
  decor.GetTempo(&tempo);
  const bool follows = decor.FollowsTempo();
  // A decor that doesn't follow tempo can't leave here even at tempo 1, since the tempo above it
  // still has to be divided out.
  if (tempo == 1.0 && follows) return ms;
  double factor = tempo;
  if (!follows) {
    const double g = decor.GetGlobalTempo();
    // Tempo 1 under a global tempo of 2 gives a factor of 0.5, so 20 ms become 10. A global tempo
    // of 0 can't be divided by, so the decor's own tempo is used alone.
    factor = g == 0.0 ? tempo : tempo / g;
  }
  // Carrying the fraction keeps short steps from losing time: at tempo 0.5, 5 ms give 2 with 0.5
  // left over, and the next 5 ms give 3 with nothing left.
  const double acc = static_cast<double>(static_cast<uint32_t>(ms)) * factor + remainder;
  const double whole = std::floor(acc);
  // The negated comparison also catches NaN, for which a plain >= would be false, so it can't
  // reach the integer cast.
  if (!(whole < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    remainder = 0.0;
    return std::numeric_limits<int32_t>::max();
  }
  if (!(whole >= 0.0)) {
    remainder = 0.0;
    return 0;
  }
  remainder = acc - whole;
  return static_cast<int32_t>(whole);
}

bool RunCommonEntry(ScriptHost& host, ScriptThread& thread, std::unique_ptr<BlockingNode>& wait,
                    Instruction* instruction) {
  switch (instruction->Category()) {
    case kCategoryBlocking:
      // The running wait is ended while its node still exists; reset then destroys that node.
      // Beginning a copy leaves the program's own node unchanged for the next time the entry runs.
      host.EndWait();
      wait.reset(static_cast<BlockingNode*>(instruction)->CloneBlocking());
      wait->Begin(host);
      return true;
    case kCategoryScript: {
      const uint32_t id = instruction->ClassId();
      if (id != kIgnoredScriptNodeA && id != kIgnoredScriptNodeB) static_cast<ScriptNode*>(instruction)->Execute(host);
      return true;
    }
    case kCategoryControl:
      static_cast<ControlNode*>(instruction)->Execute(thread);
      return true;
    default:
      return false;
  }
}

Variant CallInMethodScope(ScriptHost& host, const ScriptStruct*& scopeStruct, VariableTable*& scopeInstance,
                          const ScriptStruct* definition, VariableTable* instance, const ScriptFunction& unit,
                          const std::vector<Variant>& args) {
  // The old values are saved before the scope is overwritten and put back once unit.Call has
  // produced its result, so nested calls each unwind to their caller's scope. Names resolve
  // differently again from then on, hence the second VariableLayoutChanged.
  struct Restore {
    const ScriptStruct*& scope;
    VariableTable*& table;
    const ScriptStruct* savedScope;
    VariableTable* savedTable;
    ~Restore() {
      scope = savedScope;
      table = savedTable;
      VariableLayoutChanged();
    }
  } restore{scopeStruct, scopeInstance, scopeStruct, scopeInstance};
  scopeStruct = definition;
  scopeInstance = instance;
  // The instance's members now come before the program's globals.
  VariableLayoutChanged();
  return unit.Call(host, args);
}

// Casts across to a sibling interface, which works when the object behind host implements both; a
// null host gives null.
ScriptContext* ContextOf(ScriptHost* host) { return dynamic_cast<ScriptContext*>(host); }
ScriptNameResolver* ResolverOf(ScriptHost* host) { return dynamic_cast<ScriptNameResolver*>(host); }
