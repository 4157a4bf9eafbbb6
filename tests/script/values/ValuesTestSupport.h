#pragma once
// Helpers shared by the script value tests.

#include <cstdint>
#include <string>
#include <vector>

#include "script/values/Variant.h"

// Serialises any record and returns its bytes (a value and a type are no
// Serializable: they have Serialize functions of their own).
std::vector<uint8_t> RecordBytes(Serializable& object);
std::vector<uint8_t> RecordBytes(Variant& value);
std::vector<uint8_t> RecordBytes(TypeSpec& type);
// Bytes as hex words of four bytes: "02000000 05000000".
std::string HexWords(const std::vector<uint8_t>& bytes);
// Record of a value, as hex words.
std::string ValueHex(const Variant& value);
// Loads a value from bytes (throws what the stream throws).
Variant LoadValue(const std::vector<uint8_t>& bytes);
// Bytes from a hex text; blanks are ignored.
std::vector<uint8_t> FromHex(const std::string& hex);

// The headless record of a fatal box: "Sorvane - <caption>|<text>".
std::string FatalBoxRecord(const std::string& caption, const std::string& message, int fileId, int line);
std::string InternalErrorRecord(int fileId, int line);

// Builders.
TypeSpec ListOf(const TypeSpec& element);
TypeSpec VectorOf(const TypeSpec& element);
TypeSpec SetOf(const TypeSpec& element);
TypeSpec MapOf(const TypeSpec& key, const TypeSpec& value);
inline TypeSpec T(int32_t kind) { return TypeSpec(kind); }
