/*
 * Gives scripts read-only queries about a decor, addressed by a path from the decor that runs the
 * script. One function class answers them all: a table pairs each script name with a query and a
 * result kind, and Call branches on the query. The table is loaded into a shared map, which the
 * accessor makes sure is filled before handing it out.
 */
#include "render3d/DecorFunctions3D.h"

#include <memory>

#include "core/Error.h"
#include "decor/Decor.h"
#include "render3d/Node3D.h"
#include "script/vm/Instructions.h"

namespace {

enum class Query { kExist, kX, kY, kW, kH, kGlobalX, kGlobalY, kOpaque, kRest };

class DecorQuery3D : public NativeFunction {
 public:
  DecorQuery3D(Query query, int32_t resultKind) : query_(query), resultKind_(resultKind) {}

  // The result type is fixed per entry, so the kind in the table must match the value Call makes
  // for that query.
  TypeSpec& Check(TypeSpec& result, const std::vector<TypeSpec>& argTypes, const TypeSpec*) override {
    CheckArgumentKinds(argTypes, TypeKind::String, 0);
    result = TypeSpec(resultKind_);
    return result;
  }
  bool HasSideEffect() override { return false; }

  // The owner must be a Decor or null. With a null owner, existence is false and the remaining
  // time is 0.
  Variant& Call(Variant& result, void* owner, const std::vector<Variant>& args) override {
    Decor* from = static_cast<Decor*>(owner);
    const std::string path = args.empty() ? std::string() : args[0].Text();
    // This query and the next hand the path to the decor's own matching methods, so they are
    // answered before the single-decor lookup.
    if (query_ == Query::kExist) {
      result = MakeBoolValue(from != nullptr && from->ExistsMatching(path));
      return result;
    }
    if (query_ == Query::kRest) {
      const uint32_t rest = from != nullptr ? from->GetRestOperationTimeMatching(path, kOperationAny) : 0;
      result = MakeIntValue(static_cast<int32_t>(rest));
      return result;
    }
    // If nothing is found, position, size and opacity keep their zero defaults.
    Decor* d = from != nullptr ? from->FindByPath(path) : nullptr;
    double x = 0.0, y = 0.0;
    int32_t w = 0, h = 0;
    switch (query_) {
      case Query::kX:
      case Query::kY:
        if (d != nullptr) d->GetPosition(x, y);
        result = MakeNumberValue(query_ == Query::kX ? x : y);
        break;
      case Query::kW:
      case Query::kH:
        if (d != nullptr) d->GetSize(&w, &h);
        result = MakeIntValue(query_ == Query::kW ? w : h);
        break;
      case Query::kGlobalX:
      case Query::kGlobalY:
        // Unlike the local queries, a global position has no zero fallback: a missing decor is
        // reported as an internal error before the pointer is used.
        if (d == nullptr) ReportInternalError(kSourceObject3D, query_ == Query::kGlobalX ? 160 : 184);
        d->GetGlobalPosition(&x, &y);
        result = MakeNumberValue(query_ == Query::kGlobalX ? x : y);
        break;
      case Query::kOpaque: {
        double opacity = 0.0;
        if (d != nullptr) d->GetOpacity(&opacity);
        result = MakePercentValue(opacity);
        break;
      }
      default:
        result = Variant();
        break;
    }
    return result;
  }

 private:
  Query query_;
  int32_t resultKind_;
};

void Fill(FunctionMap& map) {
  static const struct {
    const char* name;
    Query query;
    int32_t kind;
  } kEntries[] = {
      {"IsExistDecor", Query::kExist, TypeKind::Bool},     {"GetDecorX", Query::kX, TypeKind::Float},
      {"GetDecorY", Query::kY, TypeKind::Float},           {"GetDecorW", Query::kW, TypeKind::Int},
      {"GetDecorH", Query::kH, TypeKind::Int},             {"GetDecorGlobalX", Query::kGlobalX, TypeKind::Float},
      {"GetDecorGlobalY", Query::kGlobalY, TypeKind::Float}, {"GetDecorOpaque", Query::kOpaque, TypeKind::Percent},
      {"GetRestActionTime", Query::kRest, TypeKind::Int},
  };
  // Each name gets its own function object, owned by the map. A new query needs an entry here and
  // a branch in Call, or it returns an empty Variant.
  for (const auto& e : kEntries) map.Add(e.name, std::make_unique<DecorQuery3D>(e.query, e.kind));
}

// The map is a local static, built on first use, so it does not depend on the start-up order of
// other globals.
FunctionMap& Registry() {
  static FunctionMap map(&Fill);
  return map;
}

}  // namespace

void RegisterDecorFunctions3D() { Registry().EnsureFilled(); }

// Fills the map first, so callers need not have registered anything beforehand.
FunctionMap& DecorFunctions3D() {
  RegisterDecorFunctions3D();
  return Registry();
}
