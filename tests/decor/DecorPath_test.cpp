/*
 * Pins down the string rules that paths and patterns follow: splitting at the first slash, testing
 * whether one path lies at or under another, and matching text against a pattern with * as its
 * wildcard. The tests share no state and need no tree.
 */
#include <gtest/gtest.h>

#include "decor/DecorPath.h"

TEST(DecorPath, SplitFirst) {
  std::string head, rest;
  SplitFirst("a/b/c", &head, &rest);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(rest, "b/c");
  SplitFirst("abc", &head, &rest);
  EXPECT_EQ(head, "abc");
  EXPECT_EQ(rest, "");
  SplitFirst("/x", &head, &rest);
  EXPECT_EQ(head, "");
  EXPECT_EQ(rest, "x");
}

TEST(DecorPath, PathMatches) {
  // A match has to end at a slash or at the end of the text, so a shared prefix is not enough:
  // "Menu" covers "Menu/x" but not "Menu2/x".
  EXPECT_FALSE(PathMatches("Menu", "Menu2/x"));
  EXPECT_TRUE(PathMatches("Menu", "Menu/x"));
  EXPECT_TRUE(PathMatches("Menu", "Menu"));
  EXPECT_FALSE(PathMatches("", "Menu"));
  EXPECT_FALSE(PathMatches("Menu/x", "Menu"));
}

TEST(DecorPath, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"*", "", false},
      {"", "a", false},
      {"*", "abc", true},
      {"a*c", "abxc", true},
      {"a*", "a", true},
      {"a*c", "abxcd", false},
      {"a*c", "acbc", true},
      {"Btn*", "Btn1", true},
      {"Btn*", "btn1", false},  // case-sensitive
      {"*x*", "abxcd", true},
      {"a?c", "abc", false},    // no single-character wildcard
      {"abc", "abc", true},
      {"ab", "abc", false},
      {"*\\", "表", false},    // the trail byte of 表 is "\": no match inside a character
      {"*\\", "表\\", true},
      {"表*", "表示", true},
      {"*示", "表示", true},
      {"*b", "表b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}
