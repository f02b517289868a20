#pragma once
// Templates from faces, for lintrope-template faces and lintrope-morph --faces: both
// pictures read, the chosen face found in each, and the pairs of its landmarks.

#include "command_line.h"
#include "refusal.h"
#include "template_file.h"

// The template of the faces in the line's two pictures (the operands PICTURE0 PICTURE1
// from first on); written too when the line says --save-template.
Refusal MakeFaceTemplate(CommandLine& line, TemplateData& made, std::size_t first = 0);

// lintrope-template faces PICTURE0 PICTURE1 OUTPUT.wtp.
Refusal WriteFaceTemplate(CommandLine& line);

// lintrope-template faces --list PICTURE: one line a face, on standard output.
Refusal ListFaces(CommandLine& line);
