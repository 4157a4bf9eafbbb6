#include "script/values/ScalarCode.h"

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "script/values/BuiltinFunctions.h"
#include "script/values/Containers.h"
#include "script/values/ExprNodes.h"
#include "script/values/Operators.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/ValueLimits.h"
#include "script/values/Variables.h"

namespace {

enum OpCode : uint16_t {
  kLoadBool,
  kAddInt,
  kSubInt,
  kMulInt,
  kDivInt,
  kEqInt,
  kNeInt,
  kGtInt,
  kLtInt,
  kGeInt,
  kLeInt,
  kAddFloat,
  kSubFloat,
  kMulFloat,
  kDivFloat,
  kGtFloat,
  kLtFloat,
  kGeFloat,
  kLeFloat,
  kOrBool,
  kAndBool,
  kNegInt,
  kNegFloat,
  kNotBool,
  kMoveInt,
  kMoveFloat,
  // The built-ins (ScalarBuiltin) by form, random, and the kind
  // conversions.
  kCallII,
  kCallIII,
  kCallFF,
  kCallFFF,
  kCallFI,
  kRandom,
  kIntToFloat,
  kFloatToInt,
  kIntToBool,
  kFloatToBool,
  // A bool statement's store (the payload's byte: the rest of a plain
  // bool's payload is always 0).
  kStoreBool,
  // "c ? a : b" where neither way can store, draw, call or fail: both are
  // computed and one is taken (refs[3]: the condition's cell), or where
  // the condition is a comparison, taken by the comparison itself (refs[3]
  // and refs[4]: its sides; selectBy: of ints, the orders it holds for
  // (Orders), of floats, its branch op's code). The joins of FinishLoop,
  // which use refs[3] and refs[4], pass over them.
  kSelectInt,
  kSelectFloat,
  kSelectIntBy,
  kSelectFloatBy,
  kSelectIntByFloat,
  kSelectFloatByFloat,
  // Strings (loops only): a copy into a variable, the text of a scratch
  // cell moved into one, an append, a concatenation into a scratch cell,
  // and the comparisons. Each leaves to the trees what would pass the
  // string limit, and what would copy or compare so much that a pass
  // would take long (see kFlatTextBytes).
  kCopyText,
  kMoveText,
  kAppendText,
  kConcatText,
  kEqText,
  kNeText,
  kEnd,
  // Loops only: a comparison that goes on when it holds and to the op's
  // target when not (in the order of the comparisons above), a bool cell
  // tested the same way, a jump, an entry that does nothing, a way out.
  kBranchEqInt,
  kBranchNeInt,
  kBranchGtInt,
  kBranchLtInt,
  kBranchGeInt,
  kBranchLeInt,
  kBranchGtFloat,
  kBranchLtFloat,
  kBranchGeFloat,
  kBranchLeFloat,
  kBranchIf,
  // The string comparisons deciding the jump themselves.
  kBranchEqText,
  kBranchNeText,
  kJump,
  kEmpty,
  kExit,
  // The start of a call: leaves the loop when fewer passes are left than
  // the call takes (target).
  kCallGuard,
  // Calls (ScalarCalls): a function's or a motion's region run (target:
  // the region), a region's end, a function's end without a value (the
  // trees run the call).
  kInvoke,
  kInvokeMotion,
  kReturn,
  kFallOff,
  // Loops only: a bool cell that goes to the op's target when it holds (a
  // part of a joined condition), and a switch's case: to the target, as
  // the entry's pass, when the value equals the constant.
  kBranchIfSet,
  kCaseEqInt,
  kCaseEqText,
  // A function's call from inside a run of its own region (target: the
  // self call).
  kInvokeSelf,
  // Loops only: an element of a vector variable (the slot's value) at an
  // int index: loaded into a cell (a: the vector, b: the index), or stored
  // from a value (dst: the vector, a: the value, b: the index). Each
  // leaves to the trees an index out of range and an element that is not
  // a plain value of the vector's declared element kind.
  kElemLoadInt,
  kElemLoadFloat,
  kElemLoadBool,
  kElemStoreInt,
  kElemStoreFloat,
  kElemStoreBool,
  // A string element (a plain string, as long as the text ops take):
  // copied into a scratch text (a: the vector, b: the index), or appended
  // to or copied into a string (dst) straight from the element, as the
  // store of a statement whose right side is the element alone.
  kElemLoadText,
  kElemAppendText,
  kElemCopyText,
  // An element of a list at a position, or of a map under an int key
  // (a: the variable's value, b: the position or key), of the kind in
  // selectBy, loaded into a cell.
  kListAt,
  kMapAt,
  // The store of a value (a) under an int key (b) a map (dst) holds, of
  // the kind in selectBy.
  kMapPut,
};

constexpr uint32_t kNoRef = 0xFFFFFFFFu;
// A text cell (strings), numbered apart from the number cells.
constexpr uint32_t kTextRef = 0x40000000u;
// A cell or a text that holds a local of the loop's own.
constexpr uint32_t kLocalRef = 0x20000000u;
constexpr uint32_t kIndexBits = 0xFFFFu;
// Bytes a string op of flat code copies or compares at most: a pass of
// flat code stays short (the loop's watch reads the clock after thousands
// of them), and what is longer is done by the trees, whose passes weigh
// more.
constexpr size_t kFlatTextBytes = 4096;
// Cells, slots and ops are numbered in 16 bits where a loop joins them.
constexpr size_t kMaxNumbers = 0xFFFF;

bool IsScalarKind(int32_t k) { return k == TypeKind::Bool || k == TypeKind::Int || k == TypeKind::Float; }

// Two's-complement arithmetic, as the operators compute it.
inline int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int32_t Neg32(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

}  // namespace

// The arithmetic ops, shared by the two runners; FAIL is what a division by
// zero does (before anything is stored).
#define SCALAR_INT(p) (*static_cast<const int32_t*>(p))
#define SCALAR_FLOAT(p) (*static_cast<const double*>(p))
#define SCALAR_SET_INT(op, v) (*static_cast<int32_t*>((op)->dst) = (v))
#define SCALAR_SET_FLOAT(op, v) (*static_cast<double*>((op)->dst) = (v))
#define SCALAR_TEXT(p) (*static_cast<const std::string*>(p))
#define SCALAR_DST_TEXT(op) (*static_cast<std::string*>((op)->dst))
#define SCALAR_ARITHMETIC(op, FAIL)                                                                   \
  case kLoadBool: SCALAR_SET_INT(op, *static_cast<const uint8_t*>((op)->a)); break;                  \
  case kAddInt: SCALAR_SET_INT(op, Add32(SCALAR_INT((op)->a), SCALAR_INT((op)->b))); break;          \
  case kSubInt: SCALAR_SET_INT(op, Sub32(SCALAR_INT((op)->a), SCALAR_INT((op)->b))); break;          \
  case kMulInt: SCALAR_SET_INT(op, Mul32(SCALAR_INT((op)->a), SCALAR_INT((op)->b))); break;          \
  case kDivInt: {                                                                                     \
    const int32_t y = SCALAR_INT((op)->b);                                                            \
    if (y == 0) FAIL;                                                                                 \
    const int32_t x = SCALAR_INT((op)->a);                                                            \
    SCALAR_SET_INT(op, y == -1 ? Neg32(x) : x / y);                                                   \
    break;                                                                                            \
  }                                                                                                   \
  case kEqInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a) == SCALAR_INT((op)->b)); break;                \
  case kNeInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a) != SCALAR_INT((op)->b)); break;                \
  case kGtInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a) > SCALAR_INT((op)->b)); break;                 \
  case kLtInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a) < SCALAR_INT((op)->b)); break;                 \
  case kGeInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a) >= SCALAR_INT((op)->b)); break;                \
  case kLeInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a) <= SCALAR_INT((op)->b)); break;                \
  case kAddFloat: SCALAR_SET_FLOAT(op, SCALAR_FLOAT((op)->a) + SCALAR_FLOAT((op)->b)); break;        \
  case kSubFloat: SCALAR_SET_FLOAT(op, SCALAR_FLOAT((op)->a) - SCALAR_FLOAT((op)->b)); break;        \
  case kMulFloat: SCALAR_SET_FLOAT(op, SCALAR_FLOAT((op)->a) * SCALAR_FLOAT((op)->b)); break;        \
  case kDivFloat: {                                                                                   \
    const double y = SCALAR_FLOAT((op)->b);                                                           \
    if (y == 0.0) FAIL;                                                                               \
    SCALAR_SET_FLOAT(op, SCALAR_FLOAT((op)->a) / y);                                                  \
    break;                                                                                            \
  }                                                                                                   \
  case kGtFloat: SCALAR_SET_INT(op, SCALAR_FLOAT((op)->a) > SCALAR_FLOAT((op)->b)); break;           \
  case kLtFloat: SCALAR_SET_INT(op, SCALAR_FLOAT((op)->a) < SCALAR_FLOAT((op)->b)); break;           \
  case kGeFloat: SCALAR_SET_INT(op, SCALAR_FLOAT((op)->a) >= SCALAR_FLOAT((op)->b)); break;          \
  case kLeFloat: SCALAR_SET_INT(op, SCALAR_FLOAT((op)->a) <= SCALAR_FLOAT((op)->b)); break;          \
  case kOrBool: SCALAR_SET_INT(op, SCALAR_INT((op)->a) != 0 || SCALAR_INT((op)->b) != 0); break;     \
  case kAndBool: SCALAR_SET_INT(op, SCALAR_INT((op)->a) != 0 && SCALAR_INT((op)->b) != 0); break;    \
  case kNegInt: SCALAR_SET_INT(op, Neg32(SCALAR_INT((op)->a))); break;                               \
  case kNegFloat: SCALAR_SET_FLOAT(op, -SCALAR_FLOAT((op)->a)); break;                               \
  case kNotBool: SCALAR_SET_INT(op, SCALAR_INT((op)->a) == 0 ? 1 : 0); break;                        \
  case kMoveInt: SCALAR_SET_INT(op, SCALAR_INT((op)->a)); break;                                     \
  case kMoveFloat: SCALAR_SET_FLOAT(op, SCALAR_FLOAT((op)->a)); break;                               \
  case kCallII:                                                                                       \
  case kRandom: SCALAR_SET_INT(op, (op)->fn.ii(SCALAR_INT((op)->a))); break;                         \
  case kCallIII: SCALAR_SET_INT(op, (op)->fn.iii(SCALAR_INT((op)->a), SCALAR_INT((op)->b))); break;  \
  case kCallFF: SCALAR_SET_FLOAT(op, (op)->fn.ff(SCALAR_FLOAT((op)->a))); break;                     \
  case kCallFFF: SCALAR_SET_FLOAT(op, (op)->fn.fff(SCALAR_FLOAT((op)->a), SCALAR_FLOAT((op)->b))); break; \
  case kCallFI: SCALAR_SET_INT(op, (op)->fn.fi(SCALAR_FLOAT((op)->a))); break;                       \
  case kIntToFloat: SCALAR_SET_FLOAT(op, static_cast<double>(SCALAR_INT((op)->a))); break;           \
  case kFloatToInt: SCALAR_SET_INT(op, TruncateToInt(SCALAR_FLOAT((op)->a))); break;                 \
  case kIntToBool: SCALAR_SET_INT(op, SCALAR_INT((op)->a) != 0 ? 1 : 0); break;                      \
  case kFloatToBool: SCALAR_SET_INT(op, SCALAR_FLOAT((op)->a) != 0.0 ? 1 : 0); break;                \
  case kStoreBool: *static_cast<uint8_t*>((op)->dst) = SCALAR_INT((op)->a) != 0 ? 1 : 0; break;            \
  case kSelectInt: SCALAR_SET_INT(op, SCALAR_INT((op)->joinedA) != 0 ? SCALAR_INT((op)->a) : SCALAR_INT((op)->b)); break; \
  case kSelectFloat:                                                                                  \
    SCALAR_SET_FLOAT(op, SCALAR_INT((op)->joinedA) != 0 ? SCALAR_FLOAT((op)->a) : SCALAR_FLOAT((op)->b)); \
    break;                                                                                            \
  case kSelectIntBy:                                                                                  \
    SCALAR_SET_INT(op, Orders((op)->selectBy, SCALAR_INT((op)->joinedA), SCALAR_INT((op)->joinedB))   \
                           ? SCALAR_INT((op)->a) : SCALAR_INT((op)->b));                              \
    break;                                                                                            \
  case kSelectFloatBy:                                                                                \
    SCALAR_SET_FLOAT(op, Orders((op)->selectBy, SCALAR_INT((op)->joinedA), SCALAR_INT((op)->joinedB)) \
                             ? SCALAR_FLOAT((op)->a) : SCALAR_FLOAT((op)->b));                        \
    break;                                                                                            \
  case kSelectIntByFloat:                                                                             \
    SCALAR_SET_INT(op, Holds((op)->selectBy, (op)->joinedA, (op)->joinedB) ? SCALAR_INT((op)->a)      \
                                                                           : SCALAR_INT((op)->b));    \
    break;                                                                                            \
  case kSelectFloatByFloat:                                                                           \
    SCALAR_SET_FLOAT(op, Holds((op)->selectBy, (op)->joinedA, (op)->joinedB) ? SCALAR_FLOAT((op)->a)  \
                                                                             : SCALAR_FLOAT((op)->b)); \
    break;                                                                                            \
  case kCopyText: {                                                                                   \
    const std::string& from = SCALAR_TEXT((op)->a);                                                   \
    if (from.size() > kFlatTextBytes) FAIL;                                                           \
    CopyText(SCALAR_DST_TEXT(op), from);                                                              \
    break;                                                                                            \
  }                                                                                                   \
  case kMoveText: SCALAR_DST_TEXT(op).swap(*static_cast<std::string*>(const_cast<void*>((op)->a))); break; \
  case kAppendText: {                                                                                 \
    const std::string& tail = SCALAR_TEXT((op)->a);                                                   \
    if (tail.size() > kFlatTextBytes || SCALAR_DST_TEXT(op).size() + tail.size() > kMaxScriptStringBytes) FAIL; \
    SCALAR_DST_TEXT(op) += tail;                                                                      \
    break;                                                                                            \
  }                                                                                                   \
  case kConcatText: {                                                                                 \
    const std::string& x = SCALAR_TEXT((op)->a);                                                      \
    const std::string& y = SCALAR_TEXT((op)->b);                                                      \
    if (x.size() + y.size() > kFlatTextBytes) FAIL;                                                   \
    SCALAR_DST_TEXT(op).assign(x).append(y);                                                          \
    break;                                                                                            \
  }                                                                                                   \
  case kEqText:                                                                                       \
  case kNeText: {                                                                                     \
    const std::string& x = SCALAR_TEXT((op)->a);                                                      \
    const std::string& y = SCALAR_TEXT((op)->b);                                                      \
    if (x.size() == y.size() && x.size() > 16 * kFlatTextBytes) FAIL;                                 \
    SCALAR_SET_INT(op, TextEquals(x, y) == ((op)->code == kEqText));                                  \
    break;                                                                                            \
  }

namespace {

// to = from where the text grows or is long: out of the
// runner's way, so that what the runner holds stays the short ops' code.
[[gnu::noinline]] void CopyTextResized(std::string& to, const std::string& from) {
  const size_t n = from.size();
  if (to.size() != n) to.resize(n);
  char* p = to.data();
  const char* q = from.data();
  if (n <= 16) {
    for (size_t k = 0; k < n; ++k) p[k] = q[k];
  } else {
    std::memcpy(p, q, n);
  }
}

// to = from, without a call for the short texts that loops mostly copy
// (of the same size, or shorter: only the length is set).
inline void CopyText(std::string& to, const std::string& from) {
  if (&to == &from) return;
  const size_t n = from.size();
  if (n > to.size() || n > 16) {
    CopyTextResized(to, from);
    return;
  }
  if (n != to.size()) to.erase(n);
  char* p = to.data();
  const char* q = from.data();
  for (size_t k = 0; k < n; ++k) p[k] = q[k];
}

// x == y, without a call for short texts.
inline bool TextEquals(const std::string& x, const std::string& y) {
  const size_t n = x.size();
  if (y.size() != n) return false;
  const char* p = x.data();
  const char* q = y.data();
  if (n > 16) return std::memcmp(p, q, n) == 0;
  for (size_t k = 0; k < n; ++k) {
    if (p[k] != q[k]) return false;
  }
  return true;
}

// An int comparison given by the orders it holds for (bit 0: less, bit 1:
// equal, bit 2: greater), without a jump.
inline bool Orders(uint16_t orders, int32_t x, int32_t y) {
  const int order = static_cast<int>(x >= y) + static_cast<int>(x > y);
  return ((orders >> order) & 1u) != 0;
}

// The orders an int branch op's comparison holds for (Orders).
inline uint16_t OrdersOfBranch(uint16_t branch) {
  // kBranchEqInt ... kBranchLeInt (==, !=, >, <, >=, <=).
  static constexpr uint16_t kOrders[] = {2, 5, 4, 1, 6, 3};
  return kOrders[branch - kBranchEqInt];
}

// Whether an op is an int or a float comparison (a float's "==" and "!="
// are not ops of the code).
inline bool IsComparison(uint16_t code) {
  return (code >= kEqInt && code <= kLeInt) || (code >= kGtFloat && code <= kLeFloat);
}

// The branch op deciding a jump by an int or float comparison op.
inline uint16_t BranchOf(uint16_t comparison) {
  return static_cast<uint16_t>(comparison <= kLeInt ? kBranchEqInt + (comparison - kEqInt)
                                                    : kBranchGtFloat + (comparison - kGtFloat));
}

// A joined comparison (given by its branch op's code).
inline bool Holds(uint16_t code, const void* a, const void* b) {
  switch (code) {
    case kBranchLtInt: return SCALAR_INT(a) < SCALAR_INT(b);
    case kBranchLeInt: return SCALAR_INT(a) <= SCALAR_INT(b);
    case kBranchGtInt: return SCALAR_INT(a) > SCALAR_INT(b);
    case kBranchGeInt: return SCALAR_INT(a) >= SCALAR_INT(b);
    case kBranchEqInt: return SCALAR_INT(a) == SCALAR_INT(b);
    case kBranchNeInt: return SCALAR_INT(a) != SCALAR_INT(b);
    case kBranchGtFloat: return SCALAR_FLOAT(a) > SCALAR_FLOAT(b);
    case kBranchLtFloat: return SCALAR_FLOAT(a) < SCALAR_FLOAT(b);
    case kBranchGeFloat: return SCALAR_FLOAT(a) >= SCALAR_FLOAT(b);
    default: return SCALAR_FLOAT(a) <= SCALAR_FLOAT(b);  // kBranchLeFloat
  }
}

}  // namespace

// The element ops (loops only); FAIL as the arithmetic's. An element is
// read and stored as the trees' reference to it is (IndexExpr, then
// StoreScalar or AssignWithDeclaredType on a plain element of the declared
// kind): anything else is theirs.

#define SCALAR_ELEMENT(op, e, from, kind, FAIL)                  \
  Variant* e = ElementOf((op)->from, SCALAR_INT((op)->b));        \
  if (e == nullptr || !e->IsPlainScalarOf(kind)) [[unlikely]] FAIL
// The vector elements' number ops (the loop runs them itself), and the
// others (apart: their code would weigh on the loop's own ops).
#define SCALAR_ELEMENTS(op, FAIL)                                                      \
  case kElemLoadInt: {                                                                 \
    SCALAR_ELEMENT(op, e, a, TypeKind::Int, FAIL);                                     \
    SCALAR_SET_INT(op, e->IntValue());                                                 \
    break;                                                                             \
  }                                                                                    \
  case kElemLoadFloat: {                                                               \
    SCALAR_ELEMENT(op, e, a, TypeKind::Float, FAIL);                                   \
    SCALAR_SET_FLOAT(op, e->NumberValue());                                            \
    break;                                                                             \
  }                                                                                    \
  case kElemLoadBool: {                                                                \
    SCALAR_ELEMENT(op, e, a, TypeKind::Bool, FAIL);                                    \
    SCALAR_SET_INT(op, e->BoolByte());                                                 \
    break;                                                                             \
  }                                                                                    \
  case kElemStoreInt: {                                                                \
    SCALAR_ELEMENT(op, e, dst, TypeKind::Int, FAIL);                                   \
    *e->IntPlace() = SCALAR_INT((op)->a);                                              \
    break;                                                                             \
  }                                                                                    \
  case kElemStoreFloat: {                                                              \
    SCALAR_ELEMENT(op, e, dst, TypeKind::Float, FAIL);                                 \
    *e->NumberPlace() = SCALAR_FLOAT((op)->a);                                         \
    break;                                                                             \
  }                                                                                    \
  case kElemStoreBool: {                                                               \
    SCALAR_ELEMENT(op, e, dst, TypeKind::Bool, FAIL);                                  \
    *const_cast<uint8_t*>(e->BoolPlace()) = SCALAR_INT((op)->a) != 0 ? 1 : 0;          \
    break;                                                                             \
  }                                                                                    \
  case kListAt:                                                                        \
  case kMapAt: {                                                                       \
    Cursor& cursor = *static_cast<Cursor*>(const_cast<void*>((op)->a));                \
    const Variant* e = (op)->code == kListAt ? ListElement(cursor, SCALAR_INT((op)->b))  \
                                             : MapElement(cursor, SCALAR_INT((op)->b)); \
    if (e == nullptr || !e->IsPlainScalarOf((op)->selectBy)) FAIL;                     \
    if ((op)->selectBy == TypeKind::Float) {                                           \
      SCALAR_SET_FLOAT(op, e->NumberValue());                                          \
    } else {                                                                           \
      SCALAR_SET_INT(op, (op)->selectBy == TypeKind::Int ? e->IntValue() : e->BoolByte()); \
    }                                                                                  \
    break;                                                                             \
  }                                                                                    \
  case kMapPut: {                                                                      \
    Cursor& cursor = *static_cast<Cursor*>((op)->dst);                                 \
    Variant* e = const_cast<Variant*>(MapElement(cursor, SCALAR_INT((op)->b)));        \
    if (e == nullptr || !e->IsPlainScalarOf((op)->selectBy)) FAIL;                     \
    if ((op)->selectBy == TypeKind::Float) {                                           \
      *e->NumberPlace() = SCALAR_FLOAT((op)->a);                                       \
    } else if ((op)->selectBy == TypeKind::Int) {                                      \
      *e->IntPlace() = SCALAR_INT((op)->a);                                            \
    } else {                                                                           \
      *const_cast<uint8_t*>(e->BoolPlace()) = SCALAR_INT((op)->a) != 0 ? 1 : 0;        \
    }                                                                                  \
    break;                                                                             \
  }
#define SCALAR_ACCESS(op, FAIL)                                                        \
  case kElemLoadText:                                                                  \
  case kElemCopyText: {                                                                \
    const Variant* e = ElementOf((op)->a, SCALAR_INT((op)->b));                        \
    if (e == nullptr || !e->IsPlainText() || e->Text().size() > kFlatTextBytes) FAIL;  \
    CopyText(SCALAR_DST_TEXT(op), e->Text());                                          \
    break;                                                                             \
  }                                                                                    \
  case kElemAppendText: {                                                              \
    const Variant* e = ElementOf((op)->a, SCALAR_INT((op)->b));                        \
    if (e == nullptr || !e->IsPlainText()) FAIL;                                       \
    const std::string& tail = e->Text();                                               \
    if (tail.size() > kFlatTextBytes || SCALAR_DST_TEXT(op).size() + tail.size() > kMaxScriptStringBytes) FAIL; \
    SCALAR_DST_TEXT(op) += tail;                                                       \
    break;                                                                             \
  }

// The cursors' ways to an element (the runner's own, kept inline): the
// element reached last, the one after it, the first; else a search.
[[gnu::always_inline]] inline const Variant* ScalarCode::ListElement(Cursor& c, int32_t i) {
  if (c.list == nullptr || i < 0 || i >= c.list->Size()) [[unlikely]] return nullptr;
  if (c.found && i >= c.at) [[likely]] {
    // From the one reached last (a loop's next position, or the same).
    std::advance(c.listAt, i - c.at);
  } else {
    c.listAt = std::next(c.list->Items().begin(), i);
  }
  c.found = true;
  c.at = i;
  return &*c.listAt;
}

[[gnu::always_inline]] inline const Variant* ScalarCode::MapElement(Cursor& c, int32_t k) {
  if (c.map == nullptr) [[unlikely]] return nullptr;
  if (c.found) [[likely]] {
    if (k == c.at) return &c.mapAt->second;
    // The next key in the map's order, when it is k (an int key k is
    // found there alone).
    if (c.at != INT32_MAX && k == c.at + 1) {
      const auto next = std::next(c.mapAt);
      if (next != c.map->Items().end() && next->first.Kind() == TypeKind::Int && next->first.IntValue() == k) {
        c.mapAt = next;
        c.at = k;
        return &next->second;
      }
    }
  }
  return SearchMap(c, k);
}

const Variant* ScalarCode::SearchMap(Cursor& c, int32_t k) {
  const ScriptMap::Entries& entries = c.map->Items();
  // The first key (a loop starting over).
  auto it = entries.begin();
  if (it == entries.end() || it->first.Kind() != TypeKind::Int || it->first.IntValue() != k) {
    mapKey_.SetInt(k);
    it = entries.find(mapKey_);
    if (it == entries.end()) return nullptr;
  }
  c.found = true;
  c.at = k;
  c.mapAt = it;
  return &it->second;
}

// ---- Building ----------------------------------------------------------------

bool ScalarCode::NewCell(uint32_t& cell) {
  if (cells_.size() >= kMaxNumbers) return false;
  cell = static_cast<uint32_t>(cells_.size());
  cells_.push_back(Cell{});
  return true;
}

bool ScalarCode::NewText(uint32_t& text) {
  if (texts_.size() >= kMaxNumbers) return false;
  text = static_cast<uint32_t>(texts_.size());
  texts_.emplace_back();
  linked_ = false;
  return true;
}

void ScalarCode::Append(uint16_t code, uint32_t dst, uint32_t a, uint32_t b) {
  Op op;
  op.code = code;
  op.refs[0] = dst;
  op.refs[1] = a;
  op.refs[2] = b;
  op.refs[3] = kNoRef;
  op.refs[4] = kNoRef;
  ops_.push_back(op);
  linked_ = false;
}

bool ScalarCode::OutsideFrame(const std::string& name, ScriptEnvironment* in) const {
  VariableStore* frame = in == nullptr ? store_ : (callCompiler_ != nullptr ? callCompiler_->CallerFrame(*in) : nullptr);
  return frame != nullptr && frame->Find(name) == nullptr;
}

int ScalarCode::SlotFor(const std::string& name, ScriptEnvironment& env) {
  if (localNames_ != nullptr) {
    // A called unit's own parameter or local hides every other variable.
    for (auto it = localNames_->rbegin(); it != localNames_->rend(); ++it) {
      if (it->first == name) return it->second;
    }
  }
  if (memberOf_ >= 0) {
    // Then a called struct function's instance's members.
    const int member = MemberSlotFor(name);
    if (member != -2) return member;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].local || slots_[i].memberOf >= 0 || !slots_[i].instanceOf.empty() || slots_[i].elementKind != 0 ||
        slots_[i].env != calleeEnv_) {
      continue;
    }
    if (slots_[i].name == name) {
      if (callee_ && !slots_[i].outside) {
        if (!OutsideFrame(name, calleeEnv_)) return -1;
        slots_[i].outside = true;
      }
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  if (callee_ && !OutsideFrame(name, calleeEnv_)) return -1;
  Variable* v = nullptr;
  try {
    v = (calleeEnv_ != nullptr ? *calleeEnv_ : env).FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr) return -1;
  const Variant& value = v->Value();
  const int32_t k = value.Kind();
  // Strings only in a loop's statements and conditions.
  if (!(IsScalarKind(k) || (k == TypeKind::String && effects_)) || !value.Type().IsPlain(k)) return -1;
  slots_.push_back(Slot{name, k, false, callee_});
  slots_.back().env = calleeEnv_;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  // Found now, in a generation Prepare compares again.
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

void ScalarCode::DropRegionsFrom(size_t regions, size_t inlined, size_t selfCalls) {
  // The calls a statement not taken compiled: their regions refer to its
  // slots and cells, which are gone (and may be given to others).
  for (size_t i = regions; i < regions_.size(); ++i) regionOps_ -= regions_[i].ops.size();
  regions_.resize(regions);
  inlined_.resize(inlined);
  selfCalls_.resize(selfCalls);
}

void ScalarCode::Truncate(size_t ops, size_t cells, size_t slots, int operators, size_t calls) {
  // Texts only grow (a statement not taken leaves a few unused).
  calls_.resize(calls);
  ops_.resize(ops);
  cells_.resize(cells);
  slots_.resize(slots);
  variables_.resize(slots);
  values_.resize(slots);
  operators_ = operators;
  linked_ = false;
}

bool ScalarCode::EmitLeaf(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  if (node->Kind() == kExprConstant) {
    const Variant& value = static_cast<const ConstantExpr*>(node)->Value();
    const int32_t k = value.Kind();
    if (k == TypeKind::String && effects_ && value.Type().IsPlain(k)) {
      uint32_t text;
      if (!NewText(text)) return false;
      texts_[text] = value.Text();
      out = Operand{text | kTextRef, k};
      return true;
    }
    if (!IsScalarKind(k) || !value.Type().IsPlain(k)) return false;
    uint32_t cell;
    if (!NewCell(cell)) return false;
    if (k == TypeKind::Float) {
      cells_[cell].d = value.NumberValue();
    } else {
      cells_[cell].i = k == TypeKind::Int ? value.IntValue() : value.BoolByte();
    }
    out = Operand{cell, k};
    return true;
  }
  if (const Local* local = FindLocal(static_cast<const VariableExpr*>(node)->Name())) {
    if (local->kind == 0) return false;
    out = Operand{local->ref, local->kind};
    return true;
  }
  const int slot = SlotFor(static_cast<const VariableExpr*>(node)->Name(), env);
  if (slot < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(slot)].kind;
  if (k != TypeKind::Bool) {
    // Ints and floats are read where the variable keeps them.
    out = Operand{static_cast<uint32_t>(slot) | kSlotRef, k};
    return true;
  }
  for (const Loaded& l : loaded_) {
    if (l.slot == static_cast<uint32_t>(slot)) {
      out = Operand{l.cell, k};
      return true;
    }
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(kLoadBool, cell, static_cast<uint32_t>(slot) | kSlotRef, kNoRef);
  loaded_.push_back(Loaded{static_cast<uint32_t>(slot), cell});
  out = Operand{cell, k};
  return true;
}

// The operators' scalar rules (the trees' CombineScalars): anything they
// leave to the general operators gets no code.
bool ScalarCode::EmitBinary(int code, const Operand& l, const Operand& r, Operand& out) {
  if (l.kind != r.kind) return false;
  uint16_t op;
  int32_t kind = TypeKind::Bool;
  if (l.kind == TypeKind::Int) {
    static const uint16_t ops[] = {kAddInt, kSubInt, kMulInt, kDivInt, kEqInt, kNeInt, kGtInt, kLtInt, kGeInt, kLeInt};
    if (code < 1 || code > 10) return false;
    op = ops[code - 1];
    if (code <= 4) kind = TypeKind::Int;
  } else if (l.kind == TypeKind::Float) {
    switch (code) {
      case 1: op = kAddFloat; kind = TypeKind::Float; break;
      case 2: op = kSubFloat; kind = TypeKind::Float; break;
      case 3: op = kMulFloat; kind = TypeKind::Float; break;
      case 4: op = kDivFloat; kind = TypeKind::Float; break;
      case 7: op = kGtFloat; break;
      case 8: op = kLtFloat; break;
      case 9: op = kGeFloat; break;
      case 10: op = kLeFloat; break;
      default: return false;
    }
  } else if (l.kind == TypeKind::Bool) {
    switch (code) {
      case 5: op = kEqInt; break;
      case 6: op = kNeInt; break;
      case 11: op = kOrBool; break;
      case 12: op = kAndBool; break;
      default: return false;
    }
  } else if (l.kind == TypeKind::String) {
    // OpAdd into a scratch text; EqualForOperator's byte comparison.
    if (code == 1) {
      uint32_t text;
      if (!NewText(text)) return false;
      Append(kConcatText, text | kTextRef, l.ref, r.ref);
      ++operators_;
      out = Operand{text | kTextRef, TypeKind::String};
      return true;
    }
    if (code != 5 && code != 6) return false;
    op = code == 5 ? kEqText : kNeText;
  } else {
    return false;
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(op, cell, l.ref, r.ref);
  ++operators_;
  out = Operand{cell, kind};
  return true;
}

bool ScalarCode::IsBuiltinIn(const std::string& name, ScriptEnvironment& env) {
  ScriptNameResolver* resolver = env.FunctionResolver();
  try {
    return resolver == nullptr || !resolver->HasFunction(name);
  } catch (const CException&) {
    return false;
  }
}

// A call of a built-in that is a pure function of numbers, over operands
// of the kinds it takes (its type check holds them to those).
bool ScalarCode::EmitCall(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  const auto* call = static_cast<const CallExpr*>(node);
  const ScalarBuiltin* builtin = FindScalarBuiltin(call->name_);
  // Names are the host's a called unit runs on.
  ScriptEnvironment& names = calleeEnv_ != nullptr ? *calleeEnv_ : env;
  if (builtin == nullptr || !IsBuiltinIn(call->name_, names)) return EmitScriptCall(node, env, out);
  if (calleeEnv_ != nullptr) inlined_.push_back(Inlined{call->name_, nullptr, LifeWatch(), calleeEnv_});
  Operand args[2];
  const size_t count = call->args_.size();
  const size_t wanted = builtin->form == ScalarBuiltin::kConstantFloat ? 0
                        : builtin->form == ScalarBuiltin::kIntIntToInt || builtin->form == ScalarBuiltin::kFloatFloatToFloat
                            ? 2
                            : 1;
  if (count != wanted) return false;
  for (size_t i = 0; i < count; ++i) {
    // An argument that stores would have to be taken as the call takes its
    // values: left to the tree.
    if (nested_ && (HasEffectsBelow(call->args_[i].get()) || call->args_[i]->Kind() == kExprIncrement ||
                    call->args_[i]->Kind() == kExprAssignment)) {
      return false;
    }
    if (!Emit(call->args_[i].get(), env, args[i]) || !IsScalarKind(args[i].kind)) return false;
  }
  auto argsOf = [&](int32_t kind) {
    for (size_t i = 0; i < count; ++i) {
      if (args[i].kind != kind) return false;
    }
    return true;
  };
  uint16_t op;
  int32_t kind;
  switch (builtin->form) {
    case ScalarBuiltin::kIntToInt:
      if (!argsOf(TypeKind::Int)) return false;
      op = builtin->drawsRandom ? kRandom : kCallII;
      kind = TypeKind::Int;
      break;
    case ScalarBuiltin::kIntIntToInt:
      if (!argsOf(TypeKind::Int)) return false;
      op = kCallIII;
      kind = TypeKind::Int;
      break;
    case ScalarBuiltin::kFloatToFloat:
      if (!argsOf(TypeKind::Float)) return false;
      op = kCallFF;
      kind = TypeKind::Float;
      break;
    case ScalarBuiltin::kFloatFloatToFloat:
      if (!argsOf(TypeKind::Float)) return false;
      op = kCallFFF;
      kind = TypeKind::Float;
      break;
    case ScalarBuiltin::kFloatToInt:
      if (!argsOf(TypeKind::Float)) return false;
      op = kCallFI;
      kind = TypeKind::Int;
      break;
    case ScalarBuiltin::kConstantFloat: {
      uint32_t cell;
      if (!NewCell(cell)) return false;
      cells_[cell].d = builtin->constant;
      ++operators_;
      calls_.push_back(call->name_);
      out = Operand{cell, TypeKind::Float};
      return true;
    }
    case ScalarBuiltin::kConvert: {
      // Bools are held as ints 0 and 1: Int of a bool, and a kind to
      // itself, are the operand as it is.
      const int32_t from = args[0].kind, to = builtin->convertTo;
      calls_.push_back(call->name_);
      ++operators_;
      if (from == to || (to == TypeKind::Int && from == TypeKind::Bool)) {
        out = Operand{args[0].ref, to};
        return !nested_ || Copied(out);
      }
      if (to == TypeKind::Float) {
        op = kIntToFloat;  // of an int or a bool
      } else if (to == TypeKind::Int) {
        op = kFloatToInt;
      } else {
        op = from == TypeKind::Float ? kFloatToBool : kIntToBool;
      }
      kind = to;
      uint32_t cell;
      if (!NewCell(cell)) return false;
      Append(op, cell, args[0].ref, kNoRef);
      out = Operand{cell, kind};
      return true;
    }
    default: return false;
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(op, cell, args[0].ref, count > 1 ? args[1].ref : kNoRef);
  Op& added = ops_.back();
  switch (builtin->form) {
    case ScalarBuiltin::kIntToInt: added.fn.ii = builtin->intToInt; break;
    case ScalarBuiltin::kIntIntToInt: added.fn.iii = builtin->intIntToInt; break;
    case ScalarBuiltin::kFloatToFloat: added.fn.ff = builtin->floatToFloat; break;
    case ScalarBuiltin::kFloatFloatToFloat: added.fn.fff = builtin->floatFloatToFloat; break;
    default: added.fn.fi = builtin->floatToInt; break;
  }
  ++operators_;
  calls_.push_back(call->name_);
  out = Operand{cell, kind};
  return true;
}

bool ScalarCode::DrawsBeforeAFailure(size_t first) const {
  bool draws = false, fails = false;
  for (size_t i = first; i < ops_.size(); ++i) {
    const uint16_t code = ops_[i].code;
    draws = draws || code == kRandom;
    fails = fails || MayFail(code);
    // A called unit's stores and boxes are as visible as a draw.
    if (code == kInvoke || code == kInvokeMotion) {
      draws = draws || InvokeHasEffects(ops_[i]);
      fails = fails || InvokeMayFail(ops_[i]);
    }
  }
  return draws && fails;
}

bool ScalarCode::Emit(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  if (node == nullptr) return false;
  switch (node->Kind()) {
    case kExprConstant:
    case kExprVariable: return EmitLeaf(node, env, out);
    case kExprCall: return EmitCall(node, env, out);
    case kExprIncrement: return EmitIncrement(node, env, out, true);
    case kExprAssignment:
      // The value of an assignment is the value stored, taken at once (an
      // operator after it may see the variable change again).
      return effects_ && EmitStore(node, env, &out) && Copied(out);
    case kExprMethodCall: {
      const int at = EmitContainerAt(node, env, out);
      return at < 0 ? EmitScriptCall(node, env, out) : at == 1;
    }
    case kExprUnary: {
      const auto* u = static_cast<const UnaryExpr*>(node);
      Operand v;
      if (!Emit(u->operand_.get(), env, v)) return false;
      // UnaryExpr::EvaluateScalar's rules.
      uint16_t op;
      if (u->code_ == 1 && (v.kind == TypeKind::Int || v.kind == TypeKind::Float)) {
        // The tree takes the value here (not the variable).
        out = v;
        return !nested_ || Copied(out);
      }
      if (u->code_ == 2 && v.kind == TypeKind::Int) op = kNegInt;
      else if (u->code_ == 2 && v.kind == TypeKind::Float) op = kNegFloat;
      else if (u->code_ == 3 && v.kind == TypeKind::Bool) op = kNotBool;
      else return false;
      uint32_t cell;
      if (!NewCell(cell)) return false;
      Append(op, cell, v.ref, kNoRef);
      ++operators_;
      out = Operand{cell, v.kind};
      return true;
    }
    case kExprBinary: {
      // The left side's chain by a loop (chains may be long), each right
      // side by recursion (nesting is limited by the parser).
      std::vector<const BinaryExpr*> chain;
      const ExprNode* bottom = node;
      while (bottom != nullptr && bottom->Kind() == kExprBinary) {
        chain.push_back(static_cast<const BinaryExpr*>(bottom));
        bottom = static_cast<const BinaryExpr*>(bottom)->Left();
      }
      Operand acc;
      if (!Emit(bottom, env, acc)) return false;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Operand r;
        if (!Emit((*it)->Right(), env, r)) return false;
        if (!EmitBinary((*it)->code_, acc, r, acc)) return false;
      }
      out = acc;
      return true;
    }
    case kExprConditional: return EmitConditional(static_cast<const ConditionalExpr*>(node), env, out);
    case kExprIndex: return EmitElementRead(node, env, out);
    case kExprMember: {
      const int slot = MemberAccessSlot(node, env);
      return slot >= 0 && SlotOperand(slot, out);
    }
    // An index, a member, a method call, a command or list literal: values
    // the code does not keep (containers, commands, instances). The trees
    // run such an entry.
    default: return false;
  }
}

bool ScalarCode::EmitConditional(const ConditionalExpr* node, ScriptEnvironment& env, Operand& out) {
  // The trees compute the way the condition takes alone: both ways are
  // computed here only where neither can store, draw, call or fail (a
  // division, which may divide by 0, is such a way: "$n != 0 ? $s / $n :
  // 0" stays the trees'), and where nothing in the statement stores (a
  // value taken now could differ from the one the trees read later).
  // Jumps inside an expression would take more than the statements need.
  if (nested_) return false;
  // Nothing in the statement stores, so the condition may be computed
  // after the ways: a comparison it ends with then decides the op itself.
  Operand c, t, e;
  const size_t ways = ops_.size();
  if (!Emit(node->then_.get(), env, t) || !Emit(node->else_.get(), env, e)) return false;
  if (t.kind != e.kind || !(t.kind == TypeKind::Int || t.kind == TypeKind::Bool || t.kind == TypeKind::Float)) {
    return false;
  }
  if (!PureOps(ways, ops_.size())) return false;
  const size_t condition = ops_.size();
  if (!Emit(node->condition_.get(), env, c) || c.kind != TypeKind::Bool) return false;
  uint32_t cell;
  if (!NewCell(cell)) return false;
  const bool isFloat = t.kind == TypeKind::Float;
  const Op* last = ops_.size() > condition ? &ops_.back() : nullptr;
  if (last != nullptr && last->refs[0] == c.ref && !IsVariableRef(c.ref) && IsComparison(last->code)) {
    const bool ints = last->code <= kLeInt;
    const uint16_t by = ints ? OrdersOfBranch(BranchOf(last->code)) : BranchOf(last->code);
    const uint32_t x = last->refs[1], y = last->refs[2];
    ops_.pop_back();
    --operators_;
    Append(ints ? (isFloat ? kSelectFloatBy : kSelectIntBy) : (isFloat ? kSelectFloatByFloat : kSelectIntByFloat), cell,
           t.ref, e.ref);
    ops_.back().refs[3] = x;
    ops_.back().refs[4] = y;
    ops_.back().selectBy = by;
  } else {
    Append(isFloat ? kSelectFloat : kSelectInt, cell, t.ref, e.ref);
    ops_.back().refs[3] = c.ref;
  }
  ++operators_;
  out = Operand{cell, t.kind};
  return true;
}

bool ScalarCode::EmitStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored) {
  if (root != nullptr && root->Kind() == kExprIncrement && stored == nullptr) {
    Operand unused;
    return EmitIncrement(root, env, unused, false);
  }
  if (root != nullptr && root->Kind() == kExprMethodCall && stored == nullptr) return EmitMapInsert(root, env);
  if (root == nullptr || root->Kind() != kExprAssignment) return false;
  const auto* a = static_cast<const AssignmentExpr*>(root);
  if (a->leftKind_ == kExprIndex) return EmitElementStore(root, env, stored);
  const bool member = a->leftKind_ == kExprMember;
  if ((a->leftKind_ != kExprVariable && !member) || !a->Right() || a->code_ < 1 || a->code_ > 5) return false;
  if (const Local* local = member ? nullptr : FindLocal(static_cast<const VariableExpr*>(a->Left())->Name())) {
    return EmitLocalStore(root, *local, env, stored);
  }
  const size_t first = ops_.size();
  // The target: declared as a plain int or float and holding one (a
  // variable, or a member of a struct variable).
  const int target =
      member ? MemberAccessSlot(a->Left(), env) : SlotFor(static_cast<const VariableExpr*>(a->Left())->Name(), env);
  if (target < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(target)].kind;
  // A bool only as a statement's "=" (what AssignWithDeclaredType does with
  // a plain bool), and a string only as a statement's "=" or "+=": the
  // value of such an assignment inside an expression, taken where the tree
  // takes it, would be a copy of the whole text (loops hardly write it).
  const bool boolStore = k == TypeKind::Bool && a->code_ == 1 && stored == nullptr;
  // (AssignWithDeclaredType's SetString and OpAddAssign's append, on a
  // plain string.)
  const bool textStore = k == TypeKind::String && (a->code_ == 1 || a->code_ == 2) && stored == nullptr;
  if ((k != TypeKind::Int && k != TypeKind::Float && !boolStore && !textStore) ||
      !variables_[static_cast<size_t>(target)]->Type().IsPlain(k)) {
    return false;
  }
  slots_[static_cast<size_t>(target)].store = true;
  const uint32_t targetRef = static_cast<uint32_t>(target) | kSlotRef;
  if (stored != nullptr) *stored = Operand{targetRef, k};
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  if (boolStore) {
    Append(kStoreBool, targetRef, r.ref, kNoRef);
    return true;
  }
  return AppendStoreOf(a->code_, targetRef, k, r, first);
}

bool ScalarCode::AppendStoreOf(int code, uint32_t target, int32_t k, const Operand& r, size_t first) {
  if (k == TypeKind::String && ops_.size() > first && ops_.back().code == kElemLoadText &&
      ops_.back().refs[0] == r.ref) {
    // An element alone: appended or copied from where the vector keeps it.
    Op& load = ops_.back();
    load.code = code == 2 ? kElemAppendText : kElemCopyText;
    load.refs[0] = target;
    return true;
  }
  if (k == TypeKind::String) {
    // A concatenation's scratch text is moved, not copied.
    const bool scratch = ops_.size() > first && ops_.back().code == kConcatText && ops_.back().refs[0] == r.ref;
    Append(code == 2 ? kAppendText : (scratch ? kMoveText : kCopyText), target, r.ref, kNoRef);
    ++operators_;
    return true;
  }
  if (code != 1) {
    // "+=" and the others: the operator over the stored value, into it.
    static const int binary[] = {0, 0, 1, 2, 3, 4};
    Operand result;
    if (!EmitBinary(binary[code], Operand{target, k}, r, result)) return false;
    ops_.back().refs[0] = target;
    return true;
  }
  // (A bool's cell is read again by later reads of the bool.)
  if (ops_.size() > first && ops_.back().refs[0] == r.ref && !IsVariableRef(r.ref) && ops_.back().code != kLoadBool) {
    // The right side's last operator stores into the target directly.
    ops_.back().refs[0] = target;
  } else {
    // A local bool's cell holds 0 or 1 as an int.
    Append(k == TypeKind::Float ? kMoveFloat : kMoveInt, target, r.ref, kNoRef);
  }
  return true;
}

bool ScalarCode::EmitIncrement(const ExprNode* node, ScriptEnvironment& env, Operand& out, bool value) {
  // IncrementExpr::Evaluate's in-place path: the variable declared as a
  // plain int or float and holding one (Prepare checks it as a store's).
  // Of an element or a member the trees step the container's value.
  const auto* inc = static_cast<const IncrementExpr*>(node);
  const bool member = inc->operand_ && inc->operand_->Kind() == kExprMember;
  if (!effects_ || inc->code_ < 1 || inc->code_ > 4 || !inc->operand_ ||
      (inc->operand_->Kind() != kExprVariable && !member)) {
    return false;
  }
  int32_t k;
  uint32_t ref;
  if (const Local* local =
          member ? nullptr : FindLocal(static_cast<const VariableExpr*>(inc->operand_.get())->Name())) {
    k = local->kind;
    ref = local->ref;
    if (k != TypeKind::Int && k != TypeKind::Float) return false;
  } else {
    // A member of a struct variable is stepped in place as a variable is.
    const int slot = member ? MemberAccessSlot(inc->operand_.get(), env)
                            : SlotFor(static_cast<const VariableExpr*>(inc->operand_.get())->Name(), env);
    if (slot < 0) return false;
    k = slots_[static_cast<size_t>(slot)].kind;
    if ((k != TypeKind::Int && k != TypeKind::Float) || !variables_[static_cast<size_t>(slot)]->Type().IsPlain(k)) {
      return false;
    }
    slots_[static_cast<size_t>(slot)].store = true;
    ref = static_cast<uint32_t>(slot) | kSlotRef;
  }
  const bool up = inc->code_ == 1 || inc->code_ == 3;
  const bool before = inc->code_ <= 2;
  uint32_t step;
  if (!NewCell(step)) return false;
  // old + 1 and old - 1 wrapping; a float's old + 1.0 or old + (-1.0).
  if (k == TypeKind::Int) {
    cells_[step].i = 1;
  } else {
    cells_[step].d = up ? 1.0 : -1.0;
  }
  const uint16_t code = k == TypeKind::Float ? kAddFloat : (up ? kAddInt : kSubInt);
  const uint16_t move = k == TypeKind::Int ? kMoveInt : kMoveFloat;
  uint32_t cell = kNoRef;
  if (value && !NewCell(cell)) return false;
  if (value && !before) Append(move, cell, ref, kNoRef);
  Append(code, ref, ref, step);
  ++operators_;
  if (value && before) Append(move, cell, ref, kNoRef);
  out = Operand{value ? cell : ref, k};
  return true;
}

bool ScalarCode::IsVariableRef(uint32_t ref) { return ref != kNoRef && (ref & (kSlotRef | kLocalRef)) != 0; }

bool ScalarCode::Copied(Operand& operand) {
  if (!IsVariableRef(operand.ref) || (operand.kind != TypeKind::Int && operand.kind != TypeKind::Float)) return true;
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(operand.kind == TypeKind::Int ? kMoveInt : kMoveFloat, cell, operand.ref, kNoRef);
  operand.ref = cell;
  return true;
}

bool ScalarCode::IsSelect(uint16_t code) { return code >= kSelectInt && code <= kSelectFloatByFloat; }

bool ScalarCode::MayFail(uint16_t code) {
  return code == kDivInt || code == kDivFloat || (code >= kCopyText && code <= kNeText && code != kMoveText) ||
         code == kBranchEqText || code == kBranchNeText || (code >= kElemLoadInt && code <= kMapPut);
}

bool ScalarCode::StoresBeforeAFailure(size_t first) const {
  bool stored = false;
  for (size_t i = first; i < ops_.size(); ++i) {
    const uint16_t code = ops_[i].code;
    if (stored && MayFail(code)) return true;
    stored = stored || IsVariableRef(ops_[i].refs[0]);
  }
  return false;
}

bool ScalarCode::HasEffectsBelow(const ExprNode* root) {
  std::vector<const ExprNode*> pending;
  auto push = [&](const ExprNode* child) {
    if (child != nullptr) pending.push_back(child);
  };
  auto children = [&](const ExprNode* node) -> bool {
    switch (node->Kind()) {
      case kExprConstant:
      case kExprVariable: return true;
      case kExprUnary: push(static_cast<const UnaryExpr*>(node)->operand_.get()); return true;
      case kExprBinary:
        push(static_cast<const BinaryExpr*>(node)->Left());
        push(static_cast<const BinaryExpr*>(node)->Right());
        return true;
      case kExprCall:
        for (const ExprPtr& arg : static_cast<const CallExpr*>(node)->args_) push(arg.get());
        return true;
      case kExprConditional: {
        const auto* c = static_cast<const ConditionalExpr*>(node);
        push(c->condition_.get());
        push(c->then_.get());
        push(c->else_.get());
        return true;
      }
      case kExprIndex:
        push(static_cast<const IndexExpr*>(node)->base_.get());
        push(static_cast<const IndexExpr*>(node)->index_.get());
        return true;
      case kExprMember: push(static_cast<const MemberExpr*>(node)->target_.get()); return true;
      default: return false;  // what holds anything else is not looked into
    }
  };
  if (root == nullptr) return false;
  switch (root->Kind()) {
    case kExprIncrement: push(static_cast<const IncrementExpr*>(root)->operand_.get()); break;
    case kExprAssignment:
      push(static_cast<const AssignmentExpr*>(root)->Left());
      push(static_cast<const AssignmentExpr*>(root)->Right());
      break;
    default:
      if (!children(root)) return true;
  }
  while (!pending.empty()) {
    const ExprNode* node = pending.back();
    pending.pop_back();
    if (node->Kind() == kExprIncrement || node->Kind() == kExprAssignment) return true;
    if (!children(node)) return true;
  }
  return false;
}

const ScalarCode::Local* ScalarCode::FindLocal(const std::string& name) const {
  if (callee_) return nullptr;
  for (auto scope = open_.rbegin(); scope != open_.rend(); ++scope) {
    for (auto it = scope->locals.rbegin(); it != scope->locals.rend(); ++it) {
      if (locals_[*it].name == name) return &locals_[*it];
    }
  }
  return nullptr;
}

bool ScalarCode::EmitLocalStore(const ExprNode* root, const Local& local, ScriptEnvironment& env, Operand* stored) {
  // What StoreScalar, AssignWithDeclaredType and OpAddAssign do with a
  // variable declared as a plain bool, int, float or string.
  const auto* a = static_cast<const AssignmentExpr*>(root);
  const int32_t k = local.kind;
  const bool statement = stored == nullptr;
  if (k == 0 || (k == TypeKind::String && !(statement && (a->code_ == 1 || a->code_ == 2))) ||
      (k == TypeKind::Bool && !(statement && a->code_ == 1))) {
    return false;
  }
  const uint32_t target = local.ref;
  if (stored != nullptr) *stored = Operand{target, k};
  const size_t first = ops_.size();
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  return AppendStoreOf(a->code_, target, k, r, first);
}

uint32_t ScalarCode::ContextOf(const Scopes& scopes) {
  for (size_t i = 0; i < contexts_.size(); ++i) {
    if (contexts_[i] == scopes) return static_cast<uint32_t>(i);
  }
  contexts_.push_back(scopes);
  return static_cast<uint32_t>(contexts_.size() - 1);
}

int ScalarCode::AddValue(const ExprNode* root, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  Operand v;
  if (!Emit(root, env, v) || DrawsBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return -1;
  }
  Append(kEnd, kNoRef, v.ref, kNoRef);
  pieces_.push_back(Piece{static_cast<uint32_t>(ops), v.ref, v.kind});
  return static_cast<int>(pieces_.size() - 1);
}

int ScalarCode::AddStore(const ExprNode* root, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  if (!EmitStore(root, env) || DrawsBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return -1;
  }
  Append(kEnd, kNoRef, kNoRef, kNoRef);
  pieces_.push_back(Piece{static_cast<uint32_t>(ops), kNoRef, 0});
  return static_cast<int>(pieces_.size() - 1);
}

// ---- Loops --------------------------------------------------------------------

bool ScalarCode::AddStatementStep(uint16_t pc, const ExprNode* root, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  effects_ = true;
  nested_ = HasEffectsBelow(root);
  const bool emitted = EmitStore(root, env);
  effects_ = nested_ = false;
  if (!emitted || ops_.size() == ops || DrawsBeforeAFailure(ops) || StoresBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  FoldIncrementCopies(ops);
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops), 0, 0});
  return true;
}

void ScalarCode::FoldIncrementCopies(size_t first) {
  // Only the op at i + 2 may read the copy c (made by op i or i + 1).
  auto readsOnlyThere = [&](uint32_t c, size_t reader) {
    for (size_t j = first; j < ops_.size(); ++j) {
      const Op& o = ops_[j];
      const bool reads = o.refs[1] == c || o.refs[2] == c || o.refs[3] == c || o.refs[4] == c;
      if (reads != (j == reader)) return false;
    }
    return ops_[reader].refs[1] != ops_[reader].refs[2];
  };
  auto isStep = [&](const Op& o) {
    return (o.code == kAddInt || o.code == kSubInt || o.code == kAddFloat) && IsVariableRef(o.refs[0]) &&
           o.refs[1] == o.refs[0] && !IsVariableRef(o.refs[2]);
  };
  auto isCopy = [&](const Op& o, uint32_t var) {
    return (o.code == kMoveInt || o.code == kMoveFloat) && o.refs[1] == var && !IsVariableRef(o.refs[0]) &&
           (o.refs[0] & kTextRef) == 0;
  };
  // A reader that is a plain operator over numbers (no call, nothing that
  // may fail).
  auto plainReader = [&](const Op& o) {
    return o.code >= kAddInt && o.code <= kMoveFloat && o.code != kDivInt && o.code != kDivFloat;
  };
  for (size_t i = first; i + 2 < ops_.size(); ++i) {
    Op& x = ops_[i];
    Op& y = ops_[i + 1];
    Op& reader = ops_[i + 2];
    if (!plainReader(reader)) continue;
    if (isStep(x) && isCopy(y, x.refs[0])) {
      // "++v" then its value: the variable right after the step holds it.
      const uint32_t c = y.refs[0];
      if (!readsOnlyThere(c, i + 2)) continue;
      for (int r = 1; r <= 2; ++r) {
        if (reader.refs[r] == c) reader.refs[r] = x.refs[0];
      }
      ops_.erase(ops_.begin() + static_cast<std::ptrdiff_t>(i + 1));
      linked_ = false;
    } else if (isStep(y) && isCopy(x, y.refs[0])) {
      // "v++" read by the next operator: that operator reads the variable
      // before the step instead, when it neither reads nor stores the
      // variable otherwise (nothing between them may fail).
      const uint32_t c = x.refs[0];
      const uint32_t var = y.refs[0];
      if (!readsOnlyThere(c, i + 2) || reader.refs[0] == var || reader.refs[1] == var || reader.refs[2] == var) {
        continue;
      }
      Op folded = reader;
      for (int r = 1; r <= 2; ++r) {
        if (folded.refs[r] == c) folded.refs[r] = var;
      }
      const Op step = y;
      ops_[i] = folded;
      ops_[i + 1] = step;
      ops_.erase(ops_.begin() + static_cast<std::ptrdiff_t>(i + 2));
      linked_ = false;
    }
  }
}

namespace {
// "&&" and "||" nested in one another that a condition follows as branches.
constexpr int kMostJoinedDepth = 32;

// The comparison that holds where code's does not (ints only: a float
// compared with a NaN holds neither way).
uint16_t NegatedIntComparison(uint16_t code) {
  switch (code) {
    case kEqInt: return kNeInt;
    case kNeInt: return kEqInt;
    case kGtInt: return kLeInt;
    case kLtInt: return kGeInt;
    case kGeInt: return kLtInt;
    default: return kGtInt;  // kLeInt
  }
}
}  // namespace

bool ScalarCode::FoldNot(size_t first, Operand& v) {
  // "!(x < y)" of ints as "x >= y": the comparison's cell is read by the
  // "!" alone (made for it just before). Of floats a comparison with a NaN
  // is false either way, so the "!" stays.
  while (ops_.size() >= first + 2) {
    const Op& negation = ops_.back();
    Op& comparison = ops_[ops_.size() - 2];
    if (negation.code != kNotBool || negation.refs[0] != v.ref || IsVariableRef(v.ref) ||
        comparison.code < kEqInt || comparison.code > kLeInt || comparison.refs[0] != negation.refs[1] ||
        IsVariableRef(comparison.refs[0])) {
      break;
    }
    comparison.code = NegatedIntComparison(comparison.code);
    v.ref = comparison.refs[0];
    ops_.pop_back();
    --operators_;
  }
  return true;
}

bool ScalarCode::IsJoinedCondition(const ExprNode* node) {
  if (node == nullptr || node->Kind() != kExprBinary) return false;
  const int code = static_cast<const BinaryExpr*>(node)->code_;
  return code == 11 || code == 12;
}

bool ScalarCode::PureOps(size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const uint16_t code = ops_[i].code;
    if (MayFail(code) || code == kRandom || code == kInvoke || code == kInvokeMotion || code == kCallGuard ||
        code == kReturn || code == kFallOff || IsVariableRef(ops_[i].refs[0])) {
      return false;
    }
  }
  return true;
}

bool ScalarCode::EmitLeafJump(const ExprNode* node, ScriptEnvironment& env, bool when, std::vector<uint32_t>& jumps) {
  const size_t first = ops_.size();
  Operand v;
  if (!Emit(node, env, v) || !FoldNot(first, v) || v.kind != TypeKind::Bool) return false;
  Op* last = ops_.size() > first ? &ops_.back() : nullptr;
  const bool compares = last != nullptr && last->refs[0] == v.ref && !IsVariableRef(v.ref);
  if (compares && last->code >= kEqInt && last->code <= kLeInt) {
    // The comparison (or its negation) decides the jump itself.
    const uint16_t code = when ? NegatedIntComparison(last->code) : last->code;
    last->code = BranchOf(code);
    last->refs[0] = kNoRef;
  } else if (compares && !when && last->code >= kGtFloat && last->code <= kLeFloat) {
    last->code = BranchOf(last->code);
    last->refs[0] = kNoRef;
  } else {
    Append(when ? kBranchIfSet : kBranchIf, kNoRef, v.ref, kNoRef);
  }
  jumps.push_back(static_cast<uint32_t>(ops_.size() - 1));
  return true;
}

bool ScalarCode::EmitJumps(const ExprNode* node, ScriptEnvironment& env, bool when, std::vector<uint32_t>& jumps,
                           std::vector<uint32_t>& inner, int depth) {
  if (!IsJoinedCondition(node)) return EmitLeafJump(node, env, when, jumps);
  if (depth >= kMostJoinedDepth) return false;
  const auto* b = static_cast<const BinaryExpr*>(node);
  const bool isAnd = b->code_ == 12;
  // The left side decides "&&" when false and "||" when true: a jump to
  // where the whole goes when that is when, else past the right side.
  std::vector<uint32_t> skip;
  if (!EmitJumps(b->Left(), env, !isAnd, when == !isAnd ? jumps : skip, inner, depth + 1)) return false;
  const size_t right = ops_.size();
  // A bool read only on the way through the right side is not there for
  // what comes after it.
  const size_t loads = loaded_.size();
  if (!EmitJumps(b->Right(), env, when, jumps, inner, depth + 1)) return false;
  loaded_.resize(loads);
  if (!PureOps(right, ops_.size())) return false;
  for (uint32_t j : skip) {
    ops_[j].target = static_cast<uint16_t>(ops_.size());
    inner.push_back(j);
  }
  return true;
}

bool ScalarCode::AddBranchStep(uint16_t pc, const ExprNode* condition, uint16_t falsePc, ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  const bool sideEffects = condition != nullptr && (condition->Kind() == kExprIncrement ||
                                                    condition->Kind() == kExprAssignment || HasEffectsBelow(condition));
  if (IsJoinedCondition(condition) && ops + 2 < kMaxNumbers) {
    loaded_.clear();
    effects_ = true;
    nested_ = sideEffects;
    std::vector<uint32_t> jumps, inner;
    bool ok = EmitJumps(condition, env, false, jumps, inner, 0);
    effects_ = nested_ = false;
    ok = ok && !jumps.empty() && jumps.back() == ops_.size() - 1 && ops_.size() + 2 < kMaxNumbers &&
         !DrawsBeforeAFailure(ops) && !StoresBeforeAFailure(ops);
    if (ok) {
      // The last jump ends the step as a branch's test does; the others
      // land on ops of the step that do its pass and go where it goes.
      const uint32_t lastOp = jumps.back();
      jumps.pop_back();
      const uint32_t end = static_cast<uint32_t>(ops_.size());
      if (!jumps.empty()) {
        const uint32_t landing = static_cast<uint32_t>(ops_.size());
        Append(kJump, kNoRef, kNoRef, kNoRef);
        landings_.push_back(FarJump{landing, falsePc});
        for (uint32_t j : jumps) ops_[j].target = static_cast<uint16_t>(landing);
      }
      bool toEnd = false;
      for (uint32_t j : inner) toEnd = toEnd || ops_[j].target == end;
      if (toEnd) {
        const uint32_t landing = static_cast<uint32_t>(ops_.size());
        Append(kJump, kNoRef, kNoRef, kNoRef);
        landings_.push_back(FarJump{landing, static_cast<uint16_t>(pc + 1)});
        for (uint32_t j : inner) {
          if (ops_[j].target == end) ops_[j].target = static_cast<uint16_t>(landing);
        }
      }
      Step step{pc, static_cast<uint32_t>(ops), 1, falsePc};
      if (lastOp + 1 != ops_.size()) step.last = lastOp;
      steps_.push_back(step);
      return true;
    }
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
  }
  loaded_.clear();
  Operand v;
  effects_ = true;
  nested_ = sideEffects;
  const bool emitted = Emit(condition, env, v) && FoldNot(ops, v);
  effects_ = nested_ = false;
  if (!emitted || v.kind != TypeKind::Bool || DrawsBeforeAFailure(ops) || StoresBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  Op* last = ops_.size() > ops ? &ops_.back() : nullptr;
  if (last != nullptr && last->refs[0] == v.ref && IsComparison(last->code)) {
    // The comparison decides the jump itself.
    last->code = BranchOf(last->code);
    last->refs[0] = kNoRef;
  } else if (last != nullptr && last->refs[0] == v.ref && (last->code == kEqText || last->code == kNeText)) {
    last->code = last->code == kEqText ? kBranchEqText : kBranchNeText;
    last->refs[0] = kNoRef;
  } else if (last == nullptr && !IsVariableRef(v.ref) && cells_[v.ref & kIndexBits].i != 0) {
    // A condition that is the constant true ("while (true)"): a pass that
    // goes on, as an entry that does nothing.
    Append(kEmpty, kNoRef, kNoRef, kNoRef);
  } else {
    Append(kBranchIf, kNoRef, v.ref, kNoRef);
  }
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops), 1, falsePc});
  return true;
}

bool ScalarCode::AddSwitchStep(uint16_t pc, const ExprNode* value,
                               const std::vector<std::pair<const Variant*, uint16_t>>& cases, uint16_t defaultPc,
                               ScriptEnvironment& env) {
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  loaded_.clear();
  effects_ = true;
  nested_ = value != nullptr && (value->Kind() == kExprIncrement || value->Kind() == kExprAssignment ||
                                 HasEffectsBelow(value));
  Operand v;
  bool ok = Emit(value, env, v);
  effects_ = nested_ = false;
  ok = ok && (v.kind == TypeKind::Int || v.kind == TypeKind::String) && !DrawsBeforeAFailure(ops) &&
       !StoresBeforeAFailure(ops);
  std::vector<FarJump> jumps;
  std::vector<uint16_t> targets;
  for (const auto& [constant, target] : cases) {
    if (!ok) break;
    targets.push_back(target);
    // (Cases are distinct: one that goes where the default goes may be
    // passed over.)
    if (!constant->Type().IsPlain(v.kind) || target == defaultPc) continue;
    if (jumps.size() >= kMostCases) {
      // A longer chain of comparisons would make one pass take long: such
      // a switch is the trees' (they compare the cases one by one too).
      ok = false;
      break;
    }
    if (v.kind == TypeKind::Int) {
      uint32_t cell;
      ok = NewCell(cell);
      if (!ok) break;
      cells_[cell].i = constant->IntValue();
      Append(kCaseEqInt, kNoRef, v.ref, cell);
    } else {
      uint32_t text;
      ok = NewText(text);
      if (!ok) break;
      texts_[text] = constant->Text();
      Append(kCaseEqText, kNoRef, v.ref, text | kTextRef);
    }
    jumps.push_back(FarJump{static_cast<uint32_t>(ops_.size() - 1), target});
  }
  if (!ok || ops_.size() + 1 >= kMaxNumbers) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  // No case equal: the default's way, the pass done.
  Append(kJump, kNoRef, kNoRef, kNoRef);
  caseJumps_.insert(caseJumps_.end(), jumps.begin(), jumps.end());
  Step step{pc, static_cast<uint32_t>(ops), 9, defaultPc};
  step.cases = std::move(targets);
  steps_.push_back(std::move(step));
  return true;
}

void ScalarCode::AddJumpStep(uint16_t pc, uint16_t target) {
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 2, target});
  Append(kJump, kNoRef, kNoRef, kNoRef);
}

void ScalarCode::AddEmptyStep(uint16_t pc) {
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 3, 0});
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
}

bool ScalarCode::AddCallStep(uint16_t pc, const std::vector<const ExprNode*>& statements, int passes,
                             ScriptEnvironment& env, VariableStore* store) {
  // An op counts up to 255 passes.
  if (store == nullptr || passes < 1 || passes > 255) return false;
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  store_ = store;
  Append(kCallGuard, kNoRef, kNoRef, kNoRef);
  ops_.back().target = static_cast<uint16_t>(passes);
  callee_ = true;
  bool ok = true;
  for (const ExprNode* root : statements) {
    loaded_.clear();
    if (!EmitStore(root, env)) {
      ok = false;
      break;
    }
  }
  callee_ = false;
  for (size_t i = ops; ok && i < ops_.size(); ++i) {
    if (ops_[i].code == kDivInt || ops_[i].code == kDivFloat) ok = false;
    if (ops_[i].code == kInvoke && InvokeMayFail(ops_[i])) ok = false;
  }
  if (!ok) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return false;
  }
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
  Step step{pc, static_cast<uint32_t>(ops), 4, 0};
  step.passes = passes;
  steps_.push_back(step);
  return true;
}

void ScalarCode::EnterStep(uint16_t pc) {
  if (steps_.size() > stepContexts_.size()) return;  // a step added without EnterStep: no own scopes
  if (!steps_.empty()) LeaveStep();
  // The scopes where the entry before leaves them (unless it only jumps),
  // and where the jumps to this entry bring them; the same by nesting.
  Scopes here;
  bool reached = false;
  if (!steps_.empty() && steps_.back().kind != 2 && steps_.back().kind != 9) {
    here = open_;
    reached = true;
  }
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (it->first != pc) {
      ++it;
      continue;
    }
    if (reached && !(it->second == here)) scopesDisagree_ = true;
    here = it->second;
    reached = true;
    it = pending_.erase(it);
  }
  // An entry nothing but the trees reaches: as the block around it.
  if (reached) open_ = std::move(here);
  stepContexts_.push_back(ContextOf(open_));
}

void ScalarCode::LeaveStep() {
  const Step& last = steps_.back();
  if (last.kind != 1 && last.kind != 2 && last.kind != 9) return;
  auto leaveTo = [&](uint16_t target) {
    const uint16_t index = static_cast<uint16_t>(target - steps_.front().pc);
    if (index < steps_.size()) {
      // Back to an entry already added: its scopes must be these.
      if (!(contexts_[stepContexts_[index]] == open_)) scopesDisagree_ = true;
    } else {
      pending_.emplace_back(target, open_);
    }
  };
  leaveTo(last.target);
  for (uint16_t target : last.cases) leaveTo(target);
}

void ScalarCode::AddScopePushStep(uint16_t pc, int32_t level) {
  // A block of the loop: a scope of that level or above still open here
  // would mean the blocks do not nest as the loop's entries show.
  if (!open_.empty() && open_.back().level >= level) scopesDisagree_ = true;
  open_.push_back(OwnScope{level, {}});
  ownScopes_ = true;
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 7, 0});
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
}

bool ScalarCode::AddDeclarationStep(uint16_t pc, const std::string& name, const TypeSpec& type,
                                    const ExprNode* initialiser, ScriptEnvironment& env) {
  const int32_t k = type.Kind();
  auto refuse = [&] {
    // The trees declare it: in its block the name is theirs.
    if (!open_.empty()) {
      locals_.push_back(Local{name, type, 0, kNoRef});
      open_.back().locals.push_back(static_cast<uint32_t>(locals_.size() - 1));
    }
    return false;
  };
  // Only in a block the loop itself pushed.
  if (open_.empty() || !type.IsPlain(k) || !(IsScalarKind(k) || k == TypeKind::String)) return refuse();
  const size_t ops = ops_.size(), cells = cells_.size(), slots = slots_.size(), calls = calls_.size();
  const size_t regions = regions_.size(), inlined = inlined_.size(), selfCalls = selfCalls_.size();
  const int operators = operators_;
  uint32_t place;
  if (!(k == TypeKind::String ? NewText(place) : NewCell(place))) return refuse();
  const uint32_t ref = place | kLocalRef | (k == TypeKind::String ? kTextRef : 0);
  loaded_.clear();
  effects_ = true;
  nested_ = initialiser != nullptr && (initialiser->Kind() == kExprIncrement ||
                                       initialiser->Kind() == kExprAssignment || HasEffectsBelow(initialiser));
  bool ok = true;
  Operand r;
  if (initialiser != nullptr) {
    // The value the declaration evaluates, of the declared kind.
    ok = Emit(initialiser, env, r) && r.kind == k;
  } else {
    // DefaultValueOf a plain kind: false, 0, 0.0 or "".
    uint32_t zero;
    ok = k == TypeKind::String ? NewText(zero) : NewCell(zero);
    if (ok && k == TypeKind::Float) cells_[zero].d = 0.0;
    if (ok && k != TypeKind::Float && k != TypeKind::String) cells_[zero].i = 0;
    r = Operand{k == TypeKind::String ? (zero | kTextRef) : zero, k};
  }
  effects_ = nested_ = false;
  if (ok) {
    if (k == TypeKind::String) {
      const bool scratch = ops_.size() > ops && ops_.back().code == kConcatText && ops_.back().refs[0] == r.ref;
      Append(scratch ? kMoveText : kCopyText, ref, r.ref, kNoRef);
    } else if (ops_.size() > ops && ops_.back().refs[0] == r.ref && !IsVariableRef(r.ref) &&
               ops_.back().code != kLoadBool) {
      ops_.back().refs[0] = ref;
    } else {
      Append(k == TypeKind::Float ? kMoveFloat : kMoveInt, ref, r.ref, kNoRef);
    }
  }
  if (!ok || DrawsBeforeAFailure(ops) || StoresBeforeAFailure(ops)) {
    Truncate(ops, cells, slots, operators, calls);
    DropRegionsFrom(regions, inlined, selfCalls);
    return refuse();
  }
  locals_.push_back(Local{name, type, k, ref});
  open_.back().locals.push_back(static_cast<uint32_t>(locals_.size() - 1));
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops), 8, 0});
  return true;
}

bool ScalarCode::OpenScopesAt(uint16_t pc, VariableStore& store) const {
  if (steps_.empty() || !ownScopes_) return false;
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  if (index >= steps_.size() || index >= stepContexts_.size()) return false;
  const Scopes& scopes = contexts_[stepContexts_[index]];
  if (scopes.empty()) return false;
  for (const OwnScope& scope : scopes) {
    store.PushScope(scope.level);
    for (uint32_t i : scope.locals) {
      const Local& local = locals_[i];
      const uint32_t at = local.ref & kIndexBits;
      Variant value;
      switch (local.kind) {
        case TypeKind::Bool: value = MakeBoolValue(cells_[at].i != 0); break;
        case TypeKind::Int: value = MakeIntValue(cells_[at].i); break;
        case TypeKind::Float: value = MakeNumberValue(cells_[at].d); break;
        case TypeKind::String: value = MakeStringValue(texts_[at]); break;
        default: continue;  // declared by the trees
      }
      store.Declare(local.name, Variable(local.type, std::move(value)));
    }
  }
  return true;
}

namespace {
int64_t g_treeSteps = 0;
}  // namespace

int64_t ScalarCode::StepsLeftToTrees() { return g_treeSteps; }

void ScalarCode::AddTreeStep(uint16_t pc) {
  ++g_treeSteps;
  Step step{pc, static_cast<uint32_t>(ops_.size()), 5, 0};
  step.passes = 0;
  steps_.push_back(step);
  Append(kExit, kNoRef, kNoRef, kNoRef);
  ops_.back().pc = pc;
}

void ScalarCode::AddScopePopStep(uint16_t pc, int32_t level) {
  steps_.push_back(Step{pc, static_cast<uint32_t>(ops_.size()), 6, 0});
  Append(kEmpty, kNoRef, kNoRef, kNoRef);
  if (level < popLevel_) popLevel_ = level;
  while (!open_.empty() && open_.back().level >= level) open_.pop_back();
}

bool ScalarCode::ScopesAllow(const VariableStore* store) const {
  if (popLevel_ == INT32_MAX) return true;
  return store != nullptr && store->PopsNoScope(popLevel_);
}

bool ScalarCode::HasStepAt(uint16_t pc) const {
  if (steps_.empty()) return false;
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  // Not inside a scope of the loop's own (its locals are not the store's).
  return index < steps_.size() && (index >= stepContexts_.size() || stepContexts_[index] == 0);
}

bool ScalarCode::ResumesAfter(uint16_t pc) const {
  if (!HasStepAt(pc) || !HasStepAt(static_cast<uint16_t>(pc + 1))) return false;
  const size_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  const int next = steps_[index + 1].kind;
  return steps_[index].kind == 5 && (next == 0 || next == 1 || next == 8 || next == 9);
}

int ScalarCode::WorkSteps() const {
  int n = 0;
  for (const Step& s : steps_) n += s.kind == 0 || s.kind == 1 || s.kind == 4 || s.kind == 8 || s.kind == 9;
  return n;
}

uint32_t ScalarCode::ExitFor(uint16_t pc) {
  for (size_t i = 0; i < ops_.size(); ++i) {
    if (ops_[i].code == kExit && ops_[i].pc == pc) return static_cast<uint32_t>(i);
  }
  Append(kExit, kNoRef, kNoRef, kNoRef);
  ops_.back().pc = pc;
  return static_cast<uint32_t>(ops_.size() - 1);
}

uint32_t ScalarCode::OpAtPc(uint16_t pc) {
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  if (index < steps_.size()) return steps_[index].first;
  return ExitFor(pc);
}

bool ScalarCode::FinishLoop() {
  if (steps_.empty()) return false;
  if (steps_.size() == stepContexts_.size()) LeaveStep();
  if (ownScopes_) {
    // Every way out of the loop leaves its own scopes closed.
    for (const auto& [pc, scopes] : pending_) {
      if (!scopes.empty()) scopesDisagree_ = true;
    }
    if (scopesDisagree_ || steps_.size() != stepContexts_.size()) return false;
  }
  bool closes = false;
  for (const Step& s : steps_) {
    if (s.kind == 2 && s.target == steps_.front().pc) closes = true;
  }
  if (!closes) return false;
  const size_t stepOps = ops_.size();
  for (size_t i = 0; i < steps_.size(); ++i) {
    const Step& s = steps_[i];
    const size_t end = i + 1 < steps_.size() ? steps_[i + 1].first : stepOps;
    for (size_t j = s.first; j < end; ++j) {
      ops_[j].pc = s.pc;
      ops_[j].next = static_cast<uint16_t>(j + 1);
    }
    const size_t lastOp = s.last != 0xFFFFFFFFu ? s.last : end - 1;
    Op& last = ops_[lastOp];
    last.pass = static_cast<uint8_t>(s.passes);
    // A call's passes are all left when it starts (its guard), so it never
    // runs in part: its plain form is itself.
    if (s.passes > 1) last.plain = static_cast<uint16_t>(lastOp);
    const uint32_t next = OpAtPc(s.kind == 2 || s.kind == 9 ? s.target : static_cast<uint16_t>(s.pc + 1));
    const uint32_t target = s.kind == 1 ? OpAtPc(s.target) : 0;
    ops_[lastOp].next = static_cast<uint16_t>(next);
    ops_[lastOp].target = static_cast<uint16_t>(target);
  }
  for (const FarJump& landing : landings_) {
    const uint32_t next = OpAtPc(landing.pc);
    ops_[landing.op].pass = 1;
    ops_[landing.op].next = static_cast<uint16_t>(next);
  }
  for (const FarJump& c : caseJumps_) {
    const uint32_t target = OpAtPc(c.pc);
    ops_[c.op].target = static_cast<uint16_t>(target);
  }
  // A statement followed by entries that do nothing (jumps, scope pushes
  // and pops, entries hosts pass over) does them with one op (a pass each),
  // and the comparison they lead to (or that follows it) too when it is an
  // entry of its own. Its plain copy does the statement alone, for the last
  // passes before the end of a run.
  constexpr int kMostJoined = 8;
  auto passive = [&](const Op& o) {
    return (o.code == kJump || o.code == kEmpty) && o.pass == 1 && o.branch == 0 && o.plain == 0;
  };
  auto join = [&](size_t j) {
    uint16_t after = ops_[j].next;
    int joined = 0;
    while (joined < kMostJoined && after < stepOps && after != j && passive(ops_[after])) {
      after = ops_[after].next;
      ++joined;
    }
    const uint16_t code = after < stepOps ? ops_[after].code : 0;
    // A comparison of no pass of its own is the first part of a joined
    // condition (its pass is done where the condition is decided).
    const bool comparison = after < stepOps && code >= kBranchEqInt && code <= kBranchLeFloat && ops_[after].pass <= 1;
    if (joined == 0 && !comparison) return;
    Op plain = ops_[j];
    ops_.push_back(plain);
    Op& op = ops_[j];
    op.plain = static_cast<uint16_t>(ops_.size() - 1);
    op.pass = static_cast<uint8_t>(1 + joined);
    op.next = after;
    const Op compare = ops_[after];
    if (comparison) {
      op.pass = static_cast<uint8_t>(op.pass + compare.pass);
      op.branch = compare.code;
      op.refs[3] = compare.refs[1];
      op.refs[4] = compare.refs[2];
      op.next = compare.next;
      op.target = compare.target;
      if (compare.pass == 0) return;
      // And the entries that do nothing where it goes on when it holds.
      uint16_t then = compare.next;
      while (joined < kMostJoined && then < stepOps && then != j && passive(ops_[then])) {
        then = ops_[then].next;
        ++joined;
        ++op.thenPass;
      }
      op.pass = static_cast<uint8_t>(op.pass + op.thenPass);
      op.next = then;
    }
  };
  for (size_t j = 0; j < stepOps; ++j) {
    if (ops_[j].pass == 1 && ops_[j].code < kBranchEqInt && !IsSelect(ops_[j].code)) join(j);
  }
  // Then an entry that does nothing (a continue's jump, a loop's way back)
  // with the comparison it leads to, over the entries that do nothing on
  // the way.
  for (size_t j = 0; j < stepOps; ++j) {
    if (!passive(ops_[j])) continue;
    uint16_t after = ops_[j].next;
    for (int k = 0; k < kMostJoined && after < stepOps && after != j && passive(ops_[after]); ++k) after = ops_[after].next;
    if (after < stepOps && after != j && ops_[after].code >= kBranchEqInt && ops_[after].code <= kBranchLeFloat &&
        ops_[after].pass <= 1) {
      join(j);
    }
  }
  // And the last op of a condition's arithmetic (no pass of its own) with
  // the comparison right after it that ends the entry's pass, over the
  // entries that do nothing where it goes on when it holds. Its plain copy
  // does the arithmetic alone and goes on to the comparison.
  for (size_t j = 0; j < stepOps; ++j) {
    if (ops_[j].pass != 0 || ops_[j].code >= kBranchEqInt || ops_[j].branch != 0 || IsSelect(ops_[j].code)) continue;
    const uint16_t after = ops_[j].next;
    if (after >= stepOps || after == j) continue;
    const Op compare = ops_[after];
    if (compare.code < kBranchEqInt || compare.code > kBranchLeFloat || compare.pass != 1 || compare.branch != 0) {
      continue;
    }
    Op plain = ops_[j];
    ops_.push_back(plain);
    Op& op = ops_[j];
    op.plain = static_cast<uint16_t>(ops_.size() - 1);
    op.branch = compare.code;
    op.refs[3] = compare.refs[1];
    op.refs[4] = compare.refs[2];
    op.target = compare.target;
    op.pass = 1;
    uint16_t then = compare.next;
    int joined = 0;
    while (joined < kMostJoined && then < stepOps && then != j && then != after && passive(ops_[then])) {
      then = ops_[then].next;
      ++joined;
      ++op.thenPass;
    }
    op.pass = static_cast<uint8_t>(op.pass + op.thenPass);
    op.next = then;
  }
  // A joined int comparison is decided by its orders, without a jump.
  for (Op& op : ops_) {
    if (op.branch >= kBranchEqInt && op.branch <= kBranchLeInt) op.selectBy = OrdersOfBranch(op.branch);
  }
  if (ops_.size() >= kMaxNumbers) return false;
  linked_ = false;
  return true;
}

// ---- Running ----------------------------------------------------------------

void ScalarCode::Link() {
  auto place = [&](uint32_t ref) -> void* {
    if (ref == kNoRef) return nullptr;
    if ((ref & kSlotRef) == 0 && (ref & kTextRef) != 0) return &texts_[ref & kIndexBits];
    if ((ref & kSlotRef) == 0) return &cells_[ref & kIndexBits];
    const uint32_t slot = ref & ~kSlotRef;
    // Every op refers to slots that are there (a statement not taken takes
    // its regions with it); nothing is read from past them.
    if (slot >= slots_.size()) return nullptr;
    Variant* value = values_[slot];
    switch (slots_[slot].kind) {
      case TypeKind::Int: return value->IntPlace();
      case TypeKind::Float: return value->NumberPlace();
      case TypeKind::String: return &value->MutableText();
      // The element ops find the container's elements where TakeElements
      // leaves them.
      case TypeKind::Vector: return &elements_[slots_[slot].elements];
      case TypeKind::List:
      case TypeKind::Map: return &cursors_[slots_[slot].elements];
      default: return const_cast<uint8_t*>(value->BoolPlace());
    }
  };
  auto link = [&](Op& op) {
    op.dst = place(op.refs[0]);
    op.a = place(op.refs[1]);
    op.b = place(op.refs[2]);
    op.joinedA = place(op.refs[3]);
    op.joinedB = place(op.refs[4]);
  };
  for (Op& op : ops_) {
    link(op);
    // A loop's ways on as the ops themselves (RunLoop).
    op.nextOp = op.next < ops_.size() ? ops_.data() + op.next : nullptr;
    op.targetOp = op.target < ops_.size() ? ops_.data() + op.target : nullptr;
  }
  for (Region& region : regions_) {
    const size_t n = region.ops.size();
    for (Op& op : region.ops) {
      link(op);
      // A function's region runs on these (RunFunction); a call's target
      // is no op's.
      op.nextOp = op.next < n ? region.ops.data() + op.next : nullptr;
      op.targetOp = op.target < n ? region.ops.data() + op.target : nullptr;
    }
  }
  LinkSelfCalls();
  linked_ = true;
}

bool ScalarCode::Prepare(ScriptEnvironment& env) {
  runEnv_ = &env;
  const uint64_t generation = env.VariableGeneration();
  if (generation == 0) return false;
  const size_t n = slots_.size();
  // A unit called by name is gone (its program with it).
  for (const Inlined& f : inlined_) {
    if (!f.watch.Alive()) return false;
  }
  if (generation != generation_) {
    if (anyFrame_) {
      store_ = callCompiler_->CallerFrame(env);
      if (store_ == nullptr) return false;
    }
    // A call of a script function would reach another unit, or run on
    // another host, or a host function would be called in place of a
    // built-in a called unit calls on its host: checked before the names
    // found on those hosts, and a call before the calls inside it (added
    // before it).
    for (auto it = inlined_.rbegin(); it != inlined_.rend(); ++it) {
      ScriptEnvironment& via = it->via != nullptr ? *it->via : env;
      if (it->unit == nullptr) {
        if (!IsBuiltinIn(it->name, via)) return false;
        continue;
      }
      ScriptEnvironment* runsIn = nullptr;
      if (callCompiler_ == nullptr || callCompiler_->FindFunction(via, it->className, it->name, runsIn) != it->unit ||
          (runsIn == &env ? nullptr : runsIn) != it->runsIn) {
        return false;
      }
    }
    for (size_t i = 0; i < n; ++i) {
      // A called unit's own variables are the code's.
      if (slots_[i].local) continue;
      Variable* v = FindSlot(slots_[i], env);
      if (v == nullptr) return false;
      // A called motion's name the caller's frame has come to hold.
      if (slots_[i].outside && !OutsideFrame(slots_[i].name, slots_[i].env)) return false;
      variables_[i] = v;
      values_[i] = &v->Value();
    }
    // A host function of a built-in's name would be called in its place.
    for (const std::string& name : calls_) {
      if (!IsBuiltinIn(name, env)) return false;
    }
    generation_ = generation;
    linked_ = false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (slots_[i].local) continue;
    const int32_t k = slots_[i].kind;
    const Variant& value = *values_[i];
    if (slots_[i].elementKind != 0) {
      // Still a container of its kind, declared with elements of that
      // plain kind (the ops check each element they reach).
      if (!ContainerHolds(value, variables_[i]->Type(), k, slots_[i].elementKind)) return false;
      continue;
    }
    if (!slots_[i].instanceOf.empty()) {
      // The target of a struct function's call: an instance of its class.
      if (value.Instance() == nullptr || variables_[i]->Type().Kind() != TypeKind::User ||
          variables_[i]->Type().ClassNameRef() != slots_[i].instanceOf) {
        return false;
      }
      continue;
    }
    if (value.Kind() != k || !value.Type().IsPlain(k)) return false;
    // A store changes the payload alone, as the setter would (a string's
    // text alone).
    if (slots_[i].store && (!(k == TypeKind::String ? value.IsPlainText() : value.IsPlainScalarOf(k)) ||
                            !variables_[i]->Type().IsPlain(k))) {
      return false;
    }
  }
  if (!linked_) Link();
  if (!elements_.empty() || !cursors_.empty()) TakeElements();
  return true;
}

bool ScalarCode::Run(int piece, ScalarValue& out) {
  const Piece& p = pieces_[static_cast<size_t>(piece)];
  for (const Op* op = ops_.data() + p.start;; ++op) {
    switch (op->code) {
      SCALAR_ARITHMETIC(op, return false)
      case kInvoke:
        callingPc_ = 0;
        if (!RunFunction(op->target)) return false;
        break;
      default:  // kEnd
        out.kind = p.kind;
        if (p.kind == 0) {
          out.i = 0;
        } else if (p.kind == TypeKind::Float) {
          out.d = SCALAR_FLOAT(op->a);
        } else {
          out.i = SCALAR_INT(op->a);
        }
        return true;
    }
  }
}

// The branches stay jumps (a loop's conditions nearly always go the same
// way): a conditional move would make every op wait for the comparison.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-if-conversion", "no-if-conversion2")]]
#endif
int32_t ScalarCode::RunLoop(uint16_t& pc, int32_t budget) {
  const uint16_t index = static_cast<uint16_t>(pc - steps_.front().pc);
  if (index >= steps_.size() || budget <= 0) return 0;
  const Op* base = ops_.data();
  const Op* op = base + steps_[index].first;
  // Passes still allowed (> 0 at the top of the loop).
  int32_t left = budget;
  for (;;) {
    // A joined op with fewer passes left than it does: its plain copy (an
    // op of one pass or none always has enough).
    if (op->pass > left) [[unlikely]] op = base + op->plain;
    const Op* next = op->nextOp;
    switch (op->code) {
      SCALAR_ARITHMETIC(op, {
        pc = op->pc;
        return budget - left;
      })
      SCALAR_ELEMENTS(op, {
        pc = op->pc;
        return budget - left;
      })
      case kElemLoadText:
      case kElemAppendText:
      case kElemCopyText:
        // Out of the way of the loop's own ops.
        if (!RunAccess(op)) [[unlikely]] {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kBranchEqInt: if (!(SCALAR_INT(op->a) == SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchNeInt: if (!(SCALAR_INT(op->a) != SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchGtInt: if (!(SCALAR_INT(op->a) > SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchLtInt: if (!(SCALAR_INT(op->a) < SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchGeInt: if (!(SCALAR_INT(op->a) >= SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchLeInt: if (!(SCALAR_INT(op->a) <= SCALAR_INT(op->b))) next = op->targetOp; break;
      case kBranchGtFloat: if (!(SCALAR_FLOAT(op->a) > SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchLtFloat: if (!(SCALAR_FLOAT(op->a) < SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchGeFloat: if (!(SCALAR_FLOAT(op->a) >= SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchLeFloat: if (!(SCALAR_FLOAT(op->a) <= SCALAR_FLOAT(op->b))) next = op->targetOp; break;
      case kBranchIf: if (SCALAR_INT(op->a) == 0) next = op->targetOp; break;
      case kBranchIfSet: if (SCALAR_INT(op->a) != 0) next = op->targetOp; break;
      case kCaseEqInt:
        if (SCALAR_INT(op->a) == SCALAR_INT(op->b)) {
          // The switch's pass, then its case.
          next = op->targetOp;
          if (--left <= 0) [[unlikely]] {
            pc = next->pc;
            return budget - left;
          }
          op = next;
          continue;
        }
        break;
      case kCaseEqText:
        if (TextEquals(SCALAR_TEXT(op->a), SCALAR_TEXT(op->b))) {
          next = op->targetOp;
          if (--left <= 0) [[unlikely]] {
            pc = next->pc;
            return budget - left;
          }
          op = next;
          continue;
        }
        break;
      case kBranchEqText:
      case kBranchNeText: {
        const std::string& x = SCALAR_TEXT(op->a);
        const std::string& y = SCALAR_TEXT(op->b);
        if (x.size() == y.size() && x.size() > 16 * kFlatTextBytes) {
          pc = op->pc;
          return budget - left;
        }
        if (TextEquals(x, y) != (op->code == kBranchEqText)) next = op->targetOp;
        break;
      }
      case kExit: pc = op->pc; return budget - left;
      case kCallGuard:
        if (left < op->target) {
          pc = op->pc;
          return budget - left;
        }
        break;
      case kInvoke:
        // A function the trees would call: run again by them from the
        // entry's start when it meets what only they run (the entry was
        // taken only if nothing outside the code changed by then).
        callingPc_ = op->pc;
        if (!RunFunction(op->target)) {
          pc = op->pc;
          return budget - left;
        }
        if (!elements_.empty() || !cursors_.empty()) [[unlikely]] TakeElements();
        break;
      case kInvokeMotion: {
        // A motion the thread would enter: its entries are passes too.
        callingPc_ = op->pc;
        const int32_t passes = RunMotion(op->target);
        if (passes < 0) {
          pc = op->pc;
          return budget - left;
        }
        left -= passes;
        if (!elements_.empty() || !cursors_.empty()) [[unlikely]] TakeElements();
        break;
      }
      case kJump:
      case kEmpty:
      case kEnd: break;
      default: __builtin_unreachable();
    }
    if (op->pass != 0) {
      if (op->branch != 0) [[unlikely]] {
        // The loops' usual "<" as it stands, the other int comparisons by
        // their orders: no table's jump, which mispredicts where a turn
        // takes a different way from the turn before.
        const bool holds = op->branch == kBranchLtInt ? SCALAR_INT(op->joinedA) < SCALAR_INT(op->joinedB)
                           : op->selectBy != 0 ? Orders(op->selectBy, SCALAR_INT(op->joinedA), SCALAR_INT(op->joinedB))
                                               : Holds(op->branch, op->joinedA, op->joinedB);
        if (!holds) {
          next = op->targetOp;
          left += op->thenPass;
        }
      }
      left -= op->pass;
      if (left <= 0) [[unlikely]] {
        pc = next->pc;
        return budget - left;
      }
    }
    op = next;
  }
}

// ---- Calls -------------------------------------------------------------------

namespace {
int64_t g_callsRun = 0;
int32_t g_callWork = ScalarCode::kCallClockWork;
// Function calls of flat code under way (each a ScriptFunction::Call on
// the trees), and how deep they are known to fit below the trees' limit
// in the present run (beyond the code's own nesting, which was checked
// before it ran).
int g_callLevel = 0;
int g_levelFits = 0;
}  // namespace

int64_t ScalarCode::CallsRun() { return g_callsRun; }

bool ScalarCode::EmitScriptCall(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  if (callCompiler_ == nullptr) return false;
  uint32_t ref;
  int32_t kind;
  if (!callCompiler_->EmitCall(*this, node, env, ref, kind) || kind == 0) return false;
  out = Operand{ref, kind};
  return true;
}

namespace {
ScalarCallCompiler* g_treeCalls = nullptr;
}  // namespace

void ScalarCode::SetTreeCallCompiler(ScalarCallCompiler* compiler) { g_treeCalls = compiler; }

ScalarCode* ScalarCode::MakeCallValue(const ExprNode* call, ScriptEnvironment& env) {
  if (g_treeCalls == nullptr || call == nullptr || (call->Kind() != kExprCall && call->Kind() != kExprMethodCall) ||
      env.VariableGeneration() == 0) {
    return nullptr;
  }
  VariableStore* frame = g_treeCalls->CallerFrame(env);
  if (frame == nullptr) return nullptr;
  auto code = std::make_unique<ScalarCode>();
  code->SetCallCompiler(g_treeCalls, frame);
  code->anyFrame_ = true;
  if (code->AddValue(call, env) < 0 || code->regions_.empty()) return nullptr;
  bool effects = false, fails = false;
  code->OpFacts(0, code->ops_.size(), effects, fails);
  if (effects) return nullptr;
  return code.release();
}

bool ScalarCode::RunCallValue(ScriptEnvironment& env, ScalarValue& out) {
  return callCompiler_->MayRun(nesting_) && Prepare(env) && Run(0, out);
}

int ScalarCode::InstanceSlotFor(const std::string& name, ScriptEnvironment& env) {
  if (localNames_ != nullptr) {
    for (auto it = localNames_->rbegin(); it != localNames_->rend(); ++it) {
      if (it->first == name) return -1;
    }
  }
  if (memberOf_ >= 0 && MemberSlotFor(name) != -2) return -1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].instanceOf.empty() || slots_[i].env != calleeEnv_ || slots_[i].name != name) continue;
    if (callee_ && !slots_[i].outside) {
      if (!OutsideFrame(name, calleeEnv_)) return -1;
      slots_[i].outside = true;
    }
    return static_cast<int>(i);
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  if (callee_ && !OutsideFrame(name, calleeEnv_)) return -1;
  Variable* v = nullptr;
  try {
    v = (calleeEnv_ != nullptr ? *calleeEnv_ : env).FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr || v->Type().Kind() != TypeKind::User || v->Value().Instance() == nullptr) return -1;
  slots_.push_back(Slot{name, TypeKind::User, false, callee_});
  slots_.back().env = calleeEnv_;
  slots_.back().instanceOf = v->Type().ClassNameRef();
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

int ScalarCode::MemberSlotFor(const std::string& name) {
  VariableTable* table = values_[static_cast<size_t>(memberOf_)]->Instance();
  if (table == nullptr) return -1;
  Variable* v = table->Find(name);
  if (v == nullptr) return -2;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].memberOf == memberOf_ && slots_[i].name == name) return static_cast<int>(i);
  }
  const Variant& value = v->Value();
  const int32_t k = value.Kind();
  if (slots_.size() >= kMaxNumbers || !IsScalarKind(k) || !value.Type().IsPlain(k)) return -1;
  slots_.push_back(Slot{name, k, false});
  slots_.back().memberOf = memberOf_;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

Variable* ScalarCode::FindSlot(const Slot& slot, ScriptEnvironment& env) {
  if (slot.memberOf >= 0) {
    // Its instance's slot comes before it, and was found first.
    VariableTable* table = values_[static_cast<size_t>(slot.memberOf)]->Instance();
    return table != nullptr ? table->Find(slot.name) : nullptr;
  }
  try {
    return (slot.env != nullptr ? *slot.env : env).FindVariable(slot.name);
  } catch (const CException&) {
    return nullptr;
  }
}

bool ScalarCode::RegionRuns(size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const uint16_t code = ops_[i].code;
    // The arithmetic, the number branches, and the ops of calls: what
    // RunFunction and RunMotion run. Strings are not among them: a text op
    // may stop a run half-way, and a call is only ever run whole.
    if (code < kCopyText || (code >= kBranchEqInt && code <= kBranchIf) || code == kJump || code == kEmpty) continue;
    if (code == kInvoke || code == kInvokeMotion || code == kReturn || code == kFallOff || code == kInvokeSelf) continue;
    return false;
  }
  return true;
}

bool ScalarCode::InvokeHasEffects(const Op& op) const { return regions_[op.target].effects; }
bool ScalarCode::InvokeMayFail(const Op& op) const { return regions_[op.target].fails; }

void ScalarCode::AppendCallOp(CallOp op, uint16_t target) {
  static const uint16_t codes[] = {kEmpty, kJump, kReturn, kFallOff, kInvoke, kInvokeMotion, kCallGuard, kInvokeSelf};
  Append(codes[static_cast<int>(op)], kNoRef, kNoRef, kNoRef);
  ops_.back().target = target;
}

void ScalarCode::AppendMoveInto(uint32_t dst, const Operand& value, size_t first) {
  const bool slot = (dst & kSlotRef) != 0;
  if (slot && value.kind == TypeKind::Bool) {
    // A bool variable keeps a byte.
    Append(kStoreBool, dst, value.ref, kNoRef);
    return;
  }
  if (ops_.size() > first && ops_.back().refs[0] == value.ref && (value.ref & kSlotRef) == 0 &&
      ops_.back().code != kLoadBool) {
    ops_.back().refs[0] = dst;
    return;
  }
  Append(value.kind == TypeKind::Float ? kMoveFloat : kMoveInt, dst, value.ref, kNoRef);
}

void ScalarCode::AppendBranchOn(const Operand& v, size_t first) {
  Op* last = ops_.size() > first ? &ops_.back() : nullptr;
  if (last != nullptr && last->refs[0] == v.ref && IsComparison(last->code)) {
    last->code = BranchOf(last->code);
    last->refs[0] = kNoRef;
  } else {
    Append(kBranchIf, kNoRef, v.ref, kNoRef);
  }
}

void ScalarCode::OpFacts(size_t first, size_t end, bool& effects, bool& fails) const {
  // A divisor that no op writes is a constant: one that is not 0 cannot fail.
  auto constantNonZero = [&](const Op& op) {
    const uint32_t ref = op.refs[2];
    if ((ref & kSlotRef) != 0 || ref >= cells_.size()) return false;
    for (const Op& other : ops_) {
      if (other.refs[0] == ref) return false;
    }
    return op.code == kDivInt ? cells_[ref].i != 0 : cells_[ref].d != 0.0;
  };
  for (size_t i = first; i < end; ++i) {
    const Op& op = ops_[i];
    const uint32_t dst = op.refs[0];
    if (dst != kNoRef && (dst & kSlotRef) != 0 && !slots_[dst & ~kSlotRef].local) effects = true;
    switch (op.code) {
      case kRandom: effects = true; break;
      case kDivInt:
      case kDivFloat:
        if (!constantNonZero(op)) fails = true;
        break;
      case kFallOff: fails = true; break;
      case kCopyText:
      case kAppendText:
      case kConcatText:
      case kEqText:
      case kNeText:
      case kBranchEqText:
      case kBranchNeText: fails = true; break;
      case kInvoke:
      case kInvokeMotion:
        effects = effects || InvokeHasEffects(op);
        fails = fails || InvokeMayFail(op);
        break;
      // What the region does is counted where it is made (a call nested
      // too deep is reported where the trees report it).
      case kInvokeSelf: break;
      default: break;
    }
  }
}

// The branches of a region, as a loop's.
#define SCALAR_BRANCHES(op, next)                                                                         \
  case kBranchEqInt: if (!(SCALAR_INT(op->a) == SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchNeInt: if (!(SCALAR_INT(op->a) != SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchGtInt: if (!(SCALAR_INT(op->a) > SCALAR_INT(op->b))) next = op->target; break;              \
  case kBranchLtInt: if (!(SCALAR_INT(op->a) < SCALAR_INT(op->b))) next = op->target; break;              \
  case kBranchGeInt: if (!(SCALAR_INT(op->a) >= SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchLeInt: if (!(SCALAR_INT(op->a) <= SCALAR_INT(op->b))) next = op->target; break;             \
  case kBranchGtFloat: if (!(SCALAR_FLOAT(op->a) > SCALAR_FLOAT(op->b))) next = op->target; break;        \
  case kBranchLtFloat: if (!(SCALAR_FLOAT(op->a) < SCALAR_FLOAT(op->b))) next = op->target; break;        \
  case kBranchGeFloat: if (!(SCALAR_FLOAT(op->a) >= SCALAR_FLOAT(op->b))) next = op->target; break;       \
  case kBranchLeFloat: if (!(SCALAR_FLOAT(op->a) <= SCALAR_FLOAT(op->b))) next = op->target; break;       \
  case kBranchIf: if (SCALAR_INT(op->a) == 0) next = op->target; break;

// The branches of a function's region, on the ops' own links.
#define SCALAR_BRANCH_LINKS(op, next)                                                                     \
  case kBranchEqInt: if (!(SCALAR_INT(op->a) == SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchNeInt: if (!(SCALAR_INT(op->a) != SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchGtInt: if (!(SCALAR_INT(op->a) > SCALAR_INT(op->b))) next = op->targetOp; break;            \
  case kBranchLtInt: if (!(SCALAR_INT(op->a) < SCALAR_INT(op->b))) next = op->targetOp; break;            \
  case kBranchGeInt: if (!(SCALAR_INT(op->a) >= SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchLeInt: if (!(SCALAR_INT(op->a) <= SCALAR_INT(op->b))) next = op->targetOp; break;           \
  case kBranchGtFloat: if (!(SCALAR_FLOAT(op->a) > SCALAR_FLOAT(op->b))) next = op->targetOp; break;      \
  case kBranchLtFloat: if (!(SCALAR_FLOAT(op->a) < SCALAR_FLOAT(op->b))) next = op->targetOp; break;      \
  case kBranchGeFloat: if (!(SCALAR_FLOAT(op->a) >= SCALAR_FLOAT(op->b))) next = op->targetOp; break;     \
  case kBranchLeFloat: if (!(SCALAR_FLOAT(op->a) <= SCALAR_FLOAT(op->b))) next = op->targetOp; break;     \
  case kBranchIf: if (SCALAR_INT(op->a) == 0) next = op->targetOp; break;

void ScalarCode::JoinRegionOps(std::vector<Op>& ops) {
  const size_t n = ops.size();
  // The links and passes as compiled (an op joined here is read as it was).
  std::vector<uint16_t> next(n), pass(n), target(n);
  for (size_t i = 0; i < n; ++i) {
    next[i] = ops[i].next;
    pass[i] = ops[i].pass;
    target[i] = ops[i].target;
  }
  auto isBranch = [](uint16_t code) { return code >= kBranchEqInt && code <= kBranchIf; };
  for (size_t i = 0; i < n; ++i) {
    Op& op = ops[i];
    // The last op of an entry that goes on to one other way only.
    if (pass[i] != 1 || isBranch(op.code) || op.code == kReturn || op.code == kFallOff || op.branch != 0) continue;
    uint32_t total = 1;
    size_t to = next[i];
    // Entries that do nothing but pass (a jump, a scope's push or pop, a
    // label): their passes are this op's.
    for (int hops = 0; hops < 4 && to < n && to != i && pass[to] == 1 &&
                       (ops[to].code == kJump || ops[to].code == kEmpty);
         ++hops) {
      ++total;
      to = next[to];
    }
    // A comparison that is an entry of its own: decided by this op after
    // its work, as its branch (the comparison reads and changes nothing).
    const bool calls = op.code == kInvoke || op.code == kInvokeSelf || op.code == kInvokeMotion;
    if (to < n && to != i && pass[to] == 1 && ops[to].code >= kBranchEqInt && ops[to].code <= kBranchLeFloat &&
        !calls && !IsSelect(op.code) && op.refs[3] == kNoRef && op.refs[4] == kNoRef) {
      op.branch = ops[to].code;
      op.refs[3] = ops[to].refs[1];
      op.refs[4] = ops[to].refs[2];
      op.target = target[to];
      ++total;
      to = next[to];
    }
    if (total == 1) continue;
    op.pass = static_cast<uint8_t>(total);
    op.next = static_cast<uint16_t>(to);
  }
}

// A function's entries are counted as ScriptFunction::RunBody counts a
// call's: the box comes before the entry that makes a million, and after
// it the count starts again with that entry. An entry that ends the call
// is never followed by one, so only the others count (pass 1). An op that
// does the entries after its own that do nothing (JoinRegionOps) passes
// for them all: where the box falls among them it comes after them
// instead, which changes nothing they would see, and the count goes on
// from the same entry. The passes are counted down from the nearer of the
// box and the next reading of the clock, and settled there.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-if-conversion", "no-if-conversion2")]]
#endif
bool ScalarCode::RunFunction(uint16_t region) {
  // A call nested deeper than the code's own nesting (a function calling
  // itself) is reported where the trees would report the calls too deep.
  const int level = g_callLevel + 1;
  if (level > nesting_ && level > g_levelFits) [[unlikely]] {
    if (!callCompiler_->MayRun(level)) {
      ScriptEnvironment* on = regions_[region].runsIn != nullptr ? regions_[region].runsIn : runEnv_;
      if (on != nullptr) callCompiler_->CallsTooDeep(*on, level);
      return false;
    }
    g_levelFits = level;
  }
  g_callLevel = level;
  const Op* op = regions_[region].ops.data();
  // Entries run, and the calls' work until the next reading of the clock
  // (shared by all of them: a loop calling many short ones reads it too),
  // as of the last settling; since then budget - left more.
  int32_t passes = 0;
  int32_t work = g_callWork;
  int32_t budget = std::min(kCallLoopPasses - 1, work);
  int32_t left = budget;
  ScalarCallCompiler::CallClock clock;
  // work is settled before anything that may throw and at the return;
  // the passes counted down stay in registers.
  struct WorkBack {
    const int32_t& work;
    ~WorkBack() {
      g_callWork = work;
      if (--g_callLevel == 0) g_levelFits = 0;
    }
  } back{work};
  ++g_callsRun;
  for (;;) {
    const Op* next = op->nextOp;
    switch (op->code) {
      SCALAR_ARITHMETIC(op, return false)
      SCALAR_BRANCH_LINKS(op, next)
      case kInvoke:
      case kInvokeSelf: {
        // The calls inside share the work: settled before, taken after.
        work -= budget - left;
        passes += budget - left;
        budget = left = 0;
        g_callWork = work;
        const bool ran = op->code == kInvoke ? RunFunction(op->target) : RunSelfCall(op->target);
        work = g_callWork;
        budget = left = std::min(kCallLoopPasses - 1 - passes, work);
        if (!ran) return false;
        break;
      }
      case kReturn: work -= budget - left; return true;
      case kFallOff: return false;
      case kJump:
      case kEmpty: break;
      default: return false;  // no op a region holds (RegionRuns)
    }
    if (op->branch != 0) {
      const bool holds = op->branch == kBranchLtInt ? SCALAR_INT(op->joinedA) < SCALAR_INT(op->joinedB)
                                                    : Holds(op->branch, op->joinedA, op->joinedB);
      if (!holds) next = op->targetOp;
    }
    left -= op->pass;
    if (left <= 0) [[unlikely]] {
      passes += budget - left;
      work -= budget - left;
      budget = left = 0;
      if (passes >= kCallLoopPasses - 1) {
        // Entries done past the box's (those an op did after it) count
        // from the entry it came before.
        passes -= kCallLoopPasses;
        callCompiler_->OfferLoopBox();
        clock.read = false;
      }
      if (work <= 0) {
        work = kCallClockWork;
        if (callCompiler_->LookAtClock(clock, work)) passes = 0;
      }
      budget = left = std::min(kCallLoopPasses - 1 - passes, work);
    }
    op = next;
  }
}

namespace {
// Ops times kept values a region's self calls are narrowed for at most.
constexpr size_t kMostNarrowedCells = size_t{1} << 18;
}  // namespace

void ScalarCode::NarrowSelfCalls(const std::vector<Op>& ops, const void* unit, const std::vector<uint32_t>& kept) {
  const size_t n = ops.size();
  const size_t k = kept.size();
  auto indexOf = [&](uint32_t ref) -> size_t {
    if (ref == kNoRef) return k;
    for (size_t j = 0; j < k; ++j) {
      if (kept[j] == ref) return j;
    }
    return k;
  };
  auto isBranch = [](uint16_t code) { return code >= kBranchEqInt && code <= kBranchIf; };
  auto ownCall = [&](const Op& op) {
    return op.code == kInvokeSelf && op.target < selfCalls_.size() && selfCalls_[op.target].unit == unit;
  };
  // A body too large for the tables (a hostile script's) keeps all.
  if (k == 0 || n * k > kMostNarrowedCells || std::none_of(ops.begin(), ops.end(), ownCall)) return;
  // What each op reads and writes for certain (of kept), and the refs live
  // at its start, found backwards until nothing changes.
  std::vector<std::vector<char>> reads(n, std::vector<char>(k, 0));
  std::vector<size_t> writes(n, k);
  for (size_t i = 0; i < n; ++i) {
    const Op& op = ops[i];
    if (op.code == kInvoke || (op.code == kInvokeSelf && !ownCall(op))) {
      reads[i].assign(k, 1);
      continue;
    }
    for (int r = 1; r < 5; ++r) {
      const size_t j = indexOf(op.refs[r]);
      if (j < k) reads[i][j] = 1;
    }
    if (ownCall(op)) {
      const SelfCall& call = selfCalls_[op.target];
      for (const auto& arg : call.args) {
        const size_t j = indexOf(arg.second);
        if (j < k) reads[i][j] = 1;
      }
      writes[i] = indexOf(call.result);
    } else if (op.code < kCopyText) {
      // The arithmetic, the moves, the built-ins' calls and the selects
      // write the whole of refs[0] whenever they go on.
      writes[i] = indexOf(op.refs[0]);
    }
  }
  std::vector<std::vector<char>> liveIn(n, std::vector<char>(k, 0));
  auto liveOut = [&](size_t i, std::vector<char>& out) {
    out.assign(k, 0);
    const Op& op = ops[i];
    if (op.code == kReturn || op.code == kFallOff) return;
    auto add = [&](size_t to) {
      if (to >= n) return;
      for (size_t j = 0; j < k; ++j) out[j] = static_cast<char>(out[j] | liveIn[to][j]);
    };
    add(op.next);
    if (isBranch(op.code) || op.branch != 0) add(op.target);
  };
  std::vector<char> out;
  int rounds = 0;
  for (bool changed = true; changed;) {
    // Each round carries what is live one loop further out: blocks nest
    // far less deep than this (beyond it, every call keeps all).
    if (++rounds > 64) return;
    changed = false;
    for (size_t i = n; i-- > 0;) {
      liveOut(i, out);
      if (writes[i] < k) out[writes[i]] = 0;
      for (size_t j = 0; j < k; ++j) {
        const char v = static_cast<char>(out[j] | reads[i][j]);
        if (v != liveIn[i][j]) {
          liveIn[i][j] = v;
          changed = true;
        }
      }
    }
  }
  for (size_t i = 0; i < n; ++i) {
    if (!ownCall(ops[i])) continue;
    liveOut(i, out);
    if (writes[i] < k) out[writes[i]] = 0;
    SelfCall& call = selfCalls_[ops[i].target];
    call.ownKept = true;
    call.kept.clear();
    for (size_t j = 0; j < k; ++j) {
      if (out[j] != 0) call.kept.push_back(kept[j]);
    }
  }
}

void ScalarCode::LinkSelfCalls() {
  // Refs past the cells and slots (of a statement that was not taken) are
  // never run: they point nowhere.
  auto place = [&](uint32_t ref, uint32_t& size) -> void* {
    size = 0;
    if ((ref & kSlotRef) == 0) {
      if (ref >= cells_.size()) return nullptr;
      size = sizeof(Cell);
      return &cells_[ref];
    }
    const uint32_t slot = ref & ~kSlotRef;
    if (slot >= slots_.size()) return nullptr;
    Variant* value = values_[slot];
    switch (slots_[slot].kind) {
      case TypeKind::Int: size = sizeof(int32_t); return value->IntPlace();
      case TypeKind::Float: size = sizeof(double); return value->NumberPlace();
      case TypeKind::Bool: size = sizeof(uint8_t); return const_cast<uint8_t*>(value->BoolPlace());
      default: return nullptr;
    }
  };
  for (Region& region : regions_) {
    region.keptAt.clear();
    for (uint32_t ref : region.kept) {
      uint32_t size;
      void* at = place(ref, size);
      if (at != nullptr) region.keptAt.emplace_back(at, size);
    }
  }
  for (SelfCall& call : selfCalls_) {
    call.keptAt.clear();
    for (uint32_t ref : call.kept) {
      uint32_t size;
      void* at = place(ref, size);
      if (at != nullptr) call.keptAt.emplace_back(at, size);
    }
    call.argsAt.clear();
    for (const auto& [param, cell] : call.args) {
      uint32_t size, cellSize;
      void* to = place(param, size);
      const void* from = place(cell, cellSize);
      if (to != nullptr && from != nullptr) {
        call.argsAt.push_back(SelfCall::Arg{to, from, slots_[param & ~kSlotRef].kind});
      }
    }
  }
}

namespace {
// A kept value of size bytes (a cell's 8, an int's 4, a bool's 1).
inline void CopyKept(void* to, const void* from, uint32_t size) {
  switch (size) {
    case 8: std::memcpy(to, from, 8); break;
    case 4: std::memcpy(to, from, 4); break;
    default: std::memcpy(to, from, 1); break;
  }
}
}  // namespace

bool ScalarCode::RunSelfCall(uint16_t index) {
  const SelfCall& call = selfCalls_[index];
  const Region& region = regions_[call.region];
  const std::vector<std::pair<void*, uint32_t>>& keptAt = call.ownKept ? call.keptAt : region.keptAt;
  const size_t n = keptAt.size();
  const size_t base = keptTop_;
  if (kept_.size() < base + n) [[unlikely]] {
    const size_t grown = kept_.size() * 2;
    kept_.resize(grown > base + n + 64 ? grown : base + n + 64);
  }
  Cell* kept = kept_.data() + base;
  for (size_t i = 0; i < n; ++i) CopyKept(&kept[i], keptAt[i].first, keptAt[i].second);
  keptTop_ = base + n;
  // Left as it was however the call ends (a box may end the program).
  struct Pop {
    size_t& top;
    size_t to;
    ~Pop() { top = to; }
  } pop{keptTop_, base};
  for (const SelfCall::Arg& arg : call.argsAt) {
    switch (arg.kind) {
      case TypeKind::Float: *static_cast<double*>(arg.param) = *static_cast<const double*>(arg.value); break;
      case TypeKind::Bool: *static_cast<uint8_t*>(arg.param) = *static_cast<const int32_t*>(arg.value) != 0; break;
      default: *static_cast<int32_t*>(arg.param) = *static_cast<const int32_t*>(arg.value); break;
    }
  }
  if (!RunFunction(call.region)) return false;
  Cell value{};
  if (call.kind != 0) value = cells_[region.result];
  // The stack may have grown meanwhile.
  kept = kept_.data() + base;
  for (size_t i = 0; i < n; ++i) CopyKept(keptAt[i].first, &kept[i], keptAt[i].second);
  if (call.kind != 0) cells_[call.result] = value;
  return true;
}

// A motion's entries are passes of the thread, all of them, its last
// included (the caller made sure they fit).
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-if-conversion", "no-if-conversion2")]]
#endif
int32_t ScalarCode::RunMotion(uint16_t region) {
  const Op* base = regions_[region].ops.data();
  const Op* op = base;
  int32_t passes = 0;
  ++g_callsRun;
  for (;;) {
    uint16_t next = op->next;
    switch (op->code) {
      SCALAR_ARITHMETIC(op, return -1)
      SCALAR_BRANCHES(op, next)
      case kInvoke:
        if (!RunFunction(op->target)) return -1;
        break;
      case kInvokeMotion: {
        const int32_t inner = RunMotion(op->target);
        if (inner < 0) return -1;
        passes += inner;
        break;
      }
      case kReturn: return passes;
      case kFallOff: return -1;
      case kJump:
      case kEmpty: break;
      default: return -1;  // no op a region holds (RegionRuns)
    }
    passes += op->pass;
    op = base + next;
  }
}

bool ScalarCode::RunAccess(const Op* op) {
  switch (op->code) {
    SCALAR_ACCESS(op, return false)
    default: break;
  }
  return true;
}

#undef SCALAR_BRANCHES
#undef SCALAR_BRANCH_LINKS
#undef SCALAR_ACCESS
#undef SCALAR_ELEMENTS
#undef SCALAR_ELEMENT
#undef SCALAR_ARITHMETIC
#undef SCALAR_DST_TEXT
#undef SCALAR_TEXT
#undef SCALAR_SET_FLOAT
#undef SCALAR_SET_INT
#undef SCALAR_FLOAT
#undef SCALAR_INT

// ---- Elements and members ----------------------------------------------------

bool ScalarCode::AccessAllowed() const {
  return effects_ && !callee_ && localNames_ == nullptr && memberOf_ < 0 && calleeEnv_ == nullptr;
}

int ScalarCode::VectorSlotFor(const std::string& name, ScriptEnvironment& env) {
  // A name of the loop's own block is not the store's.
  if (FindLocal(name) != nullptr) return -1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].elementKind != 0 && slots_[i].kind == TypeKind::Vector && slots_[i].name == name) {
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  Variable* v = nullptr;
  try {
    v = env.FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr || v->Value().Vector() == nullptr) return -1;
  // The declared type gives the element's (IndexExpr's reference).
  const TypeSpec& declared = v->Type();
  if (declared.Kind() != TypeKind::Vector || declared.SubTypeCount() < 1) return -1;
  const int32_t k = declared.SubType(0).Kind();
  if (!(IsScalarKind(k) || k == TypeKind::String) || !declared.SubType(0).IsPlain(k)) return -1;
  slots_.push_back(Slot{name, TypeKind::Vector, false});
  slots_.back().elementKind = k;
  slots_.back().elements = static_cast<uint32_t>(elements_.size());
  elements_.emplace_back();
  linked_ = false;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

bool ScalarCode::EmitElementRead(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  // The tree's element is a reference read where the operator uses it: a
  // store below the statement's root could change it in between.
  if (!AccessAllowed() || nested_) return false;
  const auto* ix = static_cast<const IndexExpr*>(node);
  if (!ix->base_ || !ix->index_ || ix->base_->Kind() != kExprVariable) return false;
  // The index first, as the tree evaluates it.
  Operand index;
  if (!Emit(ix->index_.get(), env, index) || index.kind != TypeKind::Int) return false;
  const int vector = VectorSlotFor(static_cast<const VariableExpr*>(ix->base_.get())->Name(), env);
  if (vector < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(vector)].elementKind;
  if (k == TypeKind::String) {
    // Into a scratch text (a statement storing it alone takes it from the
    // element itself: AppendStoreOf).
    uint32_t text;
    if (!NewText(text)) return false;
    Append(kElemLoadText, text | kTextRef, static_cast<uint32_t>(vector) | kSlotRef, index.ref);
    ++operators_;
    out = Operand{text | kTextRef, k};
    return true;
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(k == TypeKind::Int ? kElemLoadInt : k == TypeKind::Float ? kElemLoadFloat : kElemLoadBool, cell,
         static_cast<uint32_t>(vector) | kSlotRef, index.ref);
  ++operators_;
  out = Operand{cell, k};
  return true;
}

bool ScalarCode::EmitElementStore(const ExprNode* root, ScriptEnvironment& env, Operand* stored) {
  const auto* a = static_cast<const AssignmentExpr*>(root);
  // A statement's store only (the value of an element assignment inside an
  // expression is a reference the tree reads later).
  if (!AccessAllowed() || nested_ || stored != nullptr || !a->Right() || a->code_ < 1 || a->code_ > 5) return false;
  const auto* ix = static_cast<const IndexExpr*>(a->Left());
  if (!ix->base_ || !ix->index_ || ix->base_->Kind() != kExprVariable) return false;
  // The target's index, then the right side (the tree finds its target
  // first).
  Operand index;
  if (!Emit(ix->index_.get(), env, index) || index.kind != TypeKind::Int) return false;
  const int vector = VectorSlotFor(static_cast<const VariableExpr*>(ix->base_.get())->Name(), env);
  if (vector < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(vector)].elementKind;
  // A bool by "=" alone (what AssignWithDeclaredType does with a plain
  // bool); the compound operators over ints and floats (StoreScalar); a
  // string element is stored by the trees.
  if ((k == TypeKind::Bool && a->code_ != 1) || k == TypeKind::String) return false;
  const uint32_t vectorRef = static_cast<uint32_t>(vector) | kSlotRef;
  Operand r;
  if (!Emit(a->Right(), env, r) || r.kind != k) return false;
  Operand value = r;
  if (a->code_ != 1) {
    // The stored element (of the declared kind, else the trees'), the
    // operator over it.
    uint32_t old;
    if (!NewCell(old)) return false;
    Append(k == TypeKind::Int ? kElemLoadInt : kElemLoadFloat, old, vectorRef, index.ref);
    static const int binary[] = {0, 0, 1, 2, 3, 4};
    if (!EmitBinary(binary[a->code_], Operand{old, k}, r, value)) return false;
  }
  Append(k == TypeKind::Int ? kElemStoreInt : k == TypeKind::Float ? kElemStoreFloat : kElemStoreBool, vectorRef,
         value.ref, index.ref);
  ++operators_;
  return true;
}

int ScalarCode::MemberAccessSlot(const ExprNode* node, ScriptEnvironment& env) {
  if (!AccessAllowed()) return -1;
  const auto* m = static_cast<const MemberExpr*>(node);
  if (!m->target_ || m->target_->Kind() != kExprVariable) return -1;
  const std::string& name = static_cast<const VariableExpr*>(m->target_.get())->Name();
  if (FindLocal(name) != nullptr) return -1;
  const int instance = InstanceSlotFor(name, env);
  if (instance < 0) return -1;
  // The member as the struct declares it (MemberExpr's reference): its
  // declared type is the one the instance's member holds.
  StructDefinition* def = nullptr;
  try {
    def = env.FindStruct(slots_[static_cast<size_t>(instance)].instanceOf);
  } catch (const CException&) {
    return -1;
  }
  const Variable* declared = def != nullptr ? def->MemberVariables().Find(m->name_) : nullptr;
  if (declared == nullptr) return -1;
  const int saved = memberOf_;
  memberOf_ = instance;
  const int slot = MemberSlotFor(m->name_);
  memberOf_ = saved;
  if (slot < 0) return -1;
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (!declared->Type().IsPlain(s.kind) || !variables_[static_cast<size_t>(slot)]->Type().IsPlain(s.kind)) return -1;
  return slot;
}

bool ScalarCode::SlotOperand(int slot, Operand& out) {
  const int32_t k = slots_[static_cast<size_t>(slot)].kind;
  if (k != TypeKind::Bool) {
    out = Operand{static_cast<uint32_t>(slot) | kSlotRef, k};
    return true;
  }
  for (const Loaded& l : loaded_) {
    if (l.slot == static_cast<uint32_t>(slot)) {
      out = Operand{l.cell, k};
      return true;
    }
  }
  uint32_t cell;
  if (!NewCell(cell)) return false;
  Append(kLoadBool, cell, static_cast<uint32_t>(slot) | kSlotRef, kNoRef);
  loaded_.push_back(Loaded{static_cast<uint32_t>(slot), cell});
  out = Operand{cell, k};
  return true;
}


void ScalarCode::TakeElements() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].elementKind == 0) continue;
    if (slots_[i].kind != TypeKind::Vector) {
      Cursor& c = cursors_[slots_[i].elements];
      c.list = values_[i]->List();
      c.map = values_[i]->Map();
      c.found = false;
      continue;
    }
    Elements& e = elements_[slots_[i].elements];
    ScriptVector* v = values_[i]->Vector();
    const std::vector<Variant>* items = v != nullptr ? &v->Items() : nullptr;
    e.data = items != nullptr ? const_cast<Variant*>(items->data()) : nullptr;
    e.count = items != nullptr ? static_cast<uint32_t>(items->size()) : 0;
  }
}

bool ScalarCode::ContainerHolds(const Variant& value, const TypeSpec& declared, int32_t containerKind,
                                int32_t elementKind) {
  if (declared.Kind() != containerKind || value.Kind() != containerKind) return false;
  switch (containerKind) {
    case TypeKind::Vector:
      return value.Vector() != nullptr && declared.SubTypeCount() >= 1 && declared.SubType(0).IsPlain(elementKind);
    case TypeKind::List:
      return value.List() != nullptr && declared.SubTypeCount() >= 1 && declared.SubType(0).IsPlain(elementKind);
    case TypeKind::Map:
      return value.Map() != nullptr && declared.SubTypeCount() >= 2 && declared.SubType(0).IsPlain(TypeKind::Int) &&
             declared.SubType(1).IsPlain(elementKind);
    default: return false;
  }
}

int ScalarCode::ContainerSlotFor(const std::string& name, int32_t containerKind, ScriptEnvironment& env) {
  if (FindLocal(name) != nullptr) return -1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].elementKind != 0 && slots_[i].kind == containerKind && slots_[i].name == name) {
      return static_cast<int>(i);
    }
  }
  if (slots_.size() >= kMaxNumbers) return -1;
  Variable* v = nullptr;
  try {
    v = env.FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  if (v == nullptr) return -1;
  const TypeSpec& declared = v->Type();
  const int element = containerKind == TypeKind::Map ? 1 : 0;
  if (declared.Kind() != containerKind || declared.SubTypeCount() <= element) return -1;
  const int32_t k = declared.SubType(element).Kind();
  if (!IsScalarKind(k) || !ContainerHolds(v->Value(), declared, containerKind, k)) return -1;
  slots_.push_back(Slot{name, containerKind, false});
  slots_.back().elementKind = k;
  slots_.back().elements = static_cast<uint32_t>(cursors_.size());
  cursors_.emplace_back();
  linked_ = false;
  variables_.push_back(v);
  values_.push_back(&v->Value());
  generation_ = 0;
  return static_cast<int>(slots_.size() - 1);
}

int ScalarCode::EmitContainerAt(const ExprNode* node, ScriptEnvironment& env, Operand& out) {
  const auto* call = static_cast<const MethodCallExpr*>(node);
  const ExprNode* target = call->Target();
  if (!AccessAllowed() || call->Name() != "at" || call->ArgCount() != 1 || target == nullptr ||
      target->Kind() != kExprVariable) {
    return -1;
  }
  const std::string& name = static_cast<const VariableExpr*>(target)->Name();
  if (FindLocal(name) != nullptr) return -1;
  Variable* v = nullptr;
  try {
    v = env.FindVariable(name);
  } catch (const CException&) {
    return -1;
  }
  const int32_t containerKind = v != nullptr ? v->Type().Kind() : 0;
  if (containerKind != TypeKind::List && containerKind != TypeKind::Map) return -1;
  // The argument is evaluated after the target, before the call copies
  // the element: one that stores is the tree's.
  const ExprNode* arg = call->Arg(0);
  if (arg == nullptr || arg->Kind() == kExprIncrement || arg->Kind() == kExprAssignment || HasEffectsBelow(arg)) {
    return 0;
  }
  const int slot = ContainerSlotFor(name, containerKind, env);
  if (slot < 0) return 0;
  Operand index;
  if (!Emit(arg, env, index) || index.kind != TypeKind::Int) return 0;
  const int32_t k = slots_[static_cast<size_t>(slot)].elementKind;
  uint32_t cell;
  if (!NewCell(cell)) return 0;
  Append(containerKind == TypeKind::List ? kListAt : kMapAt, cell, static_cast<uint32_t>(slot) | kSlotRef, index.ref);
  ops_.back().selectBy = static_cast<uint16_t>(k);
  ++operators_;
  out = Operand{cell, k};
  return 1;
}


bool ScalarCode::EmitMapInsert(const ExprNode* root, ScriptEnvironment& env) {
  const auto* call = static_cast<const MethodCallExpr*>(root);
  const ExprNode* target = call->Target();
  if (!AccessAllowed() || call->Name() != "insert" || call->ArgCount() != 2 || target == nullptr ||
      target->Kind() != kExprVariable) {
    return false;
  }
  const std::string& name = static_cast<const VariableExpr*>(target)->Name();
  Variable* v = nullptr;
  try {
    v = FindLocal(name) == nullptr ? env.FindVariable(name) : nullptr;
  } catch (const CException&) {
    return false;
  }
  if (v == nullptr || v->Type().Kind() != TypeKind::Map) return false;
  // The arguments in order, after the target; one that stores is the
  // tree's.
  for (size_t i = 0; i < 2; ++i) {
    const ExprNode* arg = call->Arg(i);
    if (arg == nullptr || arg->Kind() == kExprIncrement || arg->Kind() == kExprAssignment || HasEffectsBelow(arg)) {
      return false;
    }
  }
  const int slot = ContainerSlotFor(name, TypeKind::Map, env);
  if (slot < 0) return false;
  const int32_t k = slots_[static_cast<size_t>(slot)].elementKind;
  Operand key, value;
  if (!Emit(call->Arg(0), env, key) || key.kind != TypeKind::Int || !Emit(call->Arg(1), env, value) ||
      value.kind != k) {
    return false;
  }
  Append(kMapPut, static_cast<uint32_t>(slot) | kSlotRef, value.ref, key.ref);
  ops_.back().selectBy = static_cast<uint16_t>(k);
  ++operators_;
  return true;
}
