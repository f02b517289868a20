#pragma once
// The option groups that the command tables are made of. An option is declared once, in
// one group; a command lists the groups it takes.

#include "command_table.h"

// An option's value as messages show it.
QString ShownValue(std::string_view value);
// A whole number from low to high into out, or what "name" takes.
QString WholeNumber(std::string_view value, long long low, long long high, long long& out,
                    const char* name);

// --lines, which lerp takes too.
QString FillLineMotion(JobOptions& opt, std::string_view value);

extern const OptionGroup WarpParameterOptions;  // -a -b -p --fix-borders --no-fix-borders
extern const OptionGroup WorkAreaOptions;       // --area --fit --keep-a --stretch
extern const OptionGroup MomentOptions;         // --t --lines
extern const OptionGroup FrameOptions;          // --frames --range --start-number ...
extern const OptionGroup MorphTimingOptions;    // --ease --dissolve-ease --hold
extern const OptionGroup OutputPictureOptions;  // -f --quality --chroma --strip
extern const OptionGroup InputOptions;          // --max-megapixels
extern const OptionGroup RunOptions;            // --threads
extern const OptionGroup FoldMaskOption;        // lintrope-warp --fold-mask
extern const OptionGroup ExactEndsOption;       // --exact-ends
extern const OptionGroup MorphOptions;          // --faces --save-template
extern const OptionGroup CommonOptions;         // -q --help --version
extern const OptionGroup ScaleOptions;          // --to --stretch
extern const OptionGroup LerpOptions;           // --lines
extern const OptionGroup FieldSizeOption;       // --size
extern const OptionGroup MapOptions;            // --relative --nan-outside
extern const OptionGroup CheckOptions;          // --mask
extern const OptionGroup FaceOptions;           // --with-frame --face --model
extern const OptionGroup FaceListOption;        // --list
