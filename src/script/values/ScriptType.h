#pragma once
// The type descriptor of the object script language: a kind code, the
// element types of containers, the class name of user types and the lvalue
// mark of the expression checker.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ByteStream.h"
#include "core/Error.h"

// Kind codes, as scripts and saved records know them.
namespace TypeKind {
enum : int32_t {
  None = 0,
  Bool = 1,
  Int = 2,
  Float = 3,
  Percent = 4,
  Color = 5,
  String = 6,
  Command = 100,
  Vector = 101,
  List = 102,
  Set = 103,
  Map = 104,
  Variant = 200,
  Void = 300,
  User = 400,
};
}  // namespace TypeKind

// True for the kinds that values can hold with a payload or a number
// (1 to 6, 100 to 104, 400).
bool IsValueKind(int32_t kind);
// True for vector, list, set and map.
inline bool IsContainerKind(int32_t kind) { return kind >= TypeKind::Vector && kind <= TypeKind::Map; }

// Not a Serializable (no table of virtual functions): a type is inside
// every value, and values fill vectors by the million. Its Serialize is
// called by its owners directly.
class TypeSpec {
 public:
  TypeSpec() = default;
  explicit TypeSpec(int32_t kind) : kind_(kind) {}
  TypeSpec(const TypeSpec& other);
  TypeSpec(TypeSpec&& other) noexcept;
  TypeSpec& operator=(const TypeSpec& other);
  TypeSpec& operator=(TypeSpec&& other) noexcept;
  ~TypeSpec();

  int32_t Kind() const { return kind_; }
  void SetLvalueMark(bool mark) { lvalue_ = mark; }
  bool HasLvalueMark() const { return lvalue_; }
  // Element types or a class name (container and user types); a plain type
  // has none.
  bool HasParts() const { return parts_ != nullptr; }
  bool IsPlain(int32_t kind) const { return kind_ == kind && SubTypeCount() == 0; }
  bool IsNotPlain(int32_t kind) const { return !IsPlain(kind); }
  int SubTypeCount() const;
  const TypeSpec& SubType(int i) const;
  void AddSubType(const TypeSpec& type);
  std::string ClassName() const { return ClassNameRef(); }
  const std::string& ClassNameRef() const;
  void SetClassName(const std::string& name);

  // Back to a plain "none" type, as assigning TypeSpec() does, without
  // building a temporary.
  void Reset() {
    lvalue_ = false;
    kind_ = TypeKind::None;
    DropParts(std::exchange(parts_, nullptr));
  }
  void SwapWith(TypeSpec& other) noexcept {
    std::swap(lvalue_, other.lvalue_);
    std::swap(kind_, other.kind_);
    std::swap(parts_, other.parts_);
  }

  // Kind and sub-types, recursively; the mark and the class name take no part.
  bool operator==(const TypeSpec& other) const {
    if (parts_ == nullptr && other.parts_ == nullptr) return kind_ == other.kind_;
    return SameWithParts(other);
  }
  bool operator!=(const TypeSpec& other) const { return !(*this == other); }

  void Serialize(ByteStream& stream);

  // Script spelling of the type ("int", "list<string>", "map<int,P>"), for
  // messages and the developer tools.
  std::string ToString() const;

  // Builders for the common shapes.
  static TypeSpec Container(int32_t kind, const TypeSpec& element);
  static TypeSpec MapOf(const TypeSpec& key, const TypeSpec& value);
  static TypeSpec UserType(const std::string& className);

 private:
  // What only container and user types have: their element types and class
  // name. Nearly every type is plain and has none: it is then a kind and a
  // mark, copied without allocating, and small inside values, variables and
  // expressions.
  struct Parts;
  Parts& MutableParts();
  // A copy of parts, out of line so that copying a plain type stays small
  // enough to be inline everywhere.
  static Parts* CopyParts(const Parts& parts);
  // operator== where either type has parts.
  bool SameWithParts(const TypeSpec& other) const;
  // Owned by this type alone. A plain type (nearly every one) has none, and
  // its copies, moves and destruction stay inline: only freeing parts
  // leaves the header.
  static void DeleteParts(Parts* parts) noexcept;
  static void DropParts(Parts* parts) noexcept {
    if (parts != nullptr) DeleteParts(parts);
  }
  static const std::string& NoClassName() {
    static const std::string none;
    return none;
  }

  bool lvalue_ = false;
  int32_t kind_ = TypeKind::None;
  Parts* parts_ = nullptr;
};

struct TypeSpec::Parts {
  std::vector<TypeSpec> sub;
  std::string className;
};

inline TypeSpec::TypeSpec(const TypeSpec& other)
    : lvalue_(other.lvalue_),
      kind_(other.kind_),
      parts_(other.parts_ != nullptr ? CopyParts(*other.parts_) : nullptr) {}

inline TypeSpec::TypeSpec(TypeSpec&& other) noexcept
    : lvalue_(other.lvalue_),
      kind_(other.kind_),
      parts_(std::exchange(other.parts_, nullptr)) {}

inline TypeSpec& TypeSpec::operator=(const TypeSpec& other) {
  if (this == &other) return *this;
  // Everything is read from other before anything here is released: other
  // may be one of this type's own element types.
  Parts* parts = other.parts_ != nullptr ? CopyParts(*other.parts_) : nullptr;
  lvalue_ = other.lvalue_;
  kind_ = other.kind_;
  DropParts(std::exchange(parts_, parts));
  return *this;
}

inline TypeSpec& TypeSpec::operator=(TypeSpec&& other) noexcept {
  // As a member-wise move: other's parts are taken before this type's own
  // go (other may be one of their element types).
  Parts* parts = std::exchange(other.parts_, nullptr);
  lvalue_ = other.lvalue_;
  kind_ = other.kind_;
  DropParts(std::exchange(parts_, parts));
  return *this;
}

inline TypeSpec::~TypeSpec() { DropParts(parts_); }

inline int TypeSpec::SubTypeCount() const { return parts_ != nullptr ? static_cast<int>(parts_->sub.size()) : 0; }

inline const TypeSpec& TypeSpec::SubType(int i) const { return parts_->sub[static_cast<size_t>(i)]; }

inline const std::string& TypeSpec::ClassNameRef() const {
  return parts_ != nullptr ? parts_->className : NoClassName();
}

// A type in one word, for what compiled code keeps by the thousand
// (declarations, parameters): a plain type without the lvalue mark (nearly
// every declared type) is its kind; any other is kept whole on the heap.
class PackedType {
 public:
  explicit PackedType(const TypeSpec& type)
      : word_(IsInline(type) ? Inline(type.Kind()) : reinterpret_cast<uintptr_t>(new TypeSpec(type))) {}
  PackedType(const PackedType& other)
      : word_(other.IsHeld() ? reinterpret_cast<uintptr_t>(new TypeSpec(*other.Held())) : other.word_) {}
  PackedType(PackedType&& other) noexcept : word_(other.word_) { other.word_ = Inline(TypeKind::None); }
  PackedType& operator=(const PackedType& other) {
    if (this != &other) *this = PackedType(other);
    return *this;
  }
  PackedType& operator=(PackedType&& other) noexcept {
    std::swap(word_, other.word_);
    return *this;
  }
  ~PackedType() {
    if (IsHeld()) delete Held();
  }

  int32_t Kind() const { return IsHeld() ? Held()->Kind() : static_cast<int32_t>(static_cast<intptr_t>(word_) >> 1); }
  // The type itself: the held one, or a plain one built in scratch (which
  // takes no allocation).
  const TypeSpec& Ref(TypeSpec& scratch) const {
    if (IsHeld()) return *Held();
    scratch = TypeSpec(Kind());
    return scratch;
  }
  TypeSpec Get() const { return IsHeld() ? *Held() : TypeSpec(Kind()); }

 private:
  static bool IsInline(const TypeSpec& type) { return !type.HasParts() && !type.HasLvalueMark(); }
  static uintptr_t Inline(int32_t kind) { return (static_cast<uintptr_t>(static_cast<intptr_t>(kind)) << 1) | 1; }
  bool IsHeld() const { return (word_ & 1) == 0; }
  TypeSpec* Held() const { return reinterpret_cast<TypeSpec*>(word_); }

  // A kind shifted left by one with the low bit set, or a TypeSpec*.
  uintptr_t word_;
};

// Whether a value of type source may be stored into a place of type target.
bool IsAssignableType(const TypeSpec& target, const TypeSpec& source);

// Saved records nest types inside types and values inside values. Loading
// refuses records nested deeper than this (with the stream's read error), so
// that a damaged file cannot exhaust the stack.
constexpr int kMaxRecordDepth = 1000;

// Counts the nesting of records being loaded; throws the stream's read error
// beyond kMaxRecordDepth. Writing is not counted.
class RecordDepthGuard {
 public:
  explicit RecordDepthGuard(const ByteStream& stream);
  ~RecordDepthGuard();
  RecordDepthGuard(const RecordDepthGuard&) = delete;
  RecordDepthGuard& operator=(const RecordDepthGuard&) = delete;

 private:
  bool counted_ = false;
};

// Source-file ids of the reports made from the script value code.
enum : int {
  kSourceTypeSpec = 20101,
  kSourceVariant = 20102,
  kSourceVariables = 20103,
  kSourceContainers = 20104,
  kSourceCommandValue = 20115,
};
