#pragma once
// The text-style table of the Create command tests (header only, so the
// decors' tests use it too): one style "Big" of size 24 in red, face
// "Hand", effect Fade, interval 7.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "text/TextStyle.h"

namespace texttest {

inline void UseBigStyleTable() {
  auto def = std::make_unique<TextStyleDef>();
  def->style.size = 24;
  def->style.color = 0xFFFF0000u;
  def->style.face = "Hand";
  def->style.effect = kEffectFade;
  def->style.interval = 7;
  for (StyleKey k : {kStyleSize, kStyleColor, kStyleFace, kStyleEffect, kStyleInterval}) def->given[k] = 1;
  TextStyleTable::Instance().Clear();
  TextStyleTable::Instance().Insert("Big", std::move(def));
}

// What a Create command's text keeps of "Big" under the default base
// values: the colour and face, not the size, effect, interval or speed.
inline void ExpectBigUnderTheDefaultBases(const TextStyle& s) {
  EXPECT_EQ(s.size, 16);
  EXPECT_EQ(s.color, 0xFFFF0000u);
  EXPECT_EQ(s.face, "Hand");
  EXPECT_EQ(s.effect, kEffectNormal);
  EXPECT_EQ(s.interval, 100u);
  EXPECT_EQ(s.speed, 200);
}

}  // namespace texttest
