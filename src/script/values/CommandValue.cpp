/*
 * Stores a name with an ordered list of parameters and gives it copying, text, ordering, saving,
 * unpacking into native variables and script methods. The typed Add functions all append through
 * AddValue, and look-ups scan from the front, so duplicate names are kept and the first one is
 * found. Both BindParams overloads lead to BindEntries, which pairs each parameter with an entry
 * and lets StoreBound check and store it. Script calls enter through Invoke and run from one
 * registry, which also serves the type checks. The command owns its parameters, so a copy makes
 * new ones.
 */
#include "script/values/ValueLimits.h"
#include "script/values/CommandValue.h"

#include <cstdarg>
#include <cstring>

// ---------------------------------------------------------------------------
// NamedValue

void NamedValue::Serialize(ByteStream& stream) {
  // One function reads and writes, as the stream's direction decides, so this order of name and
  // then value is the saved layout. Swapping the two calls would make existing data unreadable.
  stream.SerializeString(name_);
  value_.Serialize(stream);
}

// ---------------------------------------------------------------------------
// Construction and copying

CommandValue::CommandValue(const CommandValue& other)
    : NamedItemList(), MethodHost(), Serializable(), name_(other.name_) {
  // Each parameter is cloned into a new NamedValue. A pointer got from ParamAt or FindParam
  // therefore belongs to one command only and does not follow the copy.
  params_.reserve(other.params_.size());
  for (const auto& p : other.params_) params_.push_back(std::make_unique<NamedValue>(*p));
}

CommandValue& CommandValue::operator=(const CommandValue& other) {
  if (this == &other) return *this;
  // Copy first, so that assigning a command that holds this one (or a part
  // of it) reads nothing already deleted.
  CommandValue copy(other);
  // After the swaps the old name and parameters sit in the local copy and are destroyed on return,
  // when nothing reads the other command any more.
  name_.swap(copy.name_);
  params_.swap(copy.params_);
  return *this;
}

CommandValue::~CommandValue() = default;

Variant MakeCommandValue(const CommandValue& command) {
  Variant v;
  v.SetCommand(command);
  return v;
}

// ---------------------------------------------------------------------------
// Parameters

void CommandValue::AddInt(const std::string& name, int32_t v) { AddValue(name, MakeIntValue(v)); }
void CommandValue::AddFloat(const std::string& name, float v) { AddValue(name, MakeNumberValue(v)); }
void CommandValue::AddString(const std::string& name, const std::string& v) { AddValue(name, MakeStringValue(v)); }
void CommandValue::AddBool(const std::string& name, bool v) { AddValue(name, MakeBoolValue(v)); }
void CommandValue::AddCommand(const std::string& name, const CommandValue& v) { AddValue(name, MakeCommandValue(v)); }
// Appends without looking for the name or testing any limit. The script method "Add" makes its
// limit checks before it calls this.
void CommandValue::AddValue(const std::string& name, const Variant& v) {
  params_.push_back(std::make_unique<NamedValue>(name, v));
}

// With a=1, b=2, a=3 a search for "a" returns the parameter holding 1. The pointer survives later
// appends, because the vector moves only the owning pointers, but not ClearParams, assignment or
// loading.
const NamedValue* CommandValue::FindParam(const std::string& name) const {
  for (const auto& p : params_) {
    if (p->Name() == name) return p.get();
  }
  return nullptr;
}

void CommandValue::ClearParams() { params_.clear(); }

// ---------------------------------------------------------------------------
// Text, order, equality

std::string CommandValue::ToString() const {
  // Nested commands print through Variant::ToString in turn. A command without parameters still
  // gets its brackets, as in "@Name()".
  std::string out = "@" + name_ + "(";
  for (size_t i = 0; i < params_.size(); ++i) {
    if (i != 0) out += ", ";
    out += params_[i]->Name() + "=" + params_[i]->Value().ToString();
  }
  return out + ")";
}

namespace {
// Orders by bytes, then by length: "ab" comes before "abc" because the two common bytes tie.
// Embedded zero bytes count, since the sizes and not a terminator set the range.
int CompareNames(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

int CommandValue::Compare(const CommandValue& a, const CommandValue& b) {
  if (&a == &b) return 0;
  int c = CompareNames(a.Name(), b.Name());
  if (c != 0) return c;
  // Parameters are paired by position, not by name, and the count matters only when all common
  // pairs tie. X(a=1) sorts before X(a=1, b=2), but X(a=2) sorts after it, as the first value has
  // already decided.
  const int n = a.ParamCount() < b.ParamCount() ? a.ParamCount() : b.ParamCount();
  for (int i = 0; i < n; ++i) {
    c = CompareNames(a.ParamAt(i)->Name(), b.ParamAt(i)->Name());
    if (c != 0) return c;
    // Two tests give three outcomes: less returns -1, not even less-or-equal returns 1, and what
    // remains counts as a tie and moves on to the next pair.
    if (VariantLess(a.ParamAt(i)->Value(), b.ParamAt(i)->Value())) return -1;
    if (!VariantLessOrEqual(a.ParamAt(i)->Value(), b.ParamAt(i)->Value())) return 1;
  }
  return a.ParamCount() < b.ParamCount() ? -1 : (a.ParamCount() > b.ParamCount() ? 1 : 0);
}

bool CommandValue::Less(const CommandValue& a, const CommandValue& b) { return Compare(a, b) < 0; }
bool CommandValue::LessOrEqual(const CommandValue& a, const CommandValue& b) { return Compare(a, b) <= 0; }

// Order counts here too: (a=1, b=2) differs from (b=2, a=1). Values are judged by VariantEquals,
// not by the ordering functions Compare uses.
bool CommandValue::operator==(const CommandValue& other) const {
  if (this == &other) return true;
  if (name_ != other.name_ || params_.size() != other.params_.size()) return false;
  for (size_t i = 0; i < params_.size(); ++i) {
    if (params_[i]->Name() != other.params_[i]->Name()) return false;
    if (!VariantEquals(params_[i]->Value(), other.params_[i]->Value())) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Saved form

void CommandValue::Serialize(ByteStream& stream) {
  stream.SerializeString(name_);
  if (stream.IsReading()) {
    params_.clear();
    int32_t count = 0;
    stream.SerializeBytes(&count, 4);
    // Parameters are read one at a time; a count below 1 gives none.
    for (int32_t i = 0; i < count; ++i) {
      // The parameter joins the list before its record is read, so if reading throws, a partly
      // read one remains in the command.
      params_.push_back(std::make_unique<NamedValue>());
      params_.back()->Serialize(stream);
    }
    return;
  }
  int32_t count = static_cast<int32_t>(params_.size());
  stream.SerializeBytes(&count, 4);
  for (auto& p : params_) p->Serialize(stream);
}

// ---------------------------------------------------------------------------
// BindParams

namespace {
const char* const kSintaxCaption = "Sintax Error";
const char* const kSintaxMessage = "スクリプト解析中に不正な処理を行いました";

// Never returns, so the kind tests in StoreBound can go straight on to the store.
[[noreturn]] void ReportBindError(int line) {
  ReportFatalError(kSourceCommandValue, line, 0, kSintaxCaption, kSintaxMessage);
}

// Stores the value into the entry's target by its kind code; a value of
// another kind is a fatal syntax error.
void StoreBound(const BindEntry& e, const Variant& value) {
  // The reported number tells which kind was wanted: a failed int entry gives 120 + 3 = 123, a
  // failed string entry 127.
  const int line = kLineBindMismatch + e.kind;
  // Nothing is converted: an int passed for a kBindFloat entry is an error, not a widened number.
  // Each cast trusts that the target really has the type its kind code stands for, which
  // Bind<kind> ensures at compile time and the variadic form leaves to its caller.
  switch (e.kind) {
    case kBindBool:
      if (!value.Type().IsPlain(TypeKind::Bool)) ReportBindError(line);
      *static_cast<bool*>(e.target) = value.BoolByte() != 0;
      break;
    case kBindInt:
      if (!value.Type().IsPlain(TypeKind::Int)) ReportBindError(line);
      *static_cast<int32_t*>(e.target) = value.IntValue();
      break;
    case kBindFloat:
      if (!value.Type().IsPlain(TypeKind::Float)) ReportBindError(line);
      *static_cast<float*>(e.target) = static_cast<float>(value.NumberValue());
      break;
    case kBindPercent:
      if (!value.Type().IsPlain(TypeKind::Percent)) ReportBindError(line);
      *static_cast<float*>(e.target) = static_cast<float>(value.NumberValue());
      break;
    case kBindColor:
      if (!value.Type().IsPlain(TypeKind::Color)) ReportBindError(line);
      *static_cast<uint32_t*>(e.target) = value.ColorValue();
      break;
    case kBindString:
      if (!value.Type().IsPlain(TypeKind::String)) ReportBindError(line);
      *static_cast<std::string*>(e.target) = value.Text();
      break;
    case kBindCommand:
      if (!value.Type().IsPlain(TypeKind::Command)) ReportBindError(line);
      *static_cast<CommandValue*>(e.target) = *value.Command();
      break;
    case kBindAny: {
      // Any value, the empty one included, with its type.
      Variant copy(value);
      static_cast<Variant*>(e.target)->Swap(copy);
      break;
    }
    default: break;  // the entry only consumes its parameter
  }
}
}  // namespace

namespace {
template <typename Entries>
void BindEntries(const std::vector<std::unique_ptr<NamedValue>>& params, const Entries& entries) {
  try {
    // The parameters drive the outer loop, so with a=1, a=2 the target ends up with 2, the
    // opposite of FindParam. A parameter without an entry is ignored, and an entry without a
    // parameter leaves its target at the default.
    for (const auto& p : params) {
      for (const BindEntry& e : entries) {
        if (e.name == nullptr || std::strcmp(e.name, p->Name().c_str()) != 0) continue;
        // A name with an embedded 0 byte matches only when every byte does.
        if (std::strlen(e.name) != p->Name().size()) continue;
        StoreBound(e, p->Value());
        break;
      }
    }
  } catch (const CException&) {
    // An exception raised while storing is replaced by this report, so the caller sees site 160 as
    // the last one.
    ReportBindError(kLineBindRethrow);
  }
}
}  // namespace

void CommandValue::BindParams(std::initializer_list<BindEntry> entries) const { BindEntries(params_, entries); }

void CommandValue::BindParams(int kind, ...) const {
  std::vector<BindEntry> entries;
  va_list ap;
  va_start(ap, kind);
  // Reads triples of kind, name and address until kBindEnd, which comes alone. Without that end
  // mark the loop would read past the arguments.
  for (int k = kind; k != kBindEnd; k = va_arg(ap, int)) {
    BindEntry e;
    e.kind = k;
    e.name = va_arg(ap, const char*);
    e.target = va_arg(ap, void*);
    entries.push_back(e);
  }
  va_end(ap);
  BindEntries(params_, entries);
}

// ---------------------------------------------------------------------------
// Script methods

namespace {
// A cast from void* adjusts nothing, so the owner must be the address of the CommandValue itself,
// not of one of its base classes.
CommandValue& C(void* owner) { return *static_cast<CommandValue*>(owner); }

using Args = std::vector<TypeSpec>;
using Values = std::vector<Variant>;

std::unique_ptr<NativeFunction> Method(std::initializer_list<int> kinds, int32_t resultKind, bool sideEffect,
                                       Variant (*call)(void*, const Values&)) {
  // Copied because the list's storage ends with this call, while the checker keeps the kinds for
  // as long as the registry lives.
  std::vector<int> k(kinds);
  return std::make_unique<LambdaFunction>(
      [k, resultKind](const Args& args, const TypeSpec*) {
        switch (k.size()) {
          case 0: CheckArgumentKindList(args, {}); break;
          case 1: CheckArgumentKindList(args, {k[0]}); break;
          default: CheckArgumentKindList(args, {k[0], k[1]}); break;
        }
        return TypeSpec(resultKind);
      },
      sideEffect, call);
}
}  // namespace

void RegisterCommandMethods(FunctionMap& r) {
  r.Add("Name", Method({}, TypeKind::String, false,
                       [](void* o, const Values&) { return MakeStringValue(C(o).Name()); }));
  r.Add("Param", Method({TypeKind::String}, TypeKind::Variant, false, [](void* o, const Values& a) {
          const NamedValue* p = C(o).FindParam(a[0].Text());
          // A name that is not there is an error for the script, not an empty value.
          if (p == nullptr) ReportInternalError(kSourceCommandValue, kLineParamMissing);
          return Variant(p->Value());
        }));
  r.Add("ParamName", Method({TypeKind::Int}, TypeKind::String, false, [](void* o, const Values& a) {
          const int i = a[0].IntValue();
          if (i < 0 || i >= C(o).ParamCount()) ReportInternalError(kSourceCommandValue, kLineParamNameIndex);
          return MakeStringValue(C(o).ParamAt(i)->Name());
        }));
  r.Add("ParamValue", Method({TypeKind::Int}, TypeKind::Variant, false, [](void* o, const Values& a) {
          const int i = a[0].IntValue();
          if (i < 0 || i >= C(o).ParamCount()) ReportInternalError(kSourceCommandValue, kLineParamValueIndex);
          return Variant(C(o).ParamAt(i)->Value());
        }));
  r.Add("Add", Method({TypeKind::String, TypeKind::Variant}, TypeKind::Void, true, [](void* o, const Values& a) {
          // Both limits are tested before the append, so a refused "Add" leaves the command as it
          // was.
          CheckElementCount(static_cast<int64_t>(C(o).ParamCount()) + 1, kSourceCommandValue, kLineAddTooLarge);
          CheckStoredValue(a[1], kSourceCommandValue, kLineAddTooLarge);
          C(o).AddValue(a[0].Text(), a[1]);
          return MakeVoidValue();
        }));
}

// Built on the first call and shared from then on, so checking and invoking see the same methods.
FunctionMap& CommandMethodRegistry() {
  static FunctionMap registry(RegisterCommandMethods);
  return registry;
}

TypeSpec& CheckCommandMethod(TypeSpec& result, const std::string& method, const std::vector<TypeSpec>& argTypes,
                             const TypeSpec* targetType) {
  return CommandMethodRegistry().Check(result, method, argTypes, targetType);
}

void CommandValue::Invoke(Variant& result, const CallRecord& call) { CommandMethodRegistry().Invoke(result, this, call); }
