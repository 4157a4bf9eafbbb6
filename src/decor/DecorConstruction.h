#pragma once
// What a decor was built with, for tools that show the prototype of a
// compiled Create command: its constructor arguments in order, the
// settings its Create command gave it afterwards and the fields a kind
// shows as plain parts after the settings every Create command gives, each
// as "name=value" (texts and paths quoted, colours as eight hex digits).

#include <cstdint>
#include <string>
#include <vector>

class CommandValue;
class Path;
class Variant;

class FieldList {
 public:
  FieldList& Int(const char* name, int64_t value);
  FieldList& Real(const char* name, double value);
  FieldList& Flag(const char* name, bool value);
  FieldList& Text(const char* name, const std::string& value);
  FieldList& File(const char* name, const Path& value);
  FieldList& Command(const char* name, const CommandValue& value);
  FieldList& Value(const char* name, const Variant& value);
  FieldList& Colour(const char* name, uint32_t argb);
  // The value as written (a keyword such as "Auto", a number in a form of
  // the kind's own).
  FieldList& Word(const char* name, const std::string& value);
  // "(x,y,z)" from three numbers.
  FieldList& Triple(const char* name, double x, double y, double z);
  // "(a=1 b=2)" from the fields of a group.
  FieldList& Group(const char* name, const FieldList& fields);

  bool Empty() const { return fields_.empty(); }
  const std::vector<std::string>& Fields() const { return fields_; }
  // The fields separated by single spaces.
  std::string Joined() const;

 private:
  FieldList& Add(const char* name, const std::string& text);
  std::vector<std::string> fields_;
};

struct DecorConstruction {
  FieldList arguments;
  FieldList settings;
  // Shown after the settings every Create command gives, not grouped.
  FieldList own;
};
