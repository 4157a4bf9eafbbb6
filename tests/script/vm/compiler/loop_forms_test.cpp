// The statement and expression forms of loops, compiled from text and run on
// the headless host as flat code and entry by entry (FastLoops switched
// off), each form in a motion and in a function body: increments and
// decrements (before and after, as statements and inside expressions),
// every compound assignment, a for that declares its counter, if/else and
// else if, break, continue and an early return, floats, bools and strings
// beside ints, declarations in the body, switches over ints and strings,
// conditions joined with && and ||, conditionals ("?:"), and a division
// by zero after an increment, in a switch's value and in a condition;
// every comparison at its bound in loop heads and conditions, a switch over
// texts that differ after their first byte, joined conditions whose right
// side stores or calls, a variable that changes kind inside the loop, and
// calls of functions and of a struct's function whose loops return, break
// and continue. The
// globals, the boxes and the exception are the same either way, the flat
// code ran, and where a form has a plain answer it is the answer of a
// model written here.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageBox.h"
#include "script/values/ScalarCode.h"
#include "script/vm/FastLoops.h"
#include "script/vm/HeadlessScriptHost.h"
#include "script/vm/ScriptNodes.h"
#include "script/vm/ScriptServices.h"
#include "script/vm/compiler/CompilerTestSupport.h"

namespace {

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The globals every form may use; $n is the number of turns.
const char kGlobals[] =
    "int $s = 0;\r\n"
    "int $i = 0;\r\n"
    "int $j = 0;\r\n"
    "int $k2 = 0;\r\n"
    "int $n = 700;\r\n"
    "int $q = 0;\r\n"
    "float $f = 1.0;\r\n"
    "bool $b = true;\r\n"
    "string $str = \"\";\r\n"
    "string $t = \"\";\r\n"
    "variant $w = 5;\r\n";

struct Form {
  const char* name;
  // A motion's body (statements in "operate"); a function's body is the
  // same without the word (the function then returns $s).
  const char* body;
  // The model's $s, or none (the form is compared with the entries only).
  std::function<int32_t()> s;
};

// $s of a loop that adds an even $i and takes 1 for an odd one, for $i
// below 700.
int32_t EvenAddedOddLessOne() {
  int32_t s = 0;
  for (int32_t i = 0; i < 700; ++i) s += i % 2 == 0 ? i : -1;
  return s;
}

const Form kForms[] = {
    {"post-increment statement", "while ($i < $n) { operate { $s += $i; $i++; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i;
       return s;
     }},
    {"pre-increment and decrements", "operate $j = $n; while ($j > 0) { operate { $s += $j * 3; --$j; ++$i; $q--; } }",
     [] {
       int32_t s = 0;
       for (int32_t j = 700; j > 0; --j) s += j * 3;
       return s;
     }},
    {"increments inside expressions",
     "while ($i < $n) { operate { $s += $i++; $s = $s * 3 - ++$j; $q = $i + $i++ + $j--; $s += $q - $i; } }", nullptr},
    {"an increment in the condition", "while ($i++ < $n) { operate $s += $i * 2; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 1; i <= 700; ++i) s += i * 2;
       return s;
     }},
    {"compound assignments, wrapping",
     "operate $s = 7; while ($i < $n) { operate { $s *= 31; $s -= $i; $s += 1000003; $s /= 3; $i += 1; } }",
     [] {
       int32_t s = 7;
       for (int32_t i = 0; i < 700; ++i) {
         s = Wrap(int64_t{s} * 31);
         s = Wrap(int64_t{s} - i);
         s = Wrap(int64_t{s} + 1000003);
         s /= 3;
       }
       return s;
     }},
    {"assignments inside expressions", "while ($i < $n) { operate { $j = $k2 = $i * 2; $s += ($q = $j + 1) * $k2; $i++; } }",
     nullptr},
    {"floats beside ints",
     "while ($i < $n) { operate { $f += 0.5; $f *= 1.25; $f /= 1.5; $f++; $f--; --$f; $s += $i; $i += 1; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i;
       return s;
     }},
    {"a for that declares its counter", "for (int $k = 3; $k < $n; $k++) { operate $s += $k; } operate $i = $n;",
     [] {
       int32_t s = 0;
       for (int32_t k = 3; k < 700; ++k) s += k;
       return s;
     }},
    {"if, else if and else",
     "while ($i < $n) { if ($i < 100) { operate $s -= 1; } else if ($i / 7 * 7 == $i) { operate $s += 2 * $i; } "
     "else { if ($i > 600) { operate $s += 1; } else { operate $s += $i; } } operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         if (i < 100) s -= 1;
         else if (i % 7 == 0) s += 2 * i;
         else if (i > 600) s += 1;
         else s += i;
       }
       return s;
     }},
    {"break and continue",
     "while (true) { operate $i++; if ($i / 3 * 3 == $i) { continue; } if ($i > $n) { break; } operate $s += $i; } "
     "for ($j = 0; $j < 50; $j++) { if ($j == 20) { continue; } if ($j == 40) { break; } operate $q += $j; } "
     "do { operate $k2 += 2; if ($k2 == 10) { continue; } } while ($k2 < 30)",
     [] {
       int32_t s = 0;
       for (int32_t i = 1;; ++i) {
         if (i % 3 == 0) continue;
         if (i > 700) break;
         s += i;
       }
       return s;
     }},
    {"a bool stored and tested", "while ($b) { operate { $s += $i; $i += 1; $b = $i < $n; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i;
       return s;
     }},
    {"strings beside ints",
     "while ($i < $n) { operate { $s += $i; $str = \"ab\"; $i++; } if ($str == \"ab\") { operate $s += 1; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i + 1;
       return s;
     }},
    {"strings: copies, appends, concatenations, comparisons",
     "while ($i < $n) { operate { $t = \"x\"; $t += \"yz\"; $str = $t + \"-\" + $t; } "
     "if ($str != \"xyz-xyz\") { operate $s -= 1000; } if ($t == \"xyz\") { operate $s += $i; } operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i;
       return s;
     }},
    {"a string that grows past what flat code copies",
     "while ($i < $n) { operate { $str += \"abcdefghij\"; $t = $str; $i++; } if ($t == $str) { operate $s += 1; } }",
     [] { return 700; }},
    {"declarations in the body", "while ($i < $n) { int $x = $i * 2; float $y; operate { $s += $x; $i++; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += 2 * i;
       return s;
     }},
    {"declarations in blocks, one of them shadowing a global",
     "while ($i < $n) { operate $q += $j; int $j = $i * 2; if ($j > 600) { int $s2 = $j - 600; operate $s += $s2; } "
     "else { operate $s += $j; } operate $i++; if ($j == 4) { float $k = 0.5; operate $f += $k; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += 2 * i > 600 ? 2 * i - 600 : 2 * i;
       return s;
     }},
    {"locals of every kind, a nested loop, break and continue",
     "while (true) { int $x = $i; bool $odd = $x / 2 * 2 != $x; string $w = \"w\"; float $y; "
     "if ($odd) { operate $i++; continue; } while ($y < 3.0) { operate { $y += 1.0; $w += \"x\"; } } "
     "if ($x > $n) { break; } operate { $s += $x; $i++; $str = $w; } }",
     [] {
       int32_t s = 0;
       for (int32_t x = 0; x <= 700; x += 2) s += x;
       return s;
     }},
    {"a declaration the trees run inside a block", "while ($i < $n) { list<int> $l; int $x = $i; operate { $s += $x; $i++; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i;
       return s;
     }},
    {"conditionals whose ways divide or step a variable (the trees compute the way taken alone)",
     "while ($i < $n) { operate { $q = $n - $i != 350 ? 700 / ($n - $i - 350) : 0; $s += $i > 5 ? $j++ : $j--; "
     "$k2 += $i < 3 ? 1 : $q; $i++; } }",
     nullptr},
    {"every comparison at its bound: <= and >= in loop heads and conditions, != and == too",
     "while ($i <= $n - 1) { if ($i <= 3) { operate $s += 1000; } if ($i >= 696) { operate $s += 2000; } "
     "if ($i < 2) { operate $q += 1; } if ($i > 697) { operate $q += 10; } if ($i == 350) { operate $q += 100; } "
     "if ($i != 350) { operate $k2 += 1; } operate { $s += $i; $i++; } } "
     "for ($j = 20; $j >= 1; $j--) { operate $q += $j; } for ($j = 0; $j != 5; $j++) { operate $q += 1000; } "
     "for ($j = 0; $j <= 0; $j++) { operate $k2 += 7; } for ($j = 3; $j >= 3; $j--) { operate $k2 += 70; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i <= 699; ++i) s += i + (i <= 3 ? 1000 : 0) + (i >= 696 ? 2000 : 0);
       return s;
     }},
    {"a switch over strings that differ after their first byte",
     "while ($i < $n) { operate $str = \"ab\"; if ($i / 2 * 2 == $i) { operate $str = \"ac\"; } "
     "if ($i / 3 * 3 == $i) { operate $str = \"a\"; } if ($i / 5 * 5 == $i) { operate $str = \"abc\"; } "
     "switch ($str) { case \"a\": { operate $s += 1000; } case \"ab\": { operate $s += $i; } case \"ac\": { operate $s -= 1; } "
     "case \"abd\": { operate $s -= 5000; } case \"abc\": { operate $s += 3; } case \"b\": { operate $s -= 7000; } } "
     "operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         if (i % 5 == 0) s += 3;
         else if (i % 3 == 0) s += 1000;
         else if (i % 2 == 0) s -= 1;
         else s += i;
       }
       return s;
     }},
    {"joined conditions whose right side increments, assigns or calls where the left decides",
     "while ($i < $n) { if ($i / 2 * 2 == $i || $j++ > 1000000) { operate $s += $i; } "
     "if ($i > 350 && ($q = $i) > 0) { operate $s += 1; } if ($i < 100 || Tick($i) < 0) { operate $s -= 1; } "
     "if ($i >= 600 && Tick($i) > 0 || $i == 5) { operate $s += 2; } operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         if (i % 2 == 0) s += i;
         if (i > 350) s += 1;
         if (i < 100) s -= 1;
         if (i >= 600 || i == 5) s += 2;
       }
       return s;
     }},
    {"a variable that changes kind inside the loop",
     "while ($i < $n) { operate { $s += Int($w); $i++; } if ($i / 3 * 3 == $i) { operate $w = 2.75; } "
     "else if ($i / 3 * 3 + 1 == $i) { operate $w = 2; } else { operate $w = $i; } }",
     [] {
       int32_t s = 0;
       double w = 5;
       for (int32_t i = 0; i < 700;) {
         s += static_cast<int32_t>(w);
         ++i;
         w = i % 3 == 0 ? 2.75 : i % 3 == 1 ? 2.0 : static_cast<double>(i);
       }
       return s;
     }},
    {"returns, breaks and continues inside the loops of called functions and a struct's function",
     "while ($i < $n) { operate { $j = $i / 7; $s += FirstSquareFrom($i) + SumEvenBelow($j) + $wk.Find($j); $i++; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         int32_t first = -1;
         for (int32_t k = 0; k < 100; ++k) {
           if (k * k >= i) {
             first = k;
             break;
           }
         }
         int32_t even = 0;
         for (int32_t k = 0; k < i / 7; ++k) {
           if (k % 2 != 0) continue;
           even += k;
           if (k > 40) break;
         }
         int32_t find = 0;
         for (int32_t k = 0; k <= 200; ++k) {
           if (k % 3 == 1) continue;
           if (k >= i / 7) {
             find = k * 10;
             break;
           }
         }
         s += first + even + find;
       }
       return s;
     }},
    {"a switch over an int",
     "while ($i < $n) { switch ($i - $i / 3 * 3) { case 0: { operate $s += $i; } case 1: { operate $s -= 1; } "
     "default: { operate $s += 2; } } operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) s += i % 3 == 0 ? i : i % 3 == 1 ? -1 : 2;
       return s;
     }},
    {"switches: cases of other types, an empty case, no default, a variable's value",
     "while ($i < $n) { switch ($i / 100) { case 1.0: { operate $s += 1000; } case \"2\": { operate $s += 2000; } "
     "case 3: { } case 4: { operate $s += $i; } case 7: { operate $q += 1; } } "
     "switch ($j) { case 0: { operate $j = 1; } case 1: { operate { $j = 0; $k2 += 1; } } } operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 400; i < 500; ++i) s += i;
       return s;
     }},
    {"a switch over a string",
     "while ($i < $n) { operate $str = \"b\"; if ($i / 2 * 2 == $i) { operate $str = \"a\"; } "
     "switch ($str) { case \"a\": { operate $s += $i; } case 1: { operate $s -= 1000; } case \"b\": { operate $s -= 1; } "
     "case \"\": { operate $s -= 5000; } } operate $i++; }",
     EvenAddedOddLessOne},
    {"a switch whose value increments",
     "while ($i < $n) { switch ($j++ - $i) { case 1: { operate $s += $j; } default: { operate $s -= $j; } } "
     "operate $i++; if ($i / 5 * 5 == $i) { operate $j -= 1; } }",
     nullptr},
    {"joined conditions",
     "while ($i < $n && $i >= 0) { if ($i / 2 * 2 == $i || $i > 600 && $q < 5) { operate $s += $i; } "
     "if (($b || $j > 3) && !($k2 > 100) && ($f < 1.5 || $f > 1.75)) { operate { $k2 += 1; $b = !$b; } } "
     "operate { $i++; $f += 0.001; } }",
     nullptr},
    {"joined conditions whose right side stores or divides (evaluated whole, as the trees do)",
     "while ($i < $n && $j++ >= 0) { if ($i > 800 || 100 / ($n - $i) > 0) { operate $s += $i; } operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 600; i < 700; ++i) s += i;
       return s;
     }},
    {"a bool read on one way through a joined condition only",
     "while ($i < $n) { operate $b = $i / 2 * 2 == $i; if ($i > 350 && $b || $i < 10 && $b) { operate $s += $i; } "
     "operate $i++; }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         if (i % 2 == 0 && (i > 350 || i < 10)) s += i;
       }
       return s;
     }},
    {"increments inside sums, and their values stored into the variable they step",
     "operate $j = $n; while ($i < $n) { operate { $s += $i++; $q += ++$k2; $s -= $j--; $s += --$j; $j += 2; "
     "$k2 = $k2++; $q = $q-- - 1; $f += $f++; $f = $f-- * 0.5; $s += $k2-- + $k2; $k2 += 1; } }",
     nullptr},
    {"divisions by constants, of values of both signs and the extremes",
     "while ($i < $n) { operate { $q = $i * 6700417 * 4099 - $i; $s += $q / 3 + $q / 7 * 5 + $q / 2 - $q / 65536; "
     "$s += $q / 2147483647 + $q / -3 + $q / -2147483647 + $q / 1 + $q / -1; $k2 = $q / 1000; "
     "$j = (0 - 2147483647 - 1) / 2 + (0 - 2147483647 - 1) / 3 + (0 - 2147483647 - 1) / -7; $s /= 2; $i++; } }",
     nullptr},
    {"strings copied over longer, shorter and empty ones",
     "while ($i < $n) { operate $str = \"odd\"; if ($i / 2 * 2 == $i) { operate $str = \"even\"; } "
     "if ($i / 3 * 3 == $i) { operate $str = \"\"; } if ($i / 5 * 5 == $i) { operate $str = \"longer than sixteen bytes\"; } "
     "if ($str == \"even\") { operate $s += $i; } if ($str == \"odd\") { operate $s -= 1; } "
     "if ($str == \"\") { operate $s += 1000; } operate { $t = $str; $i++; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         if (i % 5 == 0) continue;
         if (i % 3 == 0) s += 1000;
         else if (i % 2 == 0) s += i;
         else s -= 1;
       }
       return s;
     }},
    {"conditions decided on computed ints and floats, one opening a block that declares",
     "while ($i < $n) { if ($f * 0.5 > 100.0) { int $x = $i * 2; operate $s += $x; } "
     "if ($i - $i / 2 * 2 == 0) { operate $s -= 1; } operate { $i++; $f += 0.5; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; ++i) {
         if (i > 398) s += 2 * i;
         if (i % 2 == 0) s -= 1;
       }
       return s;
     }},
    {"conditionals of ints, floats and bools, in stores, sums and conditions",
     "while ($i < $n) { operate { $s += $i / 2 * 2 == $i ? $i : -1; $f = $i > 350 ? $f + 0.5 : $f - 0.25; "
     "$f = $f < 20.0 ? $f : 20.0 - $f; $b = $b ? $i < 100 : !$b; $q += ($b ? 1 : 0) + ($f > 2.0 ? 2 : 3); "
     "$k2 += ($i == 5 ? 1 : 0) + ($i != 5 ? 2 : 0) + ($i >= 350 ? 4 : 0) + ($i <= 350 ? 8 : 0) + "
     "($i > 350 ? 16 : 0) + ($i < 350 ? 32 : 0) + ($i - 2147483647 < 0 - 2147483647 ? 64 : 0); } "
     "if ((($i > 10 ? $i : 10) > 600) == $b) { operate $k2 += $i < 650 ? 1 : 2; } operate $i++; }",
     EvenAddedOddLessOne},
    {"negated conditions: of int and float comparisons, bools and joined conditions",
     "while (!($i >= $n)) { if (!($i / 2 * 2 != $i)) { operate $s += $i; } if (!($f > 3.0)) { operate $f += 0.01; } "
     "if (!$b || !($i < 5) && !($i == 600)) { operate $k2 += 1; } if (!(!($i <= 10))) { operate $q += 1; } "
     "operate { $b = !$b; $i++; } }",
     [] {
       int32_t s = 0;
       for (int32_t i = 0; i < 700; i += 2) s += i;
       return s;
     }},
    {"a division by zero in a condition's arithmetic",
     "while ($i < $n) { if ($i / 3 * 3 != $i) { operate $q += 1; } if (700 / ($n - 350 - $i) + $i >= 0) { "
     "operate $k2 += 1; } operate $i++; }",
     nullptr},
    {"a division by zero in a switch's value",
     "while ($i < $n) { switch (100 / ($n - 350 - $i) + $j++) { case 0: { operate $s += 1; } default: { operate $s += $j; } } "
     "operate $i++; }",
     nullptr},
    {"a division by zero after an increment", "while ($i < $n) { operate { $s += 100 / ($n - 350 - $i++); } }",
     nullptr},
};

// The functions the forms call: a return, a break and a continue in the
// loops of functions and of a struct's function, a store outside them.
const char kCalled[] =
    "function int Tick(int $v) { $k2 += 1; return $v; }\r\n"
    "function int FirstSquareFrom(int $m) {\r\n"
    "  for (int $k = 0; $k < 100; $k++) { if ($k * $k >= $m) { return $k; } }\r\n"
    "  return 0 - 1;\r\n"
    "}\r\n"
    "function int SumEvenBelow(int $m) {\r\n"
    "  int $t = 0;\r\n"
    "  for (int $k = 0; $k < $m; $k++) { if (mod($k, 2) != 0) { continue; } $t += $k; if ($k > 40) { break; } }\r\n"
    "  return $t;\r\n"
    "}\r\n"
    "struct Walker {\r\n"
    "  int $step = 1;\r\n"
    "  function int Find(int $m) {\r\n"
    "    int $k = 0;\r\n"
    "    while ($k <= 200) { $k += $step; if (mod($k - 1, 3) == 1) { continue; }\r\n"
    "      if ($k - 1 >= $m) { return ($k - 1) * 10; } }\r\n"
    "    return 0;\r\n"
    "  }\r\n"
    "}\r\n"
    "Walker $wk;\r\n";

// The forms from this one on (but the last) run with no entry of their
// loops left to the trees.
constexpr size_t kFirstFullyFlatForm = 24;

// A return from inside a function's loop, loops that never end, and a
// string that grows past the limit.
const char kEarlyReturn[] =
    "function int Early() {\r\n"
    "  while ($i < $n) {\r\n"
    "    $s += $i;\r\n"
    "    if ($i == 500) { return $s; }\r\n"
    "    $i++;\r\n"
    "  }\r\n"
    "  return 0 - 1;\r\n"
    "}\r\n"
    "motion CallEarly() { operate $q = Early(); }\r\n"
    // Loops that never end: entries left to the trees, a continue.
    "motion Forever() {\r\n"
    "  while (true) { operate { $i++; $str = \"a\"; } if ($i / 2 * 2 == $i) { continue; } operate $s += $i; }\r\n"
    "}\r\n"
    "function int ForeverF() {\r\n"
    "  while (true) { $i++; $str = \"a\"; if ($i / 2 * 2 == $i) { continue; } $s += $i; }\r\n"
    "  return 0;\r\n"
    "}\r\n"
    "motion CallForever() { operate ForeverF(); }\r\n"
    // A condition that fails every other turn, whose block starts with
    // entries that do nothing (its push).
    "motion Alternate() {\r\n"
    "  while (true) { operate { $i++; $j = 1 - $j; } if ($j < 1) { int $x = $i; operate $s += $x; } }\r\n"
    "}\r\n"
    "function int AlternateF() {\r\n"
    "  while (true) { $i++; $j = 1 - $j; if ($j < 1) { int $x = $i; $s += $x; } }\r\n"
    "  return 0;\r\n"
    "}\r\n"
    "motion CallAlternate() { operate AlternateF(); }\r\n"
    // Seven entries a turn: the condition, three stores, a condition, a
    // store and the jump back.
    "motion Texts() {\r\n"
    "  while ($i < $n) { operate { $str = \"ab\"; $t += \"c\"; $i++; } if ($str == \"ab\") { operate $s += 1; } }\r\n"
    "}\r\n"
    "function int TextsF() {\r\n"
    "  while ($i < $n) { { $str = \"ab\"; $t += \"c\"; $i++; } if ($str == \"ab\") { $s += 1; } }\r\n"
    "  return 0;\r\n"
    "}\r\n"
    "motion CallTexts() { operate TextsF(); }\r\n"
    // Seventeen entries a turn: the condition, the block's push, a
    // declaration, twelve stores, its pop and the jump back (the box, after
    // the first million passes, comes inside the block); then a string
    // copied in a block that is longer than flat code copies.
    "motion Locals() {\r\n"
    "  while ($i < 62000) { int $x = $i * 3; operate { $s += $x; $x += 1; $s -= $x; $x *= 2; $s += $x; $x -= 3;\r\n"
    "    $s += $x; $x++; $s += $x; $x--; $s += $x; $i++; } }\r\n"
    "  while ($j < 300) { string $w = $str; operate { $w += \"ab\"; $str = $w; $j++; } }\r\n"
    "}\r\n"
    "function int LocalsF() {\r\n"
    "  while ($i < 62000) { int $x = $i * 3; { $s += $x; $x += 1; $s -= $x; $x *= 2; $s += $x; $x -= 3;\r\n"
    "    $s += $x; $x++; $s += $x; $x--; $s += $x; $i++; } }\r\n"
    "  while ($j < 300) { string $w = $str; { $w += \"ab\"; $str = $w; $j++; } }\r\n"
    "  return 0;\r\n"
    "}\r\n"
    "motion CallLocals() { operate LocalsF(); }\r\n"
    // Loops that never end through a switch, and on joined conditions.
    "motion SwitchForever() {\r\n"
    "  while (true) { operate $i++; switch ($i - $i / 3 * 3) { case 0: { operate $s += 1; } case 1: { }\r\n"
    "    default: { operate $q += 1; } } }\r\n"
    "}\r\n"
    "motion JoinedForever() {\r\n"
    "  while ($i >= 0 && $j >= 0 || $q < 0) { operate $i++; if ($i / 2 * 2 == $i || $i < 0) { operate $s += 1; } }\r\n"
    "}\r\n"
    // Loops on joined conditions that end through their first part and
    // through their second, again and again: every way out must count the
    // passes the entries count, or the box comes at another pass.
    "motion JoinedExits() {\r\n"
    "  while ($i >= 0) {\r\n"
    "    operate $j = 0; while ($j < 3 && $q >= 0) { operate { $j++; $s += 1; } }\r\n"
    "    while ($j >= 0 && $j < 7) { int $x = 1; operate { $j += $x; $s -= 1; } }\r\n"
    "    while ($q >= 0 && $j < 5) { operate { $j++; $s += 2; } }\r\n"
    "    while ($j < 5 && $q >= 0) { operate { $j++; $s += 2; } }\r\n"
    "    operate $k2 = 0; while ($k2 > 4 || $k2 < 2) { operate { $k2++; $s += 1; } }\r\n"
    "    while ($q < 0 || $k2 < 9) { int $y = 2; operate { $k2 += $y - 1; $s -= 1; } }\r\n"
    "    operate $i++;\r\n"
    "  }\r\n"
    "}\r\n"
    // A switch over a float.
    "motion FloatSwitch() {\r\n"
    "  while ($i < $n) { switch ($f) { case 1.0: { operate $s += 1; } } operate { $i++; $f += 0.5; } }\r\n"
    "}\r\n"
    // A string doubled until it passes the limit.
    "motion PastTheLimit() { string $w = \"ab\"; while ($i < $n) { operate { $w += $w; $i++; } } }\r\n";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

std::string Script() {
  std::string text = std::string(kGlobals) + kCalled;
  for (size_t f = 0; f < sizeof kForms / sizeof kForms[0]; ++f) {
    const std::string n = std::to_string(f);
    text += "motion M" + n + "() { " + kForms[f].body + " }\r\n";
    text += "function int F" + n + "() { " + Replace(kForms[f].body, "operate ", "") + " return $s; }\r\n";
    text += "motion C" + n + "() { operate F" + n + "(); }\r\n";
  }
  // A switch of 70 cases (more than flat code compares in one pass).
  std::string cases;
  for (int c = 0; c < 70; ++c) cases += "case " + std::to_string(c) + ": { operate $s += " + std::to_string(c) + "; } ";
  text += "motion ManyCases() { while ($i < $n) { switch ($i - $i / 70 * 70) { " + cases + "} operate $i++; } }\r\n";
  return text + kEarlyReturn;
}

struct Outcome {
  std::map<std::string, std::string> globals;
  std::vector<std::string> boxes;
  bool threw = false;
  int64_t passes = 0;  // run as flat code, in the motion and in the functions
};

// Ends the test program with a clear message when a run has not ended in
// kLimit: once the InfiniteLoop box is answered Yes it comes no more, so a
// loop that a fault keeps from ending would run until CI's timeout.
class Watchdog {
 public:
  static constexpr std::chrono::seconds kLimit{60};
  Watchdog(const std::string& motion, bool fast)
      : thread_([this, motion, fast] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!ended_.wait_for(lock, kLimit, [this] { return done_; })) {
            std::fprintf(stderr, "LoopForms: %s (%s) ran for more than %lld s: a loop that does not end\n",
                         motion.c_str(), fast ? "flat code" : "tree walk", static_cast<long long>(kLimit.count()));
            std::fflush(stderr);
            std::_Exit(1);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

class LoopForms : public CompilerFixture {
 protected:
  void SetUp() override {
    CompilerFixture::SetUp();
    ASSERT_TRUE(CompileText(Script()).empty());
  }
  void TearDown() override {
    FastLoops::EnableForTesting(true);
    platform::ClearBoxAnswers();
    CompilerFixture::TearDown();
  }

  Outcome Run(const std::string& motion, bool fast, platform::BoxAnswer answer) {
    const Watchdog watchdog(motion, fast);
    FastLoops::EnableForTesting(fast);
    platform::ClearRecordedBoxes();
    platform::ClearBoxAnswers();
    ResetErrorFlagsForTesting();
    ResetScriptSystemServicesForTesting();
    platform::QueueBoxAnswer(answer);
    Outcome out;
    out.passes = -BodyPasses();
    {
      // The host's globals start as the script declares them.
      HeadlessScriptHost host(*module_);
      host.Start(CommandValue(motion));
      try {
        host.Update(17);
      } catch (const CException&) {
        out.threw = true;
      }
      for (const auto& [name, v] : host.Globals().Items()) out.globals[name] = v.Value().ToStringValue().Text();
      out.passes += host.Loops().PassesRun();
    }
    out.passes += BodyPasses();
    out.boxes = platform::RecordedBoxes();
    FastLoops::EnableForTesting(true);
    ResetErrorFlagsForTesting();
    return out;
  }
  int64_t BodyPasses() const {
    int64_t n = 0;
    for (const auto& [name, unit] : module_->Globals().Functions()) n += unit->LoopPassesRun();
    return n;
  }

  // Runs the motion both ways: the same outcome, and the flat code ran.
  // The InfiniteLoop box is answered No unless a form needs Yes (a loop a
  // fault keeps from ending then stops at the box instead of running on).
  Outcome Same(const std::string& motion, platform::BoxAnswer answer = platform::BoxAnswer::No) {
    const Outcome slow = Run(motion, false, answer);
    const Outcome fast = Run(motion, true, answer);
    EXPECT_EQ(fast.globals, slow.globals);
    EXPECT_EQ(fast.boxes, slow.boxes);
    EXPECT_EQ(fast.threw, slow.threw);
    EXPECT_EQ(slow.passes, 0) << "the flat code ran while switched off";
    EXPECT_GT(fast.passes, 0) << "the loop ran entry by entry";
    return fast;
  }
};

TEST_F(LoopForms, EachFormGivesTheSameGlobalsAsItsEntriesInMotionsAndFunctionBodies) {
  for (size_t f = 0; f < sizeof kForms / sizeof kForms[0]; ++f) {
    for (const char* host : {"M", "C"}) {
      SCOPED_TRACE(std::string(kForms[f].name) + (host[0] == 'M' ? " (motion)" : " (function)"));
      const Outcome o = Same(host + std::to_string(f));
      if (kForms[f].s) {
        EXPECT_EQ(o.globals.at("s"), std::to_string(kForms[f].s()));
        EXPECT_FALSE(o.threw);
        EXPECT_TRUE(o.boxes.empty());
      }
    }
  }
}

TEST_F(LoopForms, SwitchesJoinedConditionsAndIncrementsInSumsLeaveNoEntryToTheTrees) {
  // (The last form stores before its division: that statement is the
  // trees'.)
  for (size_t f = kFirstFullyFlatForm; f + 1 < sizeof kForms / sizeof kForms[0]; ++f) {
    for (const char* host : {"M", "C"}) {
      SCOPED_TRACE(std::string(kForms[f].name) + (host[0] == 'M' ? " (motion)" : " (function)"));
      const int64_t before = ScalarCode::StepsLeftToTrees();
      Same(host + std::to_string(f));
      EXPECT_EQ(ScalarCode::StepsLeftToTrees(), before);
    }
  }
  // A switch over a float, and one of very many cases, are the trees'.
  for (const char* motion : {"FloatSwitch", "ManyCases"}) {
    SCOPED_TRACE(motion);
    const int64_t before = ScalarCode::StepsLeftToTrees();
    Same(motion);
    EXPECT_GT(ScalarCode::StepsLeftToTrees(), before);
  }
  EXPECT_EQ(Same("ManyCases").globals.at("s"), std::to_string(10 * (69 * 70 / 2)));
}

TEST_F(LoopForms, FormsThatFallBackToTheEntriesStillRunTheRestAsFlatCode) {
  // A string doubled in every turn passes the limit (16 MiB) at turn 23:
  // the trees' report.
  const Outcome past = Same("PastTheLimit", platform::BoxAnswer::Yes);
  EXPECT_TRUE(past.threw || !past.boxes.empty());
  EXPECT_EQ(past.globals.at("i"), "23");
  // The division by zero comes at turn 350, after the increment of that
  // turn: the report, and $i as the entries leave it.
  const size_t division = sizeof kForms / sizeof kForms[0] - 1;
  const Outcome o = Same("M" + std::to_string(division), platform::BoxAnswer::Yes);
  EXPECT_TRUE(o.threw || !o.boxes.empty());
  EXPECT_EQ(o.globals.at("i"), "351");
  // An early return from inside a function's loop.
  const Outcome early = Same("CallEarly");
  int32_t s = 0;
  for (int32_t i = 0; i <= 500; ++i) s += i;
  EXPECT_EQ(early.globals.at("q"), std::to_string(s));
  EXPECT_EQ(early.globals.at("i"), "500");
}

TEST_F(LoopForms, TheInfiniteLoopBoxComesAfterTheSamePassWithEntriesLeftToTheTrees) {
  // Answered No: the program ends there, and $i tells the pass.
  for (const char* motion : {"Forever", "CallForever", "Alternate", "CallAlternate", "SwitchForever", "JoinedForever",
                             "JoinedExits"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, platform::BoxAnswer::No);
    EXPECT_TRUE(o.threw);
    ASSERT_FALSE(o.boxes.empty());
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0), 0u) << o.boxes[0];
    EXPECT_NE(o.globals.at("i"), "0");
  }
}

TEST_F(LoopForms, CallsOfFunctionsWhoseLoopsReturnBreakAndContinueRunAsFlatCode) {
  // (Else the form above would compare the trees with themselves.)
  size_t form = 0;
  while (std::string(kForms[form].name).rfind("returns, breaks and continues", 0) != 0) ++form;
  for (const char* host : {"M", "C"}) {
    SCOPED_TRACE(host);
    const int64_t before = ScalarCode::CallsRun();
    Same(host + std::to_string(form));
    // Three calls a turn (the first turns may be the trees').
    EXPECT_GE(ScalarCode::CallsRun() - before, 3 * 690);
  }
}

TEST_F(LoopForms, StringStoresAndComparisonsRunAsFlatCodeThemselves) {
  for (const char* motion : {"Texts", "CallTexts"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion);
    EXPECT_EQ(o.globals.at("s"), "700");
    EXPECT_EQ(o.globals.at("t"), std::string(700, 'c'));
    // Every entry of every turn after the first (which ends with the first
    // jump back) ran as flat code.
    EXPECT_GE(o.passes, 7 * 699);
  }
}

TEST_F(LoopForms, DeclarationsInTheBodyRunAsFlatCodeAndTheBoxCanComeInsideTheBlock) {
  for (const char* motion : {"Locals", "CallLocals"}) {
    SCOPED_TRACE(motion);
    const Outcome o = Same(motion, platform::BoxAnswer::Yes);
    int32_t s = 0;
    for (int32_t i = 0; i < 62000; ++i) {
      int64_t x = int64_t{i} * 3;
      s = Wrap(s + x);
      x += 1;
      s = Wrap(s - x);
      x *= 2;
      s = Wrap(s + x);
      x -= 3;
      s = Wrap(s + x);
      ++x;
      s = Wrap(s + x);
      --x;
      s = Wrap(s + x);
    }
    EXPECT_EQ(o.globals.at("s"), std::to_string(s));
    EXPECT_EQ(o.globals.at("str").size(), 600u);
    // 1,054,000 passes: the box after the first million.
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_EQ(o.boxes[0].rfind("Sorvane - InfiniteLoop Error|", 0), 0u);
    // Nearly every entry of the first loop ran as flat code.
    EXPECT_GE(o.passes, 17 * 61900);
    // Answered No: the program ends after the same pass (the globals tell).
    const Outcome stopped = Same(motion, platform::BoxAnswer::No);
    EXPECT_TRUE(stopped.threw);
    EXPECT_NE(stopped.globals.at("i"), "62000");
  }
}

}  // namespace
