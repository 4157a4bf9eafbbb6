// sorvane-dev value-hex: prints the saved record of a few built script
// values, so the byte layout of types, values, commands and containers can
// be seen (and checked by tests).
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/TextCodec.h"
#include "script/values/CommandValue.h"
#include "script/values/Containers.h"
#include "script/values/Variables.h"
#include "tools/dev/DevCommand.h"

namespace {

// One named sample. Its build function returns the record's bytes and hands the readable form back
// through text.
struct Sample {
  const char* name;
  std::function<std::vector<uint8_t>(std::string& text)> build;
};

// Any object with a Serialize (a Serializable, a type, a value).
template <typename T>
std::vector<uint8_t> Record(T& object) {
  // The stream writes through a pointer to this vector, so the vector is declared first and
  // outlives it.
  std::vector<uint8_t> bytes;
  ByteStream out(ByteStream::kWrite, &bytes);
  object.Serialize(out);
  return bytes;
}

std::vector<uint8_t> ValueRecord(const Variant& value, std::string& text) {
  // Record takes an object that is not const, so the value is copied. Text and bytes come from the
  // same copy and describe the same value.
  Variant copy(value);
  text = copy.ToString();
  return Record(copy);
}

// Makes the list 1, 2. The container type is given when the Variant is built, so List() has a list
// to append to.
Variant IntList() {
  Variant list(TypeSpec::Container(TypeKind::List, TypeSpec(TypeKind::Int)));
  list.List()->PushBack(MakeIntValue(1));
  list.List()->PushBack(MakeIntValue(2));
  return list;
}

// Built once, at the first call, and never changed afterwards. Run relies on that, as it keeps
// pointers to the elements.
const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"type-int", [](std::string& text) {
         TypeSpec t(TypeKind::Int);
         text = t.ToString();
         return Record(t);
       }},
      {"type-list-string", [](std::string& text) {
         TypeSpec t = TypeSpec::Container(TypeKind::List, TypeSpec(TypeKind::String));
         text = t.ToString();
         return Record(t);
       }},
      {"type-user", [](std::string& text) {
         TypeSpec t = TypeSpec::UserType("ab");
         text = t.ToString();
         return Record(t);
       }},
      {"bool", [](std::string& text) { return ValueRecord(MakeBoolValue(true), text); }},
      {"int", [](std::string& text) { return ValueRecord(MakeIntValue(5), text); }},
      {"float", [](std::string& text) { return ValueRecord(MakeNumberValue(0.125), text); }},
      {"percent", [](std::string& text) { return ValueRecord(MakePercentValue(50.0), text); }},
      {"color", [](std::string& text) { return ValueRecord(MakeColorValue(0x80FF0000u), text); }},
      {"string", [](std::string& text) { return ValueRecord(MakeStringValue("ab"), text); }},
      {"list", [](std::string& text) { return ValueRecord(IntList(), text); }},
      {"map", [](std::string& text) {
         Variant map(TypeSpec::MapOf(TypeSpec(TypeKind::String), TypeSpec(TypeKind::Int)));
         // The keys arrive as "b", "a" and "b" again with another value, so the record shows both
         // the order the map stores them in and what a repeated key does.
         map.Map()->Insert(MakeStringValue("b"), MakeIntValue(2));
         map.Map()->Insert(MakeStringValue("a"), MakeIntValue(1));
         map.Map()->Insert(MakeStringValue("b"), MakeIntValue(3));
         return ValueRecord(map, text);
       }},
      {"command", [](std::string& text) {
         // The inner command is filled before it is added to the outer one. The result nests a
         // percent value in a command in a command, which takes FieldDump through Value and
         // Command twice.
         CommandValue fade("Fade");
         fade.AddInt("time", 500);
         fade.AddValue("alpha", MakePercentValue(50.0));
         CommandValue move("Move");
         move.AddInt("x", 10);
         move.AddCommand("then", fade);
         return ValueRecord(MakeCommandValue(move), text);
       }},
      {"instance", [](std::string& text) {
         VariableTable members;
         // Gives the instance one member, the same "hp" variable that the table sample holds, so
         // the two records can be compared.
         members.Set("hp", Variable(TypeSpec(TypeKind::Int), MakeIntValue(3)));
         Variant p;
         p.SetInstance("P", members);
         return ValueRecord(p, text);
       }},
      {"table", [](std::string& text) {
         VariableTable table;
         table.Set("hp", Variable(TypeSpec(TypeKind::Int), MakeIntValue(3)));
         // This text is written by hand, unlike that of the other samples, so it must be changed
         // together with the variable set above.
         text = "hp: int = 3";
         return Record(table);
       }},
  };
  return samples;
}

// Puts a space before every fourth byte but the first: the six bytes 01 to 06 become "01020304
// 0506". The buffer has room for two digits and the closing null.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0 && i % 4 == 0) out += ' ';
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

// A reader of its own over the saved bytes, printing one line per field
// (--fields): hex of the field, then what it means.
class FieldDump {
 public:
  // Only a reference is kept, so the bytes must outlive the dump. In Run both live in the same
  // pass of the loop.
  explicit FieldDump(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  // A type record is its kind; containers and user types add a count and that many nested type
  // records, and a user type ends with its class name. A plain int is thus 4 bytes, a list of
  // strings 12: kind, count 1, kind.
  bool Type(int depth) {
    int32_t kind;
    if (!Int(depth, kind, "kind")) return false;
    // The range test needs the container kinds to have consecutive numbers from Vector to Map.
    if (!(kind >= TypeKind::Vector && kind <= TypeKind::Map) && kind != TypeKind::User) return true;
    int32_t count;
    if (!Int(depth, count, "sub-type count")) return false;
    for (int32_t i = 0; i < count; ++i) {
      if (!Type(depth + 1)) return false;
    }
    return kind != TypeKind::User || Text(depth, "class name");
  }

  // A value is its full type record followed by the data for that kind. False from any step means
  // that the record ran out, and it is passed up at once so that nothing more is read.
  bool Value(int depth) {
    const size_t start = pos_;
    if (!Type(depth)) return false;
    int32_t kind;
    // Type moved the position past the whole type, so the outer kind is fetched again from where
    // it began. Its success guarantees that these 4 bytes exist.
    std::memcpy(&kind, bytes_.data() + start, 4);
    switch (kind) {
      case TypeKind::Bool: return Field(depth, 1, "bool");
      case TypeKind::Int: {
        int32_t v;
        return Int(depth, v, "int");
      }
      case TypeKind::Color: return Field(depth, 4, "colour B G R A");
      case TypeKind::Float:
      case TypeKind::Percent: return Field(depth, 8, "double");
      case TypeKind::String: return Text(depth, "string");
      case TypeKind::Command: return Command(depth);
      case TypeKind::Vector:
      case TypeKind::List:
      case TypeKind::Set: return Elements(depth, 1);
      // A map entry is two value records in a row, key then value, while the other containers have
      // one for each element.
      case TypeKind::Map: return Elements(depth, 2);
      case TypeKind::User: return Table(depth);
      // Kinds without a case have no data shown after the type, so the type record alone counts as
      // success.
      default: return true;
    }
  }

  // The order of the calls is the order of the fields, and || stops at the first that fails. Each
  // parameter value is a full value record, which may be a command again.
  bool Command(int depth) {
    int32_t count;
    if (!Text(depth, "command name") || !Int(depth, count, "parameter count")) return false;
    for (int32_t i = 0; i < count; ++i) {
      if (!Text(depth + 1, "parameter name") || !Value(depth + 2)) return false;
    }
    return true;
  }

  // Each variable has its name, the declared kind as a bare integer, and then a value record that
  // carries its own type. For an int variable the kind 4 bytes wide is therefore seen twice before
  // the number.
  bool Table(int depth) {
    int32_t count;
    if (!Int(depth, count, "variable count")) return false;
    for (int32_t i = 0; i < count; ++i) {
      int32_t kind;
      if (!Text(depth + 1, "name") || !Int(depth + 1, kind, "declared kind") || !Value(depth + 2)) return false;
    }
    return true;
  }

  const std::string& Out() const { return out_; }

 private:
  bool Elements(int depth, int perEntry) {
    int32_t count;
    if (!Int(depth, count, "count")) return false;
    // The product is taken in 64 bits, since a count of 2000000000 in a map gives 4000000000, more
    // than 32 bits with a sign can hold. A negative count runs no pass.
    for (int64_t i = 0; i < int64_t{count} * perEntry; ++i) {
      if (!Value(depth + 1)) return false;
    }
    return true;
  }

  // Each successful read moves the position here and nowhere else, so a failed one leaves it
  // unchanged.
  bool Field(int depth, size_t n, const std::string& what) {
    // The position never passes the size, so the subtraction cannot wrap, whereas position plus n
    // could for a huge n.
    if (bytes_.size() - pos_ < n) return Fail(depth);
    std::vector<uint8_t> part(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                              bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    out_ += std::string(static_cast<size_t>(depth) * 2, ' ') + HexOf(part) + "  " + what + "\n";
    return true;
  }

  // The number is copied out first for the label; Field then prints the same 4 bytes and steps
  // over them. The copy takes the host's byte order, so the label matches the little-endian record
  // on a little-endian machine.
  bool Int(int depth, int32_t& v, const char* what) {
    if (bytes_.size() - pos_ < 4) return Fail(depth);
    std::memcpy(&v, bytes_.data() + pos_, 4);
    return Field(depth, 4, std::string(what) + " " + std::to_string(v));
  }

  // Text runs to its null byte, which belongs to the field: "ab" takes 3 bytes and shows as
  // 616200. Without a null before the end the record counts as cut short.
  bool Text(int depth, const char* what) {
    size_t end = pos_;
    while (end < bytes_.size() && bytes_[end] != 0) ++end;
    if (end == bytes_.size()) return Fail(depth);
    std::string text(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), bytes_.begin() + static_cast<std::ptrdiff_t>(end));
    return Field(depth, end - pos_ + 1, std::string(what) + " \"" + platform::Cp932ToUtf8(text) + "\"");
  }

  // Callers return false as soon as they get it, so the line appears once, at the depth of the
  // field that did not fit.
  bool Fail(int depth) {
    out_ += std::string(static_cast<size_t>(depth) * 2, ' ') + "(record ends here)\n";
    return false;
  }

  static std::string HexOf(const std::vector<uint8_t>& bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
      std::snprintf(buf, sizeof buf, "%02x", b);
      out += buf;
    }
    return out;
  }

  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
  std::string out_;
};

int Run(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args;
  bool fields = false;
  for (const std::string& a : argsIn) {
    // The option is taken out wherever it stands, which leaves just sample names in args.
    if (a == "--fields") {
      fields = true;
    } else {
      args.push_back(a);
    }
  }
  // All names are looked up before the first record is printed, so one unknown name ends the run
  // with 2 and no partial output. Samples print in the order named, and one named twice prints
  // twice.
  std::vector<const Sample*> chosen;
  for (const std::string& name : args) {
    const Sample* found = nullptr;
    for (const Sample& s : Samples()) {
      if (name == s.name) found = &s;
    }
    if (found == nullptr) {
      std::fprintf(stderr, "sorvane-dev value-hex: unknown sample '%s' (see --help)\n", name.c_str());
      return 2;
    }
    chosen.push_back(found);
  }
  if (chosen.empty()) {
    for (const Sample& s : Samples()) chosen.push_back(&s);
  }
  for (const Sample* s : chosen) {
    std::string text;
    // The build call also fills text, so it has to come before the print.
    std::vector<uint8_t> bytes = s->build(text);
    std::printf("%s\t%s\n\t%s\n", s->name, platform::Cp932ToUtf8(text).c_str(), Hex(bytes).c_str());
    if (fields) {
      FieldDump dump(bytes);
      const std::string name = s->name;
      // The bytes do not say which sort of record they are, so the sample's name decides where the
      // dump starts. A new type sample needs the "type-" prefix, and another bare table needs its
      // own test here; everything else is read as a value.
      if (name.rfind("type-", 0) == 0) {
        dump.Type(1);
      } else if (name == "table") {
        dump.Table(1);
      } else {
        dump.Value(1);
      }
      std::printf("%s", dump.Out().c_str());
    }
  }
  return 0;
}

const DevCommandRegistrar kRegistrar({
    "value-hex",
    "print the saved records of sample script values",
    "usage: sorvane-dev value-hex [--fields] [sample...]\n"
    "\n"
    "Builds sample script values and prints, for each, its name, its text\n"
    "form and the bytes of its saved record as hex words of four bytes\n"
    "(little-endian, as the save files hold them). With --fields, each\n"
    "record is also shown one field per line, nested fields indented.\n"
    "\n"
    "Samples (all when none is named):\n"
    "  type-int, type-list-string, type-user   type records\n"
    "  bool, int, float, percent, color, string value records of scalars\n"
    "  list, map, command, instance            nested value records\n"
    "  table                                   a variable-table record\n",
    Run,
});

}  // namespace
