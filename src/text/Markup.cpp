/*
 * Turns marked-up Shift-JIS text into lists of elements and turns such lists back into text. Parse
 * walks the string: at "<" it has ReadTag collect the name and attributes, which InterpretTag
 * turns into elements, while other bytes become characters, waits or ruby. Style tags change the
 * shared running style and push the old one on a stack, from which CloseTag restores it; these
 * stacks and counters outlive a call, so one text can leave tags open for the next. ParseStatic is
 * the simpler walk for the backlog, sharing ReadTag but keeping just a ruby depth. MarkupToText,
 * with the quoting helpers below it, goes the other way.
 */
#include "text/Markup.h"

#include <cmath>

#include "core/FreeFormScanner.h"
#include "core/OperatorTable.h"
#include "core/String.h"
#include "graphics/ImageCache.h"
#include "graphics/PixelBuffer.h"
#include "script/values/LiteralParser.h"
#include "text/FontDefinitions.h"
#include "text/TextErrors.h"

VisualElement::~VisualElement() = default;
ImageElement::~ImageElement() = default;

StaticImageElement::~StaticImageElement() {
  // The picture is a reference held in the image cache, so it is given back there and not deleted;
  // null means none was taken.
  if (picture != nullptr) GetImageCache().ReleaseImage(picture);
}

CharElement::CharElement(const std::string& t) : text(t) {
  // The casts to unsigned bytes keep values from 0x80 up from being sign-extended. "A" gives
  // 0x0041, and the bytes 0x82 0xA0 give 0x82A0.
  code = static_cast<uint8_t>(t[0]);
  if (t.size() > 1) code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(t[1]));
}

namespace {

// The conditions of the error table with their lines in the three parsers
// (dynamic, typing, backlog); 0 where the condition cannot arise.
enum Condition {
  kCloseParen,
  kCarriageReturn,
  kLineFeed,
  kTabCharacter,
  kRubyFirstScan,
  kRubyEmptyBase,
  kRubyNoKanji,
  kRubyReadingChar,
  kRubyEmptyReading,
  kNotString,
  kNotPath,
  kNotColor,
  kNotInt,
  kNotBool,
  kScaledNegativeInt,
  kScaledNegativePercent,
  kScaledOther,
  kNotCommand,
  kWaitAttribute,
  kSpaceAttribute,
  kBreakAttribute,
  kPrTag,
  kFontFace,
  kFontStyle,
  kFontOther,
  kFontCloseAttribute,
  kTypeMode,
  kTypeOther,
  kTypeCloseMode,
  kTypeCloseAttribute,
  kBoldAttribute,
  kBoldCloseAttribute,
  kItalicAttribute,
  kItalicCloseAttribute,
  kUnderAttribute,
  kUnderCloseAttribute,
  kStrikeAttribute,
  kStrikeCloseAttribute,
  kRubyAttribute,
  kRubyCloseAttribute,
  kImageAttribute,
  kObjectAttribute,
  kSoundAttribute,
  kStopAttribute,
  kUnknownTag,
  kSlashWithoutName,
  kNameNotIdentifier,
  kTagNotClosed,
  kNoEquals,
  kUnexpectedToken,
  // Sizes kLines. The enumerators above index its rows, so a new condition needs its row at the
  // same position in the table.
  kConditionCount
};

// One row per Condition, in enum order; the columns follow the choice made in Fail. A missing row
// would be zero-filled without a compile error, and inserting a row in the wrong place shifts the
// reported line of the conditions after it.
constexpr int kLines[kConditionCount][3] = {
    {105, 0, 0},     {106, 0, 0},     {107, 0, 0},     {108, 0, 0},     {175, 182, 0},   {191, 198, 0},
    {229, 236, 0},   {298, 305, 0},   {314, 321, 0},   {329, 332, 68},  {336, 339, 75},  {354, 357, 0},
    {372, 375, 0},   {426, 429, 0},   {436, 439, 0},   {450, 453, 0},   {466, 469, 0},   {474, 0, 0},
    {501, 494, 0},   {520, 513, 0},   {531, 524, 0},   {537, 0, 0},     {563, 551, 0},   {570, 557, 0},
    {578, 565, 0},   {589, 576, 0},   {600, 587, 0},   {616, 603, 0},   {631, 618, 0},   {634, 621, 0},
    {641, 628, 0},   {655, 642, 0},   {662, 649, 0},   {676, 663, 0},   {683, 670, 0},   {697, 684, 0},
    {704, 691, 0},   {718, 705, 0},   {735, 722, 173}, {746, 733, 187}, {771, 751, 205}, {796, 0, 0},
    {814, 775, 0},   {826, 0, 0},     {836, 787, 217}, {887, 837, 253}, {894, 844, 260}, {903, 863, 269},
    {913, 873, 279}, {951, 912, 288},
};

const OperatorTable& MarkupOperators() {
  // Built once, on first use, and then shared by the scanners that ReadTag creates.
  static OperatorTable table = [] {
    OperatorTable t;
    t.RegisterDefaults();
    return t;
  }();
  return table;
}

bool IsKanjiChar(const MarkupElement* e) {
  // The kind has to be tested before the cast, since the list also holds styles, waits and other
  // elements without text.
  if (e->Kind() != kMarkupChar) return false;
  const auto* c = static_cast<const CharElement*>(e);
  return IsSjisKanjiLeadByte(static_cast<uint8_t>(c->text[0]));
}

// The character at pos (one or two bytes); a lead byte cut off at the end
// of the text is the string routine's fatal report.
std::string CharAt(const std::string& text, size_t pos, size_t& next) {
  char buffer[3];
  next = static_cast<size_t>(GetSjisCharAt(text, static_cast<int>(pos), buffer));
  // By length: a NUL byte is a character too.
  return text.substr(pos, next - pos);
}

}  // namespace

MarkupParser::MarkupParser(MarkupDialect dialect, const MarkupSettings& settings)
    : dialect_(dialect), settings_(settings) {}

void MarkupParser::Fail(int condition) const {
  const int column = dialect_ == MarkupDialect::kDynamic ? 0 : dialect_ == MarkupDialect::kText ? 1 : 2;
  const int source = dialect_ == MarkupDialect::kDynamic ? kSourceDynamicMarkup
                     : dialect_ == MarkupDialect::kText  ? kSourceTextMarkup
                                                         : kSourceStaticMarkup;
  ReportSyntaxError(source, kLines[condition][column]);
}

// ---- Attribute values. ----

std::string MarkupParser::AsString(const Variant& v) const {
  // The kind must match exactly, here and in the helpers below: a number given where a string is
  // wanted is reported, not converted.
  if (v.Kind() != TypeKind::String) Fail(kNotString);
  return v.Text();
}

Path MarkupParser::AsPath(const Variant& v) const {
  if (v.Kind() != TypeKind::String) Fail(kNotPath);
  return Path(CombinePath(settings_.basePath, v.Text()));
}

uint32_t MarkupParser::AsColor(const Variant& v) const {
  if (v.Kind() != TypeKind::Color) Fail(kNotColor);
  return v.ColorValue();
}

int32_t MarkupParser::AsInt(const Variant& v) const {
  if (v.Kind() != TypeKind::Int) Fail(kNotInt);
  return v.IntValue();
}

bool MarkupParser::AsBool(const Variant& v) const {
  if (v.Kind() != TypeKind::Bool) Fail(kNotBool);
  return v.BoolValue();
}

// An Int is taken as an absolute value and base is ignored; a Percent is a share of base, rounded.
// With a base size of 16, 150 percent gives 24. Zero passes, negative values are reported.
int32_t MarkupParser::AsScaled(const Variant& v, int32_t base) const {
  if (v.Kind() == TypeKind::Int) {
    if (v.IntValue() < 0) Fail(kScaledNegativeInt);
    return v.IntValue();
  }
  if (v.Kind() == TypeKind::Percent) {
    if (v.NumberValue() < 0) Fail(kScaledNegativePercent);
    return RoundToInt(base * v.NumberValue() / 100.0);
  }
  Fail(kScaledOther);
}

// ---- Tags. ----

size_t MarkupParser::ReadTag(const std::string& text, size_t pos, std::string& name, Attributes& attributes) {
  // Both this pointer and the scanner look straight into text, and the index returned at the end
  // is a pointer difference from here, so text must stay unchanged while the tag is read.
  const char* base = text.data() + pos;
  FreeFormScanner scanner(base, static_cast<int32_t>(text.size() - pos), false);
  scanner.SetOperatorTable(MarkupOperators());
  std::string token;
  int kind = scanner.Peek(token);
  if (kind == kTokenSymbol && token == "/") {
    scanner.Skip();
    std::string id;
    if (scanner.Peek(id) != kTokenIdentifier) Fail(kSlashWithoutName);
    scanner.Skip();
    // The slash becomes part of the name, so a closing tag is looked up as "/FONT" in the same
    // chain of comparisons as an opening one.
    name = "/" + id;
  } else if (kind == kTokenIdentifier) {
    scanner.Skip();
    name = token;
  } else {
    Fail(kNameNotIdentifier);
  }
  // In the kText dialect one quote is passed over before each attribute name and before the
  // closing ">", as in <FONT "size=20">. Quotes around a value are not touched here, because the
  // value is parsed after the "=" within the same pass.
  const bool skipQuotes = dialect_ == MarkupDialect::kText;
  for (;;) {
    if (skipQuotes) {
      // Blanks before the quote are passed over as the scanner would.
      const char* c = scanner.Cursor();
      while (c < scanner.TextEnd() && (*c == ' ' || *c == '\t')) ++c;
      if (c < scanner.TextEnd() && (*c == '\'' || *c == '"')) {
        scanner.SetPosition(ScanPosition{c + 1, scanner.GetLine()});
      }
    }
    kind = scanner.Peek(token);
    if (kind == kScanEnd) Fail(kTagNotClosed);
    if (kind == kTokenSymbol && !token.empty() && token[0] == '>') {
      // The tag ends at its ">", also where a longer symbol (">=", ">>")
      // begins there: what follows is text again.
      scanner.Skip();
      // Skip has moved past the whole symbol, so the cursor goes back by all but its first
      // character: one byte for ">>", none for a plain ">".
      const char* after = scanner.Cursor() - (token.size() - 1);
      return pos + static_cast<size_t>(after - base);
    }
    if (kind != kTokenIdentifier) Fail(kUnexpectedToken);
    scanner.Skip();
    const std::string attribute = token;
    if (scanner.ExpectSymbol("=") != kScanOk) Fail(kNoEquals);
    Variant value;
    ParseValueExpression(scanner, value, true, false);
    // A repeated attribute replaces the earlier value. The map hands the attributes on sorted by
    // name, not in the order they were written.
    attributes[attribute] = std::move(value);
  }
}

// Must run before the tag changes the running style, because what is saved here is the style
// CloseTag brings back. Both stacks grow together for style tags; RUBY pushes on the tag stack
// alone.
void MarkupParser::OpenStyleTag(int32_t code, MarkupList& out) {
  (void)out;
  styleStack.push_back(running);
  tagStack.push_back(code);
}

// Changes the running style by one attribute. With typeTag the smaller set of TYPE applies, where
// "style" names a character effect; in FONT the same word names an entry of the text style table
// and the effect is called "effect".
void MarkupParser::ApplyFontAttribute(const std::string& name, const Variant& value, bool typeTag) {
  if (typeTag) {
    if (name == "style") {
      running.effect = ParseCharEffect(AsString(value));
    } else if (name == "speed") {
      running.speed = AsScaled(value, settings_.baseSpeed);
    } else if (name == "interval") {
      running.interval = static_cast<uint32_t>(AsScaled(value, settings_.baseInterval));
    } else if (name == "sound") {
      running.sound = AsPath(value);
    } else {
      Fail(kTypeOther);
    }
    return;
  }
  if (name == "color") {
    running.color = AsColor(value);
  } else if (name == "shadow") {
    running.shadow = AsColor(value);
  } else if (name == "rim") {
    running.rim = AsColor(value);
  } else if (name == "size") {
    running.size = AsScaled(value, settings_.baseSize);
  } else if (name == "bold") {
    running.bold = AsBool(value);
  } else if (name == "italic") {
    running.italic = AsBool(value);
  } else if (name == "strike") {
    running.strike = AsBool(value);
  } else if (name == "under") {
    running.under = AsBool(value);
  } else if (name == "face") {
    const std::string face = AsString(value);
    if (!FontDefinitionTable::Instance().IsKnown(face)) Fail(kFontFace);
    running.face = face;
  } else if (name == "style") {
    const std::string style = AsString(value);
    const TextStyleDef* def = TextStyleTable::Instance().Find(style);
    if (def == nullptr) Fail(kFontStyle);
    // Applied on top of what the running style holds by then. As attributes arrive in name order,
    // "color" and "size" have been set before this and "under" comes after it, however the tag was
    // written.
    def->ApplyTo(running);
  } else if (name == "effect") {
    running.effect = ParseCharEffect(AsString(value));
  } else if (name == "speed") {
    running.speed = AsScaled(value, settings_.baseSpeed);
  } else if (name == "interval") {
    running.interval = static_cast<uint32_t>(AsScaled(value, settings_.baseInterval));
  } else if (name == "sound") {
    running.sound = AsPath(value);
  } else {
    Fail(kFontOther);
  }
}

// Compares names exactly, case included. Each branch returns once its element is added, so
// reaching the end means that the dialect does not know the tag.
void MarkupParser::InterpretTag(const std::string& name, const Attributes& attributes, MarkupList& out) {
  const bool dynamic = dialect_ == MarkupDialect::kDynamic;
  auto noAttributes = [&](int condition) {
    if (!attributes.empty()) Fail(condition);
  };
  struct Simple {
    const char* open;
    const char* close;
    int32_t code;
    int openCondition;
    int closeCondition;
  };
  // Drives the four tags that switch on a single flag; the code column also selects the flag in
  // the switch below, where the default case stands for kTagS.
  static const Simple kSimple[] = {
      {"B", "/B", kTagB, kBoldAttribute, kBoldCloseAttribute},
      {"I", "/I", kTagI, kItalicAttribute, kItalicCloseAttribute},
      {"U", "/U", kTagU, kUnderAttribute, kUnderCloseAttribute},
      {"S", "/S", kTagS, kStrikeAttribute, kStrikeCloseAttribute},
  };

  if (name == "WAIT") {
    int32_t time = 0;
    for (const auto& [key, value] : attributes) {
      if (key != "time") Fail(kWaitAttribute);
      time = AsInt(value);
    }
    // A pause is an unsigned count of milliseconds: a negative time would
    // be a pause of weeks, so it is taken as none.
    out.push_back(std::make_unique<WaitElement>(time < 0 ? 0u : static_cast<uint32_t>(time)));
    return;
  }
  if (name == "SPACE") {
    int32_t size = 0;
    for (const auto& [key, value] : attributes) {
      if (key != "size") Fail(kSpaceAttribute);
      size = AsInt(value);
    }
    out.push_back(std::make_unique<SpaceElement>(size));
    return;
  }
  if (name == "BR") {
    noAttributes(kBreakAttribute);
    out.push_back(std::make_unique<BreakElement>());
    return;
  }
  // The dynamic dialect has a condition of its own for PR; in the other dialect handled here the
  // name falls through to the unknown-tag report.
  if (name == "PR" && dynamic) Fail(kPrTag);
  if (name == "FONT") {
    OpenStyleTag(kTagFont, out);
    for (const auto& [key, value] : attributes) ApplyFontAttribute(key, value, false);
    // The element gets a copy of the complete style, not just the change, so a reader of the list
    // needs no stack to know the style in force.
    out.push_back(std::make_unique<StyleElement>(running));
    return;
  }
  if (name == "/FONT") {
    noAttributes(kFontCloseAttribute);
    CloseTag(kTagFont, out);
    return;
  }
  if (name == "TYPE") {
    // TYPE and its closing tag are accepted only while ownerMode is below 500; the default setting
    // of 500 refuses both.
    if (settings_.ownerMode >= 500) Fail(kTypeMode);
    OpenStyleTag(kTagType, out);
    for (const auto& [key, value] : attributes) ApplyFontAttribute(key, value, true);
    out.push_back(std::make_unique<StyleElement>(running));
    return;
  }
  if (name == "/TYPE") {
    if (settings_.ownerMode >= 500) Fail(kTypeCloseMode);
    noAttributes(kTypeCloseAttribute);
    CloseTag(kTagType, out);
    return;
  }
  for (const Simple& s : kSimple) {
    if (name == s.open) {
      noAttributes(s.openCondition);
      OpenStyleTag(s.code, out);
      switch (s.code) {
        case kTagB: running.bold = 1; break;
        case kTagI: running.italic = 1; break;
        case kTagU: running.under = 1; break;
        default: running.strike = 1; break;
      }
      out.push_back(std::make_unique<StyleElement>(running));
      return;
    }
    if (name == s.close) {
      noAttributes(s.closeCondition);
      CloseTag(s.code, out);
      return;
    }
  }
  if (name == "RUBY") {
    // No style is saved for ruby, which is why CloseTag leaves the style stack alone for this
    // code.
    tagStack.push_back(kTagRuby);
    auto ruby = std::make_unique<RubyElement>();
    for (const auto& [key, value] : attributes) {
      if (key != "text") Fail(kRubyAttribute);
      ruby->text = AsString(value);
    }
    out.push_back(std::move(ruby));
    return;
  }
  if (name == "/RUBY") {
    noAttributes(kRubyCloseAttribute);
    CloseTag(kTagRuby, out);
    return;
  }
  if (name == "IMG") {
    auto image = std::make_unique<ImageElement>();
    for (const auto& [key, value] : attributes) {
      if (key == "src") {
        image->path = AsPath(value);
      } else if (dynamic && key == "font_size") {
        image->fontSize = AsBool(value);
      } else if (dynamic && key == "font_color") {
        image->fontColor = AsBool(value);
      } else if (dynamic && key == "font_shape") {
        image->fontShape = AsBool(value);
      } else {
        Fail(kImageAttribute);
      }
    }
    // In the dynamic dialect a picture counts as one character, as an object does below; in the
    // kText dialect it is not counted.
    if (dynamic) ++charCount;
    out.push_back(std::move(image));
    return;
  }
  if (name == "OBJECT" && dynamic) {
    CommandValue command;
    for (const auto& [key, value] : attributes) {
      if (key != "src") Fail(kObjectAttribute);
      if (value.Kind() != TypeKind::Command) Fail(kNotCommand);
      // Copies the command out of the attribute value. A tag without src still yields an element,
      // holding a default-constructed command.
      command = *value.Command();
    }
    ++charCount;
    out.push_back(std::make_unique<ObjectElement>(command));
    return;
  }
  if (name == "SOUND") {
    Path path;
    for (const auto& [key, value] : attributes) {
      if (key != "src") Fail(kSoundAttribute);
      path = AsPath(value);
    }
    out.push_back(std::make_unique<SoundElement>(path));
    return;
  }
  if (name == "W" && dynamic) {
    noAttributes(kStopAttribute);
    // Stops are numbered in order of appearance. The counter belongs to the parser, so numbering
    // goes on across texts parsed with the same one.
    out.push_back(std::make_unique<StopElement>(stopCounter++));
    return;
  }
  Fail(kUnknownTag);
}

// Unwinds from the innermost tag until the wanted code has been closed, so tags opened inside it
// are closed too. For <FONT><B> followed by </FONT>, B is popped first and then FONT, each adding
// a StyleElement with the restored style. A code that is not on the stack, such as 0, empties it.
void MarkupParser::CloseTag(int32_t code, MarkupList& out) {
  while (!tagStack.empty()) {
    const int32_t c = tagStack.back();
    // The range covers the codes 1 to 6, the tags that saved a style; ruby is 7 and lies outside.
    // A new style tag needs a code within this range or its saved style would never be popped.
    if (c >= kTagB && c <= kTagType && !styleStack.empty()) {
      running = styleStack.back();
      styleStack.pop_back();
      out.push_back(std::make_unique<StyleElement>(running));
    }
    if (c == kTagRuby) out.push_back(std::make_unique<RubyEndElement>());
    tagStack.pop_back();
    // Tested after the pop, so the tag that was asked for is closed as well.
    if (c == code) break;
  }
}

// ---- The character loop. ----

void MarkupParser::AppendChar(const std::string& text, size_t& pos, MarkupList& out) {
  size_t next = 0;
  out.push_back(std::make_unique<CharElement>(CharAt(text, pos, next)));
  ++charCount;
  pos = next;
}

// Handles both short forms and returns the index where parsing goes on. The ruby code pushed first
// lets CloseTag write the RubyEndElement at the end, as for the long tag.
size_t MarkupParser::ParseRubyShorthand(const std::string& text, size_t pos, MarkupList& out) {
  // pos is at "(".
  tagStack.push_back(kTagRuby);
  auto ruby = std::make_unique<RubyElement>();
  const size_t start = pos + 1;
  if (start >= text.size()) Fail(kRubyEmptyBase);
  // First scan: what stands before "/" or ")".
  std::string collected;
  size_t p = start;
  bool formB = false;
  // This scan decides the form by which of "/" and ")" comes first. If neither does, the text is
  // treated as a base without reading and is reported further down as an empty reading.
  while (p < text.size()) {
    const char c = text[p];
    if (c == '/') break;
    if (c == ')') {
      formB = true;
      break;
    }
    if (c == '<' || c == ',' || c == '.' || c == '(') Fail(kRubyFirstScan);
    // The character after "&" is collected without the tests above, so "&/" puts a slash into the
    // base and does not end it.
    if (c == '&') {
      ++p;
      if (p >= text.size()) break;
    }
    size_t next = 0;
    collected += CharAt(text, p, next);
    p = next;
  }
  if (collected.empty()) Fail(kRubyEmptyBase);

  if (formB) {
    // kanji(reading): the ruby goes over the kanji just before.
    if (out.empty() || !IsKanjiChar(out.back().get())) Fail(kRubyNoKanji);
    // Walks back to the first kanji of the run. For the elements "a", K, K the index goes from 2
    // to 1, and the list becomes "a", ruby, K, K, ruby end. A style, wait or other element stops
    // the walk; since Parse begins by adding a StyleElement, the run cannot reach into an earlier
    // text.
    size_t first = out.size() - 1;
    while (first > 0 && IsKanjiChar(out[first - 1].get())) --first;
    ruby->text = collected;
    // The kanji are already in the list and counted, so the ruby element is slipped in before them
    // and charCount stays as it is.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(first), std::move(ruby));
    CloseTag(kTagRuby, out);
    return p + 1;
  }

  // (base/reading)
  RubyElement* element = ruby.get();
  // The raw pointer stays valid after this move and while the list grows, because the vector moves
  // its owning pointers, not the elements themselves.
  out.push_back(std::move(ruby));
  // Second pass over the base, now adding its characters to the list and to charCount. The reading
  // that follows is gathered as a plain string and is not counted.
  p = start;
  while (p < text.size() && text[p] != '/') {
    if (text[p] == '&') {
      ++p;
      if (p >= text.size()) break;
    }
    AppendChar(text, p, out);
  }
  std::string reading;
  if (p < text.size()) ++p;  // "/"
  while (p < text.size() && text[p] != ')') {
    const char c = text[p];
    if (c == '<' || c == ',' || c == '.' || c == '(' || c == '/') Fail(kRubyReadingChar);
    if (c == '&') {
      ++p;
      if (p >= text.size()) break;
    }
    size_t next = 0;
    reading += CharAt(text, p, next);
    p = next;
  }
  if (reading.empty()) Fail(kRubyEmptyReading);
  // Set this late because the reading stands after the base, while the ruby element has to precede
  // the base characters in the list.
  element->text = reading;
  CloseTag(kTagRuby, out);
  // A reading that runs to the end of the text without ")" is accepted; the index is then the text
  // size, which ends the loop in Parse.
  return p < text.size() ? p + 1 : p;
}

void MarkupParser::Parse(const std::string& text, MarkupList& out, int32_t initialWait, bool closeAll) {
  // Taken before the StyleElement is added, which would make the list non-empty in each case.
  const bool wasEmpty = out.empty();
  out.push_back(std::make_unique<StyleElement>(running));
  if (initialWait != 0 && (dialect_ != MarkupDialect::kDynamic || wasEmpty))
    out.push_back(std::make_unique<WaitElement>(static_cast<uint32_t>(initialWait)));
  const bool dynamic = dialect_ == MarkupDialect::kDynamic;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '<') {
      std::string name;
      Attributes attributes;
      pos = ReadTag(text, pos + 1, name, attributes);
      InterpretTag(name, attributes, out);
    } else if (c == ',') {
      out.push_back(std::make_unique<WaitElement>(static_cast<uint32_t>(settings_.longWait)));
      ++pos;
    } else if (c == '.') {
      out.push_back(std::make_unique<WaitElement>(static_cast<uint32_t>(settings_.shortWait)));
      ++pos;
    } else if (c == '(' && (dynamic || settings_.ownerMode >= 400)) {
      pos = ParseRubyShorthand(text, pos, out);
    } else if (dynamic && c == ')') {
      // The ")" of a ruby is consumed by ParseRubyShorthand, so one that arrives here has no
      // partner. Written as "&)" it is a plain character.
      Fail(kCloseParen);
    } else if (dynamic && c == '\r') {
      Fail(kCarriageReturn);
    } else if (dynamic && c == '\n') {
      Fail(kLineFeed);
    } else if (dynamic && c == '\t') {
      Fail(kTabCharacter);
    } else {
      if (c == '&') {
        ++pos;
        // A lone "&" at the very end escapes nothing.
        if (pos >= text.size()) break;
      }
      AppendChar(text, pos, out);
    }
  }
  // Without closeAll the open tags and the running style stay in the parser and carry over to the
  // next text.
  if (closeAll) CloseTag(0, out);
}

// ---- The backlog's dialect. ----

void MarkupParser::InterpretStaticTag(const std::string& name, const Attributes& attributes,
                                      StaticMarkupList& out) {
  if (name == "BR") {
    out.push_back(std::make_unique<StaticBreakElement>());
    return;
  }
  if (name == "RUBY") {
    // With ruby switched off both tags vanish without their attributes being checked, and the base
    // between them is kept as ordinary characters.
    if (!settings_.rubyEnabled) return;
    ++staticRubyDepth_;
    std::string text;
    for (const auto& [key, value] : attributes) {
      if (key != "text") Fail(kRubyAttribute);
      text = AsString(value);
    }
    out.push_back(std::make_unique<StaticRubyElement>(text));
    return;
  }
  if (name == "/RUBY") {
    if (!settings_.rubyEnabled) return;
    if (!attributes.empty()) Fail(kRubyCloseAttribute);
    // Only one code exists, so a close ends the innermost open RUBY.
    if (staticRubyDepth_ > 0) {
      --staticRubyDepth_;
      out.push_back(std::make_unique<StaticRubyEndElement>());
    }
    return;
  }
  if (name == "IMG") {
    Path path;
    for (const auto& [key, value] : attributes) {
      if (key != "src") Fail(kImageAttribute);
      path = AsPath(value);
    }
    out.push_back(std::make_unique<StaticImageElement>(path));
    return;
  }
  Fail(kUnknownTag);
}

// Only "<" and "&" have a meaning here; commas, full stops and parentheses are plain characters.
// MarkupToText relies on this when it decides what to escape.
void MarkupParser::ParseStatic(const std::string& text, StaticMarkupList& out) {
  staticRubyDepth_ = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '<') {
      std::string name;
      Attributes attributes;
      pos = ReadTag(text, pos + 1, name, attributes);
      InterpretStaticTag(name, attributes, out);
      continue;
    }
    if (c == '&') {
      ++pos;
      if (pos >= text.size()) break;
    }
    uint16_t code = 0;
    // Fills code and returns the index of the next character.
    pos = static_cast<size_t>(GetSjisCodeAt(text, static_cast<int>(pos), code));
    out.push_back(std::make_unique<StaticCharElement>(code));
    ++charCount;
  }
  // Each RUBY still open gets its end element, so starts and ends balance within one text.
  for (; staticRubyDepth_ > 0; --staticRubyDepth_) out.push_back(std::make_unique<StaticRubyEndElement>());
}

// ---- Writing back. ----

std::string QuoteMarkupString(const std::string& text, char preferred) {
  bool hasSingle = false, hasDouble = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsSjisLeadByte(c)) {
      ++i;
      continue;
    }
    hasSingle |= c == '\'';
    hasDouble |= c == '"';
  }
  const char other = preferred == '"' ? '\'' : '"';
  const bool hasPreferred = preferred == '"' ? hasDouble : hasSingle;
  const bool hasOther = preferred == '"' ? hasSingle : hasDouble;
  // Changes to the other quote only if that avoids escaping altogether. With a preferred single
  // quote, it's is put in double quotes; a text with both kinds stays in single quotes, and its
  // single quotes get a backslash.
  const char quote = hasPreferred && !hasOther ? other : preferred;
  std::string out(1, quote);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    // A lead byte at the very end has no trail byte to copy and is written like a one-byte
    // character.
    if (IsSjisLeadByte(c) && i + 1 < text.size()) {
      out.append(text, i, 2);  // the trail byte may be a "\": copied as it is
      ++i;
      continue;
    }
    if (c == static_cast<uint8_t>(quote) || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  out += quote;
  return out;
}

namespace {
// Steps over two-byte characters as a unit, since a trail byte can have the value of a backslash
// (0x83 0x5C is one character) and changing it would spoil the name.
std::string ForwardSlashes(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (IsSjisLeadByte(static_cast<uint8_t>(out[i]))) {
      ++i;
    } else if (out[i] == '\\') {
      out[i] = '/';
    }
  }
  return out;
}
}  // namespace

std::string MarkupToText(const MarkupList& elements, size_t from, size_t to, bool withBreaks) {
  std::string out;
  // An end beyond the list is cut back to its size, and a range with from at or past the end gives
  // an empty string.
  to = std::min(to, elements.size());
  for (size_t i = from; i < to; ++i) {
    const MarkupElement* e = elements[i].get();
    switch (e->Kind()) {
      case kMarkupChar: {
        const std::string& t = static_cast<const CharElement*>(e)->text;
        // The elements hold Shift-JIS bytes, so the full-width space matches only when the
        // compiler stores this literal in Shift-JIS too.
        if (!withBreaks && (t == " " || t == "　")) break;
        // These are the two characters ParseStatic treats specially, so escaping them is enough; a
        // comma that was escaped in the source goes out bare.
        if (t == "<" || t == "&") out += '&';
        out += t;
        break;
      }
      case kMarkupBreak:
        if (withBreaks) out += "<BR>";
        break;
      case kMarkupImage:
        out += "<IMG src=" + QuoteMarkupString(ForwardSlashes(static_cast<const ImageElement*>(e)->path.RelativeString()), '"') +
               ">";
        break;
      case kMarkupRuby:
        out += "<RUBY text=" + QuoteMarkupString(static_cast<const RubyElement*>(e)->text, '\'') + ">";
        break;
      case kMarkupRubyEnd:
        out += "</RUBY>";
        break;
      case kMarkupObject:
        out += "<OBJECT src=" + static_cast<const ObjectElement*>(e)->command.ToString() + ">";
        break;
      // Styles, waits, sounds, spaces and stops leave no trace in the log text.
      default:
        break;
    }
  }
  return out;
}

std::string WrapLogBracket(const std::string& text, int32_t bracket) {
  switch (bracket) {
    case 2: return "　" + text;
    case 3: return "「" + text + "」";
    case 4: return "『" + text + "』";
    case 5: return "（" + text + "）";
    case 6: return "［" + text + "］";
    // The quotes carry "&" because the result is still mark-up: once parsed, the escape is gone
    // and the bare quote remains. Codes without a case, 1 among them, return the text unchanged.
    case 7: return " &'" + text + "&'";
    case 8: return " &\"" + text + "&\"";
    default: return text;
  }
}
