// The system tables: the load order, the file loop with its directive, the
// look-ups and the shared operations (source files 80013 and 80015).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "core/Path.h"
#include "gamedata/base/ObjectDefinitions.h"
#include "gamedata/base/SystemTables.h"
#include "game_base_support.h"
#include "platform/MessageBox.h"
#include "script/values/ScriptEnvironment.h"

namespace {

// The first game screen's variables as the conditions see them: the share
// data's copy of the share variable definitions, taken when the tables say.
class ShareVariables : public TableDataReceiver, public ScriptContext {
 public:
  // Besides taking the definitions it notes how many styles exist at that moment, so a test can
  // prove that this happens before Style.txt is read.
  void TakeVariableDefinitions(SystemTables& tables) override {
    variables = tables.ShareVariableDefinitions();
    ++calls;
    stylesWhenTaken = tables.Styles().size();
  }
  // Looks in the copy taken above, so a condition sees values changed on this object.
  Variable* FindVariable(const NameRef& name) override { return variables.Find(name); }
  Variable* FindOuterVariable(const NameRef&) override { return nullptr; }
  StructDefinition* FindStruct(NameRef) override { return nullptr; }
  int OwnerMode() override { return 500; }

  VariableTable variables;
  int calls = 0;
  // Starts at a value that differs from the expected 0, so a call that never came cannot pass for
  // an early one.
  size_t stylesWhenTaken = 99;
};

class SystemTablesTest : public GameBaseTest {
 protected:
  // A small game with a record in every table.
  void PutFixtureGame() {
    // Sky stands at the top level, where the gallery table below can name it; Smile belongs to the
    // char block.
    Put("SVSystem/Object.txt", "image Sky { src = \"sky.png\" }\r\nchar Akane { image Smile { src = \"sky.png\" } }\r\n");
    Put("SVSystem/sky.png", "png");
    Put("SVSystem/Data.txt",
        "share int $Cleared = 0;\r\nplay string $Name = \"x\";\r\n/* block */ share variant $Any = 1.5; // c\r\n");
    // Message and Balloon are the styles that the char record names. Text repeats size and has a
    // parameter the reader does not know, for the checks on defaults and last values.
    Put("SVSystem/Style.txt",
        "\"Message\", \"size = 24 color = red\"\r\n\"Balloon\", \"\"\r\n"
        "\"Text\", \"size = 20 size = 28 bold = true face = 'M' effect = 'Fade' interval = 50\"\r\n");
    // The directive applies to this table alone: Music.txt, read later, finds theme.ogg in
    // SVSystem again. Both tables define "Click", which is no clash because each keeps its own
    // names.
    Put("SVSystem/Sound.txt", "#base_path \"../General/se\"\r\n\"Click\", \"click.wav\"\r\n");
    Put("General/se/click.wav", "RIFF");
    Put("SVSystem/Music.txt", "\"Click\", \"theme.ogg\"\r\n\"Theme\", \"theme.ogg\"\r\n");
    Put("SVSystem/theme.ogg", "OggS");
    Put("SVSystem/Voice.txt", "\"Akane\", \"Female\"\r\n\"Ren\", \"Male\"\r\n");
    // The fields are name, voice, name picture, message style, balloon style, balloon shape and
    // log picture. The styles and the voice must exist in their own tables.
    Put("SVSystem/Char.txt",
        "\"Akane\", \"Akane\", \"name_akane.png\", \"Message\", \"Balloon\", \"Cloud\", \"log_akane.png\"\r\n");
    Put("SVSystem/name_akane.png", "png");
    Put("SVSystem/log_akane.png", "png");
    Put("SVSystem/MessageBack.txt", "\"Plain\", \"mb.png\"\r\n");
    Put("SVSystem/mb.png", "png");
    Put("SVSystem/Episode.txt", "\"Ep1\", \"save1.png\", \"log1.png\"\r\n");
    Put("SVSystem/save1.png", "png");
    Put("SVSystem/log1.png", "png");
    // Inside the quoted list a bare word names a definition and a word in single quotes names a
    // file. Braces put a condition before the colon and the target after it.
    Put("SVSystem/GalleryGraphics.txt",
        "\"thumb.png\", \"Sky, {$Cleared > 0 : 'cg1.png'},\"\r\n\"thumb.png\", \"\"\r\n");
    Put("SVSystem/thumb.png", "png");
    Put("SVSystem/cg1.png", "png");
    Put("SVSystem/GalleryMusic.txt", "\"thumb.png\", \"Theme\"\r\n\"thumb.png\", \"{ true : 'theme.ogg' }\"\r\n");
    // The fields are thumbnail, kind, scene file and the condition, which is an expression in text
    // form.
    Put("SVSystem/GalleryScene.txt", "\"thumb.png\", \"ADV_MSG\", \"scene1.txt\", \"$Cleared >= 1\"\r\n");
    Put("SVSystem/scene1.txt", "x");
  }

  // Loads Object.txt, then the tables, as the first game screen does.
  bool LoadGame() {
    // The result is that of Fails: true means that loading ended in a fatal error, so tests for a
    // good game assert false. The objects are loaded first because the gallery graphics are
    // checked against them.
    return Fails([&] {
      objects_.Load(Path("SVSystem/Object.txt"));
      // share_ goes in twice: first as the context in which the conditions find $Cleared, then as
      // the receiver of the share variables. play_ receives its definitions in the same way.
      tables_.Load(&share_, nullptr, &objects_, &share_, &play_);
    });
  }

  ObjectDefinitions objects_;
  SystemTables tables_;
  ShareVariables share_;
  ShareVariables play_;
};

TEST_F(SystemTablesTest, FixtureGameLoadsEveryTable) {
  PutFixtureGame();
  WritePacks();
  ASSERT_FALSE(LoadGame());
  ExpectBoxes({});

  // Data.txt first, then the share and play data take the variables, before
  // any other table is read.
  EXPECT_EQ(share_.calls, 1);
  EXPECT_EQ(play_.calls, 1);
  EXPECT_EQ(share_.stylesWhenTaken, 0u);
  EXPECT_TRUE(tables_.ShareVariableDefinitions().Contains("Cleared"));
  EXPECT_TRUE(tables_.ShareVariableDefinitions().Contains("Any"));
  EXPECT_TRUE(tables_.PlayVariableDefinitions().Contains("Name"));
  // The declared type is kept: $Any stays a variant although its first value is the number 1.5.
  EXPECT_EQ(tables_.ShareVariableDefinitions().Find("Any")->Type().Kind(), TypeKind::Variant);

  // A file named after a base_path directive comes from the folder the
  // directive names, relative to SVSystem.
  EXPECT_EQ(tables_.GetSound("Click").path.LowerString(), Path("General\\se\\click.wav").LowerString());
  EXPECT_EQ(tables_.GetMusic("Click").path.LowerString(), Path("SVSystem\\theme.ogg").LowerString());
  // The group word is stored as a number: Female is 2 and Male is 1.
  EXPECT_EQ(tables_.GetVoice("Akane").group, 2u);
  EXPECT_EQ(tables_.GetVoice("Ren").group, 1u);
  EXPECT_TRUE(tables_.HasMessageBack("Plain"));
  EXPECT_EQ(tables_.GetEpisode("Ep1").logPicture.LowerString(), Path("SVSystem\\log1.png").LowerString());

  const CharEntry& akane = tables_.GetChar("Akane");
  EXPECT_EQ(akane.voice, "Akane");
  EXPECT_EQ(akane.messageStyle, "Message");
  EXPECT_EQ(akane.balloonStyle, "Balloon");
  EXPECT_EQ(akane.balloonShape, "Cloud");
  // The char record has no field for this style; it is "Text" without being named there.
  EXPECT_EQ(akane.textStyle, "Text");
  EXPECT_EQ(akane.messageNamePicture.LowerString(), Path("SVSystem\\name_akane.png").LowerString());

  // An empty style takes every default; a repeated parameter its last value;
  // an unknown one ("bold") has no effect.
  const StyleEntry& balloon = tables_.GetStyle("Balloon");
  EXPECT_EQ(balloon.style.size, 32);
  EXPECT_EQ(balloon.style.color, 0xFFFFFFFFu);
  EXPECT_EQ(balloon.style.face, "G");
  EXPECT_EQ(balloon.style.interval, 100u);
  EXPECT_EQ(balloon.style.speed, 100);
  EXPECT_EQ(balloon.style.effect, 1);
  EXPECT_EQ(balloon.style.rim, 0u);
  EXPECT_EQ(balloon.style.shadow, 0u);
  EXPECT_EQ(balloon.lineSpace, 8);
  EXPECT_EQ(balloon.lineMin, 16);
  EXPECT_EQ(balloon.rubySize, 8);
  EXPECT_EQ(balloon.rubyOffset, 0);
  EXPECT_EQ(balloon.charSpace, 0);
  EXPECT_TRUE(balloon.style.sound.Empty());
  const StyleEntry& text = tables_.GetStyle("Text");
  EXPECT_EQ(text.style.size, 28);
  EXPECT_EQ(text.style.face, "M");
  EXPECT_EQ(text.style.bold, 0);
  // The effect word is stored as a number: "Fade" becomes 5, while the empty Balloon style has 1.
  EXPECT_EQ(text.style.effect, 5);  // "Fade"
  EXPECT_EQ(text.style.interval, 50u);
  // The colour word becomes a full value with the alpha in the top byte, so plain red is opaque.
  EXPECT_EQ(tables_.GetStyle("Message").style.color, 0xFFFF0000u);

  // Gallery graphics: a definition entry, a conditional file entry, a
  // closing comma; a group with an empty list.
  ASSERT_EQ(tables_.GalleryGraphics().size(), 2u);
  const auto& group = *tables_.GalleryGraphics()[0];
  // The comma after the last entry adds no third, empty entry.
  ASSERT_EQ(group.entries.size(), 2u);
  EXPECT_FALSE(group.entries[0]->isFile);
  EXPECT_FALSE(group.entries[0]->hasCondition);
  EXPECT_EQ(group.entries[0]->name, "Sky");
  EXPECT_TRUE(group.entries[1]->isFile);
  EXPECT_TRUE(group.entries[1]->hasCondition);
  EXPECT_TRUE(tables_.GalleryGraphics()[1]->entries.empty());
  // Definition names are compared with their case, so "sky" is not found, while file paths are
  // compared without it, so CG1.PNG is.
  EXPECT_TRUE(tables_.IsGalleryGraphicsDefinition("Sky"));
  EXPECT_FALSE(tables_.IsGalleryGraphicsDefinition("sky"));
  EXPECT_TRUE(tables_.IsGalleryGraphicsImage(Path("svsystem/CG1.PNG")));
  // The thumbnail only stands for its group; it is not one of the gallery's images.
  EXPECT_FALSE(tables_.IsGalleryGraphicsImage(Path("SVSystem/thumb.png")));

  // The condition reads the share variable through the environment given.
  ScriptEnvironment env(&share_, nullptr);
  Variant v;
  // $Cleared is still 0, so "$Cleared > 0" is false. The condition is kept as an expression and
  // evaluated on each call, so setting the variable to 2 turns the result true without loading the
  // tables again.
  env.Evaluate(v, group.entries[1]->condition);
  EXPECT_FALSE(v.BoolValue());
  share_.variables.Find("Cleared")->Value().SetInt(2);
  env.Evaluate(v, group.entries[1]->condition);
  EXPECT_TRUE(v.BoolValue());

  ASSERT_EQ(tables_.GalleryMusic().size(), 2u);
  EXPECT_FALSE(tables_.GalleryMusic()[0]->isFile);
  EXPECT_EQ(tables_.GalleryMusic()[0]->name, "Theme");
  EXPECT_TRUE(tables_.GalleryMusic()[1]->isFile);
  EXPECT_TRUE(tables_.GalleryMusic()[1]->hasCondition);
  EXPECT_TRUE(tables_.IsGalleryMusicName("Theme"));
  EXPECT_TRUE(tables_.IsGalleryMusicFile(Path("SVSystem\\Theme.ogg")));
  // "Click" is defined in Music.txt, but no gallery record names it, and only those count here.
  EXPECT_FALSE(tables_.IsGalleryMusicName("Click"));

  ASSERT_EQ(tables_.GalleryScenes().size(), 1u);
  // The kind word ADV_MSG is stored as 3.
  EXPECT_EQ(tables_.GalleryScenes()[0]->kind, 3u);
  // $Cleared is still 2 from the step above, so "$Cleared >= 1" holds.
  env.Evaluate(v, tables_.GalleryScenes()[0]->condition);
  EXPECT_TRUE(v.BoolValue());
}

TEST_F(SystemTablesTest, LookUpsOfUndefinedNamesEndInTheInternalBox) {
  PutEmptyTables();
  WritePacks();
  // With empty tables there is no condition to compile and no definition to check, so loading
  // works with null for every argument.
  ASSERT_FALSE(Fails([&] { tables_.Load(nullptr, nullptr, nullptr, nullptr, nullptr); }));
  const struct {
    const char* table;
    std::function<void()> lookUp;
    // Each look-up reports a line of its own, so the box alone tells which table lacked the name.
    int32_t line;
  } cases[] = {
      {"Sound", [&] { tables_.GetSound("x"); }, 229},
      {"Music", [&] { tables_.GetMusic("x"); }, 238},
      {"Style", [&] { tables_.GetStyle("x"); }, 247},
      {"Char", [&] { tables_.GetChar("x"); }, 256},
      {"MessageBack", [&] { tables_.GetMessageBack("x"); }, 265},
      {"Voice", [&] { tables_.GetVoice("x"); }, 274},
      {"Episode", [&] { tables_.GetEpisode("x"); }, 283},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // Boxes from earlier rounds would otherwise be counted with this one's.
    ClearBoxes();
    EXPECT_TRUE(Fails(c.lookUp));
    ExpectBoxes({{"Internal Error", 80013, c.line}});
  }
  // The Has functions answer false without a box, so a caller unsure of a name can ask first and
  // avoid the fatal look-up.
  EXPECT_FALSE(tables_.HasChar("x"));
  EXPECT_FALSE(tables_.HasEpisode("x"));
  EXPECT_FALSE(tables_.HasMessageBack("x"));
}

TEST_F(SystemTablesTest, TheTablesComeFromThePackOnly) {
  PutEmptyTables();
  WritePacks();
  // A loose table beside the pack is never read: its duplicate name would
  // otherwise fail.
  PutLoose("SVSystem/Sound.txt", "\"A\", \"Data.txt\"\r\n\"A\", \"Data.txt\"\r\n");
  ASSERT_FALSE(Fails([&] { tables_.Load(nullptr, nullptr, nullptr, nullptr, nullptr); }));
  ExpectBoxes({});
  // The pack's Sound.txt is empty, so one entry here would mean that the loose file had been read.
  EXPECT_TRUE(tables_.Sounds().empty());
}

// Each table file missing from the pack: only the "Load Error" box, at the
// file's own line.
TEST_F(SystemTablesTest, AMissingTableFileShowsOnlyTheLoadErrorBox) {
  // The line belongs to the table's own file loop: 69 for Sound.txt here is the same 69 that the
  // next test expects in its "Script Error" box.
  const struct {
    const char* file;
    int32_t line;
  } cases[] = {
      {"Data.txt", 407},    {"Style.txt", 285},           {"Sound.txt", 69},           {"Music.txt", 99},
      {"Voice.txt", 214},   {"Char.txt", 129},            {"MessageBack.txt", 184},    {"Episode.txt", 252},
      {"GalleryGraphics.txt", 520}, {"GalleryMusic.txt", 622}, {"GalleryScene.txt", 723},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    packs_.clear();
    // Every table but this one.
    const std::string missing = c.file;
    // All the tables are put in and one is taken out again. The others have to be there, because
    // loading ends at the first missing file and would report that one instead.
    PutEmptyTables();
    auto& files = packs_["SVSystem"];
    for (auto it = files.begin(); it != files.end(); ++it) {
      if (it->first == missing) {
        // Erasing makes the iterator unusable, so the loop has to stop here.
        files.erase(it);
        break;
      }
    }
    WritePacks();
    ClearBoxes();
    // A new object each round, so nothing from a load that broke off half-way is left in it.
    SystemTables tables;
    EXPECT_TRUE(Fails([&] { tables.Load(nullptr, nullptr, nullptr, nullptr, nullptr); }));
    ExpectBoxes({{"Load Error", 80015, c.line}});
  }
}

// Errors while a table's records are read: the error's own box, then the
// file loop's "Script Error" at the file's line.
TEST_F(SystemTablesTest, RecordErrorsShowTheirBoxThenTheFileLoopsScriptError) {
  const struct {
    const char* name;
    // The one table that holds text; the others are empty, so only this one can cause the boxes.
    const char* file;
    // "Data.txt" often stands in for a picture or sound: loading only needs the file to exist, and
    // this one is in every pack. Close pairs of texts tell the steps of the reader apart:
    // "$Missing == 1" does not compile and ends at 393, while "1 + 2" compiles but is no bool and
    // ends at 399.
    std::string text;
    // In the order shown, from the innermost error outwards. A missing log picture gives three:
    // the file that cannot be loaded, the value that could not be read, and last the file loop of
    // Episode.txt.
    std::vector<ExpectedBox> boxes;
  } cases[] = {
      {"duplicate Sound name", "Sound.txt", "\"A\", \"Data.txt\"\r\n\"A\", \"Data.txt\"\r\n",
       {{"Sintax Error", 80015, 84}, {"Script Error", 80015, 69}}},
      {"duplicate Music name", "Music.txt", "\"A\", \"Data.txt\" \"A\", \"Data.txt\"",
       {{"Sintax Error", 80015, 114}, {"Script Error", 80015, 99}}},
      {"duplicate MessageBack name", "MessageBack.txt", "\"A\", \"Data.txt\"\r\n\"A\", \"Data.txt\"\r\n",
       {{"Sintax Error", 80015, 199}, {"Script Error", 80015, 184}}},
      {"duplicate Voice name", "Voice.txt", "\"A\", \"Male\"\r\n\"A\", \"Female\"\r\n",
       {{"Sintax Error", 80015, 229}, {"Script Error", 80015, 214}}},
      {"voice group male", "Voice.txt", "\"A\", \"male\"\r\n",
       {{"Sintax Error", 80015, 235}, {"Script Error", 80015, 214}}},
      {"voice group Other", "Voice.txt", "\"A\", \"Other\"\r\n",
       {{"Sintax Error", 80015, 235}, {"Script Error", 80015, 214}}},
      {"duplicate Episode name", "Episode.txt", "\"E\", \"Data.txt\", \"Data.txt\"\r\n\"E\", \"Data.txt\", \"Data.txt\"\r\n",
       {{"Sintax Error", 80015, 269}, {"Script Error", 80015, 252}}},
      {"duplicate Style name", "Style.txt", "\"S\", \"\"\r\n\"S\", \"\"\r\n",
       {{"Sintax Error", 80015, 300}, {"Script Error", 80015, 285}}},
      {"style parameters separated by a comma", "Style.txt", "\"S\", \"size = 1, color = red\"\r\n",
       {{"Sintax Error", 80015, 370}, {"Script Error", 80015, 285}}},
      {"style parameter without =", "Style.txt", "\"S\", \"size 1\"\r\n",
       {{"Sintax Error", 80015, 382}, {"Script Error", 80015, 285}}},
      {"base_path followed by a number", "Sound.txt", "#base_path 12\r\n",
       {{"Sintax Error", 80013, 410}, {"Script Error", 80015, 69}}},
      {"another directive", "Music.txt", "#include \"x\"\r\n",
       {{"Sintax Error", 80013, 416}, {"Script Error", 80015, 99}}},
      {"log picture missing", "Episode.txt", "\"E\", \"Data.txt\", \"gone.png\"\r\n",
       {{"Load Error", 20532, 211}, {"Sintax Error", 20532, 121}, {"Script Error", 80015, 252}}},
      {"a comma after the last value", "Sound.txt", "\"A\", \"Data.txt\",\r\n",
       {{"Sintax Error", 0, 0}, {"Sintax Error", 20532, 121}, {"Script Error", 80015, 69}}},
      {"scene kind in lower case", "GalleryScene.txt", "\"Data.txt\", \"adv_msg\", \"Data.txt\", \"true\"\r\n",
       {{"Sintax Error", 80015, 747}, {"Script Error", 80015, 723}}},
      {"scene condition of int type", "GalleryScene.txt", "\"Data.txt\", \"QZR\", \"Data.txt\", \"1 + 2\"\r\n",
       {{"Sintax Error", 80013, 399}, {"Script Error", 80015, 723}}},
      {"scene condition that does not compile", "GalleryScene.txt",
       "\"Data.txt\", \"QZR\", \"Data.txt\", \"$Missing == 1\"\r\n",
       {{"Sintax Error", 80013, 393}, {"Script Error", 80015, 723}}},
      {"graphics thumbnail missing", "GalleryGraphics.txt", "\"none.png\", \"\"\r\n",
       {{"Load Error", 80013, 384}, {"Script Error", 80015, 520}}},
      {"graphics name unquoted with a dot", "GalleryGraphics.txt", "\"Data.txt\", \"cg1.png\"\r\n",
       {{"Sintax Error", 80015, 611}, {"Script Error", 80015, 520}}},
      {"graphics target not a definition", "GalleryGraphics.txt", "\"Data.txt\", \"Nowhere\"\r\n",
       {{"Sintax Error", 80015, 611}, {"Script Error", 80015, 520}}},
      {"graphics target a number", "GalleryGraphics.txt", "\"Data.txt\", \"12\"\r\n",
       {{"Sintax Error", 80015, 588}, {"Script Error", 80015, 520}}},
      {"graphics target another symbol", "GalleryGraphics.txt", "\"Data.txt\", \"( 'Data.txt' )\"\r\n",
       {{"Sintax Error", 80015, 576}, {"Script Error", 80015, 520}}},
      {"graphics condition without colon", "GalleryGraphics.txt", "\"Data.txt\", \"{ true 'Data.txt' }\"\r\n",
       {{"Sintax Error", 80015, 565}, {"Script Error", 80015, 520}}},
      {"graphics condition without brace", "GalleryGraphics.txt", "\"Data.txt\", \"{ true : 'Data.txt' \"\r\n",
       {{"Sintax Error", 80015, 572}, {"Script Error", 80015, 520}}},
      {"graphics entries without comma", "GalleryGraphics.txt", "\"Data.txt\", \"'Data.txt' 'Data.txt'\"\r\n",
       {{"Sintax Error", 80015, 594}, {"Script Error", 80015, 520}}},
      {"music with two targets", "GalleryMusic.txt", "\"Data.txt\", \"A, B\"\r\n",
       {{"Sintax Error", 80015, 686}, {"Script Error", 80015, 622}}},
      {"music condition without colon", "GalleryMusic.txt", "\"Data.txt\", \"{ true A }\"\r\n",
       {{"Sintax Error", 80015, 658}, {"Script Error", 80015, 622}}},
      {"music condition without brace", "GalleryMusic.txt", "\"Data.txt\", \"{ true : A\"\r\n",
       {{"Sintax Error", 80015, 665}, {"Script Error", 80015, 622}}},
      {"music target another symbol", "GalleryMusic.txt", "\"Data.txt\", \"=\"\r\n",
       {{"Sintax Error", 80015, 669}, {"Script Error", 80015, 622}}},
      {"music target a number", "GalleryMusic.txt", "\"Data.txt\", \"3\"\r\n",
       {{"Sintax Error", 80015, 681}, {"Script Error", 80015, 622}}},
      {"music file missing", "GalleryMusic.txt", "\"Data.txt\", \"'gone.ogg'\"\r\n",
       {{"Load Error", 80013, 384}, {"Script Error", 80015, 622}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packs_.clear();
    // Put in before the empty tables, which fill in the remaining files and leave this text as it
    // is.
    Put(std::string("SVSystem/") + c.file, c.text);
    PutEmptyTables();
    WritePacks();
    ClearBoxes();
    // Nothing is loaded into it, so no definition exists and a bare name such as "Nowhere" in the
    // graphics table has to fail.
    ObjectDefinitions objects;
    SystemTables tables;
    EXPECT_TRUE(Fails([&] { tables.Load(nullptr, nullptr, &objects, nullptr, nullptr); }));
    ExpectBoxes(c.boxes);
  }
}

// Each bad record has one fault, apart from the row with both styles missing. That row shows the
// order of the checks: the balloon style is looked up before the message style, so 156 is reported
// and not 158.
TEST_F(SystemTablesTest, CharRecordsAreCheckedAgainstTheStyleAndVoiceTables) {
  // No "Text" style is defined, and the good record is accepted all the same, so loading a char
  // does not demand one.
  const std::string styles = "\"Message\", \"\"\r\n\"Balloon\", \"\"\r\n";
  // The only voice, so a record naming "W" fails on its voice alone.
  const std::string voices = "\"V\", \"Male\"\r\n";
  const struct {
    const char* name;
    std::string record;
    int32_t line;  // 0: accepted
  } cases[] = {
      {"good", "\"A\", \"V\", \"p.png\", \"Message\", \"Balloon\", \"PolyRect\", \"p.png\"", 0},
      {"twice", "\"A\", \"V\", \"p.png\", \"Message\", \"Balloon\", \"PolyRect\", \"p.png\"\r\n"
                "\"A\", \"V\", \"p.png\", \"Message\", \"Balloon\", \"PolyRect\", \"p.png\"", 154},
      {"balloon style missing", "\"A\", \"V\", \"p.png\", \"Message\", \"Nope\", \"PolyRect\", \"p.png\"", 156},
      {"message style missing", "\"A\", \"V\", \"p.png\", \"Nope\", \"Balloon\", \"PolyRect\", \"p.png\"", 158},
      {"both styles missing", "\"A\", \"V\", \"p.png\", \"Nope\", \"Nope\", \"PolyRect\", \"p.png\"", 156},
      {"no such shape", "\"A\", \"V\", \"p.png\", \"Message\", \"Balloon\", \"polyrect\", \"p.png\"", 160},
      {"voice missing, the rest good", "\"A\", \"W\", \"p.png\", \"Message\", \"Balloon\", \"Mist\", \"p.png\"", 162},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packs_.clear();
    Put("SVSystem/Style.txt", styles);
    Put("SVSystem/Voice.txt", voices);
    Put("SVSystem/Char.txt", c.record);
    // The record's pictures must exist, or the load would end at the picture before reaching the
    // checks meant here.
    Put("SVSystem/p.png", "png");
    PutEmptyTables();
    WritePacks();
    ClearBoxes();
    SystemTables tables;
    const bool failed = Fails([&] { tables.Load(nullptr, nullptr, nullptr, nullptr, nullptr); });
    // An accepted record must leave no box at all and be found by its name afterwards.
    if (c.line == 0) {
      EXPECT_FALSE(failed);
      ExpectBoxes({});
      EXPECT_TRUE(tables.HasChar("A"));
    } else {
      EXPECT_TRUE(failed);
      // First the line of the failed check, then the file loop of Char.txt, whose line is 129
      // whatever the fault.
      ExpectBoxes({{"Sintax Error", 80015, c.line}, {"Script Error", 80015, 129}});
    }
  }
}

TEST_F(SystemTablesTest, BasePathDirectivesAreTakenFromTheTableFolder) {
  // The second directive is relative to SVSystem, not to the first.
  Put("SVSystem/Sound.txt",
      "// sounds\r\n#base_path \"../A\"\r\n\"One\", \"x.wav\"\r\n#base_path \"../B\" \"Two\", \"x.wav\"");
  // Both folders hold a file of the same name, so only the directive in force decides which one an
  // entry gets.
  Put("A/x.wav", "a");
  Put("B/x.wav", "b");
  // A directive and a comment make no record, so the table loads and stays empty.
  Put("SVSystem/Music.txt", "#base_path \"../A\"\r\n/* only a directive */");
  // A table holding only comments is empty.
  Put("SVSystem/Voice.txt", "// nothing\r\n/* at\r\n all */\r\n");
  PutEmptyTables();
  WritePacks();
  ASSERT_FALSE(Fails([&] { tables_.Load(nullptr, nullptr, nullptr, nullptr, nullptr); }));
  ExpectBoxes({});
  // The path is fixed when the record is read: the later directive for B does not move "One" out
  // of A. That directive also shares its line with the record after it, so no line end is needed.
  EXPECT_EQ(tables_.GetSound("One").path.LowerString(), Path("A\\x.wav").LowerString());
  EXPECT_EQ(tables_.GetSound("Two").path.LowerString(), Path("B\\x.wav").LowerString());
  EXPECT_TRUE(tables_.Musics().empty());
  EXPECT_TRUE(tables_.Voices().empty());
}

TEST_F(SystemTablesTest, GalleryListsAcceptQuotedFilesAndAClosingComma) {
  // Two colours at different levels: Black at the top can be named by the gallery, while Red
  // inside the char block is for the second half of the test.
  Put("SVSystem/Object.txt", "char Akane { color Red { } }\r\ncolor Black { }\r\n");
  Put("SVSystem/GalleryGraphics.txt", "\"a.png\", \"'a.png', 'b.png',\"\r\n\"a.png\", \"Black\"\r\n");
  Put("SVSystem/GalleryMusic.txt", "\"a.png\", \"\"\r\n");
  Put("SVSystem/a.png", "a");
  Put("SVSystem/b.png", "b");
  PutEmptyTables();
  WritePacks();
  ASSERT_FALSE(LoadGame());
  ExpectBoxes({});
  ASSERT_EQ(tables_.GalleryGraphics().size(), 2u);
  // Two files and a closing comma make two entries, not three.
  EXPECT_EQ(tables_.GalleryGraphics()[0]->entries.size(), 2u);
  EXPECT_EQ(tables_.GalleryGraphics()[1]->entries[0]->name, "Black");
  ASSERT_EQ(tables_.GalleryMusic().size(), 1u);
  // An empty music target still makes a record, with no name, no file and no condition. An empty
  // graphics list makes a group without entries instead.
  EXPECT_TRUE(tables_.GalleryMusic()[0]->name.empty());
  EXPECT_FALSE(tables_.GalleryMusic()[0]->isFile);
  EXPECT_FALSE(tables_.GalleryMusic()[0]->hasCondition);

  // A definition of a char block does not count as a gallery name.
  packs_.clear();
  // The same char block as before but without Black, so that Red is the only colour there is.
  Put("SVSystem/Object.txt", "char Akane { color Red { } }\r\n");
  Put("SVSystem/GalleryGraphics.txt", "\"a.png\", \"Red\"\r\n");
  Put("SVSystem/a.png", "a");
  PutEmptyTables();
  WritePacks();
  ClearBoxes();
  // New objects, because the fixture's own still hold the definitions and tables of the first
  // load.
  ObjectDefinitions objects;
  SystemTables tables;
  EXPECT_TRUE(Fails([&] {
    objects.Load(Path("SVSystem/Object.txt"));
    tables.Load(nullptr, nullptr, &objects, nullptr, nullptr);
  }));
  // The same box as for a name defined nowhere. It comes from the graphics table, so Object.txt
  // itself was loaded without an error.
  ExpectBoxes({{"Sintax Error", 80015, 611}, {"Script Error", 80015, 520}});
}

}  // namespace
