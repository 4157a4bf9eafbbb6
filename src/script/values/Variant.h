#pragma once
// The one value type of the object script language: a value of any kind
// together with its own type. Copies are always deep; nothing is shared.
//
// A value is its type (one word, see TypeSpec) and an 8-byte payload: 16
// bytes. A string's text is kept behind the payload, and a value is no
// Serializable (no table of virtual functions), so that a vector's elements
// stay small.

#include <cstdint>
#include <string>
#include <utility>

#include "script/values/ScriptType.h"

class CommandValue;
class ScriptVector;
class ScriptList;
class ScriptSet;
class ScriptMap;
class VariableTable;
class MethodHost;
class ScriptEnvironment;
struct CallRecord;

class Variant {
 public:
  // The empty value (kind 0).
  Variant();
  // The default value of the type (the whole type is copied, mark included).
  explicit Variant(const TypeSpec& type);
  Variant(const Variant& other);
  // (Inline: a vector's elements are moved when it grows.)
  Variant(Variant&& other) noexcept
      : type_(std::move(other.type_)), payload_(other.payload_) {
    other.payload_.raw = 0;
    other.type_.Reset();
  }
  // A plain value of a scalar kind (bool, int, float, percent, color) with
  // that payload (RawPayload of such a value): what a copy of that value
  // is, made in place without a call.
  struct PlainTag {};
  Variant(PlainTag, int32_t kind, uint64_t raw) : type_(kind) { payload_.raw = raw; }
  // Releases the old payload, then copies type and payload deeply. Copying
  // from a value of kind 0, variant, void or an unknown code is an internal
  // error (the fatal box).
  Variant& operator=(const Variant& other);
  // Takes the other's type and payload over (no check, nothing copied).
  Variant& operator=(Variant&& other) noexcept;
  // (Inline: most values own nothing, and vectors destroy many.)
  ~Variant() {
    const int32_t kind = Kind();
    if (kind == TypeKind::String || kind == TypeKind::Command || IsContainerKind(kind) || kind == TypeKind::User) {
      DeletePayload(kind, payload_);
    }
  }

  // Deletes the payload; the value becomes the empty value.
  void Release();
  // What copy assignment checks first: copying from a value of kind 0,
  // variant, void or an unknown code is an internal error (the fatal box).
  static void CheckCopySource(const Variant& source);
  // (Inline: a few words; the flat code moves set elements with it.)
  void Swap(Variant& other) noexcept {
    type_.SwapWith(other.type_);
    std::swap(payload_.raw, other.payload_.raw);
  }

  const TypeSpec& Type() const { return type_; }
  int32_t Kind() const { return type_.Kind(); }
  void SetLvalueMark(bool mark) { type_.SetLvalueMark(mark); }

  // Payload readers; the caller knows the kind.
  uint8_t BoolByte() const { return payload_.b; }
  bool BoolValue() const { return payload_.b != 0; }
  int32_t IntValue() const { return payload_.i; }
  double NumberValue() const { return payload_.d; }  // float and percent
  uint32_t ColorValue() const { return payload_.c; }
  uint64_t RawPayload() const { return payload_.raw; }
  // Where an int, float or bool payload is kept, for code that reads and
  // stores plain scalars in place (ScalarCode): a store through IntPlace or
  // NumberPlace is SetInt or SetNumber when IsPlainScalarOf holds.
  int32_t* IntPlace() { return &payload_.i; }
  double* NumberPlace() { return &payload_.d; }
  const uint8_t* BoolPlace() const { return &payload_.b; }
  // A plain value of that scalar kind that owns nothing (the setters of
  // that kind then change the payload alone).
  bool IsPlainScalarOf(int32_t kind) const { return IsPlainScalar(kind); }
  // A plain string (no mark): SetString then changes the text alone.
  bool IsPlainText() const { return type_.IsPlainUnmarked(TypeKind::String); }
  // A string's text (kept behind the payload: the same object while the
  // value stays a string that SetString changes in place); empty for any
  // other kind.
  const std::string& Text() const { return type_.IsKind(TypeKind::String) ? *payload_.text : NoText(); }
  // A string's own text (a scratch text for any other kind: what is
  // written there is no value's).
  std::string& MutableText();
  CommandValue* Command() const { return type_.IsKind(TypeKind::Command) ? payload_.command : nullptr; }
  ScriptVector* Vector() const { return type_.IsKind(TypeKind::Vector) ? payload_.vector : nullptr; }
  ScriptList* List() const { return type_.IsKind(TypeKind::List) ? payload_.list : nullptr; }
  ScriptSet* Set() const { return type_.IsKind(TypeKind::Set) ? payload_.set : nullptr; }
  ScriptMap* Map() const { return type_.IsKind(TypeKind::Map) ? payload_.map : nullptr; }
  VariableTable* Instance() const { return type_.IsKind(TypeKind::User) ? payload_.table : nullptr; }

  // Setters: each releases the old payload first and gives the value a new
  // plain type of the kind named (mark clear).
  // Bool, int and float keep their type when it is already the plain one
  // (the common store into a typed variable) without a call.
  void SetBool(bool b) {
    if (!IsPlainScalar(TypeKind::Bool)) SetScalarType(TypeKind::Bool);
    payload_.raw = 0;
    payload_.b = b ? 1 : 0;
  }
  void SetInt(int32_t i) {
    if (!IsPlainScalar(TypeKind::Int)) SetScalarType(TypeKind::Int);
    payload_.raw = 0;
    payload_.i = i;
  }
  void SetNumber(double d) {
    if (!IsPlainScalar(TypeKind::Float)) SetScalarType(TypeKind::Float);
    payload_.d = d;
  }
  void SetPercent(double d);
  void SetColor(uint32_t argb);
  void SetString(const std::string& s);
  void SetCommand(const CommandValue& command);
  // Kind 400 named className, holding a copy of table.
  // (A text given is numbered first: a look-up by text.)
  void SetInstance(NameRef className, const VariableTable& table);
  // A vector whose element type is the common type of v's elements.
  void SetVector(const ScriptVector& v);

  // The method-call interface of the payload: the command value for kind
  // 100, the container for 101 to 104, null otherwise.
  ::MethodHost* GetMethodHost() const;
  // Runs a method on the payload with this value's type known to the
  // container (its element type gives the fallback results at the edges).
  // A kind without methods gives the empty value. With an environment, the
  // places a method makes (resize) hold what a declaration of the element
  // type holds in that environment (a struct's members).
  void InvokeMethod(Variant& result, const CallRecord& call, ScriptEnvironment* env = nullptr) const;

  // Value equality (VariantEquals).
  bool operator==(const Variant& other) const;
  bool operator!=(const Variant& other) const { return !(*this == other); }

  // The text form ("true", "0.125", "RGBA(255,0,0,128)", "\"ab\"",
  // "list{1, \"ab\"}", ...). Never cut, whatever its length.
  std::string ToString() const;
  // A string value: a string's own characters, the text form otherwise.
  // Kind 0, variant and void throw CException_Variant.
  Variant ToStringValue() const;

  // The kind conversions of the built-ins Bool, Int, Float, Percent, Color
  // and Command (CException_Variant for a kind that does not convert).
  Variant ToBool() const;
  Variant ToInt() const;
  Variant ToFloat() const;
  Variant ToPercent() const;
  Variant ToColor() const;
  Variant ToCommand() const;

  void Serialize(ByteStream& stream);

 private:
  union Payload {
    uint8_t b;
    int32_t i;
    uint32_t c;
    double d;
    CommandValue* command;
    ScriptVector* vector;
    ScriptList* list;
    ScriptSet* set;
    ScriptMap* map;
    VariableTable* table;
    std::string* text;  // a string's, never null
    uint64_t raw;
  };
  static const std::string& NoText() {
    static const std::string none;
    return none;
  }

  // Deletes what a payload of that kind owns.
  static void DeletePayload(int32_t kind, Payload payload) noexcept;
  void CopyPayloadFrom(const Variant& other);
  void MakeDefaultPayload();
  void SetScalarType(int32_t kind);
  // Already a plain value of that scalar kind that owns nothing.
  bool IsPlainScalar(int32_t kind) const { return type_.IsPlainUnmarked(kind); }

  TypeSpec type_;
  Payload payload_;
};

static_assert(sizeof(Variant) == 16, "a value is its one-word type and an 8-byte payload");

// Makers of plain values.
Variant MakeBoolValue(bool b);
Variant MakeIntValue(int32_t i);
Variant MakeNumberValue(double d);
Variant MakePercentValue(double d);
Variant MakeColorValue(uint32_t argb);
Variant MakeStringValue(const std::string& s);
Variant MakeVoidValue();

// The total order of values (sets and map keys) and exact equality.
// Values of different kinds order by kind code. A float or percent NaN
// orders after every number and is equivalent to every other NaN, so sets
// and maps stay well ordered; exact equality still finds a NaN equal to
// nothing but its own object.
bool VariantLess(const Variant& a, const Variant& b);
bool VariantLessOrEqual(const Variant& a, const Variant& b);
bool VariantGreater(const Variant& a, const Variant& b);
bool VariantEquals(const Variant& a, const Variant& b);
bool VariantNotEquals(const Variant& a, const Variant& b);

// Ordering object for the standard containers: VariantLess, with the keys
// sets and maps mostly hold (two ints, two strings) compared in place.
struct VariantOrder {
  bool operator()(const Variant& a, const Variant& b) const {
    const TypeSpec& x = a.Type();
    const TypeSpec& y = b.Type();
    if (x.IsInlineKind(TypeKind::String) && y.IsInlineKind(TypeKind::String)) return TextLess(a.Text(), b.Text());
    if (x.IsInlineKind(TypeKind::Int) && y.IsInlineKind(TypeKind::Int)) return a.IntValue() < b.IntValue();
    return VariantLess(a, b);
  }
  // Byte order, then the shorter first (as VariantLess orders strings);
  // short texts byte by byte without a call.
  static bool TextLess(const std::string& x, const std::string& y) {
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    if (n <= 16) {
      const auto* p = reinterpret_cast<const unsigned char*>(x.data());
      const auto* q = reinterpret_cast<const unsigned char*>(y.data());
      for (size_t i = 0; i < n; ++i) {
        if (p[i] != q[i]) return p[i] < q[i];
      }
      return x.size() < y.size();
    }
    return x < y;
  }
};

// The run-time side of "=": stores value into target, a place declared with
// the type declared. Returns a copy of target afterwards.
Variant AssignWithDeclaredType(const TypeSpec& declared, Variant& target, const Variant& value);

// The value a new place of the type holds: the int 0 for plain variant, the
// empty value for void, otherwise Variant(type).
Variant DefaultValueOf(const TypeSpec& type);
