// Prefloom's run in this process on Qt's offscreen platform: the real
// settings sheet driven through its widgets, the boxes recorded by the
// headless box back-end, the three files checked against the game's own
// layout and read back with the game's own readers. Compiled as plain
// UTF-8 (see CMakeLists.txt): engine texts are converted for comparison.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/settings/SystemConfig.h"
#include "app/settings/qt_dialog_support.h"
#include "core/Error.h"
#include "core/File.h"
#include "core/InstanceMutex.h"
#include "core/Pack.h"
#include "core/PackWriter.h"
#include "core/Path.h"
#include "gamedata/settings/GameConfig.h"
#include "gamedata/settings/KeyMap.h"
#include "gamedata/settings/settings_support.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SystemServices.h"
#include "platform/TextCodec.h"
#include "platform/Window.h"
#include "tools/settings/SettingsTool.h"

using qt_dialog_test::Child;
using qt_dialog_test::Page;
using qt_dialog_test::WhenShown;

namespace {
enum { kBasic = 0, kVoice = 1, kExtended = 2, kControls = 3 };

const char kVoiceList[] = "\"Ann\" , \"Female\"  \"Bo\", \"Male\"\r\n\"Cy\",\"Female\"\r\n";

std::vector<std::string> Boxes() {
  std::vector<std::string> out;
  for (const std::string& b : platform::RecordedBoxes()) out.push_back(platform::Cp932ToUtf8(b));
  return out;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  const std::string list = dir + "/.list";
  // Folders are listed with a trailing "/" and no bytes.
  EXPECT_EQ(std::system(("cd '" + dir + "' && { find . -type d -printf '%p/\\n'; find . -type f ! -path ./.list -print; } "
                         "| sort > .list").c_str()),
            0);
  std::string names = ReadNative(list);
  size_t start = 0;
  while (start < names.size()) {
    size_t end = names.find('\n', start);
    const std::string name = names.substr(start, end - start);
    files[name] = name.back() == '/' ? std::string() : ReadNative(dir + "/" + name);
    start = end == std::string::npos ? names.size() : end + 1;
  }
  std::remove(list.c_str());
  return files;
}

// The display the platform reports from now on.
void UseScreen(int width, int height) {
  platform::SetScreenProvider([width, height] {
    platform::ScreenInfo s;
    s.width = width;
    s.height = height;
    s.depth = 32;
    return s;
  });
}

class SettingsToolRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(qt_dialog_test::InstallOffscreenQt("Prefloom"));
    InstallSettingsToolIdentity();
  }
  static void TearDownTestSuite() {
    SetErrorBoxIdentity("Sorvane - ", "KX05-1.0");
    qt_dialog_test::UninstallQt();
  }
  void SetUp() override {
    dir = SettingsScratch("prefloom");
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/SVSystem'").c_str()), 0);
    WriteNative(dir + "/SVSystem/Voice.txt", kVoiceList);
    place.folder = platform::EnginePathFromNative(dir) + "\\";
    place.programFile = place.folder + "Prefloom";
    // Boxes are recorded and answered from the queue, not shown.
    platform::SetBoxBackend(nullptr);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    ResetSaveErrorSuppressionForTesting();
  }
  std::string File(const char* name) { return ReadNative(dir + "/UserData/" + name); }
  std::string dir;
  SettingsToolPlace place;
};
}  // namespace

TEST_F(SettingsToolRun, OpensWithTheDefaultsAndCancelWritesNothing) {
  const auto before = Snapshot(dir);
  QString title;
  std::map<std::string, int> pos;
  std::map<std::string, bool> shown;
  QString voicePlay;
  int modes = -1;
  WhenShown whenShown([&](QWidget* d) {
    title = d->windowTitle();
    QWidget* basic = Page(d, kBasic);
    for (const char* id : {"1226", "1227", "1228", "1239", "1229", "1230", "1231"})
      pos[std::string("basic/") + id] = Child<QSlider>(basic, id)->value();
    voicePlay = Child<QComboBox>(basic, "1236")->currentText();
    modes = Child<QComboBox>(basic, "1232")->count();
    Child<QTabWidget>(d, "1076")->setCurrentIndex(kVoice);
    QWidget* voice = Page(d, kVoice);
    // Female rows: Ann, Cy; male rows: Bo. The rest have no name.
    for (const char* id : {"1239", "1240", "1241", "1250", "1262"}) {
      auto* s = Child<QSlider>(voice, id);
      pos[std::string("voice/") + id] = s->value();
      shown[id] = s->isVisible() && s->width() > 0 && s->isEnabled();
    }
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_EQ(title, QStringLiteral("Sorvane 設定ツール"));
  // Volumes at 100, the speeds 1.0 (x 10), the auto wait 1.0.
  for (const char* id : {"1226", "1227", "1228", "1239"}) EXPECT_EQ(pos[std::string("basic/") + id], 100) << id;
  for (const char* id : {"1229", "1230", "1231"}) EXPECT_EQ(pos[std::string("basic/") + id], 10) << id;
  EXPECT_EQ(voicePlay, QStringLiteral("等速の時だけ再生"));  // VoicePlay 2
  EXPECT_EQ(modes, 5);  // the offscreen screen has room for 800 x 600
  for (const char* id : {"1239", "1240", "1250"}) {
    EXPECT_EQ(pos[std::string("voice/") + id], 100) << id;
    EXPECT_TRUE(shown[id]) << id;
  }
  EXPECT_FALSE(shown["1241"]);
  EXPECT_FALSE(shown["1262"]);
  EXPECT_EQ(Snapshot(dir), before);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsToolRun, ApplyWritesAllThreeFilesEvenWhenNothingChanged) {
  WhenShown whenShown([&](QWidget* d) { Child<QPushButton>(d, "1")->click(); });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_EQ(File("SVConfig.ini"), std::string(kGameConfigDefaultHead) +
                                      "Voice_Ann\t\t= 1.00\r\n"
                                      "Voice_Bo\t\t= 1.00\r\n"
                                      "Voice_Cy\t\t= 1.00\r\n"
                                      "\r\n");
  // 8-byte magic, u32 version, 30 u32 codes.
  EXPECT_EQ(File("SVKeyMap.dat").size(), 132u);
  EXPECT_EQ(File("SVKeyMap.dat").substr(0, 8), "SVKeyMap");
  const std::string config = File("Config.ini");
  EXPECT_EQ(config.rfind("// System Config\r\nPosX\t\t\t= -10000\r\n", 0), 0u) << config;
  EXPECT_NE(config.find("\r\nScreenMode\t\t= 1\r\nFullMode\t\t= 0\r\n"), std::string::npos) << config;
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsToolRun, CancelLeavesTheThreeFilesByteIdentical) {
  // Files the game wrote differently from the tool: other spacing, a
  // value out of range, a key map of the game's.
  WriteNative(dir + "/UserData/Config.ini", "SEVolume = 40\nBaseFPS=30\n");
  WriteNative(dir + "/UserData/SVConfig.ini", "MessageSpeed   = 0.25\r\nVoice_Ann = 0.5\r\nVoicePlay = 9\r\n");
  KeyMap keys;
  keys.Codes()[0] = 5;
  ASSERT_EQ(keys.Write(Path("UserData\\SVKeyMap.dat")), 0u);
  const auto before = Snapshot(dir);
  int message = -1, ann = -1;
  WhenShown whenShown([&](QWidget* d) {
    QWidget* basic = Page(d, kBasic);
    message = Child<QSlider>(basic, "1229")->value();
    ann = Child<QSlider>(Page(d, kVoice), "1239")->value();
    Child<QSlider>(basic, "1226")->setValue(20);
    Child<QCheckBox>(basic, "1237")->click();
    Child<QPushButton>(d, "3")->click();  // the defaults, then Cancel
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_EQ(message, 3);  // 0.25 x 10, rounded
  EXPECT_EQ(ann, 50);
  EXPECT_EQ(Snapshot(dir), before);
}

TEST_F(SettingsToolRun, WhatTheToolAppliesIsWhatTheGameReadsBack) {
  WhenShown whenShown([&](QWidget* d) {
    QWidget* basic = Page(d, kBasic);
    Child<QSlider>(basic, "1226")->setValue(40);  // BGM volume
    Child<QSlider>(basic, "1229")->setValue(25);  // message speed 2.5
    Child<QCheckBox>(basic, "1237")->click();     // full skip on
    auto* voicePlay = Child<QComboBox>(basic, "1236");
    voicePlay->setCurrentIndex(2);  // "再生しない": 1
    emit voicePlay->activated(2);
    Child<QSlider>(Page(d, kVoice), "1239")->setValue(30);  // Ann
    Child<QCheckBox>(Page(d, kExtended), "1244")->click();  // no question before saving
    auto* left = Child<QComboBox>(Page(d, kControls), "1113");
    left->setCurrentIndex(2);  // the third action of the list: code 3
    emit left->activated(2);
    Child<QPushButton>(d, "1")->click();
  });
  ASSERT_EQ(RunSettingsTool(place), 0);
  EXPECT_TRUE(Boxes().empty());

  SystemConfig system;
  ASSERT_EQ(system.Read(Path("UserData\\Config.ini")), 0);
  EXPECT_EQ(system.GetBGMVolume(), 40);
  EXPECT_EQ(system.GetSEVolume(), 100);
  const VoiceNames names = {"Ann", "Bo", "Cy"};
  GameConfig game;
  ASSERT_EQ(game.Read(Path("UserData\\SVConfig.ini"), &names), 0u);
  EXPECT_FLOAT_EQ(game.MessageSpeed(), 2.5f);
  EXPECT_TRUE(game.IsFullSkip());
  EXPECT_EQ(game.VoicePlay(), 1);
  EXPECT_FALSE(game.IsCautionSave());
  GameSettings s;
  game.GetSettings(s);
  EXPECT_FLOAT_EQ(s.VoiceDetail.at("Ann"), 0.3f);
  EXPECT_FLOAT_EQ(s.VoiceDetail.at("Cy"), 1.0f);
  KeyMap keys;
  ASSERT_EQ(keys.Read(Path("UserData\\SVKeyMap.dat")), 0u);
  EXPECT_EQ(keys.Codes()[0], 3u);
  EXPECT_EQ(keys.Codes()[1], KeyMap().Codes()[1]);
}

TEST_F(SettingsToolRun, TheAboutBoxFromTheButtonAndTheContextMenu) {
  QString entry;
  bool hasIcon = false;
  WhenShown whenShown([&](QWidget* d) {
    hasIcon = !d->windowIcon().isNull();
    Child<QPushButton>(d, "2000")->click();
    auto* action = d->findChild<QAction*>(QStringLiteral("2000"));
    ASSERT_NE(action, nullptr);
    entry = action->text();
    EXPECT_EQ(d->contextMenuPolicy(), Qt::ActionsContextMenu);
    action->trigger();
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_TRUE(hasIcon);
  EXPECT_EQ(entry, QStringLiteral("バージョン情報(&A)"));
  const std::string about = "バージョン情報|Sorvane 設定ツール version 1.0\n\nSorvane プロジェクト\nPrefloom 開発チーム";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{about, about}));
  // The tool's icon: 32 x 32, opaque inside, clear at the corners.
  const platform::ProgramIcon icon = platform::GetProgramIcon();
  ASSERT_EQ(icon.argb.size(), 32u * 32u);
  EXPECT_EQ(icon.argb[0] >> 24, 0u);
  EXPECT_EQ(icon.argb[16 * 32 + 16] >> 24, 0xFFu);
}

// Every text of the sheet is shown whole, on every page: each label, check
// box, button, group box title and combo box (with its longest item) is at
// least as large as the toolkit asks for its text; no two controls of a page
// overlap; a control inside a group box lies within its frame, below its
// title; every control lies inside its page. The voice page holds all its
// named rows, with names as long as the game's tables may give.
TEST_F(SettingsToolRun, EveryTextOfTheSheetFitsItsControl) {
  WriteNative(dir + "/SVSystem/Voice.txt",
              platform::Utf8ToCp932("\"佐々木ひかり\", \"Female\"\r\n\"Akane\", \"Female\"\r\n\"遥\", \"Female\"\r\n"
                                    "\"Alexandra\", \"Female\"\r\n\"藤原あかね\", \"Female\"\r\n\"F6\", \"Female\"\r\n"
                                    "\"F7\", \"Female\"\r\n\"F8\", \"Female\"\r\n\"Maximilian\", \"Male\"\r\n"
                                    "\"長谷川みなと\", \"Male\"\r\n\"M3\", \"Male\"\r\n\"M4\", \"Male\"\r\n\"M5\", \"Male\"\r\n"
                                    "\"M6\", \"Male\"\r\n\"女\", \"Female\"\r\n\"男\", \"Male\"\r\n"));
  std::vector<std::string> faults;
  int pages = 0;
  QString reflect;
  WhenShown whenShown([&](QWidget* d) {
    auto* tabs = Child<QTabWidget>(d, "1076");
    pages = tabs->count();
    auto name = [](QWidget* w) {
      QString text;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
      if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
      if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
      if (auto* c = qobject_cast<QComboBox*>(w)) text = c->currentText();
      return (w->objectName() + " \"" + text + "\"").toStdString();
    };
    auto fits = [&](QWidget* w, const std::string& where) {
      w->ensurePolished();
      QSize want = w->sizeHint();
      // A push button's hint holds a least width of the style's; its text
      // and the style's margins are what must fit.
      if (auto* b = qobject_cast<QPushButton*>(w)) {
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        want = b->fontMetrics().size(Qt::TextShowMnemonic, b->text()) + QSize(2 * margin, margin);
      }
      if (want.width() > w->width() || want.height() > w->height())
        faults.push_back(where + ": " + name(w) + " is " + std::to_string(w->width()) + "x" + std::to_string(w->height()) +
                         ", its text needs " + std::to_string(want.width()) + "x" + std::to_string(want.height()));
    };
    for (QAbstractButton* b : d->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) fits(b, "frame");
    for (int i = 0; i < pages; ++i) {
      tabs->setCurrentIndex(i);
      QWidget* page = Page(d, i);
      const std::string where = "page " + std::to_string(i);
      std::vector<QWidget*> controls;
      std::vector<QGroupBox*> groups;
      for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisibleTo(page) || w->width() == 0) continue;  // the unnamed voice rows
        if (!page->rect().contains(w->geometry())) faults.push_back(where + ": " + name(w) + " leaves the page");
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
          groups.push_back(g);
          fits(g, where);
          continue;
        }
        controls.push_back(w);
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) fits(w, where);
      }
      for (size_t a = 0; a < controls.size(); ++a)
        for (size_t b = a + 1; b < controls.size(); ++b)
          if (controls[a]->geometry().intersects(controls[b]->geometry()))
            faults.push_back(where + ": " + name(controls[a]) + " overlaps " + name(controls[b]));
      for (QGroupBox* g : groups) {
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect inside =
            g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, g).translated(g->pos());
        for (QWidget* w : controls)
          if (w->geometry().intersects(g->geometry()) && !inside.contains(w->geometry()))
            faults.push_back(where + ": " + name(w) + " lies on the frame or title of " + name(g));
      }
    }
    if (auto* c = Child<QCheckBox>(Page(d, kExtended), "1270")) reflect = c->text();
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_EQ(pages, 5);
  EXPECT_EQ(reflect, QStringLiteral("バックログで再生される音声の音量に\nボイス詳細設定を反映する"));
  for (const std::string& f : faults) ADD_FAILURE() << f;
}

TEST_F(SettingsToolRun, OnlyTheModesTheDisplayOffersAreListed) {
  UseScreen(640, 480);
  QStringList items;
  WhenShown whenShown([&](QWidget* d) {
    auto* modes = Child<QComboBox>(Page(d, kBasic), "1232");
    for (int i = 0; i < modes->count(); ++i) items << modes->itemText(i);
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(RunSettingsTool(place), 0);
  UseScreen(1024, 768);
  EXPECT_EQ(items, (QStringList{QStringLiteral("ウィンドウ"), QStringLiteral("フルスクリーン(拡大)")}));
}

TEST_F(SettingsToolRun, WhileTheGameRunsTheToolWarnsFirst) {
  platform::InstanceLock game;
  ASSERT_FALSE(game.Acquire(platform::Cp932ToUtf8(MakeInstanceMutexName(place.folder + "Sorvane"))));
  const auto before = Snapshot(dir);
  // No: the tool ends before its sheet.
  platform::QueueBoxAnswer(platform::BoxAnswer::No);
  EXPECT_EQ(RunSettingsTool(place), 0);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane 設定ツール|Sorvane が起動しています", 0), 0u) << boxes[0];
  EXPECT_EQ(Snapshot(dir), before);
  // Yes: the sheet opens.
  platform::ClearRecordedBoxes();
  platform::QueueBoxAnswer(platform::BoxAnswer::Yes);
  bool opened = false;
  WhenShown whenShown([&](QWidget* d) {
    opened = true;
    Child<QPushButton>(d, "2")->click();
  });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_TRUE(opened);
  EXPECT_EQ(Boxes().size(), 1u);
  // Without the game, no warning.
  game.Release();
  platform::ClearRecordedBoxes();
  WhenShown again([&](QWidget* d) { Child<QPushButton>(d, "2")->click(); });
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SettingsToolRun, ASecondStartEndsAtOnce) {
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/UserData'").c_str()), 0);
  platform::InstanceLock first;
  ASSERT_FALSE(first.Acquire(platform::Cp932ToUtf8(MakeInstanceMutexName(place.programFile))));
  EXPECT_EQ(RunSettingsTool(place), 0);
  EXPECT_TRUE(Boxes().empty());
  // Not even the folder was made.
  EXPECT_NE(std::system(("test -d '" + dir + "/UserData'").c_str()), 0);
}

TEST_F(SettingsToolRun, AVoiceListErrorEndsWithOneAndWritesNothing) {
  WriteNative(dir + "/SVSystem/Voice.txt", "\"Ann\" , \"male\"\r\n");
  EXPECT_EQ(RunSettingsTool(place), 1);
  auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].rfind("Sorvane 設定ツール - Sintax Error|", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("Code: KX05.C-1.0-7-58 [00000000]"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[1].rfind("Sorvane 設定ツール - Script Error|", 0), 0u) << boxes[1];
  EXPECT_NE(boxes[1].find("Code: KX05.C-1.0-7-38 [00000000]"), std::string::npos) << boxes[1];
  std::remove((dir + "/SVSystem/Voice.txt").c_str());
  platform::ClearRecordedBoxes();
  EXPECT_EQ(RunSettingsTool(place), 1);
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Sorvane 設定ツール - Load Error|", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("Code: KX05.C-1.0-7-20 ["), std::string::npos) << boxes[0];
  EXPECT_EQ(Snapshot(dir + "/UserData"), (std::map<std::string, std::string>{{"./", ""}}));
}

TEST_F(SettingsToolRun, AFailedWriteShowsTheToolsBoxAndTheOthersAreStillWritten) {
  // A folder where the game settings file belongs cannot be replaced.
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/UserData/SVConfig.ini'").c_str()), 0);
  platform::SetYesNoAnswer(platform::BoxAnswer::No);  // keep every save-error box
  WhenShown whenShown([&](QWidget* d) { Child<QPushButton>(d, "1")->click(); });
  EXPECT_EQ(RunSettingsTool(place), 1);
  platform::SetYesNoAnswer(platform::BoxAnswer::None);
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().rfind("Sorvane 設定ツール - Save Error|", 0), 0u) << boxes.back();
  EXPECT_NE(boxes.back().find("Code: KX05.C-1.0-1-66 ["), std::string::npos) << boxes.back();
  for (const std::string& b : boxes) EXPECT_EQ(b.find("KX05-1.0"), std::string::npos) << b;
  EXPECT_FALSE(File("Config.ini").empty());
  EXPECT_EQ(File("SVKeyMap.dat").size(), 132u);
}

// The tool reads the game's files as the game does: a voice list that a
// link leads out of the game folder (the loose file, or the pack of its
// folder) ends the tool with the reader's "Load Error" box, before the
// sheet, as in the game; links that stay inside are read, and so are the
// player's settings wherever "UserData" or a file of it leads.
TEST_F(SettingsToolRun, FilesThatLinksLeadOutOfTheGameFolderAreNotRead) {
  const std::string outside = dir + "_outside";
  ASSERT_EQ(std::system(("rm -rf '" + outside + "' && mkdir -p '" + outside + "/saves' '" + dir + "/Inner'").c_str()), 0);
  WriteNative(outside + "/Voice.txt", "\"Zed\", \"Male\"\r\n");
  const auto pack = [](const std::string& native, const std::string& voices) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildPack("svsystem.dat", {{"Voice.txt", std::vector<uint8_t>(voices.begin(), voices.end()), false}},
                          bytes, &error))
        << error;
    WriteNative(native, std::string(bytes.begin(), bytes.end()));
  };
  pack(outside + "/SVSystem.dat", "\"Zed\", \"Male\"\r\n");
  // The sheet's named rows when it opens: female 1239, male 1250.
  const auto run = [&](int code) {
    ClearPackIndex();
    platform::ClearRecordedBoxes();
    std::vector<std::string> rows;
    WhenShown whenShown([&](QWidget* d) {
      QWidget* voice = Page(d, kVoice);
      for (const char* id : {"1239", "1250"}) {
        auto* slider = Child<QSlider>(voice, id);
        if (slider->isEnabled()) rows.push_back(id);
      }
      Child<QPushButton>(d, "2")->click();
    });
    EXPECT_EQ(RunSettingsTool(place), code);
    ClearPackIndex();
    return rows;
  };
  const auto loadError = [] {
    const auto boxes = Boxes();
    return boxes.size() == 1 && boxes[0].rfind("Sorvane 設定ツール - Load Error|", 0) == 0 &&
           boxes[0].find("Code: KX05.C-1.0-7-20 [") != std::string::npos;
  };
  const std::string voiceTxt = dir + "/SVSystem/Voice.txt";
  struct Case {
    const char* what;
    std::string setUp;
  } refused[] = {
      {"the loose list a link to a file outside", "ln -sf '" + outside + "/Voice.txt' '" + voiceTxt + "'"},
      {"the folder of the list a link outside", "rm -rf '" + dir + "/SVSystem' && ln -s '" + outside + "' '" + dir + "/SVSystem'"},
      {"the pack a link outside, no loose list",
       "rm -rf '" + dir + "/SVSystem' && ln -s '" + outside + "/SVSystem.dat' '" + dir + "/SVSystem.dat'"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "/SVSystem' '" + dir + "/SVSystem.dat' && mkdir -p '" + dir +
                           "/SVSystem' && " + c.setUp)
                              .c_str()),
              0);
    EXPECT_TRUE(run(1).empty());  // the sheet never opened
    EXPECT_TRUE(loadError()) << (Boxes().empty() ? std::string("no box") : Boxes()[0]);
    EXPECT_EQ(Snapshot(dir + "/UserData"), (std::map<std::string, std::string>{{"./", ""}}));
  }
  // Links that stay inside the folder are read: the list through a link to
  // another folder of the game, the pack a link to a pack inside.
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/SVSystem' '" + dir + "/SVSystem.dat' && mkdir -p '" + dir + "/SVSystem'")
                            .c_str()),
            0);
  WriteNative(dir + "/Inner/Voice.txt", kVoiceList);
  ASSERT_EQ(std::system(("ln -s ../Inner/Voice.txt '" + voiceTxt + "'").c_str()), 0);
  EXPECT_EQ(run(0), (std::vector<std::string>{"1239", "1250"}));
  EXPECT_TRUE(Boxes().empty());
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/SVSystem'").c_str()), 0);
  pack(dir + "/Inner/SVSystem.dat", kVoiceList);
  ASSERT_EQ(std::system(("ln -s Inner/SVSystem.dat '" + dir + "/SVSystem.dat'").c_str()), 0);
  EXPECT_EQ(run(0), (std::vector<std::string>{"1239", "1250"}));
  EXPECT_TRUE(Boxes().empty());
  // The player's folder kept elsewhere: its settings are read and written
  // there.
  WriteNative(outside + "/saves/Config.ini", "BGMVolume = 40\r\n");
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/UserData' && ln -s '" + outside + "/saves' '" + dir + "/UserData'").c_str()),
            0);
  int music = -1;
  {
    ClearPackIndex();
    WhenShown whenShown([&](QWidget* d) {
      music = Child<QSlider>(Page(d, kBasic), "1226")->value();
      Child<QPushButton>(d, "1")->click();
    });
    EXPECT_EQ(RunSettingsTool(place), 0);
    ClearPackIndex();
  }
  EXPECT_EQ(music, 40);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_NE(ReadNative(outside + "/saves/SVConfig.ini").find("Voice_Ann"), std::string::npos);
  // A settings file of the player's that is itself a link to elsewhere (a
  // file synced with another place) is read too.
  WriteNative(outside + "/synced.ini", "SEVolume = 30\r\n");
  ASSERT_EQ(std::system(("rm -rf '" + dir + "/UserData' && mkdir '" + dir + "/UserData' && ln -s '" + outside +
                         "/synced.ini' '" + dir + "/UserData/Config.ini'")
                            .c_str()),
            0);
  int effects = -1;
  {
    WhenShown whenShown([&](QWidget* d) {
      effects = Child<QSlider>(Page(d, kBasic), "1227")->value();
      Child<QPushButton>(d, "2")->click();
    });
    EXPECT_EQ(RunSettingsTool(place), 0);
  }
  EXPECT_EQ(effects, 30);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(AreReadsConfinedToGameFolder());  // as before the run
  ASSERT_EQ(std::system(("rm -rf '" + outside + "'").c_str()), 0);
}
