#pragma once
// The commands of lintrope-template, one group a file; each takes its read line and
// returns what went wrong, if anything.

#include "command_line.h"
#include "refusal.h"

Refusal RunDump(CommandLine& line);     // text_commands.cpp
Refusal RunBuild(CommandLine& line);    // text_commands.cpp
Refusal RunScale(CommandLine& line);    // shape_commands.cpp
Refusal RunLerp(CommandLine& line);     // shape_commands.cpp
Refusal RunReverse(CommandLine& line);  // shape_commands.cpp
Refusal RunPreview(CommandLine& line);  // picture_commands.cpp
Refusal RunMap(CommandLine& line);      // field_commands.cpp
Refusal RunCheck(CommandLine& line);    // field_commands.cpp
Refusal RunFaces(CommandLine& line);    // face_commands.cpp
