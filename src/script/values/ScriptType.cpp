/*
 * Builds, compares, saves and prints script type descriptors. A type starts as a plain word and
 * moves to heap parts the first time it gains an element type or a class name, through one
 * conversion step that the setters, the builders and loading share. Comparison, assignability,
 * saving and printing then recurse through the element types. Loading also passes through a
 * per-thread depth counter, so nested records fail with a read error before they can exhaust the
 * stack.
 */
#include "script/values/ScriptType.h"

bool IsValueKind(int32_t kind) {
  return (kind >= TypeKind::Bool && kind <= TypeKind::String) ||
         (kind >= TypeKind::Command && kind <= TypeKind::Map) || kind == TypeKind::User;
}


// Destroying the parts destroys their element types, whose destructors free their own parts in
// turn, so the whole tree goes.
void TypeSpec::DeleteParts(Parts* parts) noexcept { delete parts; }

TypeSpec::Parts& TypeSpec::MutableParts() {
  static_assert(alignof(Parts) >= 16, "a Parts* keeps the low four bits of the word clear");
  if (IsInline()) {
    auto* parts = new Parts;
    // Kind and mark are read from the word before it is replaced: as a pointer the word has no
    // room for the mark, and bit 1 becomes part of the tag. A map's tag is (104 - 100) << 1 = 8.
    parts->kind = KindOfWord(word_);
    parts->lvalue = (word_ & kMarkBit) != 0;
    word_ = WordOf(parts, parts->kind);
  }
  return *PartsOf(word_);
}

void TypeSpec::AddSubType(const TypeSpec& type) {
  // Copied first: type may be one of this type's own element types.
  TypeSpec copy = type;
  // Growing the vector can move its elements, so references from SubType do not outlive this call.
  MutableParts().sub.push_back(std::move(copy));
}

void TypeSpec::SetClassName(NameRef name) {
  // A plain type given an empty name stays plain, with nothing allocated.
  if (IsInline() && name.Text().empty()) return;
  // Copied first: name may be this type's own.
  std::string text = name.Text();
  const NameId id = text.empty() ? 0 : name.Id();
  Parts& parts = MutableParts();
  parts.className = std::move(text);
  parts.classId = id;
}

TypeSpec::Parts* TypeSpec::CopyParts(const Parts& parts) { return new Parts(parts); }

// Counts are compared first, so SubType is not reached on a plain side, which has no parts to
// read. A plain list equals a list whose parts hold no element types.
bool TypeSpec::SameWithParts(const TypeSpec& other) const {
  const int count = SubTypeCount();
  if (Kind() != other.Kind() || count != other.SubTypeCount()) return false;
  for (int i = 0; i < count; ++i) {
    if (SubType(i) != other.SubType(i)) return false;
  }
  return true;
}

bool IsAssignableType(const TypeSpec& target, const TypeSpec& source) {
  switch (target.Kind()) {
    case TypeKind::Map:
      if (source.Kind() != TypeKind::Map) return false;
      // Without both element types there is nothing to recurse into, so only an equal type fits: a
      // bare map takes a bare map but not map<int,string>.
      if (target.SubTypeCount() < 2 || source.SubTypeCount() < 2) return target == source;
      return IsAssignableType(target.SubType(0), source.SubType(0)) &&
             IsAssignableType(target.SubType(1), source.SubType(1));
    case TypeKind::Vector:
    case TypeKind::List:
    case TypeKind::Set:
      if (source.Kind() != target.Kind()) return false;
      if (target.SubTypeCount() < 1 || source.SubTypeCount() < 1) return target == source;
      // Elements follow the same rules as whole types: list<variant> takes list<int>, but
      // list<int> refuses list<variant>.
      return IsAssignableType(target.SubType(0), source.SubType(0));
    case TypeKind::Variant:
      return source.Kind() != TypeKind::Void;
    case TypeKind::User:
      // Names are compared here because operator== ignores them.
      return source.Kind() == TypeKind::User && target.ClassNameRef() == source.ClassNameRef();
    default:
      return target == source;
  }
}

namespace {
// Kinds whose record carries a sub-type count (and a class name for 400).
bool HasSubTypeRecord(int32_t kind) { return IsContainerKind(kind) || kind == TypeKind::User; }
}  // namespace

namespace {
thread_local int g_recordDepth = 0;
}  // namespace

RecordDepthGuard::RecordDepthGuard(const ByteStream& stream) {
  if (!stream.IsReading()) return;
  // Checked before counting: a constructor that throws gets no destructor call, so the counter
  // must still be unchanged. Depths 0 to 999 pass, and the 1001st nested record throws.
  if (g_recordDepth >= kMaxRecordDepth) ThrowReadError(stream);
  ++g_recordDepth;
  counted_ = true;
}

RecordDepthGuard::~RecordDepthGuard() {
  if (counted_) --g_recordDepth;
}

// A record is the kind, then for containers and user types a count and that many nested records,
// then the class name for user types. So list<int> is 102, 1, 2. The lvalue mark is not saved, and
// a loaded type has it clear.
void TypeSpec::Serialize(ByteStream& stream) {
  RecordDepthGuard depth(stream);
  if (stream.IsReading()) {
    Reset();
    int32_t kind = TypeKind::None;
    stream.SerializeBytes(&kind, 4);
    word_ = PlainWord(kind);
    if (!HasSubTypeRecord(kind)) return;
    int32_t count = 0;
    stream.SerializeBytes(&count, 4);
    // A negative count cannot come from a writer: the record is damaged.
    if (count < 0) ThrowReadError(stream);
    // Sub-types are made one at a time, so a huge count ends at the end of
    // the data instead of allocating first.
    for (int32_t i = 0; i < count; ++i) {
      std::vector<TypeSpec>& sub = MutableParts().sub;
      sub.emplace_back();
      sub.back().Serialize(stream);
    }
    if (kind == TypeKind::User) {
      std::string name;
      stream.SerializeString(name);
      SetClassName(name);
    }
    return;
  }
  int32_t kind = Kind();
  stream.SerializeBytes(&kind, 4);
  if (!HasSubTypeRecord(kind)) return;
  int32_t count = SubTypeCount();
  stream.SerializeBytes(&count, 4);
  if (!IsInline()) {
    for (TypeSpec& sub : PartsOf(word_)->sub) sub.Serialize(stream);
  }
  if (kind == TypeKind::User) {
    std::string name = ClassNameRef();
    stream.SerializeString(name);
  }
}

std::string TypeSpec::ToString() const {
  // A missing element type prints as "?", so a bare map gives "map<?,?>".
  auto element = [this](int i) { return i < SubTypeCount() ? SubType(i).ToString() : std::string("?"); };
  switch (Kind()) {
    case TypeKind::None: return "none";
    case TypeKind::Bool: return "bool";
    case TypeKind::Int: return "int";
    case TypeKind::Float: return "float";
    case TypeKind::Percent: return "percent";
    case TypeKind::Color: return "color";
    case TypeKind::String: return "string";
    case TypeKind::Command: return "command";
    case TypeKind::Vector: return "vector<" + element(0) + ">";
    case TypeKind::List: return "list<" + element(0) + ">";
    case TypeKind::Set: return "set<" + element(0) + ">";
    case TypeKind::Map: return "map<" + element(0) + "," + element(1) + ">";
    case TypeKind::Variant: return "variant";
    case TypeKind::Void: return "void";
    case TypeKind::User: return ClassNameRef();
    default: return "?";
  }
}

TypeSpec TypeSpec::Container(int32_t kind, const TypeSpec& element) {
  TypeSpec t(kind);
  t.AddSubType(element);
  return t;
}

// Key first, value second: IsAssignableType and ToString rely on these positions.
TypeSpec TypeSpec::MapOf(const TypeSpec& key, const TypeSpec& value) {
  TypeSpec t(TypeKind::Map);
  t.AddSubType(key);
  t.AddSubType(value);
  return t;
}

TypeSpec TypeSpec::UserType(const std::string& className) {
  TypeSpec t(TypeKind::User);
  t.SetClassName(className);
  return t;
}
