#pragma once
// The text area's part of the script command library and of the lower
// areas' factories: the Edit control's text child and the Create commands
// of the text decors.

// Registers the Edit control's text-child factory and installs the text
// decors' command handlers. The program, sorvane-dev and the tests call it.
void InstallTextCommandHandlers();
