#pragma once
// The flat code's own header (for ScalarCode*.cpp only): the ops' codes, the
// numbering of cells and texts, the small helpers shared by building and
// running, and the op bodies the runners expand in place (SCALAR_* macros),
// so that the loop runner keeps them inlined.

#include <algorithm>
#include <cstring>

#include "core/Error.h"
#include "script/values/BuiltinFunctions.h"
#include "script/values/Containers.h"
#include "script/values/ExprNodes.h"
#include "script/values/Operators.h"
#include "script/values/ScalarCode.h"
#include "script/values/ScriptEnvironment.h"
#include "script/values/TextIndex.h"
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
  // A statement's $v[$i] += x; or $v[$i] -= x; over an int element, laid
  // out as the store (dst: the vector, a: the value, b: the index): the
  // load, the operator and the store above in one op, the element looked
  // up and checked once.
  kElemAddInt,
  kElemSubInt,
  // A member of a vector's struct element (ElementMembers, through
  // selectBy: the record) at an int index, loaded into a cell (a: the
  // vector, b: the index) or stored from a value (dst: the vector, a: the
  // value, b: the index); each leaves to the trees what the element ops
  // leave, an element without an instance or the member, and a member not
  // a plain value of its declared kind.
  kElemMemberLoadInt,
  kElemMemberLoadFloat,
  kElemMemberLoadBool,
  kElemMemberStoreInt,
  kElemMemberStoreFloat,
  kElemMemberStoreBool,
  // "$v.size()" of a vector slot (a: the vector): its elements' count, as
  // taken before the run (no op changes a vector's length).
  kVectorSize,
  // Loops only: the container a member of a vector's struct element holds
  // ("$v[i].c" at a variable i), for the ops after it that read or change
  // it through its slot (a: the Bind record, through selectBy; b: the index):
  // the vector's elements or the list's or map's cursor pointed at it (a
  // cursor starts again when the container is another). Each leaves to
  // the trees an index out of range, an element without an instance or
  // the member, and a member that holds no container of the declared kind.
  kElemBindVector,
  kElemBindCursor,
  // Loops only: "$v.push_back(x);" (dst: the vector, a: the value, of the
  // kind in selectBy): appended, the vector's elements taken again.
  kVectorPush,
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
  // Methods of a list or map variable (RunContainer): its size into a cell
  // (a: the variable's cursor); its front or back element, IsExist under an
  // int or string key (b), the value under a string key (b), the key or the
  // value at a position (b) into a cell of the kind in selectBy; the
  // changes (dst: the cursor; a: the value, b: the key): a push at either
  // end, a pop at either end, a store under a string key (an int key's is
  // kMapPut's), an erase under an int or string key.
  kContainerSize,
  kListFront,
  kListBack,
  kMapHasInt,
  kMapHasText,
  kMapAtText,
  kMapKeyAt,
  kMapValueAt,
  kListPushBack,
  kListPushFront,
  kListPopFront,
  kListPopBack,
  kMapInsertText,
  kMapEraseInt,
  kMapEraseText,
  // A list's or a map's clear, a list's erace at a position (b); a string
  // key at a position (b) into a text (dst).
  kContainerClear,
  kListErase,
  // A list's clear (dst: the cursor).
  kListClear,
  kMapKeyText,
  // Methods of a set of ints or strings (a: the set's cursor, b: the
  // element or position): IsExist into a cell; the element at a position
  // into a cell (an int) or a text (dst); the changes (dst: the cursor): an
  // insert of a (an int cell or a text), an erace at position b.
  kSetHasInt,
  kSetHasText,
  kSetAtInt,
  kSetAtText,
  kSetInsertInt,
  kSetInsertText,
  kSetErase,
  // "==" and "!=" of a string map's key or a string set's element at a
  // position (a: the cursor, b: the position; selectBy 1 for a set's) and
  // a text (refs[3], joinedA), compared where the key is (kMapKeyText or
  // kSetAtText and kEqText or kNeText, without the copy): into a cell, or
  // deciding the jump as kBranchEqText does. Each leaves to the trees what
  // the two ops would.
  kKeyTextEq,
  kKeyTextNe,
  kBranchKeyTextEq,
  kBranchKeyTextNe,
  // Loops only: "$v.resize(n);" of a vector of plain bools, ints or floats
  // (dst: the vector, b: n; selectBy: the element kind), new places the
  // kind's 0 and a negative n counting as 0, leaving to the trees a size
  // past the element limit and a growth of more than kFlatGrowth places;
  // "$v.clear();" of a vector of plain scalars or strings (dst: the
  // vector). Each takes the vector's elements again.
  kVectorResize,
  kVectorClear,
  // Loops only: a kElemLoadText whose scratch text the op after it alone
  // reads (a map's or a set's key, a text compared with a key in place):
  // that op's operand (selectBy: 1 its a, 2 its b, 3 its joinedA; of its
  // plain copy too, joinedC) pointed at the element's own text instead of
  // a copy (ScalarCode::PointTextReads).
  kElemPointText,
};

// The selectBy of a list's push or a map's insert whose value is an int
// cell to store as a float (the argument's Float() done by the push or the
// insert), and of a list's or a map's load of a float element into an int
// cell (the Int() around the read done by the load: TruncateToInt's).
constexpr uint16_t kPushIntAsFloat = 0x1000;
constexpr uint16_t kLoadFloatAsInt = 0x1001;
// The kind of the element a push or an insert stores, by its selectBy.
constexpr int32_t StoredKind(uint16_t selectBy) {
  return selectBy == kPushIntAsFloat ? TypeKind::Float : static_cast<int32_t>(selectBy);
}

// The selectBy of a map's erase by a key, a set's erace and a map's or a
// set's clear whose removal may be put off until the insert after it
// (ScalarCode::MarkPutOffRemovals).
constexpr uint16_t kPutsOff = 1;
// A key (or a set's element) whose removal may be put off: a plain int or
// a plain string.
inline bool PlainKey(const Variant& v) { return v.IsPlainScalarOf(TypeKind::Int) || v.IsPlainText(); }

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
// Places a resize of flat code adds at most in one pass (a pass stays
// short, as kFlatTextBytes keeps a string op's); a larger growth is the
// trees'.
constexpr int64_t kFlatGrowth = 4096;
// Cells, slots and ops are numbered in 16 bits where a loop joins them.
constexpr size_t kMaxNumbers = 0xFFFF;

inline bool IsScalarKind(int32_t k) { return k == TypeKind::Bool || k == TypeKind::Int || k == TypeKind::Float; }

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
  case kFloatToInt: SCALAR_SET_INT(op, TruncateInRange(SCALAR_FLOAT((op)->a))); break;               \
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
[[gnu::noinline]] inline void CopyTextResized(std::string& to, const std::string& from) {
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
// (of the same size, or shorter: only the length is set). Called, not
// inlined: the runners' code stays the short ops'.
[[gnu::noinline]] inline void CopyText(std::string& to, const std::string& from) {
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

// x == y (SameText), itself called, as CopyText: the loop's code stays
// small.
[[gnu::noinline]] inline bool TextEquals(const std::string& x, const std::string& y) { return SameText(x, y); }

// TruncateToInt without a call for a value inside the int range (a NaN
// and the values past either end are its).
inline int32_t TruncateInRange(double d) {
  return d > -2147483649.0 && d < 2147483648.0 ? static_cast<int32_t>(d) : TruncateToInt(d);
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
#define SCALAR_MEMBER(op, e, from, kind, FAIL)                   \
  Variant* e = ElementMemberOf((op)->from, SCALAR_INT((op)->b));  \
  if (e == nullptr || !e->IsPlainScalarOf(kind)) [[unlikely]] FAIL
// A list's or a map's element e (a plain value of the kind in selectBy)
// into the op's cell; a float element as an int with kLoadFloatAsInt.
#define SCALAR_LOAD_ELEMENT(op, e, FAIL)                                               \
  if ((op)->selectBy == kLoadFloatAsInt) {                                             \
    if (!(e).IsPlainScalarOf(TypeKind::Float)) FAIL;                                   \
    SCALAR_SET_INT(op, TruncateInRange((e).NumberValue()));                            \
  } else {                                                                             \
    if (!(e).IsPlainScalarOf((op)->selectBy)) FAIL;                                    \
    if ((op)->selectBy == TypeKind::Float) {                                           \
      SCALAR_SET_FLOAT(op, (e).NumberValue());                                         \
    } else {                                                                           \
      SCALAR_SET_INT(op, (op)->selectBy == TypeKind::Int ? (e).IntValue() : (e).BoolByte()); \
    }                                                                                  \
  }
#define SCALAR_ELEMENTS(op, FAIL)                                                      \
  case kVectorSize:                                                                    \
    SCALAR_SET_INT(op, static_cast<int32_t>(static_cast<const Elements*>((op)->a)->count)); \
    break;                                                                             \
  case kElemMemberLoadInt: {                                                           \
    SCALAR_MEMBER(op, e, a, TypeKind::Int, FAIL);                                      \
    SCALAR_SET_INT(op, e->IntValue());                                                 \
    break;                                                                             \
  }                                                                                    \
  case kElemMemberLoadFloat: {                                                         \
    SCALAR_MEMBER(op, e, a, TypeKind::Float, FAIL);                                    \
    SCALAR_SET_FLOAT(op, e->NumberValue());                                            \
    break;                                                                             \
  }                                                                                    \
  case kElemMemberLoadBool: {                                                          \
    SCALAR_MEMBER(op, e, a, TypeKind::Bool, FAIL);                                     \
    SCALAR_SET_INT(op, e->BoolByte());                                                 \
    break;                                                                             \
  }                                                                                    \
  case kElemMemberStoreInt: {                                                          \
    SCALAR_MEMBER(op, e, dst, TypeKind::Int, FAIL);                                    \
    *e->IntPlace() = SCALAR_INT((op)->a);                                              \
    break;                                                                             \
  }                                                                                    \
  case kElemMemberStoreFloat: {                                                        \
    SCALAR_MEMBER(op, e, dst, TypeKind::Float, FAIL);                                  \
    *e->NumberPlace() = SCALAR_FLOAT((op)->a);                                         \
    break;                                                                             \
  }                                                                                    \
  case kElemMemberStoreBool: {                                                         \
    SCALAR_MEMBER(op, e, dst, TypeKind::Bool, FAIL);                                   \
    *const_cast<uint8_t*>(e->BoolPlace()) = SCALAR_INT((op)->a) != 0 ? 1 : 0;          \
    break;                                                                             \
  }                                                                                    \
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
  case kElemAddInt: {                                                                  \
    SCALAR_ELEMENT(op, e, dst, TypeKind::Int, FAIL);                                   \
    *e->IntPlace() = Add32(e->IntValue(), SCALAR_INT((op)->a));                        \
    break;                                                                             \
  }                                                                                    \
  case kElemSubInt: {                                                                  \
    SCALAR_ELEMENT(op, e, dst, TypeKind::Int, FAIL);                                   \
    *e->IntPlace() = Sub32(e->IntValue(), SCALAR_INT((op)->a));                        \
    break;                                                                             \
  }                                                                                    \
  case kListAt:                                                                        \
  case kMapAt: {                                                                       \
    Cursor& cursor = *static_cast<Cursor*>(const_cast<void*>((op)->a));                \
    const Variant* e = (op)->code == kListAt ? ListElement(cursor, SCALAR_INT((op)->b))  \
                                             : MapElement(cursor, SCALAR_INT((op)->b)); \
    if (e == nullptr) FAIL;                                                            \
    SCALAR_LOAD_ELEMENT(op, (*e), FAIL);                                               \
    break;                                                                             \
  }                                                                                    \
  case kMapPut: {                                                                      \
    /* Over an entry whose removal was put off, in place. */                           \
    if (pendingOf_ != nullptr && PutOverRemoval(op)) break;                            \
    Cursor& cursor = *static_cast<Cursor*>((op)->dst);                                 \
    Variant* e = const_cast<Variant*>(MapElement(cursor, SCALAR_INT((op)->b)));        \
    if (e == nullptr) {                                                                \
      /* A new key (a map's insert adds it). */                                         \
      if (!PutNewKey(op)) FAIL;                                                        \
      break;                                                                           \
    }                                                                                  \
    if (!e->IsPlainScalarOf(StoredKind((op)->selectBy))) FAIL;                         \
    if ((op)->selectBy == kPushIntAsFloat) {                                           \
      *e->NumberPlace() = static_cast<double>(SCALAR_INT((op)->a));                    \
    } else if ((op)->selectBy == TypeKind::Float) {                                    \
      *e->NumberPlace() = SCALAR_FLOAT((op)->a);                                       \
    } else if ((op)->selectBy == TypeKind::Int) {                                      \
      *e->IntPlace() = SCALAR_INT((op)->a);                                            \
    } else {                                                                           \
      *const_cast<uint8_t*>(e->BoolPlace()) = SCALAR_INT((op)->a) != 0 ? 1 : 0;        \
    }                                                                                  \
    break;                                                                             \
  }
#define SCALAR_ACCESS(op, FAIL)                                                        \
  case kVectorPush: {                                                                  \
    Elements& pushed = *static_cast<Elements*>((op)->dst);                             \
    uint64_t raw = 0;                                                                  \
    if ((op)->selectBy == TypeKind::Float) {                                           \
      std::memcpy(&raw, (op)->a, sizeof(double));                                      \
    } else if ((op)->selectBy == TypeKind::Int) {                                      \
      raw = static_cast<uint32_t>(SCALAR_INT((op)->a));                                \
    } else {                                                                           \
      raw = SCALAR_INT((op)->a) != 0 ? 1 : 0;                                          \
    }                                                                                  \
    if (pushed.vector == nullptr || !pushed.vector->PushBackPlain((op)->selectBy, raw)) FAIL; \
    pushed.data = const_cast<Variant*>(pushed.vector->Items().data());                \
    pushed.count = static_cast<uint32_t>(pushed.vector->Items().size());              \
    /* Another (bound) slot may reach the vector too. */                               \
    if (boundVectors_) TakeVectorAgain(pushed.vector);                                 \
    break;                                                                             \
  }                                                                                    \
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
