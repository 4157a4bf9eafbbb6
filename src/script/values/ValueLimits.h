#pragma once
// Limits of one script value. A script that grows a value without end (a
// string or a list doubled every frame, a resize with a wrong count, a list
// that holds itself again and again) ends with the "Script Error" box
// instead of taking all the memory and ending the program without a word.
// They lie far above what games use: a game's longest texts are a few
// thousand bytes, its longest lists a few thousand elements.

#include <cstddef>
#include <cstdint>
#include <string>

class Variant;

// Elements of one vector, list, set or map, parameters of one command
// value; and values held by one value that is stored into a container (the
// value itself, its elements, theirs, ...).
inline constexpr int64_t kMaxScriptElements = int64_t{1} << 20;  // 1,048,576
// Bytes of one string (16 MiB).
inline constexpr size_t kMaxScriptStringBytes = size_t{1} << 24;

// The "Script Error" box of an operation whose value would pass a limit
// ("値が大きすぎます" under the script's message), then its exception.
[[noreturn]] void ReportValueTooLarge(int sourceFileId, int line);

// The values a value holds, itself included, counted until the count passes
// limit (then some count above limit).
int64_t ValueWeight(const Variant& value, int64_t limit = kMaxScriptElements);

// Refuses (the box above) a container that would hold more than the limit
// after growing to count elements, and a stored value heavier than it.
void CheckElementCount(int64_t count, int sourceFileId, int line);
void CheckStoredValue(const Variant& value, int sourceFileId, int line);
// Refuses a string of more than kMaxScriptStringBytes bytes.
void CheckStringBytes(size_t bytes, int sourceFileId, int line);
