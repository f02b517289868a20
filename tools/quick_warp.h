#pragma once
// The commonest run of lintrope-warp done without Qt and the picture libraries: a
// template applied to a bitmap file, the result written as a bitmap file. The program's
// start (launcher.cpp) tries it before it would start the program proper, whose loading
// takes several times as long as such a warp.

enum class QuickRun {
    Done,      // the result is written: the run is over, and it succeeded
    HandOver,  // nothing was written: the program proper does the run
};

// Does the run that argv asks for when it is of the quick kind and everything about it
// is plain: no option but -q or --quiet; TEMPLATE, INPUT and OUTPUT are file names (not
// "-"); the input and the template are regular files, the input a bitmap within the
// default size limit and the template one drawn on its work area, with no singular
// pair; OUTPUT ends in .bmp and is a regular file or not there yet. The result is the
// program proper's to the byte, and so is what it says. Anything else, every failure
// included, is handed over with nothing written and no input consumed, so that the
// program proper does the run and says what is wrong exactly as it would have.
QuickRun QuickWarp(int argc, char** argv);
