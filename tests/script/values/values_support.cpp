/*
 * Turns values and types into their serialized bytes and back, and builds the box texts and
 * container types that tests expect. HexWords makes recorded bytes readable, and FromHex parses
 * such text into bytes that LoadValue can read.
 */
#include <cstdio>

#include "ValuesTestSupport.h"
#include "core/Error.h"

namespace {
// Needs only a Serialize member taking a ByteStream, so the three overloads below share it.
template <typename T>
std::vector<uint8_t> RecordOf(T& object) {
  std::vector<uint8_t> bytes;
  ByteStream out(ByteStream::kWrite, &bytes);
  object.Serialize(out);
  return bytes;
}
}  // namespace

std::vector<uint8_t> RecordBytes(Serializable& object) { return RecordOf(object); }
std::vector<uint8_t> RecordBytes(Variant& value) { return RecordOf(value); }
std::vector<uint8_t> RecordBytes(TypeSpec& type) { return RecordOf(type); }

std::string HexWords(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The space goes before bytes 4, 8 and so on, so 01 to 05 give "01020304 05".
    if (i != 0 && i % 4 == 0) out += ' ';
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", bytes[i]);
    out += buf;
  }
  return out;
}

std::string ValueHex(const Variant& value) {
  // RecordBytes takes a non-const reference, so the const argument is copied first.
  Variant copy(value);
  return HexWords(RecordBytes(copy));
}

Variant LoadValue(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> data = bytes;
  ByteStream in(ByteStream::kRead, &data);
  Variant v;
  v.Serialize(in);
  return v;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // -1 means no high digit is waiting. Separators are skipped even inside a pair, and an unpaired
  // last digit is dropped: "0a 1" gives one byte, 0a.
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<uint8_t>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

// Joins caption and text with "|", the form in which recorded boxes are compared whole.
std::string FatalBoxRecord(const std::string& caption, const std::string& message, int fileId, int line) {
  return "Sorvane - " + caption + "|" + message + "\n以下のエラーコードをサポートまでご報告ください\n\n" +
         FormatErrorCode(fileId, line, 0) + "\n\n処理の続行が不可能なためプログラムを強制終了します";
}

std::string InternalErrorRecord(int fileId, int line) {
  return FatalBoxRecord("Internal Error", "内部で不正な処理を行いました", fileId, line);
}

TypeSpec ListOf(const TypeSpec& element) { return TypeSpec::Container(TypeKind::List, element); }
TypeSpec VectorOf(const TypeSpec& element) { return TypeSpec::Container(TypeKind::Vector, element); }
TypeSpec SetOf(const TypeSpec& element) { return TypeSpec::Container(TypeKind::Set, element); }
TypeSpec MapOf(const TypeSpec& key, const TypeSpec& value) { return TypeSpec::MapOf(key, value); }
