/*
 * Checks the text markup parser by flattening its element lists into short strings and comparing
 * those, or by matching the id and line shown in the error box. Most texts go through a fixture
 * helper that builds a new parser for one dialect and hands the list to the matching describe
 * function. Tests that need parser state, such as a tag left open for the next text, build their
 * own parser and call it again. The style and font tables are shared by the whole process, so the
 * fixture empties them around each test.
 */
#include "text/Markup.h"

#include <gtest/gtest.h>

#include "core/Error.h"
#include "core/String.h"
#include "text/FontDefinitions.h"
#include "text/TextStyle.h"
#include "text/text_support.h"

namespace {

// A compact picture of an element list: "S" style, "c:x" character,
// "W500" wait, "BR", "IMG:path", "SND:path", "R:text", "/R", "SP4",
// "OBJ", "STOP0".
std::string Describe(const MarkupList& list) {
  // Each cast relies on Kind() naming the element's real type, because static_cast checks nothing
  // at run time. A new kind needs both the right case and the right cast.
  std::string out;
  for (const auto& e : list) {
    if (!out.empty()) out += ' ';
    switch (e->Kind()) {
      case kMarkupChar: out += "c:" + static_cast<CharElement*>(e.get())->text; break;
      case kMarkupStyle: out += "S"; break;
      case kMarkupWait: out += "W" + std::to_string(static_cast<WaitElement*>(e.get())->ms); break;
      case kMarkupBreak: out += "BR"; break;
      case kMarkupImage: out += "IMG:" + static_cast<ImageElement*>(e.get())->path.Text(); break;
      case kMarkupSound: out += "SND:" + static_cast<SoundElement*>(e.get())->path.Text(); break;
      case kMarkupRuby: out += "R:" + static_cast<RubyElement*>(e.get())->text; break;
      case kMarkupRubyEnd: out += "/R"; break;
      case kMarkupSpace: out += "SP" + std::to_string(static_cast<SpaceElement*>(e.get())->size); break;
      case kMarkupObject: out += "OBJ"; break;
      case kMarkupStop: out += "STOP" + std::to_string(static_cast<StopElement*>(e.get())->number); break;
      // An unlisted kind becomes "?", so an unexpected element shows up as a mismatch in the
      // compared strings instead of vanishing.
      default: out += "?"; break;
    }
  }
  return out;
}

// The backlog dialect has its own element family. Its characters hold a Shift_JIS code rather than
// text, so the code is turned back into a string before it can be compared with a literal.
std::string DescribeStatic(const StaticMarkupList& list) {
  std::string out;
  for (const auto& e : list) {
    if (!out.empty()) out += ' ';
    switch (e->Kind()) {
      case kStaticChar: out += "c:" + StringFromSjisCode(static_cast<StaticCharElement*>(e.get())->code); break;
      case kStaticImage: out += "IMG:" + static_cast<StaticImageElement*>(e.get())->path.Text(); break;
      case kStaticBreak: out += "BR"; break;
      case kStaticRuby: out += "R:" + static_cast<StaticRubyElement*>(e.get())->text; break;
      case kStaticRubyEnd: out += "/R"; break;
      default: out += "?"; break;
    }
  }
  return out;
}

class MarkupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texttest::ResetBoxes();
    // A style inserted by one test, such as "Big", would otherwise still be found by name in the
    // next. Clearing on both sides also covers tests that do not use this fixture.
    TextStyleTable::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
  }
  void TearDown() override {
    TextStyleTable::Instance().Clear();
    FontDefinitionTable::Instance().Clear();
  }
  // The default owner mode of 500 has the typing dialect's ruby shorthand on and TYPE refused.
  // Tests pass 399, 400 or 499 to stand on a chosen side of those two limits.
  MarkupList Parse(MarkupDialect d, const std::string& text, int32_t ownerMode = 500) {
    MarkupSettings s;
    s.ownerMode = ownerMode;
    MarkupParser parser(d, s);
    MarkupList out;
    // The 0 asks for no opening wait. The final true closes whatever the text left open, which is
    // why expected strings can end with an extra "S" or "/R".
    parser.Parse(text, out, 0, true);
    return out;
  }
  std::string Dyn(const std::string& text) { return Describe(Parse(MarkupDialect::kDynamic, text)); }
  std::string Txt(const std::string& text, int32_t ownerMode = 500) {
    return Describe(Parse(MarkupDialect::kText, text, ownerMode));
  }
  // ParseStatic writes no leading style element, so these strings start directly with the first
  // character or tag.
  std::string Stat(const std::string& text, bool ruby = true) {
    MarkupSettings s;
    s.rubyEnabled = ruby;
    MarkupParser parser(MarkupDialect::kStatic, s);
    StaticMarkupList out;
    parser.ParseStatic(text, out);
    return DescribeStatic(out);
  }
  // The source-file id and line of the Sintax Error a parse reports.
  void ExpectError(MarkupDialect d, const std::string& text, int source, int line, int32_t ownerMode = 500) {
    // Emptying the boxes first makes the check below judge the box of this parse, not one left by
    // an earlier case in the same test.
    texttest::ResetBoxes();
    if (d == MarkupDialect::kStatic) {
      EXPECT_THROW(Stat(text), CException_Internal) << text;
    } else {
      EXPECT_THROW(Parse(d, text, ownerMode), CException_Internal) << text;
    }
    EXPECT_TRUE(texttest::LastBoxIs("Sintax Error", source, line)) << text << " -> " << texttest::LastBox();
  }
};

TEST_F(MarkupTest, PausesAndEscapes) {
  // A comma becomes a wait of 500 ms and a full stop one of 100 ms, and neither leaves a character
  // behind. The backlog dialect keeps both as characters.
  EXPECT_EQ(Dyn("a,b.c"), "S c:a W500 c:b W100 c:c");
  EXPECT_EQ(Txt("a,b.c"), "S c:a W500 c:b W100 c:c");
  EXPECT_EQ(Stat("a,b.c"), "c:a c:, c:b c:. c:c");
  // The full-width pause marks are ordinary characters.
  EXPECT_EQ(Dyn("あ、い。"), "S c:あ c:、 c:い c:。");
  // The "&" makes the "<" literal, so no tag opens and B, R and ">" follow as plain characters.
  EXPECT_EQ(Dyn("&<BR>"), "S c:< c:B c:R c:>");
  EXPECT_EQ(Stat("&<BR>"), "c:< c:B c:R c:>");
  EXPECT_EQ(Dyn("&&"), "S c:&");
  EXPECT_EQ(Dyn("&,"), "S c:,");
  // An "&" at the very end has nothing to escape and disappears.
  EXPECT_EQ(Dyn("a&"), "S c:a");
  // The explicit length of 3 keeps the bytes from the NUL on, which a plain literal would lose.
  // The four elements are the leading style and three characters.
  EXPECT_EQ(Parse(MarkupDialect::kText, std::string("a\0b", 3)).size(), 4u);  // a NUL is a character
  // A trail byte equal to "<" or "&"... never starts a tag: "ソ" is 0x83 0x5C.
  EXPECT_EQ(Dyn("ソ<BR>"), "S c:ソ BR");
}

TEST_F(MarkupTest, ControlCharactersAndParentheses) {
  // In the dynamic dialect a ")" that closes nothing and the control characters are errors, each
  // with its own line. The other two dialects take the same input as characters.
  ExpectError(MarkupDialect::kDynamic, "a)b", 20040, 105);
  ExpectError(MarkupDialect::kDynamic, "a\rb", 20040, 106);
  ExpectError(MarkupDialect::kDynamic, "a\nb", 20040, 107);
  ExpectError(MarkupDialect::kDynamic, "a\tb", 20040, 108);
  EXPECT_EQ(Txt("a)\r\n\t"), "S c:a c:) c:\r c:\n c:\t");
  EXPECT_EQ(Stat("(a)\n"), "c:( c:a c:) c:\n");
  // Below owner mode 400 the typing decor reads "(" as a character.
  EXPECT_EQ(Txt("漢字(かんじ)", 399), "S c:漢 c:字 c:( c:か c:ん c:じ c:)");
  // At exactly 400 the kanji run before "(" becomes the ruby base and the text in parentheses its
  // reading, so the parentheses themselves leave no elements.
  EXPECT_EQ(Txt("漢字(かんじ)", 400), "S R:かんじ c:漢 c:字 /R");
}

TEST_F(MarkupTest, ScaledSizesAndAttributeTypes) {
  MarkupSettings s;
  MarkupParser p(MarkupDialect::kDynamic, s);
  MarkupList out;
  // Percentages scale a base value: 150% of 16 gives 24 and 50% of 200 gives 100, while the bare
  // 25 is taken as it is. With the closing flag false the list ends at "x", hence three elements.
  p.Parse("<FONT size=150% speed=50% interval=25>x", out, 0, false);
  ASSERT_EQ(out.size(), 3u);
  const TextStyle& st = static_cast<StyleElement*>(out[1].get())->style;
  EXPECT_EQ(st.size, 24);
  EXPECT_EQ(st.speed, 100);
  EXPECT_EQ(st.interval, 25u);
  // Halves round up: 16 x 15.625% = 2.5.
  MarkupList out2;
  // The parser still has the first FONT open with size 24, yet the percentage is taken of 16. Of
  // 24 it would be 3.75 and round to 4, not 3.
  p.Parse("<FONT size=15.625%>", out2, 0, true);
  EXPECT_EQ(static_cast<StyleElement*>(out2[1].get())->style.size, 3);

  // The two numbers are the lines each dialect reports for the same text. Cases that share a
  // number, such as size=1.5 and size='a', fail at the same check.
  struct Case {
    const char* text;
    int dyn;
    int txt;
  } cases[] = {
      {"<FONT size=-1>", 436, 439},
      {"<FONT size=-5%>", 450, 453},
      {"<FONT size=1.5>", 466, 469},
      {"<FONT size='a'>", 466, 469},
      {"<FONT color=1>", 354, 357},
      {"<FONT bold=1>", 426, 429},
      {"<FONT face=1>", 329, 332},
      {"<FONT sound=1>", 336, 339},
      {"<WAIT time='x'>", 372, 375},
      {"<WAIT time=1 x=2>", 501, 494},
      {"<SPACE size=1 t=2>", 520, 513},
      {"<BR x=1>", 531, 524},
      {"<FONT x=1>", 578, 565},
      {"<FONT style='Nope'>", 570, 557},
      {"</FONT x=1>", 589, 576},
      {"<TYPE speed=1>", 600, 587},
      {"</TYPE>", 631, 618},
      {"<B x=1>", 641, 628},
      {"</B x=1>", 655, 642},
      {"<I x=1>", 662, 649},
      {"</I x=1>", 676, 663},
      {"<U x=1>", 683, 670},
      {"</U x=1>", 697, 684},
      {"<S x=1>", 704, 691},
      {"</S x=1>", 718, 705},
      {"<RUBY x='a'>", 735, 722},
      {"<RUBY text=1>", 329, 332},
      {"</RUBY x=1>", 746, 733},
      {"<IMG x='a'>", 771, 751},
      {"<SOUND x='a'>", 814, 775},
      {"<NOPE>", 836, 787},
      {"<b>", 836, 787},
      {"</1>", 887, 837},
      {"<1>", 894, 844},
      {"<>", 894, 844},
      {"<B", 903, 863},
      {"<FONT size", 913, 873},
      {"<FONT size 1>", 913, 873},
      {"<FONT 1=2>", 951, 912},
      {"<FONT ,>", 951, 912},
  };
  for (const Case& c : cases) {
    ExpectError(MarkupDialect::kDynamic, c.text, 20040, c.dyn);
    ExpectError(MarkupDialect::kText, c.text, 20109, c.txt);
  }
  // Tags only one dialect knows.
  ExpectError(MarkupDialect::kDynamic, "<PR>", 20040, 537);
  ExpectError(MarkupDialect::kText, "<PR>", 20109, 787);
  ExpectError(MarkupDialect::kText, "<OBJECT src=@A()>", 20109, 787);
  ExpectError(MarkupDialect::kText, "<W>", 20109, 787);
  ExpectError(MarkupDialect::kDynamic, "<W x=1>", 20040, 826);
  ExpectError(MarkupDialect::kDynamic, "<OBJECT x=1>", 20040, 796);
  ExpectError(MarkupDialect::kDynamic, "<OBJECT src=1>", 20040, 474);
  // The dynamic dialect accepts font_size on IMG. Here it fails at 751, just like the unknown
  // attribute x.
  ExpectError(MarkupDialect::kText, "<IMG font_size=true>", 20109, 751);
  ExpectError(MarkupDialect::kDynamic, "<TYPE x=1>", 20040, 600);
  // At owner mode 500 TYPE is refused whatever its attributes are, so speed=1 and x=1 both report
  // 600. At 499 the tag itself passes and the unknown attribute fails at 616.
  ExpectError(MarkupDialect::kDynamic, "<TYPE x=1>", 20040, 616, 499);
  ExpectError(MarkupDialect::kText, "<TYPE x=1>", 20109, 603, 499);
  ExpectError(MarkupDialect::kText, "</TYPE x=1>", 20109, 621, 499);
  ExpectError(MarkupDialect::kDynamic, "</TYPE x=1>", 20040, 634, 499);
}

TEST_F(MarkupTest, TheTypingParserSkipsQuotesAroundAttributes) {
  // The quotes are passed over and size=20 is read between them. The last S is FONT being closed
  // at the end of the text.
  EXPECT_EQ(Txt("<FONT 'size=20'>a"), "S S c:a S");
  ExpectError(MarkupDialect::kDynamic, "<FONT 'size=20'>a", 20040, 951);
}

TEST_F(MarkupTest, StyleAttributesApplyInNameOrder) {
  // The given flags mark the fields a definition sets. Only size and under are marked here, so
  // these are the two fields where "Big" can compete with an attribute.
  std::unique_ptr<TextStyleDef> big(new TextStyleDef);
  big->style.size = 40;
  big->given[kStyleSize] = 1;
  big->style.under = 1;
  big->given[kStyleUnder] = 1;
  TextStyleTable::Instance().Insert("Big", std::move(big));
  // By name, size comes before style, so 20 is set first and then replaced by the 40 of "Big".
  MarkupList a = Parse(MarkupDialect::kDynamic, "<FONT size=20 style='Big'>x");
  EXPECT_EQ(static_cast<StyleElement*>(a[1].get())->style.size, 40);  // style wins
  MarkupList b = Parse(MarkupDialect::kDynamic, "<FONT under=false style='Big'>x");
  EXPECT_EQ(static_cast<StyleElement*>(b[1].get())->style.under, 0);  // under comes after style
  // TYPE's style names a character effect.
  MarkupList c = Parse(MarkupDialect::kDynamic, "<TYPE style='Fade' speed=10>x", 499);
  EXPECT_EQ(static_cast<StyleElement*>(c[1].get())->style.effect, kEffectFade);
  EXPECT_EQ(static_cast<StyleElement*>(c[1].get())->style.speed, 10);
}

TEST_F(MarkupTest, ClosingTagsCloseWhatWasOpenedAfterThem) {
  MarkupList list = Parse(MarkupDialect::kDynamic, "<B>x<I>y</B>z</I>");
  EXPECT_EQ(Describe(list), "S S c:x S c:y S S c:z");
  const TextStyle& z = static_cast<StyleElement*>(list[6].get())->style;
  EXPECT_EQ(z.bold, 0);
  EXPECT_EQ(z.italic, 0);
  const TextStyle& y = static_cast<StyleElement*>(list[3].get())->style;
  EXPECT_EQ(y.bold, 1);
  EXPECT_EQ(y.italic, 1);
  EXPECT_EQ(Dyn("</B>a"), "S c:a");
  // "</B>" with only FONT open closes FONT.
  MarkupList f = Parse(MarkupDialect::kDynamic, "<FONT size=30>a</B>b");
  EXPECT_EQ(Describe(f), "S S c:a S c:b");
  EXPECT_EQ(static_cast<StyleElement*>(f[3].get())->style.size, TextStyle().size);
  // The end of the text closes what is open; ruby ends are written.
  EXPECT_EQ(Dyn("<RUBY text='r'><B>a"), "S R:r S c:a S /R");
}

TEST_F(MarkupTest, RubyShorthand) {
  // Only the kanji directly before "(" form the base, so the leading kana stays outside the ruby.
  EXPECT_EQ(Dyn("は漢字(かんじ)だ"), "S c:は R:かんじ c:漢 c:字 /R c:だ");
  // In the form "(base/reading)" the base is spelled out, so it can be kana or Latin letters. The
  // end of the text may stand in for the ")", and "&/" puts a slash into the base.
  EXPECT_EQ(Dyn("(ひらがな/よみ)x"), "S R:よみ c:ひ c:ら c:が c:な /R c:x");
  EXPECT_EQ(Dyn("(abc/xyz"), "S R:xyz c:a c:b c:c /R");
  EXPECT_EQ(Dyn("(a&/b/c)"), "S R:c c:a c:/ c:b /R");
  // Kana before "(" give no base, and without a "/" inside the parentheses the text is no explicit
  // ruby either.
  ExpectError(MarkupDialect::kDynamic, "ひらがな(よみ)", 20040, 229);
  ExpectError(MarkupDialect::kText, "ひらがな(よみ)", 20109, 236, 400);
  // An empty reading and a missing "/" end at the same check.
  ExpectError(MarkupDialect::kDynamic, "(abc/)", 20040, 314);
  ExpectError(MarkupDialect::kText, "(abc/)", 20109, 321, 400);
  ExpectError(MarkupDialect::kDynamic, "(abc", 20040, 314);
  ExpectError(MarkupDialect::kDynamic, "漢(", 20040, 191);
  ExpectError(MarkupDialect::kDynamic, "漢()", 20040, 191);
  ExpectError(MarkupDialect::kDynamic, "漢(a<b)", 20040, 175);
  ExpectError(MarkupDialect::kText, "漢(a,b)", 20109, 182, 400);
  ExpectError(MarkupDialect::kDynamic, "(a/b.c)", 20040, 298);
  ExpectError(MarkupDialect::kText, "(a/b/c)", 20109, 305, 400);
}

TEST_F(MarkupTest, TagsOfTheDynamicDialect) {
  // Stops are numbered from 0 in the order they appear.
  EXPECT_EQ(Dyn("<W>a<W>"), "S STOP0 c:a STOP1");
  // WAIT without a time gives a wait of 0, and a SPACE may be negative, unlike a pause.
  EXPECT_EQ(Dyn("<WAIT time=30><WAIT><SPACE size=-4><BR>"), "S W30 W0 SP-4 BR");
  // A negative pause is taken as none.
  EXPECT_EQ(Dyn("<WAIT time=-5>"), "S W0");
  MarkupSettings s;
  // The base path is put directly in front of each src, with no separator added, so it has to end
  // in one.
  s.basePath = "Script\\";
  MarkupParser p(MarkupDialect::kDynamic, s);
  MarkupList out;
  p.Parse("<IMG src='a.png' font_size=true><SOUND src=\"b.wav\"><OBJECT src=@Thing(x=1)>", out, 0, true);
  EXPECT_EQ(Describe(out), "S IMG:Script\\a.png SND:Script\\b.wav OBJ");
  EXPECT_TRUE(static_cast<ImageElement*>(out[1].get())->fontSize);
  EXPECT_EQ(static_cast<ObjectElement*>(out[3].get())->command.Name(), "Thing");
  EXPECT_EQ(p.charCount, 2);  // IMG and OBJECT count in the dynamic dialect
  // The typing dialect counts characters only.
  MarkupParser t(MarkupDialect::kText, s);
  MarkupList out2;
  t.Parse("a<IMG src='a.png'>b", out2, 0, true);
  EXPECT_EQ(t.charCount, 2);
  // A tag ends at its ">" even where ">=" follows.
  EXPECT_EQ(Dyn("<BR>=x"), "S BR c:= c:x");
}

TEST_F(MarkupTest, InitialWaitAndAppending) {
  MarkupSettings s;
  MarkupParser p(MarkupDialect::kDynamic, s);
  MarkupList out;
  // The false leaves B open, and the "</B>" in the second text closes it. Each call starts with a
  // style element, so index 4 is the second text's opening style and must still be bold.
  p.Parse("<B>a", out, 250, false);
  p.Parse("b</B>c", out, 250, false);
  // The wait only before the first text; the B stays open across texts.
  EXPECT_EQ(Describe(out), "S W250 S c:a S c:b S c:c");
  EXPECT_EQ(static_cast<StyleElement*>(out[4].get())->style.bold, 1);
  MarkupParser t(MarkupDialect::kText, s);
  MarkupList list;
  t.Parse("a", list, 250, true);
  EXPECT_EQ(Describe(list), "S W250 c:a");
}

TEST_F(MarkupTest, TheBacklogDialect) {
  // This dialect lets BR carry an attribute, which the other two report as an error.
  EXPECT_EQ(Stat("a<BR x=1><RUBY text='よみ'>字</RUBY><IMG src='p.png'>"), "c:a BR R:よみ c:字 /R IMG:p.png");
  EXPECT_EQ(Stat("<RUBY text='x'>a"), "R:x c:a /R");
  // A close ends one RUBY; the end of the text the rest.
  EXPECT_EQ(Stat("<RUBY text='x'><RUBY text='y'>a</RUBY>b"), "R:x R:y c:a /R c:b /R");
  EXPECT_EQ(Stat("</RUBY>a"), "c:a");
  // Measuring without ruby skips the tags and makes no elements.
  EXPECT_EQ(Stat("<RUBY text='x'>a</RUBY x=1>", false), "c:a");
  ExpectError(MarkupDialect::kStatic, "<B>", 20098, 217);
  ExpectError(MarkupDialect::kStatic, "<WAIT time=1>", 20098, 217);
  ExpectError(MarkupDialect::kStatic, "<RUBY text=1>", 20098, 68);
  ExpectError(MarkupDialect::kStatic, "<RUBY x='a'>", 20098, 173);
  ExpectError(MarkupDialect::kStatic, "</RUBY x=1>", 20098, 187);
  ExpectError(MarkupDialect::kStatic, "<IMG src=1>", 20098, 75);
  ExpectError(MarkupDialect::kStatic, "<IMG x='a'>", 20098, 205);
  ExpectError(MarkupDialect::kStatic, "</ 1>", 20098, 253);
  ExpectError(MarkupDialect::kStatic, "<'a'>", 20098, 260);
  ExpectError(MarkupDialect::kStatic, "<BR", 20098, 269);
  ExpectError(MarkupDialect::kStatic, "<BR x>", 20098, 279);
  ExpectError(MarkupDialect::kStatic, "<BR 'x'>", 20098, 288);
}

TEST_F(MarkupTest, WritingBackAndReadingAgain) {
  MarkupList list = Parse(MarkupDialect::kDynamic, "a b<BR>c");
  EXPECT_EQ(MarkupToText(list, 0, list.size(), true), "a b<BR>c");
  // With the last argument false, tags and spaces are left out and only the characters remain.
  EXPECT_EQ(MarkupToText(list, 0, list.size(), false), "abc");
  MarkupList sp = Parse(MarkupDialect::kDynamic, "あ　い&<&&,.");
  // The ideographic space goes as well, and the comma and full stop had already become waits. The
  // "<" and "&" are escaped again, so the result is still valid markup.
  EXPECT_EQ(MarkupToText(sp, 0, sp.size(), false), "あい&<&&");
  EXPECT_EQ(WrapLogBracket("こんにちは", 3), "「こんにちは」");
  EXPECT_EQ(WrapLogBracket("x", 1), "x");
  EXPECT_EQ(WrapLogBracket("x", 2), "　x");
  // Modes 7 and 8 write their quotes as "&'" and "&\"", so that a parser reads them as characters.
  EXPECT_EQ(WrapLogBracket("x", 7), " &'x&'");
  EXPECT_EQ(WrapLogBracket("x", 8), " &\"x&\"");

  // Ruby texts with quotes, backslashes and a trail byte "\" come back
  // exactly through the backlog's parser.
  const char* readings[] = {"it's", "say \"hi\"", "both ' and \"", "a\\b", "ソ", "ソ'\"\\"};
  for (const char* reading : readings) {
    // The list is built by hand so that the reading enters exactly as given. Three elements must
    // come back: a quote or backslash written wrongly would end the attribute early or change the
    // text.
    MarkupList l;
    l.push_back(std::make_unique<RubyElement>());
    static_cast<RubyElement*>(l.back().get())->text = reading;
    l.push_back(std::make_unique<CharElement>("字"));
    l.push_back(std::make_unique<RubyEndElement>());
    const std::string markup = MarkupToText(l, 0, l.size(), true);
    MarkupSettings s;
    MarkupParser st(MarkupDialect::kStatic, s);
    StaticMarkupList back;
    st.ParseStatic(markup, back);
    ASSERT_EQ(back.size(), 3u) << markup;
    EXPECT_EQ(static_cast<StaticRubyElement*>(back[0].get())->text, reading) << markup;
  }
  // What the built-in Text makes of ")(<,." the backlog shows as typed.
  const std::string escaped = EscapeMarkupText(")(<,.");
  EXPECT_EQ(escaped, "&)&(&<&,&.");
  EXPECT_EQ(Stat(escaped), "c:) c:( c:< c:, c:.");
  EXPECT_EQ(Dyn(escaped), "S c:) c:( c:< c:, c:.");
}

}  // namespace
