/*
 * Calls the system functions by name through their registry, as a script would, and checks
 * signatures, stored settings, ranges, counters and dates. The functions work on shared objects
 * reached through GetGameConfig, GetPlayData and GetShareData, and on the platform clock, so what
 * one call stores is there for the next, even across tests.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "core/Error.h"
#include "gamedata/base/PlayData.h"
#include "gamedata/base/ShareData.h"
#include "gamedata/base/SystemFunctions.h"
#include "platform/Clock.h"
#include "script/values/ScriptType.h"

namespace {
// Runs one function by name and hands back its result. Exceptions pass straight through, which the
// EXPECT_THROW checks rely on.
Variant Call(const char* name, std::vector<Variant> args = {}) {
  CallRecord call{name, std::move(args)};
  Variant result;
  SystemFunctionRegistry().Invoke(result, nullptr, call);
  return result;
}
}  // namespace

TEST(SystemFunctions, RegistryAndSignatures) {
  FunctionMap& m = SystemFunctionRegistry();
  // Has to be changed whenever a function is added to or taken from the registry.
  EXPECT_EQ(m.Names().size(), 49u);
  TypeSpec r;
  EXPECT_EQ(m.Check(r, "RangeRandom", {TypeSpec(TypeKind::Int), TypeSpec(TypeKind::Int)}, nullptr).Kind(),
            TypeKind::Int);
  // One argument where two are needed: Check throws instead of returning a type.
  EXPECT_THROW(m.Check(r, "RangeRandom", {TypeSpec(TypeKind::Int)}, nullptr), CException_Operate);
  bool side = false;
  // The return value is true for setter and getter alike; the answer itself comes back in the
  // second argument.
  ASSERT_TRUE(m.HasSideEffect("SetConfig_AutoSkip", side));
  EXPECT_TRUE(side);
  ASSERT_TRUE(m.HasSideEffect("GetConfig_AutoSkip", side));
  EXPECT_FALSE(side);
}

TEST(SystemFunctions, SettersClampAndStore) {
  // The value is clamped, not refused: 20 is stored as 10, and the -1 below as 0.
  Call("SetConfig_MessageSpeed", {MakeNumberValue(20.0)});
  EXPECT_DOUBLE_EQ(Call("GetConfig_MessageSpeed").NumberValue(), 10.0);
  Call("SetConfig_AutoWait", {MakeNumberValue(-1.0)});
  EXPECT_DOUBLE_EQ(Call("GetConfig_AutoWait").NumberValue(), 0.0);
  // Outside 1..3 the voice modes are stored as 2 (the next voice would
  // otherwise stop the program).
  Call("SetConfig_VoicePlay", {MakeIntValue(7)});
  EXPECT_EQ(Call("GetConfig_VoicePlay").IntValue(), 2);
  Call("SetConfig_VoiceWait", {MakeIntValue(3)});
  EXPECT_EQ(Call("GetConfig_VoiceWait").IntValue(), 3);
  // A name with no volume of its own reads as full volume, 1.0.
  EXPECT_DOUBLE_EQ(Call("GetConfig_VoiceDetail", {MakeStringValue("Nobody")}).NumberValue(), 1.0);
  Call("SetConfig_VoiceDetail", {MakeStringValue("Nobody"), MakeNumberValue(0.5)});
  EXPECT_DOUBLE_EQ(Call("GetConfig_VoiceDetail", {MakeStringValue("Nobody")}).NumberValue(), 0.5);
  Call("SetConfig_VoiceGroup", {MakeStringValue("Female"), MakeNumberValue(0.25)});
  EXPECT_DOUBLE_EQ(Call("GetConfig_VoiceGroup", {MakeStringValue("Female")}).NumberValue(), 0.25);
  EXPECT_THROW(Call("GetConfig_VoiceGroup", {MakeStringValue("Robot")}), CException);
  // The group words are case-sensitive: "Male" is a group, "male" throws.
  EXPECT_THROW(Call("SetConfig_VoiceGroup", {MakeStringValue("male"), MakeNumberValue(0.5)}), CException);
}

// The config screen's voice groups are the settings' three group volumes:
// each word sets its own field of the game settings, which the settings
// sheet shows (kVoiceGroupVolumes).
TEST(SystemFunctions, TheVoiceGroupsAreTheGroupVolumesOfTheSettings) {
  const struct {
    const char* word;
    float GameSettings::*field;
  } groups[] = {{"Male", &GameSettings::VoiceMale}, {"Female", &GameSettings::VoiceFemale},
                {"Other", &GameSettings::VoiceOther}};
  // The groups get 0.375, 0.625 and 0.875: all different, so a word tied to the wrong field shows
  // up, and all exact in binary, so the double comparison holds.
  float volume = 0.125f;
  for (const auto& g : groups) {
    SCOPED_TRACE(g.word);
    volume += 0.25f;
    Call("SetConfig_VoiceGroup", {MakeStringValue(g.word), MakeNumberValue(volume)});
    EXPECT_FLOAT_EQ(GetGameConfig().Settings().*g.field, volume);
    EXPECT_DOUBLE_EQ(Call("GetConfig_VoiceGroup", {MakeStringValue(g.word)}).NumberValue(), volume);
    const VoiceGroupVolume* listed = FindVoiceGroupVolume(g.word);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->volume, g.field);
  }
  // With each word found above, equal sizes mean that the table lists no further group.
  EXPECT_EQ(std::size(kVoiceGroupVolumes), std::size(groups));
}

TEST(SystemFunctions, RangesCountersAndTime) {
  // When the upper bound is below the lower one, the first argument comes back.
  EXPECT_EQ(Call("RangeRandom", {MakeIntValue(7), MakeIntValue(3)}).IntValue(), 7);
  EXPECT_EQ(Call("RangeRandom", {MakeIntValue(5), MakeIntValue(5)}).IntValue(), 5);
  for (int i = 0; i < 200; ++i) {
    int v = Call("RangeRandom", {MakeIntValue(1), MakeIntValue(6)}).IntValue();
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 6);
  }
  // Both ends belong to the range. Reversed bounds are not swapped: 3 is not in the range 4 to 2.
  EXPECT_TRUE(Call("IsRange", {MakeIntValue(3), MakeIntValue(3), MakeIntValue(3)}).BoolValue());
  EXPECT_FALSE(Call("IsRange", {MakeIntValue(3), MakeIntValue(4), MakeIntValue(2)}).BoolValue());

  PlayData& p = GetPlayData();
  p.PlayTime = 59999;
  // Starting the count now adds no running time, so 59999 ms gives 59 whole seconds, rounded down.
  p.StartTick = platform::NowMs();
  EXPECT_EQ(Call("PlayTime").IntValue(), 59);
  GetShareData().BootCount = 2;
  EXPECT_EQ(Call("BootNum").IntValue(), 2);

  // The headless clock's fixed wall time: 2026-01-01 00:00:00, a Thursday.
  platform::SetVirtualWallTime(1767225600);
  platform::SetVirtualClock(0);
  EXPECT_EQ(Call("RealYear").IntValue(), 2026);
  EXPECT_EQ(Call("RealMonth").IntValue(), 1);
  EXPECT_EQ(Call("RealDay").IntValue(), 1);
  EXPECT_EQ(Call("RealDayOfWeek").IntValue(), 4);
}
