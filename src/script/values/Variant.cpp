/*
 * Implements the script's dynamically typed value: a type beside a payload that either holds a
 * scalar in place or points to an object this value owns. The kind decides how the payload is
 * read, copied, compared, printed, saved and freed, so type and payload must change together.
 * Assignments and object setters build or take the new contents before they free the old ones,
 * because the source may live inside the value being replaced. Ordering and equality are separate
 * walks with different rules for types and NaN. Containers, commands and instances recurse through
 * their own classes, which hold Variants in turn.
 */
#include "script/values/Variant.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/NodePool.h"
#include "script/values/NumberFormat.h"
#include "script/values/Variables.h"

namespace {
// Report sites of this file (source file kSourceVariant).
enum : int {
  kLineAssignFrom = 101,
  kLineCompare = 201,
  kLineEquals = 301,
  kLineSave = 401,
  kLineLoad = 402,
};

// A string value's text object comes from the pool of one-size blocks
// (NodePool.h), as a container's entry does: strings are made and dropped
// all the time (map keys, set elements, texts built in loops), and a block
// from the pool costs a few instructions where the general allocator's
// costs its bookkeeping and a header.
template <typename... Args>
std::string* NewText(Args&&... args) {
  void* block = node_pool::Take(sizeof(std::string));
  try {
    return new (block) std::string(std::forward<Args>(args)...);
  } catch (...) {
    // Constructing the string can throw when memory runs out; the block would then belong to
    // nobody, so it goes back to the pool first.
    node_pool::Give(block, sizeof(std::string));
    throw;
  }
}

void DeleteText(std::string* text) noexcept {
  // The object was built by placement new in a pool block, so it is destroyed by hand and must not
  // be passed to delete.
  text->~basic_string();
  node_pool::Give(text, sizeof(std::string));
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction, copy, release

Variant::Variant() { payload_.raw = 0; }

Variant::Variant(const TypeSpec& type) : type_(type) {
  payload_.raw = 0;
  // The payload is chosen by Kind(), so type_ has to be set by now.
  MakeDefaultPayload();
}

Variant::Variant(const Variant& other) : type_(other.type_) {
  payload_.raw = 0;
  CopyPayloadFrom(other);
}


Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  // Copy construction makes no such check, so a Variant without a value kind can still be copied
  // that way but not assigned.
  CheckCopySource(other);
  // Copied before anything is released: other may live inside this value.
  Variant copy(other);
  // The move cannot throw, so a copy that fails above leaves this value untouched.
  return *this = std::move(copy);
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this == &other) return *this;
  // Takes the other's contents before the old payload is deleted: other may
  // live inside it (an element of this vector, say).
  const int32_t oldKind = Kind();
  // Only the kind and the pointer are kept aside; the old object stays alive until the new
  // contents are in place.
  const Payload oldPayload = payload_;
  type_ = std::move(other.type_);
  payload_.raw = other.payload_.raw;
  // Ownership has moved, so the source is emptied. Otherwise both values would free the same
  // object.
  other.payload_.raw = 0;
  other.type_.Reset();
  // Comes last: in v = std::move(v[0]) the source is destroyed by this very step.
  DeletePayload(oldKind, oldPayload);
  return *this;
}


void Variant::CheckCopySource(const Variant& source) {
  if (!IsValueKind(source.Kind())) ReportInternalError(kSourceVariant, kLineAssignFrom);
}

// Works on a kind and payload passed by value, so that it can free old contents after the Variant
// already holds new ones. The kind must be the one the payload was made for.
void Variant::DeletePayload(int32_t kind, Payload payload) noexcept {
  switch (kind) {
    case TypeKind::String: DeleteText(payload.text); break;
    case TypeKind::Command: delete payload.command; break;
    case TypeKind::Vector: delete payload.vector; break;
    case TypeKind::List: delete payload.list; break;
    case TypeKind::Set: delete payload.set; break;
    case TypeKind::Map: delete payload.map; break;
    // An instance may be pinned by a running struct function, so it is given up through Release,
    // which can put off the deletion.
    case TypeKind::User: VariableTable::Release(payload.table); break;
    default: break;
  }
}

void Variant::Release() {
  DeletePayload(Kind(), payload_);
  payload_.raw = 0;
  type_.Reset();
}

std::string& Variant::MutableText() {
  if (Kind() == TypeKind::String) return *payload_.text;
  // For other kinds the caller gets an empty text that belongs to the thread. What is written
  // there never reaches this value and is gone at the next such call.
  static thread_local std::string scratch;
  scratch.clear();
  return scratch;
}

// Gives each kind that owns an object an empty one, so that code switching on the kind can follow
// the pointer without a null test.
void Variant::MakeDefaultPayload() {
  switch (Kind()) {
    case TypeKind::String: payload_.text = NewText(); break;
    case TypeKind::Command: payload_.command = new CommandValue(); break;
    case TypeKind::Vector: payload_.vector = new ScriptVector(); break;
    case TypeKind::List: payload_.list = new ScriptList(); break;
    case TypeKind::Set: payload_.set = new ScriptSet(); break;
    case TypeKind::Map: payload_.map = new ScriptMap(); break;
    case TypeKind::User: payload_.table = new VariableTable(); break;
    default: payload_.raw = 0; break;
  }
}

// type_ is already a copy of other's type; payload_ is 0.
void Variant::CopyPayloadFrom(const Variant& other) {
  // Copies are deep: each Variant ends up with an object of its own, and changing one does not
  // show in the other.
  switch (Kind()) {
    case TypeKind::Command: payload_.command = new CommandValue(*other.payload_.command); break;
    case TypeKind::Vector: payload_.vector = new ScriptVector(*other.payload_.vector); break;
    case TypeKind::List: payload_.list = new ScriptList(*other.payload_.list); break;
    case TypeKind::Set: payload_.set = new ScriptSet(*other.payload_.set); break;
    case TypeKind::Map: payload_.map = new ScriptMap(*other.payload_.map); break;
    case TypeKind::User: payload_.table = new VariableTable(*other.payload_.table); break;
    case TypeKind::String: payload_.text = NewText(*other.payload_.text); break;
    // raw carries the bits of whichever scalar member is in use, so one line serves them all.
    default: payload_.raw = other.payload_.raw; break;
  }
}

// ---------------------------------------------------------------------------
// Setters and makers. Every setter releases the old payload first.

void Variant::SetScalarType(int32_t kind) {
  // Already a plain value of this scalar kind that owns nothing: only the
  // payload changes (the common case of a loop counter).
  if ((kind == TypeKind::Bool || kind == TypeKind::Int || kind == TypeKind::Float ||
       kind == TypeKind::Percent || kind == TypeKind::Color) &&
      type_.IsPlainUnmarked(kind)) {
    payload_.raw = 0;
    return;
  }
  // Leaves the payload at 0 even for kinds that own an object. A setter that asks for such a kind
  // must store its pointer right after this.
  Release();
  type_ = TypeSpec(kind);
}

void Variant::SetPercent(double d) {
  SetScalarType(TypeKind::Percent);
  payload_.d = d;
}

void Variant::SetColor(uint32_t argb) {
  SetScalarType(TypeKind::Color);
  payload_.c = argb;
}

void Variant::SetString(const std::string& s) {
  if (IsPlainText()) {
    // The same text object, changed in place (s may be this text itself).
    if (&s != payload_.text) *payload_.text = s;
    return;
  }
  std::string* copy = NewText(s);  // s may be this value's own text
  // Frees the old payload, which is why the copy had to be made before.
  SetScalarType(TypeKind::String);
  payload_.text = copy;
}

void Variant::SetCommand(const CommandValue& command) {
  // Copied before the release, since the command may be the one this value holds. If the copy
  // throws, the value is unchanged.
  CommandValue* copy = new CommandValue(command);
  SetScalarType(TypeKind::Command);
  payload_.command = copy;
}

void Variant::SetInstance(NameRef className, const VariableTable& table) {
  VariableTable* copy = new VariableTable(table);
  // Copied first: the name may be this value's own type's.
  const std::string name = className.Text();
  const NameId id = className.Id();
  SetScalarType(TypeKind::User);
  // SetScalarType built a user type without a class name, so the name is added afterwards.
  type_.SetClassName(NameRef(name, id));
  payload_.table = copy;
}

void Variant::SetVector(const ScriptVector& v) {
  // The vector's type is taken from the elements it holds. Both this and the copy come before
  // Release, because v may be this value's own vector.
  TypeSpec type = TypeSpec::Container(TypeKind::Vector, v.CommonElementType());
  ScriptVector* copy = new ScriptVector(v);
  Release();
  type_ = type;
  payload_.vector = copy;
}

Variant MakeBoolValue(bool b) {
  Variant v;
  v.SetBool(b);
  return v;
}

Variant MakeIntValue(int32_t i) {
  Variant v;
  v.SetInt(i);
  return v;
}

Variant MakeNumberValue(double d) {
  Variant v;
  v.SetNumber(d);
  return v;
}

Variant MakePercentValue(double d) {
  Variant v;
  v.SetPercent(d);
  return v;
}

Variant MakeColorValue(uint32_t argb) {
  Variant v;
  v.SetColor(argb);
  return v;
}

Variant MakeStringValue(const std::string& s) {
  Variant v;
  v.SetString(s);
  return v;
}

// This value has the kind Void, unlike DefaultValueOf, which answers plain void with a
// default-constructed Variant.
Variant MakeVoidValue() { return Variant(TypeSpec(TypeKind::Void)); }

Variant DefaultValueOf(const TypeSpec& type) {
  // A variable declared without a fixed type starts as the int 0, so it has a usable value from
  // the start.
  if (type.IsPlain(TypeKind::Variant)) return MakeIntValue(0);
  if (type.IsPlain(TypeKind::Void)) return Variant();
  return Variant(type);
}

// ---------------------------------------------------------------------------
// Methods

::MethodHost* Variant::GetMethodHost() const {
  // The host remains owned by this value and lasts only as long as its payload. Scalars, strings
  // and instances have none and give null.
  switch (Kind()) {
    case TypeKind::Command: return payload_.command;
    case TypeKind::Vector: return payload_.vector;
    case TypeKind::List: return payload_.list;
    case TypeKind::Set: return payload_.set;
    case TypeKind::Map: return payload_.map;
    default: return nullptr;
  }
}

void Variant::InvokeMethod(Variant& result, const CallRecord& call, ScriptEnvironment* env) const {
  ScriptContainer* container = nullptr;
  switch (Kind()) {
    case TypeKind::Vector: container = payload_.vector; break;
    case TypeKind::List: container = payload_.list; break;
    case TypeKind::Set: container = payload_.set; break;
    case TypeKind::Map: container = payload_.map; break;
    // Commands need neither owner type nor environment, so they are invoked directly.
    case TypeKind::Command: payload_.command->Invoke(result, call); return;
    default: {
      // Kinds without methods leave an empty result; what result held before is destroyed with the
      // local.
      Variant empty;
      result.Swap(empty);
      return;
    }
  }
  // The container learns its element types for the length of the call.
  struct OwnerTypeScope {
    ScriptContainer* c;
    // Runs when Invoke throws as well, so the container does not keep pointers to this value's
    // type and the environment past the call.
    ~OwnerTypeScope() {
      c->SetOwnerType(nullptr);
      c->SetCallEnvironment(nullptr);
    }
  } scope{container};
  container->SetOwnerType(&type_);
  container->SetCallEnvironment(env);
  container->Invoke(result, call);
}

// ---------------------------------------------------------------------------
// Order and equality

namespace {

int CompareValues(const Variant& a, const Variant& b);

template <typename T>
int CompareNumbers(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Numbers in the classic order; a NaN sits after every number and with
// every other NaN, so that sets and maps keep a strict weak order.
int CompareDoubles(double a, double b) {
  const bool an = std::isnan(a);
  const bool bn = std::isnan(b);
  // Against 5, a NaN gives 1, and 5 against a NaN gives -1; two NaNs give 0. Plain < would make a
  // NaN look equal to every number and break the order.
  if (an || bn) return an == bn ? 0 : (an ? 1 : -1);
  return CompareNumbers(a, b);
}

int CompareBytes(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  // Bytes compare as unsigned, so those of non-ASCII text sort after ASCII ones. "ab" and "abc"
  // agree over two bytes, and the shorter length then puts "ab" first.
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  return CompareNumbers(a.size(), b.size());
}

template <typename Range>
int CompareSequences(const Range& a, const Range& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    // The first difference decides, before length does: [2] comes after [1, 9], while [1, 2] comes
    // before [1, 2, 0] as its prefix.
    const int c = CompareValues(*ia, *ib);
    if (c != 0) return c;
  }
  if (ia == a.end()) return ib == b.end() ? 0 : -1;
  return 1;
}

int CompareMaps(const ScriptMap::Entries& a, const ScriptMap::Entries& b) {
  auto ia = a.begin();
  auto ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    int c = CompareValues(ia->first, ib->first);
    // Values matter only between equal keys, so {1=9} sorts before {2=0}.
    if (c == 0) c = CompareValues(ia->second, ib->second);
    if (c != 0) return c;
  }
  if (ia == a.end()) return ib == b.end() ? 0 : -1;
  return 1;
}

int CompareValues(const Variant& a, const Variant& b) {
  const int32_t ka = a.Kind();
  const int32_t kb = b.Kind();
  // Values of different kinds are ordered by kind number and never converted, so the int 1 and the
  // float 1.0 do not compare as equal.
  if (ka != kb) return ka < kb ? -1 : 1;
  // Skips walking a container against itself. Instances and kinds without a value are left out so
  // that they still reach the error report below.
  if (&a == &b && IsValueKind(ka) && ka != TypeKind::User) return 0;
  switch (ka) {
    case TypeKind::Bool: return CompareNumbers(a.BoolByte(), b.BoolByte());
    case TypeKind::Int: return CompareNumbers(a.IntValue(), b.IntValue());
    case TypeKind::Float:
    case TypeKind::Percent: return CompareDoubles(a.NumberValue(), b.NumberValue());
    case TypeKind::Color: return CompareNumbers(a.ColorValue(), b.ColorValue());
    case TypeKind::String: return CompareBytes(a.Text(), b.Text());
    case TypeKind::Command: return CommandValue::Compare(*a.Command(), *b.Command());
    case TypeKind::Vector: return CompareSequences(a.Vector()->Items(), b.Vector()->Items());
    case TypeKind::List: return CompareSequences(a.List()->Items(), b.List()->Items());
    case TypeKind::Set: return CompareSequences(a.Set()->Items(), b.Set()->Items());
    case TypeKind::Map: return CompareMaps(a.Map()->Items(), b.Map()->Items());
    // Instances have no order, so comparing two of them ends here.
    default: ReportInternalError(kSourceVariant, kLineCompare);
  }
}

}  // namespace

bool VariantLess(const Variant& a, const Variant& b) { return CompareValues(a, b) < 0; }
bool VariantLessOrEqual(const Variant& a, const Variant& b) { return CompareValues(a, b) <= 0; }
// Can be written as a negation because CompareDoubles ranks NaN too: of any two comparable values,
// exactly one of "less or equal" and "greater" holds.
bool VariantGreater(const Variant& a, const Variant& b) { return !VariantLessOrEqual(a, b); }

namespace {
template <typename Range>
bool EqualSequences(const Range& a, const Range& b) {
  // Equal sizes let the loop test one iterator's end for both.
  if (a.size() != b.size()) return false;
  auto ib = b.begin();
  for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
    if (!VariantEquals(*ia, *ib)) return false;
  }
  return true;
}
}  // namespace

bool VariantEquals(const Variant& a, const Variant& b) {
  // The same object is equal to itself whatever it holds, even an instance or a NaN. Two separate
  // NaN values are unequal below, although the ordering functions rank them together.
  if (&a == &b) return true;
  // The whole types are compared, not only the kinds, so no conversion takes place and the switch
  // can read both sides alike.
  if (a.Type() != b.Type()) return false;
  switch (a.Kind()) {
    case TypeKind::Bool: return a.BoolByte() == b.BoolByte();
    case TypeKind::Int: return a.IntValue() == b.IntValue();
    case TypeKind::Color: return a.ColorValue() == b.ColorValue();
    case TypeKind::Float:
    case TypeKind::Percent: return a.NumberValue() == b.NumberValue();
    case TypeKind::String: return a.Text() == b.Text();
    case TypeKind::Command: return *a.Command() == *b.Command();
    case TypeKind::Vector: return EqualSequences(a.Vector()->Items(), b.Vector()->Items());
    case TypeKind::List: return EqualSequences(a.List()->Items(), b.List()->Items());
    case TypeKind::Set: return EqualSequences(a.Set()->Items(), b.Set()->Items());
    case TypeKind::Map: {
      const ScriptMap::Entries& ea = a.Map()->Items();
      const ScriptMap::Entries& eb = b.Map()->Items();
      if (ea.size() != eb.size()) return false;
      // Map entries are kept in order, so equal maps line up pair by pair.
      auto ib = eb.begin();
      for (auto ia = ea.begin(); ia != ea.end(); ++ia, ++ib) {
        if (!VariantEquals(ia->first, ib->first) || !VariantEquals(ia->second, ib->second)) return false;
      }
      return true;
    }
    // Two separate instances of the same type end here, as equality is not defined for them.
    default: ReportInternalError(kSourceVariant, kLineEquals);
  }
}

bool VariantNotEquals(const Variant& a, const Variant& b) { return !VariantEquals(a, b); }

bool Variant::operator==(const Variant& other) const { return VariantEquals(*this, other); }

// ---------------------------------------------------------------------------
// Text forms

namespace {
// Elements appear in their ToString form, so strings inside a container are quoted: two texts a
// and b give "a", "b".
template <typename Range>
void AppendJoined(std::string& out, const Range& items) {
  bool first = true;
  for (const Variant& item : items) {
    if (!first) out += ", ";
    first = false;
    out += item.ToString();
  }
}
}  // namespace

std::string Variant::ToString() const {
  switch (Kind()) {
    case TypeKind::Bool: return payload_.b != 0 ? "true" : "false";
    case TypeKind::Int: return FormatInt(payload_.i);
    case TypeKind::Float: return FormatScriptNumber(payload_.d);
    case TypeKind::Percent: return FormatScriptNumber(payload_.d) + "%";
    case TypeKind::Color: {
      // Alpha is the top byte of the stored color but is printed last: 0x80FF4000 becomes
      // RGBA(255,64,0,128).
      const uint32_t c = payload_.c;
      return "RGBA(" + FormatInt(static_cast<int32_t>((c >> 16) & 0xFF)) + "," +
             FormatInt(static_cast<int32_t>((c >> 8) & 0xFF)) + "," + FormatInt(static_cast<int32_t>(c & 0xFF)) +
             "," + FormatInt(static_cast<int32_t>(c >> 24)) + ")";
    }
    // Strings are never cut, whatever their length.
    case TypeKind::String: return "\"" + *payload_.text + "\"";
    case TypeKind::Command: return payload_.command->ToString();
    case TypeKind::Vector: {
      std::string out = "vector{";
      AppendJoined(out, payload_.vector->Items());
      return out + "}";
    }
    case TypeKind::List: {
      std::string out = "list{";
      AppendJoined(out, payload_.list->Items());
      return out + "}";
    }
    case TypeKind::Set: {
      std::string out = "set{";
      AppendJoined(out, payload_.set->Items());
      return out + "}";
    }
    case TypeKind::Map: {
      std::string out = "map{";
      bool first = true;
      for (const auto& entry : payload_.map->Items()) {
        if (!first) out += ", ";
        first = false;
        out += entry.first.ToString() + "=" + entry.second.ToString();
      }
      return out + "}";
    }
    case TypeKind::User: {
      // Members follow in name order, the order of the table's map, not in the order of their
      // declaration.
      std::string out = type_.ClassNameRef() + "{";
      bool first = true;
      for (const auto& entry : payload_.table->Items()) {
        if (!first) out += ", ";
        first = false;
        out += entry.first + "=" + entry.second.Value().ToString();
      }
      return out + "}";
    }
    default: return "?";
  }
}

Variant Variant::ToStringValue() const {
  const int32_t kind = Kind();
  // A string is passed on as it is; going through ToString would add quotes around it.
  if (kind == TypeKind::String) return MakeStringValue(*payload_.text);
  if (!IsValueKind(kind)) throw CException_Variant();
  return MakeStringValue(ToString());
}

// ---------------------------------------------------------------------------
// Typed assignment

Variant AssignWithDeclaredType(const TypeSpec& declared, Variant& target, const Variant& value) {
  if (declared.IsPlain(TypeKind::Variant)) {
    // A plain variant place takes the value whole, its type included.
    target = value;
    return target;
  }
  const int32_t kind = declared.Kind();
  if (IsContainerKind(kind) || kind == TypeKind::User) {
    // The place keeps its own type; only the contents are replaced. A value
    // of another kind cannot get here from checked code: refuse it.
    if (target.Kind() != kind || value.Kind() != kind) throw CException_Variant();
    // Assigning through the contained object leaves target's type_ alone. The default branch is an
    // instance, whose table keeps its Variable objects when both layouts agree.
    switch (kind) {
      case TypeKind::Vector: *target.Vector() = *value.Vector(); break;
      case TypeKind::List: *target.List() = *value.List(); break;
      case TypeKind::Set: *target.Set() = *value.Set(); break;
      case TypeKind::Map: *target.Map() = *value.Map(); break;
      default: *target.Instance() = *value.Instance(); break;
    }
    return target;
  }
  // Scalars, strings and commands must match the declared type exactly: a float for an int place
  // throws instead of being rounded.
  if (declared != value.Type()) throw CException_Variant();
  switch (kind) {
    case TypeKind::Bool: target.SetBool(value.BoolValue()); break;
    case TypeKind::Int: target.SetInt(value.IntValue()); break;
    case TypeKind::Color: target.SetColor(value.ColorValue()); break;
    case TypeKind::Float: target.SetNumber(value.NumberValue()); break;
    case TypeKind::Percent: target.SetPercent(value.NumberValue()); break;
    case TypeKind::String: target.SetString(value.Text()); break;
    case TypeKind::Command:
      // An existing command object is assigned in place; a target that holds another kind is given
      // a new one.
      if (target.Kind() == TypeKind::Command) {
        *target.Command() = *value.Command();
      } else {
        target.SetCommand(*value.Command());
      }
      break;
    default: throw CException_Variant();
  }
  // The caller receives a copy of the target after the store, so changing the result does not
  // change the place.
  return target;
}

// ---------------------------------------------------------------------------
// Saved form

void Variant::Serialize(ByteStream& stream) {
  if (stream.IsReading()) {
    RecordDepthGuard depth(stream);
    Release();
    TypeSpec type;
    type.Serialize(stream);
    // The kind is checked before it is taken over, because both the new payload and the fields
    // read below are chosen by it.
    if (type.Kind() != TypeKind::None && !IsValueKind(type.Kind())) ReportInternalError(kSourceVariant, kLineLoad);
    type_ = std::move(type);
    // The switch below reads into the payload object, so an empty one has to exist first.
    MakeDefaultPayload();
  } else {
    if (Kind() != TypeKind::None && !IsValueKind(Kind())) ReportInternalError(kSourceVariant, kLineSave);
    type_.Serialize(stream);
  }
  // One switch serves both directions, since the stream itself knows whether it reads or writes;
  // this keeps the two layouts the same. After the type come 1 byte for a bool, 4 for an int or
  // color and 8 for a float or percent. Kind None has no payload, so its record ends with the
  // type.
  switch (Kind()) {
    case TypeKind::Bool: stream.SerializeBytes(&payload_.b, 1); break;
    case TypeKind::Int: stream.SerializeBytes(&payload_.i, 4); break;
    case TypeKind::Color: stream.SerializeBytes(&payload_.c, 4); break;
    case TypeKind::Float:
    case TypeKind::Percent: stream.SerializeBytes(&payload_.d, 8); break;
    case TypeKind::String: stream.SerializeString(*payload_.text); break;
    case TypeKind::Command: payload_.command->Serialize(stream); break;
    case TypeKind::Vector: payload_.vector->Serialize(stream); break;
    case TypeKind::List: payload_.list->Serialize(stream); break;
    case TypeKind::Set: payload_.set->Serialize(stream); break;
    case TypeKind::Map: payload_.map->Serialize(stream); break;
    case TypeKind::User: payload_.table->Serialize(stream); break;
    default: break;
  }
}
