// sorvane-dev text: lays a mark-up text out in a text decor on the headless
// stage, runs the virtual clock to a time and writes the picture.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/SystemConfig.h"
#include "core/Error.h"
#include "core/Md5.h"
#include "core/Pack.h"
#include "core/Path.h"
#include "core/String.h"
#include "decor/HeadlessStage.h"
#include "graphics/ImageFormats.h"
#include "graphics/PixelBuffer.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "platform/TextCodec.h"
#include "text/DynamicTextDecor.h"
#include "text/FontDefinitions.h"
#include "text/GlyphCache.h"
#include "text/StaticTextDecor.h"
#include "text/TextDecor.h"
#include "text/TextStyle.h"
#include "tools/dev/DevCommand.h"

namespace {

// Implements the "text" command: RunText checks the arguments, switches the platform to headless
// mode and a virtual clock, and builds one of three decors on a stage. The typing and message
// decors are then driven frame by frame to a time or a final state, while the static one gets a
// single frame. An optional dump lists the decor's elements, after which the stage is rendered,
// saved as PNG and hashed. Mark-up and style names are converted to CP932 on the way in and back
// to UTF-8 for printing. Time moves only through the frames run here, so the wall clock does not
// set the pace.
const char kUsage[] =
    "usage: sorvane-dev text '<markup>' <out.png> [--decor text|dynamic|static] [--at <ms>]\n"
    "                        [--next <ms,...>] [--width w] [--vertical] [--quality q] [--style s]\n"
    "                        [--game <folder>] [--dump]\n"
    "\n"
    "Lays the mark-up out in a text decor placed at (20, 20) on the headless\n"
    "800 x 600 stage, runs the virtual clock in frames of 16 ms to the time\n"
    "and writes the stage's picture (white text on black unless a style says\n"
    "otherwise) to <out.png>. Prints the picture's MD5 over its pixels.\n"
    "\n"
    "  --decor text    the typing decor (default): the clock starts when it\n"
    "                  is entered; without --at it runs until the text is typed\n"
    "  --decor dynamic the message window's decor: the mark-up is appended as\n"
    "                  one message once the decor is entered; it stops at each\n"
    "                  <W> until \"Next\"; without --at it runs until the text\n"
    "                  has appeared\n"
    "  --next <ms,...> (dynamic) send \"Next\" at these times, in ms from the start\n"
    "  --decor static  the backlog's decor: one text span at (0, 0), laid out\n"
    "                  at once; its faces must be bitmap fonts (--game, --style)\n"
    "  --at <ms>       the time of the picture (text and dynamic decors)\n"
    "  --width w       the layout width (default 760); the height is 560\n"
    "  --vertical      vertical columns, right to left (text and dynamic decors)\n"
    "  --quality q     1 plain, 2 and 3 supersampled, 4 by the settings (default)\n"
    "  --style s       a style of the game's System/TextStyle.def\n"
    "  --game <folder> a game folder: its System pack's Font.def and\n"
    "                  TextStyle.def are read, picture and sound paths of the\n"
    "                  mark-up are found there\n"
    "  --dump          list the elements with their boxes, the ruby children\n"
    "                  and the end point\n"
    "\n"
    "Exit code: 0 written, 1 the text or the picture failed (the engine's box\n"
    "is printed), 2 usage error.\n";

// Only prints; the exit code is left to the caller. Some callers return at once, others use it as
// a notice and still write the picture.
void Fail(const std::string& what) { std::fprintf(stderr, "sorvane-dev text: %s\n", what.c_str()); }

// Keeps each box on one line: line feeds become the two characters \n and carriage returns are
// dropped, so "a\r\nb" prints as a\nb. It writes to standard error, apart from the dump and the
// MD5 on standard output.
void PrintBoxes() {
  for (const std::string& box : platform::RecordedBoxes()) {
    std::string line;
    for (char c : platform::Cp932ToUtf8(box)) {
      if (c == '\n') {
        line += "\\n";
      } else if (c != '\r') {
        line += c;
      }
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

// Accepts the text only if strtol consumes all of it, so "12ms" fails at the "m". The limit of one
// billion either way fits int32_t, and it also rejects overflow, because strtol then returns the
// largest or smallest long. On failure, out keeps its old value, which the callers rely on only to
// report an error.
bool ParseInt(const std::string& text, int32_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < -1000000000L || v > 1000000000L) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::string U8(const std::string& cp932) { return platform::Cp932ToUtf8(cp932); }

std::string RectText(const RectI& r) {
  return FormatString("(%d, %d)-(%d, %d)", r.left, r.top, r.right, r.bottom);
}

// Hashes the pixels and not the PNG file, so a change in compression leaves the sum alone. The
// width and height are not part of it.
std::string PictureMd5(const PixelBuffer& b) {
  Md5Context context;
  Md5Init(context);
  for (int32_t y = 0; y < b.Height(); ++y) {
    // Going through Row for each line and stopping at Width keeps any bytes between rows out of
    // the sum.
    const uint32_t* row = b.Row(y);
    for (int32_t x = 0; x < b.Width(); ++x) {
      const uint32_t p = row[x];
      // Splits the pixel by shifts, lowest byte first, so the sum does not depend on the byte
      // order of the machine: 0xFF102030 is hashed as 30 20 10 FF.
      const uint8_t bytes[4] = {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)};
      Md5Bytes(context, bytes, 4);
    }
  }
  uint8_t digest[16];
  Md5Digest(context, digest);
  return Md5Hex(digest);
}

// Used for the typing and static decors, whose ruby texts are children with names starting in
// "RUBY". The dynamic decor has its own loop, because there the children are cast to another
// class.
void DumpRubyChildren(Decor& d) {
  for (const auto& [name, child] : d.ChildrenByName()) {
    // compare limits itself to the characters present, so names shorter than four are skipped
    // without an error.
    if (name.compare(0, 4, "RUBY") != 0) continue;
    double x = 0, y = 0;
    child->GetPosition(x, y);
    int32_t w = 0, h = 0;
    child->GetSize(&w, &h);
    // A child with a matching name need not be a TextDecor; the cast then gives null and the text
    // prints as empty, while position and size are still shown.
    auto* t = dynamic_cast<TextDecor*>(child);
    std::printf("ruby %s at (%g, %g) size %d x %d text \"%s\"%s\n", name.c_str(), x, y, w, h,
                t != nullptr ? U8(t->GetText()).c_str() : "", child->IsVisible() ? "" : " hidden");
  }
}

// Prints one line per element with its index, then the ruby children and the totals. It reads the
// decor as the last frame left it, so the "typed" marks and the state belong to the same moment as
// the picture.
void DumpText(TextDecor& d) {
  const MarkupList& list = d.Elements();
  for (size_t i = 0; i < list.size(); ++i) {
    const MarkupElement* e = list[i].get();
    std::printf("%3zu ", i);
    // Each static_cast below is valid only for the kind of its case label. A kind without a case
    // still prints its number, so the indexes in the list have no gaps.
    switch (e->Kind()) {
      case kMarkupChar: {
        const auto* c = static_cast<const CharElement*>(e);
        std::printf("char \"%s\" box %s ascent %d%s\n", U8(c->text).c_str(), RectText(c->box).c_str(), c->ascent,
                    d.IsReached(i) ? " typed" : "");
        break;
      }
      case kMarkupStyle: {
        const TextStyle& s = static_cast<const StyleElement*>(e)->style;
        std::printf("style face \"%s\" size %d colour %08X effect %d interval %u speed %d%s\n", U8(s.face).c_str(),
                    s.size, s.color, s.effect, s.interval, s.speed,
                    s.bold ? " bold" : "");
        break;
      }
      case kMarkupWait: std::printf("wait %u ms\n", static_cast<const WaitElement*>(e)->ms); break;
      case kMarkupBreak: std::printf("break\n"); break;
      case kMarkupImage: {
        const auto* img = static_cast<const ImageElement*>(e);
        std::printf("image \"%s\" box %s\n", U8(img->path.RelativeString()).c_str(), RectText(img->box).c_str());
        break;
      }
      case kMarkupSound:
        std::printf("sound \"%s\"\n", U8(static_cast<const SoundElement*>(e)->path.RelativeString()).c_str());
        break;
      case kMarkupRuby: {
        const auto* r = static_cast<const RubyElement*>(e);
        std::printf("ruby \"%s\" child %s\n", U8(r->text).c_str(), r->childName.c_str());
        break;
      }
      case kMarkupRubyEnd: std::printf("ruby end\n"); break;
      case kMarkupSpace: std::printf("space %d\n", static_cast<const SpaceElement*>(e)->size); break;
      default: std::printf("element %d\n", e->Kind()); break;
    }
  }
  DumpRubyChildren(d);
  double x = 0, y = 0;
  d.GetEndPoint(&x, &y);
  int32_t w = 0, h = 0;
  d.GetSize(&w, &h);
  // Prints both the decor's raw integer end and the one GetEndPoint reports, so that a difference
  // between them shows up.
  std::printf("end point (%d, %d), reported (%g, %g)\n", d.GetRawEndX(), d.GetRawEndY(), x, y);
  std::printf("characters %d, typing %d ms, surface %d x %d, state %d\n", d.GetCharCount(), d.GetTypingDuration(),
              w, h, d.GetTypingState());
}

// Like DumpText, but for the message decor, whose list also holds stops, log entries, objects and
// segment marks. Several of these carry progress flags, so the output depends on how far the clock
// ran and which "Next" messages were sent.
void DumpDynamic(DynamicTextDecor& d) {
  const MarkupList& list = d.Elements();
  for (size_t i = 0; i < list.size(); ++i) {
    const MarkupElement* e = list[i].get();
    std::printf("%3zu ", i);
    switch (e->Kind()) {
      case kMarkupChar: {
        const auto* c = static_cast<const CharElement*>(e);
        // The cell and the box of a character are separate rectangles here, so both are printed.
        std::printf("char \"%s\" cell %s box %s\n", U8(c->text).c_str(), RectText(c->cell).c_str(),
                    RectText(c->box).c_str());
        break;
      }
      case kMarkupImage: {
        const auto* img = static_cast<const ImageElement*>(e);
        std::printf("image \"%s\" box %s\n", U8(img->path.RelativeString()).c_str(), RectText(img->box).c_str());
        break;
      }
      case kMarkupObject:
        std::printf("object %s box %s\n", static_cast<const ObjectElement*>(e)->childName.c_str(),
                    RectText(static_cast<const ObjectElement*>(e)->box).c_str());
        break;
      case kMarkupStyle: {
        const TextStyle& st = static_cast<const StyleElement*>(e)->style;
        std::printf("style face \"%s\" size %d colour %08X effect %d interval %u speed %d\n", U8(st.face).c_str(),
                    st.size, st.color, st.effect, st.interval, st.speed);
        break;
      }
      case kMarkupWait: std::printf("wait %u ms\n", static_cast<const WaitElement*>(e)->ms); break;
      case kMarkupBreak: std::printf("break\n"); break;
      case kMarkupSound:
        std::printf("sound \"%s\"\n", U8(static_cast<const SoundElement*>(e)->path.RelativeString()).c_str());
        break;
      case kMarkupRuby: {
        const auto* r = static_cast<const RubyElement*>(e);
        std::printf("ruby \"%s\" child %s\n", U8(r->text).c_str(), r->childName.c_str());
        break;
      }
      case kMarkupRubyEnd: std::printf("ruby end\n"); break;
      case kMarkupSpace: std::printf("space %d\n", static_cast<const SpaceElement*>(e)->size); break;
      case kMarkupStop: {
        const auto* st = static_cast<const StopElement*>(e);
        // The held time is shown only for a stop that was released; one still waiting prints its
        // number alone.
        std::printf("stop %d%s\n", st->number,
                    st->released ? FormatString(" released, held %d ms", st->held).c_str() : "");
        break;
      }
      case kMarkupLog: {
        const auto* l = static_cast<const LogElement*>(e);
        std::printf("log \"%s\" due +%u ms%s\n", U8(l->id).c_str(), l->due, l->done ? " reported" : "");
        break;
      }
      case kMarkupSegmentStart: std::printf("segment start\n"); break;
      case kMarkupSegmentEnd: {
        const auto* se = static_cast<const SegmentEndElement*>(e);
        std::printf("segment end (%d, %d), %d characters%s\n", se->endX, se->endY, se->count,
                    se->done ? " reported" : "");
        break;
      }
      default: std::printf("element %d\n", e->Kind()); break;
    }
  }
  for (const auto& [name, child] : d.ChildrenByName()) {
    if (name.compare(0, 4, "RUBY") != 0) continue;
    double x = 0, y = 0;
    child->GetPosition(x, y);
    // Null when the child is of another class; text and state then fall back to an empty string
    // and 0.
    auto* t = dynamic_cast<DynamicTextDecor*>(child);
    RectI b;
    child->GetBounds(&b);
    std::printf("ruby %s at (%g, %g) bounds %s text \"%s\" state %d%s\n", name.c_str(), x, y, RectText(b).c_str(),
                t != nullptr ? U8(t->GetAccumulatedMarkup()).c_str() : "", t != nullptr ? t->GetTypingState() : 0,
                child->IsVisible() ? "" : " hidden");
  }
  double x = 0, y = 0;
  d.GetEndPoint(&x, &y);
  std::printf("end point (%g, %g), lines %d\n", x, y, d.GetLineCount());
  std::printf("characters %d, total %d ms, elapsed %d ms, state %d\n", d.GetCharCount(), d.GetTotalTime(),
              d.GetElapsed(), d.GetTypingState());
}

// Walks three levels: bands, the spans of each band, and the elements of text spans. Unlike the
// other dumps it prints no indexes, and element kinds without a case are passed over silently.
void DumpStatic(StaticTextDecor& d) {
  for (const auto& [band, spans] : d.Bands()) {
    for (const auto& span : *spans) {
      std::printf("span band %d rect %s%s\n", band, RectText(span->rect).c_str(), span->measured ? "" : " unmeasured");
      // Other spans have no element list to read, so this test must stay ahead of the cast to
      // StaticTextSpan.
      if (span->GetKind() != StaticSpan::kText) continue;
      for (const auto& e : static_cast<StaticTextSpan&>(*span).elements) {
        switch (e->Kind()) {
          case kStaticChar:
            // A static character stores a code instead of a string, so it is first turned into
            // CP932 text and then into UTF-8.
            std::printf("  char \"%s\" rect %s\n",
                        U8(StringFromSjisCode(static_cast<StaticCharElement*>(e.get())->code)).c_str(),
                        RectText(e->rect).c_str());
            break;
          case kStaticImage:
            std::printf("  image \"%s\" rect %s\n",
                        U8(static_cast<StaticImageElement*>(e.get())->path.RelativeString()).c_str(),
                        RectText(e->rect).c_str());
            break;
          case kStaticBreak: std::printf("  break\n"); break;
          case kStaticRuby:
            std::printf("  ruby \"%s\" child %s\n", U8(static_cast<StaticRubyElement*>(e.get())->text).c_str(),
                        static_cast<StaticRubyElement*>(e.get())->name.c_str());
            break;
          case kStaticRubyEnd: std::printf("  ruby end\n"); break;
          default: break;
        }
      }
    }
  }
  DumpRubyChildren(d);
  std::printf("extent %d x %d\n", d.extentWidth, d.extentHeight);
}

// Works in stages: parse, reject combinations that do not apply, set up platform and game folder,
// choose the style, run the decor, save. Argument errors return 2 before any global state is
// touched; later failures return 1.
int RunText(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  std::string decorKind = "text";
  // An at of -1 means that no time was given, and the loops below then stop by the decor's state.
  // Zero is a real time, which is why the tests compare with 0 instead of treating 0 as unset.
  int32_t at = -1, width = 760, quality = 4;
  bool vertical = false, dump = false;
  std::string style, game;
  std::vector<int32_t> nexts;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that needs a value but comes last matches none of the value branches and ends up
    // reported as an unknown option.
    const bool hasValue = i + 1 < args.size();
    if (a == "--decor" && hasValue) {
      decorKind = args[++i];
      if (decorKind != "text" && decorKind != "dynamic" && decorKind != "static") {
        Fail("--decor is text, dynamic or static, not '" + decorKind + "'");
        return 2;
      }
    } else if (a == "--at" && hasValue) {
      // The index is advanced inside the condition, so args[i] in the message is already the value
      // and no longer the option name.
      if (!ParseInt(args[++i], at) || at < 0) {
        Fail("--at wants milliseconds, 0 or more, not '" + args[i] + "'");
        return 2;
      }
    } else if (a == "--next" && hasValue) {
      const std::string list = args[++i];
      size_t start = 0;
      // Running while start <= size gives the last item its turn and also catches an empty one.
      // "100,250" yields 100 with start moving to 4, then 250 with start moving to 8, past the
      // size of 7. "100," leaves an empty item at 4, which ParseInt refuses.
      while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        int32_t ms = 0;
        if (!ParseInt(list.substr(start, comma - start), ms) || ms < 0) {
          Fail("--next wants milliseconds, 0 or more, separated by commas, not '" + list + "'");
          return 2;
        }
        nexts.push_back(ms);
        start = comma + 1;
      }
      // The run loop takes the times strictly from front to back, so they have to ascend. Sorting
      // after each --next also merges the lists of repeated options.
      std::sort(nexts.begin(), nexts.end());
    } else if (a == "--width" && hasValue) {
      if (!ParseInt(args[++i], width) || width < 1 || width > 100000) {
        Fail("--width wants 1 to 100000 pixels, not '" + args[i] + "'");
        return 2;
      }
    } else if (a == "--quality" && hasValue) {
      if (!ParseInt(args[++i], quality) || quality < 1 || quality > 4) {
        Fail("--quality is 1, 2, 3 or 4, not '" + args[i] + "'");
        return 2;
      }
    } else if (a == "--style" && hasValue) {
      style = platform::Utf8ToCp932(args[++i]);
    } else if (a == "--game" && hasValue) {
      game = args[++i];
    } else if (a == "--vertical") {
      vertical = true;
    } else if (a == "--dump") {
      // A single "-" and an empty string count as positional arguments. A mark-up that starts with
      // "-" and is longer than that is taken for an option.
      dump = true;
    } else if (!a.empty() && a[0] == '-' && a.size() > 1) {
      Fail("unknown option '" + a + "'");
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() != 2) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  // The test is on values, not on whether an option was present: --quality 4 equals the default
  // and passes with the static decor.
  if (decorKind == "static" && (vertical || at >= 0 || quality != 4)) {
    Fail("--vertical, --at and --quality apply to the text decor only (the backlog's decor shows its text whole, "
         "in lines, from bitmap glyphs)");
    return 2;
  }
  if (decorKind != "dynamic" && !nexts.empty()) {
    Fail("--next applies to the dynamic decor only (only it stops at <W>)");
    return 2;
  }
  const std::string markup = platform::Utf8ToCp932(positional[0]);
  const std::string out = platform::EnginePathFromNative(positional[1]);

  // These switches are global and come before the stage and the fonts. Boxes are recorded instead
  // of shown, yes/no questions are answered with No, and time stands still until a frame advances
  // it.
  platform::SetHeadless(true);
  platform::UseVirtualClock(true);
  platform::ClearRecordedBoxes();
  platform::SetYesNoAnswer(platform::BoxAnswer::No);
  if (!game.empty()) {
    const std::string base = platform::EnginePathFromNative(game);
    if (platform::GetPathKind(base) != platform::PathKind::Directory) {
      Fail("the game folder " + platform::NativePath(base) + " does not exist or is not a folder");
      return 1;
    }
    SetBaseDirectory(base);
    ClearPackIndex();
  }
  DetectLargeMemory();

  int result = 0;
  try {
    // Both definition files are optional: a game folder without them goes on with the defaults
    // below. They are loaded before the style lookup and the bitmap font test, which read the two
    // tables.
    if (!game.empty() && PackEntryExists(Path("System/Font.def"))) LoadFontDefinitions(Path("System/Font.def"));
    if (!game.empty() && PackEntryExists(Path("System/TextStyle.def")))
      LoadTextStyles(TextStyleTable::Instance(), Path("System/TextStyle.def"));
    // The built-in style: white, size 24, 100 ms interval. A named style is applied on top of it,
    // so these assignments must come first.
    TextStyle textStyle;
    textStyle.size = 24;
    textStyle.color = 0xFFFFFFFFu;
    textStyle.face = "M";
    textStyle.interval = 100;
    textStyle.speed = 0;
    if (!style.empty()) {
      // Find gives null for an unknown name. Without --game this command has loaded no styles, so
      // the message then points to that option instead of naming a pack.
      const TextStyleDef* def = TextStyleTable::Instance().Find(style);
      if (def == nullptr) {
        Fail("no style '" + U8(style) + "'" +
             (game.empty() ? std::string(" (styles come from a game's System/TextStyle.def: give --game)")
                           : " in " + platform::NativePath(GetBaseDirectory() + "System.dat")));
        return 1;
      }
      def->ApplyTo(textStyle);
    }

    // Tested before the stage exists, so an unsuitable face ends with a clear message and no
    // picture. The built-in face needs to pass as well when no --style is given.
    if (decorKind == "static" && !FontDefinitionTable::Instance().IsRaster(textStyle.face)) {
      Fail("the static decor draws bitmap fonts only, and the face \"" + U8(textStyle.face) +
           "\" is none: give --game <folder> and a --style whose face is a \"Custom\" font of its System/Font.def");
      return 1;
    }
    HeadlessStage stage;
    if (decorKind == "text") {
      // The decor is configured first, then attached, set up and entered. The pointer is used
      // until the end of the branch but not deleted here after being handed to the stage.
      auto* d = new TextDecor(20, 20, 0, width, 560, markup);
      d->SetStyle(textStyle);
      // The base size, speed and interval repeat the style's own values, so a chosen style sets
      // both.
      d->SetBaseSize(textStyle.size);
      d->SetBaseSpeed(textStyle.speed);
      d->SetBaseInterval(static_cast<int32_t>(textStyle.interval));
      d->SetHorizontal(!vertical);
      d->SetQuality(quality);
      stage.Root().AttachAt("Text", d);
      d->Setup();
      d->ShowAndEnter();
      int32_t clock = 0;
      // Without --at the limit is a cap of ten minutes of virtual time, which ends the loop even
      // for a text that never finishes.
      const int32_t limit = at >= 0 ? at : 600000;
      // With --at the state is ignored and the clock runs to exactly that time, the last frame
      // being shortened: 40 gives frames of 16, 16 and 8 ms. With --at 0 no frame runs before the
      // picture. Without --at the loop ends once the decor is no longer typing.
      while (clock < limit && !(at < 0 && d->GetTypingState() != kTextTyping)) {
        const int32_t step = std::min(16, limit - clock);
        stage.Frame(step);
        clock += step;
      }
      // A notice only: the dump, the picture and the MD5 still follow, and the exit code stays 0
      // if they succeed.
      if (at < 0 && d->GetTypingState() == kTextTyping) Fail("the text was still typing after 600000 ms");
      if (dump) DumpText(*d);
    } else if (decorKind == "dynamic") {
      auto* d = new DynamicTextDecor(20, 20, 0, width, 560);
      d->SetStyle(textStyle);
      d->SetBaseSize(textStyle.size);
      d->SetBaseSpeed(textStyle.speed);
      d->SetBaseInterval(static_cast<int32_t>(textStyle.interval));
      d->SetHorizontal(!vertical);
      d->SetQuality(quality);
      stage.Root().AttachAt("Text", d);
      d->Setup();
      d->ShowAndEnter();
      // The dynamic decor is constructed without mark-up; its text arrives here, after it has been
      // entered.
      d->AppendText(markup, "");
      int32_t clock = 0;
      size_t next = 0;
      const int32_t limit = at >= 0 ? at : 600000;
      // Sends each "Next" whose time has come and moves past it, so none is sent twice. Equal
      // times give several messages in a row. It shares clock and next with the loop by reference.
      auto sendDue = [&]() {
        while (next < nexts.size() && nexts[next] <= clock) {
          d->OnMessage(CommandValue("Next"));
          ++next;
        }
      };
      // Called once before the loop so that a time of 0 is handled ahead of the first frame.
      sendDue();
      while (clock < limit) {
        // A finished text ends the run even if later "Next" times remain; with --at the clock goes
        // on regardless.
        if (at < 0 && d->GetTypingState() == kDynamicFinished) break;
        // Stopped at a W with no "Next" to come: the picture is final.
        if (at < 0 && d->GetTypingState() == kDynamicStopped && next >= nexts.size()) break;
        int32_t step = std::min(16, limit - clock);
        // Shortens the frame so that it ends exactly on the next message time: for a time of 20
        // the frames are 16 and 4 ms, then "Next" is sent at 20. The step cannot become zero,
        // because sendDue has already consumed everything up to the clock.
        if (next < nexts.size()) step = std::min(step, nexts[next] - clock);
        stage.Frame(step);
        clock += step;
        // Runs after the clock has moved. A "Next" due exactly at the --at time is therefore
        // delivered, but no further frame follows before the picture.
        sendDue();
      }
      if (at < 0 && d->GetTypingState() == kDynamicTyping) Fail("the text was still typing after 600000 ms");
      if (at < 0 && d->GetTypingState() == kDynamicStopped)
        Fail(FormatString("the text stopped at a <W> at %d ms and no --next time follows", clock));
      if (dump) DumpDynamic(*d);
    } else {
      auto* d = new StaticTextDecor(20, 20, 0, width, 560, 1);
      // The style is set under number 0 before the span is added, since the text is laid out in
      // one go and not typed over time.
      d->SetStyle(0, textStyle);
      stage.Root().AttachAt("Text", d);
      d->Setup();
      d->SetVisible(true, false);
      d->AddTextSpan(0, 0, markup, nullptr, 0, 0);
      // A single frame of 0 ms: the stage gets its pass while the virtual clock stays where it is.
      // The dump comes after it and marks any span still unmeasured.
      stage.Frame(0);
      if (dump) DumpStatic(*d);
    }
    PixelBuffer picture;
    stage.RenderFull(picture);
    // SavePng returns 0 on success and otherwise a code, which is printed. The MD5 line appears
    // only after the file was written, while a dump is already out by then.
    if (int32_t s = SavePng(&picture, Path(out))) {
      Fail(FormatString("cannot write %s (code %d)", platform::NativePath(out).c_str(), s));
      return 1;
    }
    std::printf("md5 %s\n", PictureMd5(picture).c_str());
  } catch (const CException_Internal&) {
    PrintBoxes();
    Fail("the text could not be laid out");
    result = 1;
  }
  return result;
}

// Registers RunText during static initialisation, which is how the function is reached; nothing in
// this namespace calls it by name.
const DevCommandRegistrar kText({
    "text",
    "lay out and type a mark-up text on the headless stage, into a PNG",
    kUsage,
    RunText,
});

}  // namespace
