#pragma once
// Warping > Run (F9, and the Run button): checks the parameters and the pairs, warps
// the work area with the progress window showing, and shows the result.

#include "warp.h"

// The parameters of the last run, stored before they are checked.
extern WarpParams WarpParameters;

void Run1Click();
