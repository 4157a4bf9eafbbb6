#pragma once
// The Qt 6 Widgets back-end: the program's window, message boxes, modal
// dialogs, the screen, the Shift key, the desktop's URL opener. Installed by
// the programs that show a window; without it (or when the platform is
// headless) the headless back-ends answer.

#include <functional>

class QDialog;
class QImage;

namespace platform {
class DialogModel;
}

namespace platform::qt {

// Creates the application object of the toolkit and installs the window
// factory, the box and dialog back-ends, the screen query and the URL
// opener. Does nothing when the platform is headless. False when no display
// can be used.
bool Install(int& argc, char** argv);
// Removes the back-ends and destroys the toolkit's application object.
void Uninstall();
bool IsInstalled();

// Runs a dialog model as a modal QDialog (the dialog back-end): each control
// a widget named after its id, the pages in a QTabWidget named "1076".
int RunQtDialog(platform::DialogModel& model);

// While the modal `dialog` waits for the player, watches the request to end
// the program (SIGTERM and the like, platform::TerminationRequested): once
// it comes, `end` is called (once) to close the dialog as its close box
// would, so that the program ends as on a close instead of waiting for an
// answer nobody gives. Checked every kTerminationPollMs.
void EndOnTerminationRequest(QDialog& dialog, std::function<void()> end);
constexpr int kTerminationPollMs = 50;

// The program's icon (platform::SetProgramIcon) as an image; null without one.
QImage ProgramIconImage();

// Screen saver and sleep inhibition on the session bus (the idle inhibitor).
void InhibitWithDBus(bool screenSaver, bool sleep);

// Virtual key for a Qt key code (with keypad flag), 0 when none.
unsigned VirtualKeyFromQt(int qtKey, bool keypad);

}  // namespace platform::qt
