/*
 * Builds the pages of the settings sheet and carries values between their controls and working
 * copies held by the sheet. Run copies the game settings and key codes in and then starts the
 * dialog; AddPages creates the pages, each a list of controls plus callbacks that set ranges, show
 * values, follow messages and, on pages with combos, read these back. The callbacks capture
 * nothing and reach the copies through the dialog they are given. GameConfig and KeyMap come in as
 * const, so the caller has to take changed values from the sheet itself.
 */
#include "gamedata/settings/SettingsSheet.h"

#include <memory>

#include "core/String.h"
#include "graphics/display/DisplayDevice.h"

using platform::ControlKind;
using platform::DialogControl;

namespace {
// Kept outside the sheet object, so a later sheet gets the same slot from CurrentPageSlot and
// finds the page number the last one left there.
int32_t g_sheetPage = 0;

const auto& Ctl = Dialog::MakeControl;

// The cast is unchecked: the pages built here may only be run by a dialog that really is a
// SettingsSheet.
SettingsSheet& Sheet(SettingsDialog& d) { return static_cast<SettingsSheet&>(d); }
uint32_t IdOf(platform::LParam l) { return static_cast<uint32_t>(l); }

// A combo's selection read back: an unselected combo keeps the old value.
void ReadCombo(DialogPage& page, uint32_t id, int32_t& field) {
  int32_t v = Dialog::GetComboData(page, id);
  if (v != -1) field = v;
}

// With maxText, the slider's top position (100, stored as 10.0) reads "MAX"; without it the same
// value reads "×10.0".
void SpeedLabel(DialogPage& page, uint32_t id, float value, bool maxText) {
  if (maxText && value >= 10.0f)
    Dialog::SetItemTextF(page, id, "MAX");
  else
    Dialog::SetItemTextF(page, id, "×%3.1f", static_cast<double>(value));
}

// --- Basic page (244) -------------------------------------------------------
struct Volume {
  // Ids of the slider and of its percentage label; `field` is a member pointer, so one loop can
  // serve the four volumes in layout, loading and storing.
  uint32_t slider, label;
  int32_t SystemConfigBlock::*field;
  const char* caption;
};
const Volume kVolumes[] = {{1226, 1251, &SystemConfigBlock::BGMVolume, "音楽の音量"},
                           {1227, 1252, &SystemConfigBlock::SEVolume, "効果音の音量"},
                           {1228, 1253, &SystemConfigBlock::SystemVolume, "操作音の音量"},
                           {1239, 1256, &SystemConfigBlock::VoiceVolume, "音声の音量"}};
// `negated` marks a caption that says the opposite of its field: the box offers to leave effects
// out, while the field is true when effects are on.
struct BasicCheck {
  uint32_t id;
  bool GameSettings::*field;
  bool negated;
  const char* caption;
};
const BasicCheck kBasicChecks[] = {{1233, &GameSettings::IsSystemEffect, true, "システム画面の演出を省略する"},
                                   {1235, &GameSettings::IsADVEffect, true, "アドベンチャー画面の演出を省略する"},
                                   {1237, &GameSettings::IsFullSkip, false, "未読箇所もスキップ可能にする"},
                                   {1238, &GameSettings::IsAutoSkip, false, "既読個所を自動的にスキップする"},
                                   {1278, &GameSettings::IsShortSkipAll, false, "クリックで全ての演出をとばす"},
                                   {1272, &GameSettings::IsVoiceContinue, false, "音声をキーウェイト後も継続する"}};

std::unique_ptr<SettingsPage> MakeBasicPage() {
  auto p = std::make_unique<SettingsPage>();
  p->templateId = p->page.templateId = 244;
  p->title = p->page.title = "基本設定";
  auto& c = p->page.controls;
  // Two columns on a page of about 520 x 493: x 6 to 266 and x 272 to 514.
  // A group box's controls start 23 pixels below its top, under its title.
  c.push_back(Ctl(0, ControlKind::GroupBox, "サウンド", 6, 4, 260, 150));
  // Box top 4 plus 23. Four rows of 30 put the last slider at 117 to 141, inside the box that ends
  // at 154.
  int y = 27;
  for (const Volume& v : kVolumes) {
    c.push_back(Ctl(0, ControlKind::Label, v.caption, 14, y + 4, 84, 16));
    c.push_back(Ctl(v.slider, ControlKind::Slider, "", 100, y, 110, 24));
    c.push_back(Ctl(v.label, ControlKind::Label, "", 214, y + 4, 44, 16));
    y += 30;
  }
  c.push_back(Ctl(0, ControlKind::GroupBox, "スピード", 272, 4, 242, 120));
  const struct { uint32_t s, l; const char* t; } speeds[] = {
      {1229, 1262, "メッセージ速度"}, {1230, 1254, "アクション速度"}, {1231, 1255, "オート待ち時間"}};
  y = 27;
  for (auto& s : speeds) {
    c.push_back(Ctl(0, ControlKind::Label, s.t, 280, y + 4, 90, 16));
    c.push_back(Ctl(s.s, ControlKind::Slider, "", 372, y, 90, 24));
    c.push_back(Ctl(s.l, ControlKind::Label, "", 466, y + 4, 42, 16));
    y += 30;
  }
  c.push_back(Ctl(0, ControlKind::GroupBox, "グラフィックス", 6, 160, 260, 102));
  c.push_back(Ctl(0, ControlKind::Label, "スクリーンモード", 12, 186, 98, 16));
  c.push_back(Ctl(1232, ControlKind::Combo, "", 112, 183, 150, 120));
  c.push_back(Ctl(0, ControlKind::GroupBox, "インターフェース", 272, 130, 242, 180));
  c.push_back(Ctl(0, ControlKind::Label, "音声再生", 280, 156, 60, 16));
  c.push_back(Ctl(1236, ControlKind::Combo, "", 344, 153, 164, 100));
  c.push_back(Ctl(0, ControlKind::Label, "音声待ち", 280, 182, 60, 16));
  c.push_back(Ctl(1234, ControlKind::Combo, "", 344, 179, 164, 100));
  // Two running positions, one for each box that takes check boxes: 1233 and 1235 go below the
  // screen mode at the left, the other four below the voice combos at the right. A further row at
  // the right would start at 305 and pass the box's end at 310.
  int gy = 211, iy = 209;
  for (const BasicCheck& k : kBasicChecks) {
    const bool graphics = k.id == 1233 || k.id == 1235;
    c.push_back(Ctl(k.id, ControlKind::CheckBox, k.caption, graphics ? 14 : 280, graphics ? gy : iy, graphics ? 246 : 228, 20));
    (graphics ? gy : iy) += 24;
  }

  p->onInit = [](SettingsDialog& d, DialogPage& page) {
    for (const Volume& v : kVolumes) Dialog::InitSlider(page, v.slider, 0, 100, 1, 10, 10);
    // Auto wait may go down to 0, but the two speeds start at 1, so the lowest speed the sliders
    // can store is 0.1.
    Dialog::InitSlider(page, 1231, 0, 100, 1, 10, 10);
    Dialog::InitSlider(page, 1229, 1, 100, 1, 10, 10);
    Dialog::InitSlider(page, 1230, 1, 100, 1, 10, 10);
    // Only depths flagged by the caller are offered. The number given with each item is the value
    // stored in ScreenMode, so the gaps left by absent depths do not shift the others.
    const SettingsSheet::FullScreenDepths& depths = Sheet(d).Depths;
    Dialog::AddComboItem(page, 1232, "ウィンドウ", 1);
    if (depths.depth16) Dialog::AddComboItem(page, 1232, "フルスクリーン(16bpp)", 2);
    if (depths.depth24) Dialog::AddComboItem(page, 1232, "フルスクリーン(24bpp)", 3);
    if (depths.depth32) Dialog::AddComboItem(page, 1232, "フルスクリーン(32bpp)", 4);
    Dialog::AddComboItem(page, 1232, "フルスクリーン(拡大)", 5);
    Dialog::AddComboItem(page, 1236, "常に再生", 3);
    Dialog::AddComboItem(page, 1236, "等速の時だけ再生", 2);
    Dialog::AddComboItem(page, 1236, "再生しない", 1);
    Dialog::AddComboItem(page, 1234, "常に待つ", 3);
    Dialog::AddComboItem(page, 1234, "等速の時だけ待つ", 2);
    Dialog::AddComboItem(page, 1234, "待たない", 1);
  };
  p->onLoad = [](SettingsDialog& d, DialogPage& page) {
    SettingsSheet& s = Sheet(d);
    for (const Volume& v : kVolumes) {
      Dialog::SetSliderPos(page, v.slider, d.System().*v.field);
      Dialog::SetItemTextF(page, v.label, "%d%%", d.System().*v.field);
    }
    // Speeds are shown in tenths. Rounding is needed because a float rarely holds a tenth exactly:
    // 0.7f times 10 is slightly below 7, and cutting it off would show 6.
    Dialog::SetSliderPos(page, 1229, RoundToInt(s.Settings.MessageSpeed * 10.0));
    Dialog::SetSliderPos(page, 1230, RoundToInt(s.Settings.ActionSpeed * 10.0));
    Dialog::SetSliderPos(page, 1231, RoundToInt(s.Settings.AutoWait * 10.0));
    SpeedLabel(page, 1262, s.Settings.MessageSpeed, true);
    SpeedLabel(page, 1254, s.Settings.ActionSpeed, true);
    SpeedLabel(page, 1255, s.Settings.AutoWait, false);
    Dialog::SelectComboByData(page, 1232, d.System().ScreenMode);
    Dialog::SelectComboByData(page, 1236, s.Settings.VoicePlay);
    Dialog::SelectComboByData(page, 1234, s.Settings.VoiceWait);
    // The box is ticked when the field differs from `negated`: IsSystemEffect true with negated
    // true gives an empty box, IsFullSkip true with negated false a ticked one.
    for (const BasicCheck& k : kBasicChecks) Dialog::SetCheck(page, k.id, (s.Settings.*k.field) != k.negated);
  };
  // Only the combos are read here; the sliders and check boxes have already been written to the
  // copies by onCommand.
  p->onStore = [](SettingsDialog& d, DialogPage& page) {
    SettingsSheet& s = Sheet(d);
    ReadCombo(page, 1232, d.System().ScreenMode);
    ReadCombo(page, 1236, s.Settings.VoicePlay);
    ReadCombo(page, 1234, s.Settings.VoiceWait);
  };
  p->onCommand = [](SettingsDialog& d, DialogPage& page, uint32_t message, platform::WParam, platform::LParam l) {
    SettingsSheet& s = Sheet(d);
    if (message == dialog_msg::HScroll) {
      // The handler does not look at which slider moved but reads them all, so onLoad must have
      // set every position first. A value between two steps takes its step then: an auto wait of
      // 1.24 was loaded as position 12 and is stored as 1.2.
      for (const Volume& v : kVolumes) d.System().*v.field = Dialog::GetSliderPos(page, v.slider);
      s.Settings.MessageSpeed = static_cast<float>(Dialog::GetSliderPos(page, 1229) * 0.1);
      s.Settings.ActionSpeed = static_cast<float>(Dialog::GetSliderPos(page, 1230) * 0.1);
      s.Settings.AutoWait = static_cast<float>(Dialog::GetSliderPos(page, 1231) * 0.1);
      return true;
    }
    if (message != dialog_msg::Command) return false;
    const uint32_t id = IdOf(l);
    if (id == 1232) ReadCombo(page, 1232, d.System().ScreenMode);
    if (id == 1236) ReadCombo(page, 1236, s.Settings.VoicePlay);
    if (id == 1234) ReadCombo(page, 1234, s.Settings.VoiceWait);
    // The field is flipped instead of the box being read. This also suits the negated rows, since
    // flipping the field always flips what onLoad would show.
    for (const BasicCheck& k : kBasicChecks)
      if (k.id == id) s.Settings.*k.field = !(s.Settings.*k.field);
    return true;
  };
  return p;
}

// --- Voice detail page (246) -----------------------------------------------
const uint32_t kFemaleSliders[8] = {1239, 1240, 1241, 1242, 1243, 1244, 1245, 1246};
const uint32_t kFemaleLabels[8] = {1268, 1253, 1254, 1255, 1256, 1257, 1258, 1259};
const uint32_t kMaleSliders[6] = {1250, 1262, 1263, 1264, 1265, 1266};
const uint32_t kMaleLabels[6] = {1276, 1275, 1274, 1273, 1272, 1271};

// Where the page shows each voice group of kVoiceGroupVolumes (the list the
// game's config screen shows too): a group box captioned with the group's
// name, whose first row ("全般") is the group's volume. The female and male
// boxes also hold the rows of their voices; "Other" has its volume alone
// (slider and label ids of our own: no voice of the table is in that group).
struct GroupPlace {
  // Must equal the `word` of an entry in kVoiceGroupVolumes; PlaceOf finds the place by it.
  const char* word;
  uint32_t slider, label;
  int x, y, width, height;
};
const GroupPlace kGroupPlaces[] = {
    {"Female", 1248, 246, 6, 4, 252, 310},
    {"Male", 1249, 1261, 264, 4, 250, 310},
    {"Other", 1279, 1280, 6, 320, 252, 58},
};
// Compares the text, not the pointers. A group without a place yields null, and both callers then
// skip it, so it gets neither controls nor a row.
const GroupPlace* PlaceOf(const VoiceGroupVolume& group) {
  for (const GroupPlace& place : kGroupPlaces)
    if (std::string(place.word) == group.word) return &place;
  return nullptr;
}

struct VoiceRow {
  uint32_t slider, label;
  std::string name;  // "" for the groups' own rows
  // Set for a group's own row, whose volume is a field of GameSettings; null for a voice, whose
  // volume is kept in VoiceDetail under `name`.
  float GameSettings::*group;
};

// Lists the rows that hold a value, for the page's callbacks to walk. Its ids must agree with
// those laid out by MakeVoicePage. Rows hidden there for want of a name are left out here, so
// their sliders never write a volume under an empty name.
std::vector<VoiceRow> VoiceRowsOf(const SettingsSheet& s) {
  std::vector<VoiceRow> rows;
  for (const VoiceGroupVolume& group : kVoiceGroupVolumes) {
    const GroupPlace* place = PlaceOf(group);
    if (place == nullptr) continue;
    rows.push_back({place->slider, place->label, "", group.volume});
    if (group.volume == &GameSettings::VoiceFemale) {
      for (size_t i = 0; i < 8 && i < s.Rows.female.size(); ++i)
        rows.push_back({kFemaleSliders[i], kFemaleLabels[i], s.Rows.female[i], nullptr});
      // The closing row stores under this fixed name; Rows.femaleOther only supplies the caption.
      // The male group does the same.
      rows.push_back({1247, 1260, "女", nullptr});
    } else if (group.volume == &GameSettings::VoiceMale) {
      for (size_t i = 0; i < 6 && i < s.Rows.male.size(); ++i)
        rows.push_back({kMaleSliders[i], kMaleLabels[i], s.Rows.male[i], nullptr});
      rows.push_back({1267, 1270, "男", nullptr});
    }
  }
  return rows;
}

// The names are built into the controls, so the sheet's Rows must be filled before the page is
// made; Run sees to that.
std::unique_ptr<SettingsPage> MakeVoicePage(const SettingsSheet& s) {
  auto p = std::make_unique<SettingsPage>();
  p->templateId = p->page.templateId = 246;
  p->title = p->page.title = "ボイス詳細設定";
  auto& c = p->page.controls;
  // The female and male boxes side by side (x 6 to 258 and 264 to 514),
  // the other group's below the female one; a row each 28 pixels: the name
  // (up to eight full-width characters), the slider, the percentage.
  auto row = [&](uint32_t slider, uint32_t label, const std::string& caption, int x, int y, bool shown) {
    DialogControl cap = Ctl(0, ControlKind::Label, caption, x, y + 4, 100, 16);
    DialogControl sl = Ctl(slider, ControlKind::Slider, "", x + 104, y, 92, 24);
    DialogControl lb = Ctl(label, ControlKind::Label, "", x + 200, y + 4, 38, 16);
    // Rows without a name are hidden: shown disabled and empty by no back-end.
    cap.enabled = sl.enabled = lb.enabled = shown;
    if (!shown) cap.width = sl.width = lb.width = 0;
    c.push_back(cap);
    c.push_back(sl);
    c.push_back(lb);
  };
  for (const VoiceGroupVolume& group : kVoiceGroupVolumes) {
    const GroupPlace* place = PlaceOf(group);
    if (place == nullptr) continue;
    c.push_back(Ctl(0, ControlKind::GroupBox, group.caption, place->x, place->y, place->width, place->height));
    // For the female box (top 4) the group's row lies at 27, the voices follow from 57 in steps of
    // 28, and the closing row lies at 281, ending at 305 inside the box's 314.
    const int x = place->x + 8, y = place->y + 23;
    row(place->slider, place->label, "全般", x, y, true);
    if (group.volume == &GameSettings::VoiceFemale) {
      // All eight places get controls even with fewer names: with five names, places 5 to 7 are
      // hidden and the closing row keeps its position.
      for (int i = 0; i < 8; ++i) {
        const bool named = static_cast<size_t>(i) < s.Rows.female.size();
        row(kFemaleSliders[i], kFemaleLabels[i], named ? s.Rows.female[i] : "", x, y + 30 + 28 * i, named);
      }
      row(1247, 1260, s.Rows.femaleOther, x, y + 30 + 28 * 8, true);
    } else if (group.volume == &GameSettings::VoiceMale) {
      for (int i = 0; i < 6; ++i) {
        const bool named = static_cast<size_t>(i) < s.Rows.male.size();
        row(kMaleSliders[i], kMaleLabels[i], named ? s.Rows.male[i] : "", x, y + 30 + 28 * i, named);
      }
      // Two hidden rows fill up the male column, which has six voices against the female eight, so
      // both closing rows stand at the same height. VoiceRowsOf does not list their ids, so the
      // callbacks leave them alone.
      row(1251, 1269, "Name", x, y + 30 + 28 * 6, false);
      row(1252, 1277, "Name", x, y + 30 + 28 * 7, false);
      row(1267, 1270, s.Rows.maleOther, x, y + 30 + 28 * 8, true);
    }
  }

  p->onInit = [](SettingsDialog& d, DialogPage& page) {
    for (const VoiceRow& r : VoiceRowsOf(Sheet(d))) Dialog::InitSlider(page, r.slider, 0, 100, 1, 10, 10);
  };
  p->onLoad = [](SettingsDialog& d, DialogPage& page) {
    SettingsSheet& s = Sheet(d);
    for (const VoiceRow& r : VoiceRowsOf(s)) {
      // A name without an entry shows 1.0 and adds nothing to the copy
      // (an entry of 0.0 would mute that character after OK).
      float v = r.group ? s.Settings.*r.group
                        : (s.Settings.VoiceDetail.count(r.name) ? s.Settings.VoiceDetail.at(r.name) : 1.0f);
      // Rounded for the same reason as the speeds: 0.29f times 100 falls just short of 29.
      int pos = RoundToInt(v * 100.0);
      Dialog::SetSliderPos(page, r.slider, pos);
      Dialog::SetItemTextF(page, r.label, "%d%%", pos);
    }
  };
  p->onCommand = [](SettingsDialog& d, DialogPage& page, uint32_t message, platform::WParam, platform::LParam) {
    if (message != dialog_msg::HScroll) return false;
    SettingsSheet& s = Sheet(d);
    // One movement stores every listed row, not just the moved one. A voice that had no entry gets
    // one from its slider, which onLoad placed at 100, so it is stored as 1.0 and sounds as
    // before.
    for (const VoiceRow& r : VoiceRowsOf(s)) {
      float v = static_cast<float>(Dialog::GetSliderPos(page, r.slider) * 0.01);
      if (r.group)
        s.Settings.*r.group = v;
      else
        s.Settings.VoiceDetail[r.name] = v;
    }
    return true;
  };
  return p;
}

// --- Extended page (243) ---------------------------------------------------
struct ExtCheck {
  // Exactly one of `game` and `system` is set in a row. The callbacks test `game` and use `system`
  // unchecked when it is null, so a row with neither would dereference a null member pointer.
  uint32_t id;
  bool GameSettings::*game;
  bool SystemConfigBlock::*system;
  const char* caption;
};
// Within each box the check boxes appear in table order, so moving a row here moves it on the
// page.
const ExtCheck kExtChecks[] = {
    {1240, nullptr, &SystemConfigBlock::IsHideCursor, "マウスを一定時間操作しなかったら\nマウスカーソルを消去する"},
    {1241, &GameSettings::IsHideControl, nullptr, "アドベンチャー画面で一定時間\n操作しなかったらボタンを消去する"},
    {1269, &GameSettings::IsSaveAuto, nullptr, "オート状態を維持する"},
    {1270, &GameSettings::IsReflectLogVolume, nullptr, "バックログで再生される音声の音量に\nボイス詳細設定を反映する"},
    {1242, &GameSettings::IsCautionEndGame, nullptr, "ゲームを終了する"},
    {1243, &GameSettings::IsCautionGoTitle, nullptr, "タイトルへ戻る"},
    {1320, &GameSettings::IsCautionRestart, nullptr, "シーンの冒頭に戻る"},
    {1321, &GameSettings::IsCautionBefore, nullptr, "前のシーンに戻る"},
    {1322, &GameSettings::IsCautionReturn, nullptr, "前の選択肢に戻る"},
    {1244, &GameSettings::IsCautionSave, nullptr, "データをセーブする"},
    {1245, &GameSettings::IsCautionOverwrite, nullptr, "データを上書きする"},
    {1246, &GameSettings::IsCautionLoad, nullptr, "データをロードする"},
    {1247, &GameSettings::IsCautionDelete, nullptr, "データを削除する"},
    {1248, &GameSettings::IsCautionPlayScene, nullptr, "シーンを閲覧する"},
    {1249, &GameSettings::IsCautionGoGallery, nullptr, "ギャラリーへ戻る"},
};

std::unique_ptr<SettingsPage> MakeExtendedPage() {
  auto p = std::make_unique<SettingsPage>();
  p->templateId = p->page.templateId = 243;
  p->title = p->page.title = "拡張設定";
  auto& c = p->page.controls;
  // Two columns: x 6 to 266 and x 272 to 514.
  c.push_back(Ctl(0, ControlKind::GroupBox, "拡張表示", 6, 4, 260, 140));
  c.push_back(Ctl(0, ControlKind::Label, "ベースFPS", 14, 31, 62, 16));
  c.push_back(Ctl(1239, ControlKind::Slider, "", 80, 27, 120, 24));
  c.push_back(Ctl(1029, ControlKind::Label, "", 204, 31, 54, 16));
  c.push_back(Ctl(0, ControlKind::GroupBox, "拡張インターフェイス", 6, 150, 260, 94));
  c.push_back(Ctl(0, ControlKind::GroupBox, "確認メッセージの表示", 272, 4, 242, 314));
  // Next free height in each of the three boxes. `ly` starts lower, at 57, because the FPS slider
  // takes the first row of its box. The eleven prompts run from 27 in steps of 26 and end at 307,
  // inside the box's 318.
  int ly = 57, ry = 27, iy = 173;
  for (const ExtCheck& k : kExtChecks) {
    if (k.id == 1240 || k.id == 1241) {
      c.push_back(Ctl(k.id, ControlKind::CheckBox, k.caption, 14, ly, 246, 36));
      ly += 42;
    } else if (k.id == 1269 || k.id == 1270) {
      // The caption of 1270 has two lines and needs 36 pixels; 1269 fits in 20.
      const int h = k.id == 1270 ? 36 : 20;
      c.push_back(Ctl(k.id, ControlKind::CheckBox, k.caption, 14, iy, 246, h));
      iy += h + 6;
    } else {
      c.push_back(Ctl(k.id, ControlKind::CheckBox, k.caption, 280, ry, 228, 20));
      ry += 26;
    }
  }
  // Positions 1 to 4 stand for 15, 30, 45 and 60 FPS; loading divides by 15 and scrolling
  // multiplies by it.
  p->onInit = [](SettingsDialog&, DialogPage& page) { Dialog::InitSlider(page, 1239, 1, 4, 1, 1, 1); };
  p->onLoad = [](SettingsDialog& d, DialogPage& page) {
    SettingsSheet& s = Sheet(d);
    // Whole-number division: a rate of 50 puts the slider at 3, while the label still shows 50FPS
    // until the slider is used and stores 45.
    Dialog::SetSliderPos(page, 1239, d.System().BaseFPS / 15);
    Dialog::SetItemTextF(page, 1029, "%dFPS", d.System().BaseFPS);
    for (const ExtCheck& k : kExtChecks)
      Dialog::SetCheck(page, k.id, k.game ? s.Settings.*k.game : d.System().*k.system);
  };
  p->onCommand = [](SettingsDialog& d, DialogPage& page, uint32_t message, platform::WParam, platform::LParam l) {
    SettingsSheet& s = Sheet(d);
    if (message == dialog_msg::HScroll) {
      d.System().BaseFPS = Dialog::GetSliderPos(page, 1239) * 15;
      return true;
    }
    if (message != dialog_msg::Command) return false;
    const uint32_t id = IdOf(l);
    // The bounds are the lowest and highest id in kExtChecks. Ids outside them are reported as not
    // handled; an id between them that no row carries counts as handled but changes nothing. A new
    // row beyond these bounds needs them widened.
    if (id < 1240 || id > 1322) return false;
    for (const ExtCheck& k : kExtChecks) {
      if (k.id != id) continue;
      if (k.game)
        s.Settings.*k.game = !(s.Settings.*k.game);
      else
        d.System().*k.system = !(d.System().*k.system);
    }
    return true;
  };
  return p;
}

// --- Controls page (242) ---------------------------------------------------
struct KeyRow {
  // Index into KeyCodes, which has the slot order of KeyMap.
  int slot;
  uint32_t combo;
  const char* caption;
};
// Listed in screen order, not slot order, which is why each row names its slot. Slot 5 (virtual
// key 13, Enter) has no row, so its code passes through the sheet unchanged unless the settings
// are reset.
const KeyRow kKeyRows[] = {
    {0, 1113, "左クリック"}, {1, 1112, "中クリック"}, {2, 1111, "右クリック"}, {3, 1274, "ﾎｲｰﾙ奥"},
    {4, 1115, "ﾎｲｰﾙ前"},     {6, 1114, "Space"},      {7, 1100, "Ctrl"},       {8, 1101, "Shift"},
    {15, 1103, "BackSpace"}, {14, 1102, "Delete"},    {13, 1104, "Insert"},    {11, 1108, "Home"},
    {12, 1109, "End"},       {9, 1106, "PageUp"},     {10, 1107, "PageDown"},  {16, 1105, "ESC"},
    {17, 1110, "Application"}, {18, 1083, "F1"},      {19, 1084, "F2"},        {20, 1085, "F3"},
    {21, 1086, "F4"},        {22, 1087, "F5"},        {23, 1088, "F6"},        {24, 1089, "F7"},
    {25, 1090, "F8"},        {26, 1091, "F9"},        {27, 1092, "F10"},       {28, 1093, "F11"},
    {29, 1094, "F12"},
};
// The order of the choices in each combo: backlog (9) comes after load (12). Code 0 is absent, so
// a player can choose "なし" (1) but not "no binding".
const uint32_t kActionOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 9, 13, 14, 15, 16, 17, 18};

std::unique_ptr<SettingsPage> MakeControlsPage() {
  auto p = std::make_unique<SettingsPage>();
  p->templateId = p->page.templateId = 242;
  p->title = p->page.title = "操作設定";
  auto& c = p->page.controls;
  // Mouse and general keys at the left (x 6 to 266), the function keys at
  // the right (x 272 to 514); a row is one combo box high and 2 pixels more.
  c.push_back(Ctl(0, ControlKind::GroupBox, "マウスの動作", 6, 4, 260, 148));
  c.push_back(Ctl(0, ControlKind::GroupBox, "汎用キーの動作", 6, 158, 260, 316));
  c.push_back(Ctl(0, ControlKind::GroupBox, "ファンクションキーの動作", 272, 4, 242, 316));
  int my = 27, gy = 181, fy = 27;
  for (const KeyRow& k : kKeyRows) {
    // A reference, so the step at the end of the loop advances only the column this key belongs
    // to: slots 0 to 4 mouse, up to 17 general keys, above that function keys.
    int& y = k.slot <= 4 ? my : (k.slot <= 17 ? gy : fy);
    const bool function = k.slot > 17;
    const int x = function ? 280 : 14;
    c.push_back(Ctl(0, ControlKind::Label, k.caption, x, y + 3, function ? 40 : 84, 16));
    c.push_back(Ctl(k.combo, ControlKind::Combo, "", function ? x + 44 : x + 88, y, function ? 182 : 156, 200));
    y += 24;
  }
  p->onInit = [](SettingsDialog&, DialogPage& page) {
    for (const KeyRow& k : kKeyRows)
      for (uint32_t code : kActionOrder)
        Dialog::AddComboItem(page, k.combo, KeyMap::ActionText(code), static_cast<int32_t>(code));
  };
  p->onLoad = [](SettingsDialog& d, DialogPage& page) {
    for (const KeyRow& k : kKeyRows) {
      // A code that no item carries leaves the combo without a selection.
      DialogControl* c = page.Find(k.combo);
      if (c) c->selected = -1;
      Dialog::SelectComboByData(page, k.combo, static_cast<int32_t>(Sheet(d).KeyCodes[k.slot]));
    }
  };
  p->onStore = [](SettingsDialog& d, DialogPage& page) {
    for (const KeyRow& k : kKeyRows) {
      int32_t v = Dialog::GetComboData(page, k.combo);
      if (v != -1) Sheet(d).KeyCodes[k.slot] = static_cast<uint32_t>(v);  // no selection keeps the code
    }
  };
  // Choices are not followed as they are made; the key codes change only when onStore reads the
  // combos.
  p->onCommand = [](SettingsDialog&, DialogPage&, uint32_t, platform::WParam, platform::LParam) { return false; };
  return p;
}
}  // namespace

// A temporary KeyMap supplies the default codes, so KeyCodes is usable even before Run replaces
// it.
SettingsSheet::SettingsSheet() {
  KeyMap defaults;
  KeyCodes = defaults.Codes();
}
SettingsSheet::~SettingsSheet() { Settings.VoiceDetail.clear(); }

int32_t* SettingsSheet::CurrentPageSlot() { return &g_sheetPage; }

// Pairs names and groups by index and stops at the shorter list. Voices keep the table's order;
// from the ninth female and the seventh male on they get no row, and names of other groups are
// passed over.
SettingsSheet::VoiceRows SettingsSheet::RowsFromTable(const std::vector<std::string>& names,
                                                      const std::vector<std::string>& groups) {
  VoiceRows rows;
  for (size_t i = 0; i < names.size() && i < groups.size(); ++i) {
    // "女" and "男" have their own rows, the last of each group.
    if (groups[i] == "Female" && names[i] == "女") rows.femaleOther = names[i];
    if (groups[i] == "Male" && names[i] == "男") rows.maleOther = names[i];
    if (groups[i] == "Female" && names[i] != "女" && rows.female.size() < 8) rows.female.push_back(names[i]);
    if (groups[i] == "Male" && names[i] != "男" && rows.male.size() < 6) rows.male.push_back(names[i]);
  }
  return rows;
}

// Tests 800 x 600 at each colour depth. The result is meant for Run's `depths`; a false flag keeps
// that full-screen entry out of the screen mode combo.
SettingsSheet::FullScreenDepths SettingsSheet::DisplayDepths() {
  FullScreenDepths d;
  d.depth16 = IsDisplayModeAvailable(800, 600, 16);
  d.depth24 = IsDisplayModeAvailable(800, 600, 24);
  d.depth32 = IsDisplayModeAvailable(800, 600, 32);
  return d;
}

// Everything is stored before the dialog starts, because the pages read Rows while being built and
// Depths when initialised. `voices` is kept as a pointer and must stay valid as long as the sheet
// may use it; it may be null.
int32_t SettingsSheet::Run(SystemConfig& system, const GameConfig& game, const KeyMap& keys, const VoiceNames* voices,
                           const VoiceRows& rows, FullScreenDepths depths) {
  game.GetSettings(Settings);
  KeyCodes = keys.Codes();
  VoiceTable = voices;
  Rows = rows;
  Depths = depths;
  return SettingsDialog::Run(system);
}

// Edits a caller's block in place of the live engine settings: pendingBlock_ hands it to AddPages
// for this run alone. The block is overwritten only when the result is 1; any other result leaves
// it as it was.
int32_t SettingsSheet::RunOnBlock(SystemConfigBlock& block, const GameConfig& game, const KeyMap& keys,
                                  const VoiceNames* voices, const VoiceRows& rows, FullScreenDepths depths) {
  pendingBlock_ = &block;
  const int32_t r = Run(GetSystemConfig(), game, keys, voices, rows, depths);
  pendingBlock_ = nullptr;
  if (r == 1) block = System();
  return r;
}

void SettingsSheet::AddPages() {
  // Run has copied the live engine settings in; a caller's block replaces them.
  if (pendingBlock_) System() = *pendingBlock_;
  SetTemplate(245, "詳細設定");
  Pages().push_back(MakeBasicPage());
  Pages().push_back(MakeVoicePage(*this));
  Pages().push_back(MakeExtendedPage());
  Pages().push_back(MakeControlsPage());
  Pages().push_back(MakeSystemPage());
}

// Resets the sheet's copies only. Unlike GameConfig::ResetGameSettings it also restores the
// interface extras and prompts. The fresh settings have no voice entries, so each table name is
// given 1.0; without a table the map stays empty, which the voice page shows as 100%.
void SettingsSheet::ResetToDefaults() {
  Settings = GameSettings{};
  if (VoiceTable)
    for (const std::string& name : *VoiceTable) Settings.VoiceDetail.emplace(name, 1.0f);
  KeyMap defaults;
  KeyCodes = defaults.Codes();
}
