// Every refusal of the flow, sound, log, message, text, balloon and select
// commands, by the Code line of its box, in the order the checks run.

#include "scenario/ScenarioTestSupport.h"

namespace {

// One row of a refusal table. The codes are compared as a whole list, so an extra box fails a row
// just as a missing one or a different order does.
struct Refusal {
  const char* main;  // "SC\Main.txt", lines separated by "\n"
  Codes codes;       // the boxes in order
};

// Each test hands its table to Run, which compiles the rows one by one. Many rows lean on the game
// entries: speakers "A" and "B" exist while "C" is refused, so changing those entries can move a
// row to another check.
class HandlerRefusals : public ScenarioFixture {
 protected:
  void SetUp() override {
    ScenarioFixture::SetUp();
    AddGameEntries();
  }
  // Compiles each row on its own and expects it to fail with exactly its boxes. The checks are
  // EXPECTs, so one bad row does not hide the later ones, and the trace prints the text of the row
  // that failed.
  void Run(const std::vector<Refusal>& rows) {
    for (const Refusal& row : rows) {
      SCOPED_TRACE(row.main);
      // The same three files go with every row. A row that names "nope.ogg" or "nope.png"
      // therefore tests a missing file, and one that names "a.ogg" gets past that check to a later
      // one.
      EXPECT_FALSE(CompileText(CrLfText(row.main), {{"a.ogg", "x"}, {"b.ogg", "x"}, {"f.png", "x"}}));
      EXPECT_EQ(RecordedCodes(), row.codes);
    }
  }
};

// The same unknown variable gives 80101-100 in an if and 80101-350 in an operate, so the code
// tells which command refused. The second clear row with time=-1 names a known effect, which shows
// that the time is checked with or without an effect.
TEST_F(HandlerRefusals, FlowCommands) {
  Run({
      {"@finish to=\"x\"", {"80096-813"}},
      {"@trace level=1", {"80096-813"}},
      {"@jump to=1", {"80096-871"}},
      // The expression's reader reports the fault of the text first.
      {"@if exp=\"1+\"", {"20119-131", "80101-100"}},
      {"@if exp=\"$x\"", {"80101-100"}},
      {"@operate exp=\"$x\"", {"80101-350"}},
      {"@clear effect=\"Nope\"", {"80101-849"}},
      {"@clear time=-1", {"80101-851"}},
      {"@clear effect=\"CircleCenter\", time=-1", {"80101-851"}},
      {"@qzr at=1", {"80096-962"}},
  });
}

// A title without an id and one with an id the table lacks share one code, 80101-870.
TEST_F(HandlerRefusals, LogCommands) {
  Run({
      {"@log_title", {"80101-870"}},
      {"@log_title id=\"Ep2\"", {"80101-870"}},
      {"@log_text id=\"C\"", {"80101-898"}},
      {"@log_border id=\"A\"", {"80096-813"}},
      {"@message_back image=\"Day\"", {"80101-914"}},
  });
}

// Most values lie just outside a range: volume and frequency run from 0% to 100%, pan from -100%
// to 100%, so 100.5% and -101% are refused. "@bgm volume=100.5%" names no sound and still reports
// the volume, so that check comes before the look-up of the sound. The word for all channels is
// case-sensitive: "all" and "ALL" are refused where "All" is accepted.
TEST_F(HandlerRefusals, SoundCommands) {
  Run({
      {"@bgm sound=\"Theme\", ch=-1", {"80101-947"}},
      {"@bgm sound=\"Theme\", volume=100.5%", {"80101-949"}},
      {"@bgm volume=100.5%", {"80101-949"}},
      {"@bgm sound=\"Theme\", volume=-1%", {"80101-949"}},
      {"@bgm sound=\"Theme\", pan=-101%", {"80101-951"}},
      {"@bgm sound=\"Theme\", frequency=150%", {"80101-953"}},
      {"@bgm sound=\"nope.ogg\"", {"80101-967"}},
      {"@se sound=\"Door\", ch=-1", {"80101-1008"}},
      {"@se sound=\"Door\", volume=101%", {"80101-1010"}},
      {"@se sound=\"Door\", pan=100.5%", {"80101-1012"}},
      {"@se sound=\"Door\", frequency=-1%", {"80101-1014"}},
      {"@se sound=\"nope.wav\"", {"80101-1028"}},
      {"@se_volume ch=-1", {"80101-1064"}},
      {"@se_volume ch=\"all\"", {"80101-1073"}},
      {"@se_volume ch=1.5", {"80101-1073"}},
      {"@se_volume volume=101%", {"80101-1076"}},
      {"@se_volume time=-1", {"80101-1078"}},
      {"@bgm_volume ch=-1", {"80101-1106"}},
      {"@bgm_volume ch=\"ALL\"", {"80101-1115"}},
      {"@bgm_volume volume=-0.5%", {"80101-1118"}},
      {"@bgm_volume time=-1", {"80101-1120"}},
      {"@se_stop ch=-1", {"80101-1144"}},
      {"@se_stop ch=50%", {"80101-1153"}},
      {"@bgm_stop ch=-1", {"80101-1178"}},
      {"@bgm_stop ch=\"x\"", {"80101-1187"}},
      {"@bgm volume=1", {"80096-859"}},
      {"@se loop=1", {"80096-841"}},
      // The checks run in order: the channel before the volume.
      {"@bgm ch=-1, volume=200%", {"80101-947"}},
  });
}

// Each later row has to satisfy the checks before its own. Speakers "A,B" stop at 485 without
// voices. With two voices they reach 523, with log_name "None" as well 549, and with face "None"
// too 582. The number of voices must equal the number of speakers, so one voice for two and two
// voices for one both give 494. "v.ogg" is not among the files, yet without a speaker the code is
// 492, so the speaker is asked for before the file is looked up.
TEST_F(HandlerRefusals, MessageBlock) {
  Run({
      {"@message id=\"C\"\nx\n\\", {"80101-479"}},
      {"@message id=\"A,C\"\nx\n\\", {"80101-479"}},
      {"@message id=\"A,B\"\nx\n\\", {"80101-485"}},
      {"@message voice=\"a.ogg\"\nx\n\\", {"80101-492"}},
      {"@message voice=\"v.ogg\"\nx\n\\", {"80101-492"}},
      {"@message id=\"A,B\", voice=\"a.ogg\"\nx\n\\", {"80101-494"}},
      {"@message id=\"A\", voice=\"a.ogg,b.ogg\"\nx\n\\", {"80101-494"}},
      {"@message id=\"A,B\", voice=\"a.ogg,nope.ogg\"\nx\n\\", {"80101-501"}},
      {"@message log_name=\"f.png\"\nx\n\\", {"80101-509"}},
      {"@message id=\"A\", log_name=\"nope.png\"\nx\n\\", {"80101-515"}},
      {"@message id=\"A,B\", voice=\"a.ogg,b.ogg\"\nx\n\\", {"80101-523"}},
      {"@message id=\"A\", log_name=\"Other\"\nx\n\\", {"80101-528"}},
      {"@message face=\"smile\"\nx\n\\", {"80101-535"}},
      {"@message id=\"A\", face=\"nope.png\"\nx\n\\", {"80101-541"}},
      {"@message id=\"A,B\", voice=\"a.ogg,b.ogg\", log_name=\"None\"\nx\n\\", {"80101-549"}},
      {"@message id=\"A\", face=\"sad\"\nx\n\\", {"80101-559"}},
      {"@message message_name=\"f.png\"\nx\n\\", {"80101-568"}},
      {"@message id=\"A\", message_name=\"nope.png\"\nx\n\\", {"80101-574"}},
      {"@message id=\"A,B\", voice=\"a.ogg,b.ogg\", log_name=\"None\", face=\"None\"\nx\n\\", {"80101-582"}},
      {"@message id=\"A\", message_name=\"Other\"\nx\n\\", {"80101-587"}},
      // The body's own faults belong to the compiler.
      {"@message\n*label\n\\", {"80096-637"}},
      {"@message\n\\", {"80096-663"}},
      {"@message", {"80096-663"}},
  });
}

// Text and balloon report the same fault under different codes, so a check changed in one block
// needs its own row here. For a balloon's w, h, tail and z an unknown word and a number of the
// wrong kind are told apart: w="Big" gives 775, w=1.5 gives 778. An unknown shape gets 765 whether
// it is written as a word or as a command.
TEST_F(HandlerRefusals, TextAndBalloonBlocks) {
  Run({
      {"@text id=\"C\"\nx\n\\", {"80101-636"}},
      {"@text voice=\"nope.ogg\"\nx\n\\", {"80101-644"}},
      {"@text log_name=\"f.png\"\nx\n\\", {"80101-650"}},
      {"@text id=\"A\", log_name=\"nope.png\"\nx\n\\", {"80101-656"}},
      {"@text id=\"A\", log_name=\"Other\"\nx\n\\", {"80101-662"}},
      {"@text z=\"Front\"\nx\n\\", {"80096-847"}},
      // Unlike balloon's x, text's x has no "Auto": the position check
      // refuses it.
      {"@text x=\"Auto\"\nx\n\\", {"20228-291"}},
      {"@balloon id=\"C\"\nx\n\\", {"80101-728"}},
      {"@balloon voice=\"nope.ogg\"\nx\n\\", {"80101-736"}},
      {"@balloon log_name=\"f.png\"\nx\n\\", {"80101-742"}},
      {"@balloon id=\"A\", log_name=\"nope.png\"\nx\n\\", {"80101-748"}},
      {"@balloon id=\"A\", log_name=\"Other\"\nx\n\\", {"80101-754"}},
      {"@balloon shape=1\nx\n\\", {"80101-763"}},
      {"@balloon shape=\"Blob\"\nx\n\\", {"80101-765"}},
      {"@balloon shape=@Blob()\nx\n\\", {"80101-765"}},
      {"@balloon w=\"Big\"\nx\n\\", {"80101-775"}},
      {"@balloon w=1.5\nx\n\\", {"80101-778"}},
      {"@balloon h=\"Big\"\nx\n\\", {"80101-782"}},
      {"@balloon h=50%\nx\n\\", {"80101-785"}},
      {"@balloon tail=\"Left\"\nx\n\\", {"80101-790"}},
      {"@balloon tail=50%\nx\n\\", {"80101-793"}},
      {"@balloon z=\"Middle\"\nx\n\\", {"80101-798"}},
      {"@balloon z=1.5\nx\n\\", {"80101-801"}},
      {"@balloon effect=\"Nope\"\nx\n\\", {"80101-804"}},
      {"@balloon rim_shape=\"fade\"\nx\n\\", {"80101-808"}},
      {"@balloon rim_color=1\nx\n\\", {"80096-865"}},
  });
}

// The first rows fail on the form of the dash line itself, before a case name is looked at: a
// second dash gives 169, a number 173. "Case" with a capital is refused with the same code as the
// unknown "choice".
TEST_F(HandlerRefusals, SelectBlock) {
  Run({
      {"@select x=1", {"80096-813"}},
      {"@select\n--case", {"80101-169"}},
      {"@select\n-5", {"80101-173"}},
      {"@select\n- Case to=\"a\"", {"80101-204"}},
      {"@select\n-choice to=\"a\"", {"80101-204"}},
      {"@select\n-case to=\"a\", label=\"b\"", {"80096-813"}},
      {"@select\n-case to=1", {"80096-871"}},
      {"@oselect", {"80096-526"}},
  });
}

}  // namespace
