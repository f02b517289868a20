#pragma once
// The program's start-up: the six windows, in their fixed order, then the event loop.

#include <functional>

// Creates MainWin, QuitForm, ErrForm, AboutForm, ProgressMeter and HelpWin, in that
// order. The guide reads "help.rtf" while it is created.
void CreateWindows();
void DestroyWindows();

struct StartupSteps {
    // Runs once the windows exist, before the main window is shown; storage that
    // cannot be allocated here (std::bad_alloc) ends the program with exit code 1.
    std::function<void()> allocate;
    // Runs the event loop; the default is the application's own.
    std::function<int()> run;
};

// Start-up after the application object exists. Returns the exit code: 0 after the
// event loop, also when start-up failed and the failure was shown in the standard
// error box; 1 when the start-up storage could not be allocated.
int StartLintrope(const StartupSteps& steps = {});

// The whole program: the application object, its title and font, and StartLintrope.
int RunLintrope(int argc, char** argv);
