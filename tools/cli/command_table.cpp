/*
 * Builds the table of commands that parsing, help and completions read. The first call to
 * Commands() makes the two programs' entries and those of lintrope-template, appends what
 * FieldCommands() returns and keeps the result for the rest of the run. Entries are filled by
 * position, in the order of CommandDef's fields, and point to their option groups instead of
 * copying them. JobRules() extends a copy of WorkAreaRules for the two programs;
 * WorkAreaRuleTable() lends the same list to the field commands.
 */
#include "command_table.h"

#include "option_groups.h"

namespace {

// What the warp's own rules ask of any command that takes the work area's options.
const std::vector<RuleDef> WorkAreaRules = {
    {RuleKind::Excludes, "--fit", "--area=view",
     "--fit scales the template onto the whole picture: not with --area view"},
    {RuleKind::OnlyWith, "--keep-a", "--fit"},
    {RuleKind::OnlyWith, "--stretch", "--fit"},
};

// Copies the work area's three rules and adds nine: one for --t, seven for options that need
// --frames, and one that depends on the program. RuleDef keeps bare pointers, so its texts must
// live as long as the table, as literals do.
std::vector<RuleDef> JobRules(bool warp) {
    std::vector<RuleDef> rules = WorkAreaRules;
    rules.push_back(
        {RuleKind::Excludes, "--t", "--frames", "--t gives one moment: not with --frames"});
    for (const char* option : {"--range", "--start-number", "--skip-existing", "--fps", "--ease",
                               "--dissolve-ease", "--hold"})
        rules.push_back({RuleKind::OnlyWith, option, "--frames"});
    if (warp)
        rules.push_back({RuleKind::Excludes, "--fold-mask", "--frames",
                         "--fold-mask goes with one warp: not with --frames"});
    else
        rules.push_back({RuleKind::OnlyWith, "--save-template", "--faces"});
    return rules;
}

const char* const JobInputs =
    "INPUT may be a BMP, PNG, JPEG, TIFF, WebP or GIF file (the first frame), recognised\n"
    "by its content; EXIF orientation is applied, alpha is dropped and 16-bit channels\n"
    "are narrowed to 8 bits. OUTPUT - writes to standard output (with -f).";

// Holds the same statuses as FileExits, but serves the two programs, while FileExits serves the
// template commands. A new status also needs its words in ExitMeaning().
const std::vector<int> JobExits = {0, 1, 2, 3};
const std::vector<int> FileExits = {0, 1, 2, 3};

// Fields left off at the end of an entry (examples, ends) become nullptr, but one in the middle
// cannot be skipped: a command without rules writes {}, and scale writes nullptr for examples to
// reach ends.
std::vector<CommandDef> MakeCommands() {
    std::vector<CommandDef> all;
    all.push_back(
        {"lintrope-warp",
         nullptr,
         "warp a picture with the line pairs of a warping template",
         {"[options] TEMPLATE INPUT OUTPUT",
          "[options] --frames N [frame options] TEMPLATE INPUT PATTERN|VIDEO"},
         "Warps the picture INPUT with the line pairs of the warping template TEMPLATE (*.WTP)\n"
         "and writes the result to OUTPUT.",
         {{"TEMPLATE", ValueKind::Template},
          {"INPUT", ValueKind::Picture},
          {"OUTPUT", ValueKind::Picture}},
         {&WarpParameterOptions, &WorkAreaOptions, &MomentOptions, &FrameOptions,
          &MorphTimingOptions, &ExactEndsOption, &OutputPictureOptions, &InputOptions, &RunOptions,
          &FoldMaskOption, &CommonOptions},
         JobRules(true),
         JobExits,
         "lintrope-warp --fit face.wtp photo.jpg warped.jpg\n"
         "lintrope-warp --frames 100 face.wtp photo.png frames/f_%04d.png",
         JobInputs});
    // With --faces the TEMPLATE operand falls away, so four operands become three and INPUT0 moves
    // from index 1 to index 0. Code that takes operands by index has to allow for that, as
    // MakeFaceTemplate() does with its parameter first.
    all.push_back(
        {"lintrope-morph",
         nullptr,
         "morph one picture into another along the line pairs of a template",
         {"[options] TEMPLATE INPUT0 INPUT1 OUTPUT",
          "[options] --frames N [frame options] TEMPLATE INPUT0 INPUT1 PATTERN|VIDEO",
          "[options] --faces INPUT0 INPUT1 OUTPUT|PATTERN|VIDEO"},
         "Morphs INPUT0 into INPUT1. The template's source lines lie on INPUT0's features and\n"
         "its target lines on INPUT1's. At each moment t both pictures are warped toward the\n"
         "lines of that moment and dissolved: t = 1 by default, --t T for one moment, or\n"
         "--frames N for a sequence. Both pictures must have the same size.",
         {{"TEMPLATE", ValueKind::Template, false, "--faces"},
          {"INPUT0", ValueKind::Picture},
          {"INPUT1", ValueKind::Picture},
          {"OUTPUT", ValueKind::Picture}},
         {&WarpParameterOptions, &WorkAreaOptions, &MomentOptions, &FrameOptions,
          &MorphTimingOptions, &ExactEndsOption, &OutputPictureOptions, &InputOptions, &RunOptions,
          &MorphOptions, &FaceOptions, &CommonOptions},
         JobRules(false),
         JobExits,
         "lintrope-morph --frames 30 face.wtp a.png b.png out/m_%02d.png\n"
         "lintrope-morph --faces --frames 50 a.jpg b.jpg morph.mp4",
         JobInputs});
    // The program's own entry has neither name nor operands. BashCompletion() and ZshCompletion()
    // go by that pair to write no option function for it, only the choice among its commands.
    all.push_back(
        {"lintrope-template",
         nullptr,
         "show, write and convert warping templates",
         {"COMMAND [options] ..."},
         "Shows, writes and converts warping templates (*.WTP), and makes the small copies\n"
         "of photographs that they are drawn on.",
         {},
         {&CommonOptions},
         {},
         FileExits});
    all.push_back(
        {"lintrope-template",
         "dump",
         "print a template as text",
         {"[-q] TEMPLATE"},
         "Prints the warping template TEMPLATE (*.WTP) as text on standard output:\n"
         "\n"
         "  lintrope-template 1\n"
         "  size W H          the work area the pairs were drawn on\n"
         "  fix-borders N     the stored flag byte, 0 to 255 (nonzero: fix the borders)\n"
         "  pair SPX SPY SQX SQY  TPX TPY TQX TQY  0xBBGGRR NUMBER\n"
         "                    one line per pair: source p and q, target p and q, colour, number\n"
         "\n"
         "Coordinates have 17 significant digits, so that build gives back the same doubles,\n"
         "and the same file byte for byte. Bytes after the last pair are not part of the\n"
         "template and do not survive; a note on standard error says when there are any.",
         {{"TEMPLATE", ValueKind::Template}},
         {&CommonOptions},
         {},
         FileExits});
    // The optional operand comes first here: a single name on the line is OUTPUT, with the text
    // read from standard input, and only with two names is the first one TEXT.
    all.push_back(
        {"lintrope-template",
         "build",
         "write a template from its text",
         {"[-q] [TEXT|-] OUTPUT"},
         "Writes the warping template OUTPUT (*.WTP) from its text, as dump prints it, read\n"
         "from the file TEXT, or from standard input when TEXT is - or left out:\n"
         "\n"
         "  lintrope-template dump a.wtp | lintrope-template build - b.wtp\n"
         "\n"
         "'#' starts a comment, blank lines are ignored, and fix-borders is 0 when left out.\n"
         "A wrong header, an unknown keyword, a value that is not a number, nan or inf,\n"
         "more than 100 pairs or no size line is refused with its line number, and nothing\n"
         "is written. OUTPUT is replaced only once it has been written whole.",
         {{"TEXT|-", ValueKind::Text, true}, {"OUTPUT", ValueKind::Template}},
         {&CommonOptions},
         {},
         FileExits});
    // The half pixels keep the picture's edges in place: from 100 to 200 pixels wide, c = -0.5
    // stays -0.5, c = 0 becomes 0.5 and c = 99.5 becomes 199.5. With both axes doubled, the factor
    // for a is sqrt(2 * 2) = 2.
    all.push_back(
        {"lintrope-template",
         "scale",
         "carry a template onto a work area of another size",
         {"[-q] --to WxH [--stretch] TEMPLATE OUTPUT"},
         "Writes to OUTPUT the warping template TEMPLATE carried onto a work area of W x H\n"
         "pixels, as the picture it was drawn on would be resized: on each axis a coordinate\n"
         "c becomes (c + 0.5) * W' / W - 0.5. The stored size becomes WxH; the fix-borders\n"
         "flag, colours and numbers are kept.",
         {{"TEMPLATE", ValueKind::Template}, {"OUTPUT", ValueKind::Template}},
         {&ScaleOptions, &CommonOptions},
         {},
         FileExits,
         nullptr,
         "The weight offset a is not stored in templates, so scale cannot change it.\n"
         "lintrope-warp --fit scales a by sqrt(sx * sy) itself; a scaled template used with\n"
         "--area whole needs -a times that factor for the same warp. scale prints the factor\n"
         "on standard error when it is not 1."});
    // The smaller ratio decides the size: for 3000 x 2000 pixels, 450 / 3000 = 0.15 and 520 / 2000
    // = 0.26, so the copy is 450 x 300.
    all.push_back(
        {"lintrope-template",
         "preview",
         "a copy of a photograph small enough to draw on in the window",
         {"[-q] PICTURE OUTPUT"},
         "Writes PICTURE scaled to fit within 450 x 520 pixels, its aspect ratio kept, to\n"
         "OUTPUT (a BMP file, or the format its extension names). Draw the lines on it in the\n"
         "window, save the template, and apply it to the original:\n"
         "\n"
         "  lintrope-template preview photo.jpg small.bmp\n"
         "  lintrope-warp --fit face.wtp photo.jpg warped.jpg\n"
         "\n"
         "Shrinking averages the pixels each one covers. A picture that fits already is\n"
         "written as it is.",
         {{"PICTURE", ValueKind::Picture}, {"OUTPUT", ValueKind::Picture}},
         {&InputOptions, &CommonOptions},
         {},
         FileExits});
    // T is an operand between two files. Its kind, Number, makes the completions offer nothing
    // there but still count it, so OUTPUT is completed as the third operand.
    all.push_back(
        {"lintrope-template",
         "lerp",
         "the template of one moment between its source and target lines",
         {"[-q] [--lines endpoints|polar] TEMPLATE T OUTPUT"},
         "Writes to OUTPUT the template of moment T (0 to 1): the source lines as stored, and\n"
         "target lines on their way from the source lines (T = 0) to the stored target lines\n"
         "(T = 1), which they are exactly at the two ends. Warping with it gives that moment\n"
         "of a sequence; it also opens in the window.",
         {{"TEMPLATE", ValueKind::Template},
          {"T", ValueKind::Number},
          {"OUTPUT", ValueKind::Template}},
         {&LerpOptions, &CommonOptions},
         {},
         FileExits});
    all.push_back(
        {"lintrope-template",
         "reverse",
         "swap the source and target lines",
         {"[-q] TEMPLATE OUTPUT"},
         "Writes to OUTPUT the template with each pair's source and target lines swapped: the\n"
         "warp that undoes the lines' moves, and the second half of a morph. Colours, numbers\n"
         "and the fix-borders flag are kept.",
         {{"TEMPLATE", ValueKind::Template}, {"OUTPUT", ValueKind::Template}},
         {&CommonOptions},
         {},
         FileExits});
    return all;
}

}  // namespace

// Declared by hand, without a header: name, parameters and return type must match the definition
// exactly, and a linker need not notice a different return type.
std::vector<CommandDef> FieldCommands();  // command_table_field.cpp

const std::vector<CommandDef>& Commands() {
    // Built once, even if several threads make the first call together. FindCommand() and
    // CommandsOf() hand out pointers into this vector, so it must not change afterwards. The first
    // call must not come from another file's static initialiser, which may run before
    // WorkAreaRules and the exit lists exist.
    static const std::vector<CommandDef> all = [] {
        std::vector<CommandDef> commands = MakeCommands();
        // The returned temporary lives until the loop ends, so its entries can be moved out. They
        // land last, after reverse.
        for (CommandDef& command : FieldCommands()) commands.push_back(std::move(command));
        return commands;
    }();
    return all;
}

// Returns the shared list itself; a caller that adds rules copies it first, as FieldRules() does.
const std::vector<RuleDef>& WorkAreaRuleTable() {
    return WorkAreaRules;
}
