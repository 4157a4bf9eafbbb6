/*
 * Assembles, as one string, a UI script that turns what the gallery screen does to it into System
 * orders a test can read back. Reporter and Panel generate the classes that differ only in names
 * or in being unlocked, and GalleryTestScript joins them with the handwritten classes, the object
 * tree of Main and the action blocks. Names in the text are a contract with the screen: changing a
 * path, method or block name here breaks the call that looks for it.
 */
#include "game/gallery/gallery_script_support.h"

// With cls "CReporter" and the word "Disable", the class gets a method Disable() that orders
// @Word(who = $who, word = "Disable"). Both arguments are pasted in unescaped, so they must be
// valid script names. The method named like the class stores the path that tells one object's
// reports from another's.
std::string Reporter(const std::string& cls, std::initializer_list<const char*> words) {
  std::string s = "class " + cls + " {\r\n  string $who = \"\";\r\n";
  s += "  method " + cls + "(string $name = \"\") { operate $who = $name; }\r\n";
  for (const char* w : words) {
    s += std::string("  method ") + w + "() { System(order = @Word(who = $who, word = \"" + w + "\")); }\r\n";
  }
  return s + "}\r\n";
}

namespace {

// A panel: its number, its New mark, its check words.
std::string Panel(const std::string& cls, bool unlocked) {
  std::string s = "class " + cls + " {\r\n  int $n = -1;\r\n";
  // An unlocked panel hands its number to its New mark and to its check orders. A locked one takes
  // no arguments, has no CheckOn or CheckOff, and gives its mark the number -1, so a NewMark order
  // with -1 does not come from a numbered panel.
  if (unlocked) {
    s += "  method " + cls + "(int $number = 0, string $thumb = \"\") {\r\n"
         "    operate $n = $number;\r\n"
         "    CreateColor(name = \"Face\", w = 100, h = 80, color = RGBA(10, 10, 10, 255));\r\n"
         "    CreateObject(name = \"New\", class = @CNew(number = $number));\r\n"
         "  }\r\n"
         "  method CheckOn() { System(order = @Check(number = $n)); }\r\n"
         "  method CheckOff() { System(order = @Uncheck(number = $n)); }\r\n";
  } else {
    s += "  method " + cls + "() { CreateObject(name = \"New\", class = @CNew(number = -1)); }\r\n";
  }
  return s + "}\r\n";
}

}  // namespace

std::string GalleryTestScript() {
  std::string s;
  s += Reporter("CReporter", {"ButtonDown", "ButtonPush", "ButtonPressLock", "ButtonPressRelease", "Disable",
                              "UpdateCheck"});
  s += "class CNew {\r\n  int $n = -1;\r\n"
       "  method CNew(int $number = -1) { operate $n = $number; }\r\n"
       "  method Show() { System(order = @NewMark(number = $n, shown = true)); }\r\n"
       "  method Hide() { System(order = @NewMark(number = $n, shown = false)); }\r\n"
       "}\r\n";
  // The defaults of -1 here and in CTime make an argument the caller left out show up in the order
  // as -1 instead of passing for a real 0.
  s += "class CRate {\r\n  method CRate() { }\r\n"
       "  method SetRate(int $percent = -1, int $now = -1, int $total = -1) {"
       " System(order = @Rate(percent = $percent, now = $now, total = $total)); }\r\n}\r\n";
  s += "class CTime {\r\n  method CTime() { }\r\n"
       "  method SetTime(int $play = -1, int $total = -1) { System(order = @Time(play = $play, total = $total)); }\r\n"
       "}\r\n";
  s += "class CBar { method CBar() { CreateColor(name = \"Bar\", w = 220, h = 8, color = RGBA(0, 0, 0, 255));"
       " CreateColor(name = \"Head\", w = 8, h = 8, color = RGBA(0, 0, 0, 255)); } }\r\n";
  s += Panel("CGraphicsPanel", true) + Panel("CMusicPanel", true) + Panel("CScenePanel", true);
  s += Panel("CGraphicsInvalidPanel", false) + Panel("CMusicInvalidPanel", false) + Panel("CSceneInvalidPanel", false);
  // Parents are created before the paths below them, as "Music", then "Music/Bar", then
  // "Music/Bar/Slider". The name given to a CReporter repeats its object's path; if the two
  // differ, the orders name the wrong object.
  s += "motion Main() {\r\n"
       "  CreateNode(name = \"Mode\");\r\n"
       "  CreateObject(name = \"Mode/Graphics\", class = @CReporter(name = \"Mode/Graphics\"));\r\n"
       "  CreateObject(name = \"Mode/Music\", class = @CReporter(name = \"Mode/Music\"));\r\n"
       "  CreateObject(name = \"Mode/Scene\", class = @CReporter(name = \"Mode/Scene\"));\r\n"
       "  CreateNode(name = \"Page\");\r\n"
       "  CreateObject(name = \"Page/0\", class = @CReporter(name = \"Page/0\"));\r\n"
       "  CreateObject(name = \"Page/1\", class = @CReporter(name = \"Page/1\"));\r\n"
       "  CreateObject(name = \"Page/2\", class = @CReporter(name = \"Page/2\"));\r\n"
       "  CreateObject(name = \"Exit\", class = @CReporter(name = \"Exit\"));\r\n"
       "  CreateObject(name = \"Rate\", class = @CRate());\r\n"
       "  CreateNode(name = \"List\");\r\n"
       "  CreateNode(name = \"Music\");\r\n"
       "  CreateObject(name = \"Music/Play\", class = @CReporter(name = \"Music/Play\"));\r\n"
       "  CreateObject(name = \"Music/Pause\", class = @CReporter(name = \"Music/Pause\"));\r\n"
       "  CreateObject(name = \"Music/Time\", class = @CTime());\r\n"
       "  CreateNode(name = \"Music/Bar\");\r\n"
       "  CreateSlider(name = \"Music/Bar/Slider\", x = 100, y = 500, class = @CBar(), max = 100, length = 200);\r\n"
       "  CreateColor(name = \"Caution\", x = 300, y = 250, w = 200, h = 100, color = RGBA(0, 0, 0, 255));\r\n"
       "  CreateNode(name = \"Caution/Back\");\r\n"
       "  CreateObject(name = \"Caution/Back/No\", class = @CReporter(name = \"Caution/Back/No\"));\r\n"
       "}\r\n";
  // The action blocks.
  for (const char* block : {"ModeGraphics", "ModeMusic", "ModeScene"}) {
    // A mode block started without a page reports page = -1, which keeps it apart from page 0.
    s += std::string("motion ") + block + "(int $page = -1) { System(order = @Action(name = \"" + block +
         "\", page = $page)); }\r\n";
  }
  s += "motion DialogPlayScene_Begin() { Enter(to = \"Caution\", effect = \"Instant\");"
       " System(order = @Action(name = \"DialogPlayScene_Begin\")); }\r\n";
  // Leaving takes 320 ms.
  s += "motion Exit() { System(order = @Action(name = \"Exit\")); wait 320; }\r\n";
  for (const char* block : {"ShowPage_Graphics", "ShowPage_Music", "ShowPage_Scene", "SelectPanel"}) {
    s += std::string("motion ") + block + "() { System(order = @Action(name = \"" + block + "\")); }\r\n";
  }
  // Unlike the blocks above, these also report the number they were started with, or -1 when none
  // was given.
  for (const char* block : {"HideCG", "DialogPlayScene_OK", "DialogPlayScene_Cancel", "DialogPlayScene_Return"}) {
    s += std::string("motion ") + block + "(int $number = -1) { System(order = @Action(name = \"" + block +
         "\", number = $number)); }\r\n";
  }
  // Only a true answer gives an order, so a test reads false from the missing Probe order. When
  // both hold, IsMusicPlay is reported first.
  s += "motion Probe() {\r\n"
       "  if (IsMusicPlay()) { System(order = @Probe(name = \"IsMusicPlay\")); }\r\n"
       "  if (IsMusicAll()) { System(order = @Probe(name = \"IsMusicAll\")); }\r\n"
       "}\r\n";
  return s;
}
