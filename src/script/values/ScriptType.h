#pragma once
// The type descriptor of the object script language: a kind code, the
// element types of containers, the class name of user types and the lvalue
// mark of the expression checker.

#include <cstdint>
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

class TypeSpec : public Serializable {
 public:
  TypeSpec() = default;
  explicit TypeSpec(int32_t kind) : kind_(kind) {}
  // Most types are plain (no element types, no class name): their copies
  // only take the mark and the kind.
  TypeSpec(const TypeSpec& other) : Serializable(other), lvalue_(other.lvalue_), kind_(other.kind_) {
    if (!other.sub_.empty()) sub_ = other.sub_;
    if (!other.className_.empty()) className_ = other.className_;
  }
  TypeSpec(TypeSpec&&) noexcept = default;
  TypeSpec& operator=(const TypeSpec& other) {
    if (this == &other) return *this;
    lvalue_ = other.lvalue_;
    kind_ = other.kind_;
    if (!className_.empty() || !other.className_.empty()) className_ = other.className_;
    if (!sub_.empty() || !other.sub_.empty()) sub_ = other.sub_;
    return *this;
  }
  TypeSpec& operator=(TypeSpec&&) noexcept = default;
  ~TypeSpec() override = default;

  int32_t Kind() const { return kind_; }
  void SetLvalueMark(bool mark) { lvalue_ = mark; }
  bool HasLvalueMark() const { return lvalue_; }
  bool IsPlain(int32_t kind) const { return kind_ == kind && sub_.empty(); }
  bool IsNotPlain(int32_t kind) const { return !IsPlain(kind); }
  int SubTypeCount() const { return static_cast<int>(sub_.size()); }
  const TypeSpec& SubType(int i) const { return sub_[static_cast<size_t>(i)]; }
  void AddSubType(const TypeSpec& type) { sub_.push_back(type); }
  std::string ClassName() const { return className_; }
  const std::string& ClassNameRef() const { return className_; }
  void SetClassName(const std::string& name) { className_ = name; }

  // Back to a plain "none" type, as assigning TypeSpec() does, without
  // building a temporary.
  void Reset() {
    lvalue_ = false;
    kind_ = TypeKind::None;
    if (sub_.capacity() != 0) std::vector<TypeSpec>().swap(sub_);
    className_.clear();
  }
  void SwapWith(TypeSpec& other) noexcept {
    std::swap(lvalue_, other.lvalue_);
    std::swap(kind_, other.kind_);
    sub_.swap(other.sub_);
    className_.swap(other.className_);
  }

  // Kind and sub-types, recursively; the mark and the class name take no part.
  bool operator==(const TypeSpec& other) const;
  bool operator!=(const TypeSpec& other) const { return !(*this == other); }

  void Serialize(ByteStream& stream) override;

  // Script spelling of the type ("int", "list<string>", "map<int,P>"), for
  // messages and the developer tools.
  std::string ToString() const;

  // Builders for the common shapes.
  static TypeSpec Container(int32_t kind, const TypeSpec& element);
  static TypeSpec MapOf(const TypeSpec& key, const TypeSpec& value);
  static TypeSpec UserType(const std::string& className);

 private:
  bool lvalue_ = false;
  int32_t kind_ = TypeKind::None;
  std::vector<TypeSpec> sub_;
  std::string className_;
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
