/*
 * Keeps native functions by name and by number, and checks argument types against a function's
 * expected list. Look-ups go through Find, which fills the registry first; Check, HasSideEffect
 * and Invoke then pass the work to the function found. The argument checkers report every mismatch
 * by throwing CException_Operate.
 */
#include "script/values/NativeFunction.h"

#include <cstdarg>

// The flag is set before the registrar runs, so a look-up made from inside the registrar returns
// here instead of starting it again.
void FunctionMap::EnsureFilled() {
  if (filled_) return;
  filled_ = true;
  if (registrar_ != nullptr) registrar_(*this);
}

// The number index borrows the pointer that the map owns. It must be read before the move:
// afterwards get() would be null, and Set would remove the entry. Adding a name again destroys the
// earlier function, so pointers obtained from Find before then dangle.
void FunctionMap::Add(const std::string& name, std::unique_ptr<NativeFunction> function) {
  byNumber_.Set(InternName(name), function.get());
  functions_[name] = std::move(function);
}

TypeSpec& FunctionMap::Check(TypeSpec& result, const std::string& name, const std::vector<TypeSpec>& argTypes,
                             const TypeSpec* targetType) {
  NativeFunction* f = Find(name);
  if (f == nullptr) {
    result = TypeSpec();
    return result;
  }
  return f->Check(result, argTypes, targetType);
}

bool FunctionMap::HasSideEffect(const std::string& name, bool& out) {
  NativeFunction* f = Find(name);
  if (f == nullptr) return false;
  out = f->HasSideEffect();
  return true;
}

Variant& FunctionMap::Invoke(Variant& result, void* owner, const CallRecord& call) {
  NativeFunction* f = Find(call.Id());
  if (f == nullptr) {
    Variant empty;
    result.Swap(empty);
    return result;
  }
  return f->Call(result, owner, call.args);
}

std::vector<std::string> FunctionMap::Names() {
  EnsureFilled();
  std::vector<std::string> names;
  for (const auto& entry : functions_) names.push_back(entry.first);
  return names;
}

TypeSpec& LambdaFunction::Check(TypeSpec& result, const std::vector<TypeSpec>& argTypes,
                                const TypeSpec* targetType) {
  result = check_(argTypes, targetType);
  return result;
}

// An exception from the callable leaves result unchanged, as the swap comes last.
Variant& LambdaFunction::Call(Variant& result, void* owner, const std::vector<Variant>& args) {
  Variant value = call_(owner, args);
  result.Swap(value);
  return result;
}

void CheckArgumentKindList(const std::vector<TypeSpec>& argTypes, std::initializer_list<int> kinds) {
  size_t i = 0;
  for (int kind : kinds) {
    if (i >= argTypes.size()) throw CException_Operate();
    if (kind != TypeKind::Variant && !argTypes[i].IsPlain(kind)) throw CException_Operate();
    ++i;
  }
  if (argTypes.size() > i) throw CException_Operate();
}

// The closing 0 is required, since it alone stops the va_arg reads. A first kind of 0 means no
// arguments: one argument then gives size 1 > i = 0 and throws.
void CheckArgumentKinds(const std::vector<TypeSpec>& argTypes, int kind, ...) {
  va_list ap;
  va_start(ap, kind);
  size_t i = 0;
  for (int k = kind; k != 0; k = va_arg(ap, int), ++i) {
    if (i >= argTypes.size() || (k != TypeKind::Variant && !argTypes[i].IsPlain(k))) {
      va_end(ap);
      throw CException_Operate();
    }
  }
  va_end(ap);
  if (argTypes.size() > i) throw CException_Operate();
}

void CheckArgumentTypes(const std::vector<TypeSpec>& argTypes, std::initializer_list<TypeSpec> expected) {
  size_t i = 0;
  for (const TypeSpec& type : expected) {
    if (i >= argTypes.size()) throw CException_Operate();
    if (!type.IsPlain(TypeKind::Variant) && argTypes[i] != type) throw CException_Operate();
    ++i;
  }
  if (argTypes.size() > i) throw CException_Operate();
}
