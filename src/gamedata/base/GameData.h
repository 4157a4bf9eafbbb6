#pragma once
// Loading and saving the player's files of "UserData/" as the first game
// screen and the last one do: settings, key map, read marks and share data
// in, then one more boot counted; share data, read marks, settings and key
// map out.

class SystemTables;

// The user-file part of the game data's loading, after the object
// definitions and the system tables: SVConfig.ini, then SVKeyMap.dat,
// SVPass.dat and SVShare.dat where they exist as loose files. A damaged
// file shows the "Data Error" box and is moved aside to "<name>.bad" (so
// the save at exit does not overwrite what could still be recovered); share
// data of other share variables asks whether to reset it (No ends the
// program with CException_Internal). Last, one more boot is counted.
void LoadUserGameData(const SystemTables& tables);

// Writes the four files; each failure offers the "Save Error" box and the
// next file is written all the same.
void SaveAllGameData();

// Writes "UserData/SVKeyMap.dat" after the settings sheet's OK; a failure
// offers the "Save Error" box.
void WriteSheetKeyMap();
