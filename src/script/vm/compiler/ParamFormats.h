#pragma once
// The inner syntaxes of string-valued command parameters: decor names and
// path lists, sound channels and channel patterns, balloon margins, tab
// orders and the point lists of the curved movers. Every check accepts its
// text unchanged or ends the compilation with the "Sintax Error" report.

#include <cstdint>
#include <string>
#include <vector>

class Variant;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Point& o) const = default;
};

// Type code 11: one decor name (letters, digits, "_", "/", ".",
// double-byte characters; no wildcard, no list).
void ValidateObjectNameText(const std::string& text);
// Type code 12: one sound channel ("BGM0", "SE12", "VOICE3", "SYSTEM1").
void ValidateSoundChannelText(const std::string& text);
// Type code 13: decor paths separated by ",", wildcards allowed.
void ValidateTargetPathList(const std::string& text);
// Type code 14: sound channels or patterns ("*", "SE*", "BGM", "SE007")
// separated by ",".
void ValidateSoundPatternList(const std::string& text);

// "a,b" gives (a, a, b, b); "a,b,c,d" gives (a, b, c, d); "" gives zeros.
void ParseMargins(const std::string& text, int32_t out[4]);
// An int is a valid index; the string "Invalid" is no index.
void ParseTabOrder(const Variant& value, bool& valid, int32_t& index);
// Anchor "( x, y )" then control "{ x, y }" "{ x, y }" and an anchor again,
// repeated: 4, 7, 10 ... points.
void ParseBezierPoints(const std::string& text, std::vector<Point>& out);
// Point "( x, y )" then its tangent "{ x, y }", at least two pairs.
void ParseHermitePoints(const std::string& text, std::vector<Point>& out);
// Points "( x, y )", at least two.
void ParseSplinePoints(const std::string& text, std::vector<Point>& out);
