#pragma once
// The source ids and lines of the screens' reports: one table per source
// file. The line is what the "Code:" line of a box shows, so each stays as it
// is once released.

enum : int {
  kSourceScriptScreen = 20529,  // ScriptScreen.cpp and ScreenFunctions.cpp
  kSourceStateScreen = 20543,   // StateScreen.cpp
};

// ScriptScreen.cpp ("Internal Error" unless noted).
enum ScriptScreenLine : int {
  kLineEvaluateNoRoot = 311,
  kLineEvaluateNoType = 314,        // an expression whose result has no type
  kLineBindNoFrame = 402,           // a block called without a frame to bind in
  kLineBindNoProgram = 405,         // the called script cannot be loaded
  kLineBindNoBlock = 408,           // the called block does not exist
  kLineClassNoProgram = 440,        // the current program left the cache
  kLineVariableNoProgram = 520,
  kLineStructNoProgram = 540,
  kLineHasFunctionNoProgram = 560,
  kLineCheckFunctionNoProgram = 580,
  kLineCallFunctionNoProgram = 600,
  kLineMethodNoProgram = 620,
  kLineMethodNoStruct = 623,        // the struct of a method call does not exist
  kLineMethodNoFunction = 626,      // nor its method
  kLineInfiniteLoop = 701,          // the "InfiniteLoop Error" box of the slice loop
};

// ScreenFunctions.cpp (source 20529).
enum ScreenFunctionLine : int {
  kLineScreenModeName = 1204,  // SetConfig_ScreenMode of an unknown name
  kLineKeyName = 1262,         // IsKeyDown of a name not in the key table
  kLineGlobalX = 1330,         // GetDecorGlobalX of a path without a decor
  kLineGlobalY = 1349,         // GetDecorGlobalY likewise
};

// StateScreen.cpp (source 20543).
enum StateScreenLine : int {
  kLineActionMissing = 155,  // an action block the screen's script lacks
};
