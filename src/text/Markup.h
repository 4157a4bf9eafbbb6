#pragma once
// The text mark-up: Shift-JIS characters, a few characters with a meaning
// of their own ("&" escapes the next character; "," and "." pause; "("
// opens ruby), and tags in angle brackets. Each text decor parses it into
// an ordered list of elements; the three decors accept different subsets
// (the dialects below), and the dynamic and typing decors write their
// elements back as the subset the backlog's decor reads.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "graphics/PixelBuffer.h"
#include "graphics/Rect.h"
#include "script/values/CommandValue.h"
#include "script/values/Variant.h"
#include "text/TextStyle.h"

class PixelBuffer;

// ---- Elements of the dynamic and typing decors. ----
enum MarkupKind : int32_t {
  kMarkupChar = 1,
  kMarkupStyle = 2,
  kMarkupWait = 3,
  kMarkupBreak = 4,
  kMarkupImage = 5,
  kMarkupSound = 6,
  kMarkupRuby = 7,
  kMarkupRubyEnd = 8,
  kMarkupSpace = 9,
  kMarkupObject = 10,
  kMarkupStop = 11,
  kMarkupLog = 12,
  kMarkupSegmentStart = 13,
  kMarkupSegmentEnd = 14,
};

class MarkupElement {
 public:
  virtual ~MarkupElement() = default;
  virtual int32_t Kind() const = 0;
};

// What is laid out and drawn: characters, pictures and objects.
class VisualElement : public MarkupElement {
 public:
  ~VisualElement() override;
  RectI box;
  RectI shadowBox;
  // The dynamic decor's measures: the cell layout gave the element, the
  // space it takes along and across the line, and where its image starts
  // relative to the cell.
  RectI cell;
  int32_t advanceWidth = 0;
  int32_t advanceHeight = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t ascent = 0;
  int32_t descent = 0;
  // The finished picture and blurred shadow (dynamic decor): a character's
  // are shared with every element that shows it the same way (GlyphPictures).
  std::shared_ptr<const PixelBuffer> glyph;
  std::shared_ptr<const PixelBuffer> shadow;
};

class CharElement : public VisualElement {
 public:
  explicit CharElement(const std::string& text);
  int32_t Kind() const override { return kMarkupChar; }
  std::string text;   // one or two bytes
  uint16_t code = 0;  // lead byte high
};

class StyleElement : public MarkupElement {
 public:
  explicit StyleElement(const TextStyle& s) : style(s) {}
  int32_t Kind() const override { return kMarkupStyle; }
  TextStyle style;
};

class WaitElement : public MarkupElement {
 public:
  explicit WaitElement(uint32_t m) : ms(m) {}
  int32_t Kind() const override { return kMarkupWait; }
  uint32_t ms;
};

class BreakElement : public MarkupElement {
 public:
  int32_t Kind() const override { return kMarkupBreak; }
};

class ImageElement : public VisualElement {
 public:
  ~ImageElement() override;
  int32_t Kind() const override { return kMarkupImage; }
  Path path;
  bool fontSize = false;
  bool fontColor = false;
  bool fontShape = false;
  std::unique_ptr<PixelBuffer> picture;  // loaded by the layout
};

class SoundElement : public MarkupElement {
 public:
  explicit SoundElement(const Path& p) : path(p) {}
  int32_t Kind() const override { return kMarkupSound; }
  Path path;
};

class RubyElement : public MarkupElement {
 public:
  int32_t Kind() const override { return kMarkupRuby; }
  std::string text;
  std::string childName;  // set by the layout
};

class RubyEndElement : public MarkupElement {
 public:
  int32_t Kind() const override { return kMarkupRubyEnd; }
};

class SpaceElement : public MarkupElement {
 public:
  explicit SpaceElement(int32_t s) : size(s) {}
  int32_t Kind() const override { return kMarkupSpace; }
  int32_t size;
};

class ObjectElement : public VisualElement {
 public:
  explicit ObjectElement(const CommandValue& c) : command(c) {}
  int32_t Kind() const override { return kMarkupObject; }
  CommandValue command;
  std::string childName;
  // What the child and its subtree covered, relative to the child's
  // position, when it was built: the room the object takes in the line.
  RectI screenRect;
};

class StopElement : public MarkupElement {
 public:
  explicit StopElement(int32_t n) : number(n) {}
  int32_t Kind() const override { return kMarkupStop; }
  int32_t number;
  bool released = false;
  int32_t held = 0;
};

using MarkupList = std::vector<std::unique_ptr<MarkupElement>>;

// ---- Elements of the backlog's decor. ----
enum StaticMarkupKind : int32_t {
  kStaticChar = 1,
  kStaticImage = 2,
  kStaticBreak = 3,
  kStaticRuby = 4,
  kStaticRubyEnd = 5,
};

class StaticMarkupElement {
 public:
  virtual ~StaticMarkupElement() = default;
  virtual int32_t Kind() const = 0;
  RectI rect;  // written by the layout
};

class StaticCharElement : public StaticMarkupElement {
 public:
  explicit StaticCharElement(uint16_t c) : code(c) {}
  int32_t Kind() const override { return kStaticChar; }
  uint16_t code;
};

class StaticImageElement : public StaticMarkupElement {
 public:
  explicit StaticImageElement(const Path& p) : path(p) {}
  ~StaticImageElement() override;
  int32_t Kind() const override { return kStaticImage; }
  Path path;
  PixelBuffer* picture = nullptr;  // a reference held in the image cache
};

class StaticBreakElement : public StaticMarkupElement {
 public:
  int32_t Kind() const override { return kStaticBreak; }
};

class StaticRubyElement : public StaticMarkupElement {
 public:
  explicit StaticRubyElement(const std::string& t) : text(t) {}
  int32_t Kind() const override { return kStaticRuby; }
  std::string text;
  std::string name;  // set by the layout
};

class StaticRubyEndElement : public StaticMarkupElement {
 public:
  int32_t Kind() const override { return kStaticRubyEnd; }
};

using StaticMarkupList = std::vector<std::unique_ptr<StaticMarkupElement>>;

// ---- The parser. ----
enum class MarkupDialect { kDynamic, kText, kStatic };

// Source-file ids of the three parsers' reports.
enum : int {
  kSourceDynamicMarkup = 20040,
  kSourceStaticMarkup = 20098,
  kSourceTextMarkup = 20109,
};

// Tag codes on the tag stack.
enum : int32_t {
  kTagB = 1,
  kTagI = 2,
  kTagS = 3,
  kTagU = 4,
  kTagFont = 5,
  kTagType = 6,
  kTagRuby = 7,
  kTagStaticRuby = 1,
};

// What a parse reads of its decor.
struct MarkupSettings {
  int32_t ownerMode = 500;
  int32_t shortWait = 100;
  int32_t longWait = 500;
  int32_t baseSize = 16;
  int32_t baseSpeed = 200;
  int32_t baseInterval = 100;
  std::string basePath;     // sources are made paths against it
  bool rubyEnabled = true;  // the backlog's parser only
};

class MarkupParser {
 public:
  MarkupParser(MarkupDialect dialect, const MarkupSettings& settings);

  // Appends the elements of the text: a StyleElement with the running
  // style, then a WaitElement of the initial wait when it is not 0 (in the
  // dynamic dialect only when the list was empty), then the text. With
  // closeAll every open tag is closed at the end. Errors are fatal
  // "Sintax Error" reports with the dialect's source-file id.
  void Parse(const std::string& text, MarkupList& out, int32_t initialWait, bool closeAll);
  // The backlog's dialect: appends the elements and closes every open RUBY.
  void ParseStatic(const std::string& text, StaticMarkupList& out);
  // Closes tags down to (and including) the code; 0 closes everything.
  void CloseTag(int32_t code, MarkupList& out);

  MarkupSettings& Settings() { return settings_; }

  // The parser state the decor keeps between texts.
  TextStyle running;
  std::deque<int32_t> tagStack;
  std::deque<TextStyle> styleStack;
  int32_t charCount = 0;
  int32_t stopCounter = 0;

 private:
  using Attributes = std::map<std::string, Variant>;
  [[noreturn]] void Fail(int condition) const;
  // Reads a tag starting at text[pos] (just after "<"); returns the index
  // just after its ">".
  size_t ReadTag(const std::string& text, size_t pos, std::string& name, Attributes& attributes);
  void InterpretTag(const std::string& name, const Attributes& attributes, MarkupList& out);
  void InterpretStaticTag(const std::string& name, const Attributes& attributes, StaticMarkupList& out);
  size_t ParseRubyShorthand(const std::string& text, size_t pos, MarkupList& out);
  void OpenStyleTag(int32_t code, MarkupList& out);
  void ApplyFontAttribute(const std::string& name, const Variant& value, bool typeTag);
  void AppendChar(const std::string& text, size_t& pos, MarkupList& out);

  std::string AsString(const Variant& v) const;
  Path AsPath(const Variant& v) const;
  uint32_t AsColor(const Variant& v) const;
  int32_t AsInt(const Variant& v) const;
  bool AsBool(const Variant& v) const;
  int32_t AsScaled(const Variant& v, int32_t base) const;

  MarkupDialect dialect_;
  MarkupSettings settings_;
  int32_t staticRubyDepth_ = 0;
};

// ---- Writing back. ----
// The log form of elements [from, to): "<" and "&" escaped; without breaks
// ASCII and full-width spaces are left out and BR writes nothing; pictures
// as "<IMG src=\"...\">" relative to the base folder with "/"; ruby as
// "<RUBY text='...'>" ... "</RUBY>"; ruby texts and picture paths are
// quoted so that the backlog's parser reads them back exactly; objects as
// "<OBJECT src=...>".
std::string MarkupToText(const MarkupList& elements, size_t from, size_t to, bool withBreaks);
// Wraps a log text in the bracket of a log-bracket code (1 None .. 8 DQuote).
std::string WrapLogBracket(const std::string& text, int32_t bracket);
// The text as a quoted mark-up value that reads back exactly: in the
// preferred quotes, else in the other ones when only the preferred occur in
// the text, else in the preferred with "\" before each of them; a one-byte
// "\" always gets a "\" before it (a trail byte never does).
std::string QuoteMarkupString(const std::string& text, char preferred);
