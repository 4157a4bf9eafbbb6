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
#include "script/values/NameIds.h"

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
//
// One word. A plain type (no element types, no class name: nearly every
// type) is kept in the word itself: bit 0 set, bit 1 the lvalue mark, bits
// 2 to 31 clear and the kind (any int32) in bits 32 to 63, so that "this
// plain kind without the mark" is one compare of the word. A type with
// parts (container and user types) is a pointer to its own Parts (aligned
// to 16, bit 0 clear), which then hold the kind and the mark as well; bits
// 1 to 3 name the kinds that have parts in practice (vector, list, set,
// map, user type), so that Kind() reads the parts only for other codes.
class TypeSpec {
 public:
  TypeSpec() = default;
  explicit TypeSpec(int32_t kind) : word_(PlainWord(kind)) {}
  TypeSpec(const TypeSpec& other);
  TypeSpec(TypeSpec&& other) noexcept;
  TypeSpec& operator=(const TypeSpec& other);
  TypeSpec& operator=(TypeSpec&& other) noexcept;
  ~TypeSpec();

  int32_t Kind() const;
  void SetLvalueMark(bool mark);
  bool HasLvalueMark() const;
  // Element types or a class name (container and user types); a plain type
  // has none.
  bool HasParts() const { return !IsInline(); }
  // Of that kind without element types (the mark and a class name aside).
  bool IsPlain(int32_t kind) const {
    return (word_ | kMarkBit) == PlainWord(kind, true) || (!IsInline() && PlainParts(*PartsOf(word_), kind));
  }
  bool IsNotPlain(int32_t kind) const { return !IsPlain(kind); }
  // A plain type of that kind without the lvalue mark (what a plain scalar
  // value has): one compare.
  bool IsPlainUnmarked(int32_t kind) const { return word_ == PlainWord(kind); }
  // Kind() == kind, without reading the parts for the kinds they are tagged
  // with (for a constant kind: a compare or two).
  bool IsKind(int32_t kind) const;
  // A type of that kind kept in the word (no parts), marked or not: one
  // compare, for shortcuts that have a general path beside them.
  bool IsInlineKind(int32_t kind) const { return (word_ | kMarkBit) == PlainWord(kind, true); }
  int SubTypeCount() const;
  const TypeSpec& SubType(int i) const;
  void AddSubType(const TypeSpec& type);
  std::string ClassName() const { return ClassNameRef(); }
  const std::string& ClassNameRef() const;
  // The class name with its number (given when the name was set), for
  // look-ups of code that runs.
  NameRef ClassNameKey() const;
  // (A text given is numbered first: a look-up by text.)
  void SetClassName(NameRef name);

  // Back to a plain "none" type, as assigning TypeSpec() does, without
  // building a temporary.
  void Reset() { DropWord(std::exchange(word_, PlainWord(TypeKind::None))); }
  void SwapWith(TypeSpec& other) noexcept { std::swap(word_, other.word_); }

  // Kind and sub-types, recursively; the mark and the class name take no part.
  bool operator==(const TypeSpec& other) const {
    // Two plain types: the same kind bits, whatever the marks.
    if ((word_ & other.word_ & kInlineBit) != 0) return (word_ >> 32) == (other.word_ >> 32);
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
  // name, with their kind and mark. Nearly every type is plain and has
  // none: it is then its word alone, copied without allocating, and small
  // inside values, variables and expressions.
  struct Parts;
  static constexpr uint64_t kInlineBit = 1;
  static constexpr uint64_t kMarkBit = 2;
  // A parted type's word: the Parts* and its kind's tag (0: see the parts).
  static constexpr uint64_t kTagMask = 0xE;
  static constexpr uint64_t kPointerMask = ~uint64_t{0xF};
  static constexpr uint64_t TagOf(int32_t kind) {
    return kind >= TypeKind::Vector && kind <= TypeKind::Map ? static_cast<uint64_t>(kind - TypeKind::Command) << 1
           : kind == TypeKind::User                          ? uint64_t{5} << 1
                                                             : 0;
  }
  static constexpr int32_t kTagKinds[8] = {
      0, TypeKind::Vector, TypeKind::List, TypeKind::Set, TypeKind::Map, TypeKind::User, 0, 0};
  static int32_t KindOfTag(uint64_t tag) { return kTagKinds[tag >> 1]; }
  static constexpr uint64_t PlainWord(int32_t kind, bool mark = false) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(kind)) << 32) | (mark ? kMarkBit : 0) | kInlineBit;
  }
  static int32_t KindOfWord(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word >> 32)); }
  static Parts* PartsOf(uint64_t word) { return reinterpret_cast<Parts*>(static_cast<uintptr_t>(word & kPointerMask)); }
  // The word of a type with those parts (of that kind).
  static uint64_t WordOf(Parts* parts, int32_t kind) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parts)) | TagOf(kind);
  }
  bool IsInline() const { return (word_ & kInlineBit) != 0; }
  // The plain word of a parted type's kind and mark (what a moved-from type
  // keeps).
  static uint64_t PlainWordOf(const Parts& parts);
  // IsPlain of a parted type.
  static bool PlainParts(const Parts& parts, int32_t kind);
  // The word of a copy of word's type: the same word when plain, a copy of
  // its parts otherwise.
  static uint64_t CopyWord(uint64_t word) {
    return (word & kInlineBit) != 0 ? word : (WordOf(CopyParts(*PartsOf(word)), 0) | (word & kTagMask));
  }
  // This type's parts, made (from its kind and mark) when it is plain.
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
  static void DropWord(uint64_t word) noexcept {
    if ((word & kInlineBit) == 0) DeleteParts(PartsOf(word));
  }
  static const std::string& NoClassName() {
    static const std::string none;
    return none;
  }

  // A plain type's bits, or a Parts* (see the class comment).
  uint64_t word_ = PlainWord(TypeKind::None);
};

static_assert(sizeof(TypeSpec) == 8, "a type is one word");

struct alignas(16) TypeSpec::Parts {
  int32_t kind = TypeKind::None;
  bool lvalue = false;
  // The class name's number (0 with no class name).
  NameId classId = 0;
  std::vector<TypeSpec> sub;
  std::string className;
};

inline uint64_t TypeSpec::PlainWordOf(const Parts& parts) { return PlainWord(parts.kind, parts.lvalue); }

inline bool TypeSpec::PlainParts(const Parts& parts, int32_t kind) { return parts.kind == kind && parts.sub.empty(); }

inline TypeSpec::TypeSpec(const TypeSpec& other) : word_(CopyWord(other.word_)) {}

inline TypeSpec::TypeSpec(TypeSpec&& other) noexcept : word_(other.word_) {
  // The source keeps its kind and mark, without the parts.
  if (!IsInline()) other.word_ = PlainWordOf(*PartsOf(word_));
}

inline TypeSpec& TypeSpec::operator=(const TypeSpec& other) {
  if (this == &other) return *this;
  // Everything is read from other before anything here is released: other
  // may be one of this type's own element types.
  DropWord(std::exchange(word_, CopyWord(other.word_)));
  return *this;
}

inline TypeSpec& TypeSpec::operator=(TypeSpec&& other) noexcept {
  // As a member-wise move: other's parts are taken before this type's own
  // go (other may be one of their element types, or this type itself).
  const uint64_t word = other.word_;
  if ((word & kInlineBit) == 0) other.word_ = PlainWordOf(*PartsOf(word));
  DropWord(std::exchange(word_, word));
  return *this;
}

inline TypeSpec::~TypeSpec() { DropWord(word_); }

inline int32_t TypeSpec::Kind() const {
  if (IsInline()) return KindOfWord(word_);
  const uint64_t tag = word_ & kTagMask;
  return tag != 0 ? KindOfTag(tag) : PartsOf(word_)->kind;
}

inline bool TypeSpec::IsKind(int32_t kind) const {
  // A tagged kind: its tag on parts, or the plain word. Any other: the plain
  // word, or untagged parts of that kind.
  const uint64_t tag = TagOf(kind);
  if (tag != 0) return (word_ & (kTagMask | kInlineBit)) == tag || IsInlineKind(kind);
  return IsInlineKind(kind) || ((word_ & (kTagMask | kInlineBit)) == 0 && PartsOf(word_)->kind == kind);
}

inline bool TypeSpec::HasLvalueMark() const { return IsInline() ? (word_ & kMarkBit) != 0 : PartsOf(word_)->lvalue; }

inline void TypeSpec::SetLvalueMark(bool mark) {
  if (IsInline()) {
    word_ = mark ? (word_ | kMarkBit) : (word_ & ~kMarkBit);
  } else {
    PartsOf(word_)->lvalue = mark;
  }
}

inline int TypeSpec::SubTypeCount() const {
  return IsInline() ? 0 : static_cast<int>(PartsOf(word_)->sub.size());
}

inline const TypeSpec& TypeSpec::SubType(int i) const { return PartsOf(word_)->sub[static_cast<size_t>(i)]; }

inline const std::string& TypeSpec::ClassNameRef() const {
  return IsInline() ? NoClassName() : PartsOf(word_)->className;
}

inline NameRef TypeSpec::ClassNameKey() const {
  if (IsInline()) return NameRef(NoClassName(), 0);
  const Parts& parts = *PartsOf(word_);
  return NameRef(parts.className, parts.classId);
}

// A type in one word, for what compiled code keeps by the thousand
// (declarations, parameters). A TypeSpec is one word already (a plain type
// needs no allocation), so this only keeps the interface its holders use.
class PackedType {
 public:
  explicit PackedType(const TypeSpec& type) : type_(type) {}

  int32_t Kind() const { return type_.Kind(); }
  // The type itself (scratch goes unused: nothing is built).
  const TypeSpec& Ref(TypeSpec& /*scratch*/) const { return type_; }
  TypeSpec Get() const { return type_; }

 private:
  TypeSpec type_;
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
