/*
 * Turns typed values into "name=value" strings, kept in the order they were added. Each public
 * adder formats its value and ends in Add, which returns the list itself so that calls can be
 * chained. Joined makes one line of them.
 */
#include "decor/DecorConstruction.h"

#include <cstdio>

#include "core/Path.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"

namespace {

std::string RealText(double v) {
  char text[64];
  // Six significant digits without trailing zeros: 0.5 stays 0.5, 1234567 becomes 1.23457e+06.
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

}  // namespace

FieldList& FieldList::Add(const char* name, const std::string& text) {
  fields_.push_back(std::string(name) + "=" + text);
  return *this;
}

FieldList& FieldList::Int(const char* name, int64_t value) { return Add(name, std::to_string(value)); }
FieldList& FieldList::Real(const char* name, double value) { return Add(name, RealText(value)); }
FieldList& FieldList::Flag(const char* name, bool value) { return Add(name, value ? "true" : "false"); }
FieldList& FieldList::Text(const char* name, const std::string& value) { return Add(name, "\"" + value + "\""); }
FieldList& FieldList::File(const char* name, const Path& value) { return Text(name, value.Text()); }
FieldList& FieldList::Command(const char* name, const CommandValue& value) { return Add(name, value.ToString()); }
FieldList& FieldList::Value(const char* name, const Variant& value) { return Add(name, value.ToString()); }
FieldList& FieldList::Word(const char* name, const std::string& value) { return Add(name, value); }

FieldList& FieldList::Colour(const char* name, uint32_t argb) {
  char text[16];
  // Padded with zeros so that a low alpha keeps its digits: 0xFF00 gives 0000FF00.
  std::snprintf(text, sizeof text, "%08X", argb);
  return Add(name, text);
}

FieldList& FieldList::Triple(const char* name, double x, double y, double z) {
  return Add(name, "(" + RealText(x) + "," + RealText(y) + "," + RealText(z) + ")");
}

FieldList& FieldList::Group(const char* name, const FieldList& fields) {
  // Joined here into one single field, so later additions to the group do not show; an empty group
  // gives "()".
  return Add(name, "(" + fields.Joined() + ")");
}

std::string FieldList::Joined() const {
  std::string out;
  for (const std::string& f : fields_) {
    // Empty only before the first field, since each holds at least its equals sign.
    if (!out.empty()) out += ' ';
    out += f;
  }
  return out;
}
