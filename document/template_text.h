#pragma once
// The warping template as text, for reading and editing by hand or by script:
//
//   lintrope-template 1
//   size 450 520
//   fix-borders 1
//   pair 100 100 200 150  100 100 230 170  0x000000 0
//
// A pair line holds the source p and q, the target p and q, the colour (hex, 0x00BBGGRR)
// and the number. Coordinates are written with 17 significant digits, so that the text
// gives back the same doubles; every stored field is written, so that a file whose length
// matches its count comes back byte for byte.

#include <string>
#include <string_view>

#include "template_file.h"

inline constexpr const char* TemplateTextHeader = "lintrope-template 1";

std::string TemplateText(const TemplateData& data);

struct TextRefusal {
    int line = 0;  // 1-based; 0 when it is about the text as a whole
    std::string what;
};

// Reads the text into out. '#' starts a comment and blank lines are ignored; the header
// comes first, "size" is required, "fix-borders" is 0 when absent. On a refusal, out is
// left as it was.
bool ReadTemplateText(std::string_view text, TemplateData& out, TextRefusal& refusal);
