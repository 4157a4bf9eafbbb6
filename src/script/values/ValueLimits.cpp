/*
 * Measures script values and reports those that are too large. ValueWeight walks a value
 * recursively and adds up the values it holds, giving up as soon as the limit is passed, and the
 * Check functions compare such a weight, an element count or a byte length with its limit before
 * raising the script error box.
 */
#include "script/values/ValueLimits.h"

#include "core/Error.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Variables.h"
#include "script/values/Variant.h"

void ReportValueTooLarge(int sourceFileId, int line) {
  ReportFatalError(sourceFileId, line, 0, "Script Error", "スクリプト処理中に不正な処理を行いました\n値が大きすぎます");
}

namespace {
// The whole recursion shares total, so the walk costs at most about limit steps however large the
// value is. With limit 3, a list of five ints counts 1 for itself, then 2, 3 and 4, and stops
// there with 4.
void AddWeight(const Variant& value, int64_t limit, int64_t& total) {
  ++total;
  if (total > limit) return;
  auto each = [&](const auto& items) {
    for (const Variant& item : items) {
      AddWeight(item, limit, total);
      if (total > limit) return;
    }
  };
  switch (value.Kind()) {
    case TypeKind::Vector: each(value.Vector()->Items()); break;
    case TypeKind::List: each(value.List()->Items()); break;
    case TypeKind::Set: each(value.Set()->Items()); break;
    case TypeKind::Map:
      for (const auto& [key, item] : value.Map()->Items()) {
        // Keys weigh as much as values: a map of two int pairs weighs 5.
        AddWeight(key, limit, total);
        if (total <= limit) AddWeight(item, limit, total);
        if (total > limit) return;
      }
      break;
    case TypeKind::User:
      for (const auto& [name, variable] : value.Instance()->Items()) {
        AddWeight(variable.Value(), limit, total);
        if (total > limit) return;
      }
      break;
    case TypeKind::Command: {
      const CommandValue& c = *value.Command();
      for (int i = 0; i < c.ParamCount() && total <= limit; ++i) AddWeight(c.ParamAt(i)->Value(), limit, total);
      break;
    }
    default: break;
  }
}
}  // namespace

int64_t ValueWeight(const Variant& value, int64_t limit) {
  int64_t total = 0;
  AddWeight(value, limit, total);
  return total;
}

void CheckElementCount(int64_t count, int sourceFileId, int line) {
  // A count equal to the limit still passes; 1,048,577 is the first one refused.
  if (count > kMaxScriptElements) ReportValueTooLarge(sourceFileId, line);
}

void CheckStoredValue(const Variant& value, int sourceFileId, int line) {
  if (ValueWeight(value) > kMaxScriptElements) ReportValueTooLarge(sourceFileId, line);
}

void CheckStringBytes(size_t bytes, int sourceFileId, int line) {
  if (bytes > kMaxScriptStringBytes) ReportValueTooLarge(sourceFileId, line);
}
