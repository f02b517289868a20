// The commands of lintrope-template that look at the warp's field, and the faces command;
// then what every table is looked up by.

#include <QStringList>

#include "command_table.h"
#include "option_groups.h"

const std::vector<RuleDef>& WorkAreaRuleTable();  // command_table.cpp

namespace {

// The work area's three rules plus one of this file's own: --size and --fit would each set the
// work area, so only one may be given.
std::vector<RuleDef> FieldRules() {
    std::vector<RuleDef> rules = WorkAreaRuleTable();
    rules.push_back({RuleKind::Excludes, "--size", "--fit",
                     "--size gives the work area: not with --fit, which takes a picture's"});
    return rules;
}

// An example of the direction: if the result's pixel (10, 5) samples the source at (12.5, 5), the
// map holds (12.5, 5), and with --relative it holds (2.5, 0), which points from the result to the
// source.
const char* const FieldArea =
    "The work area is PICTURE's (by lintrope-warp's rules: --area, --fit), --size WxH, or\n"
    "the one the template was drawn on. The map pulls: result(x) = source(S(x)), so a\n"
    "relative map is the flow from the result back to the source.";

}  // namespace

std::vector<CommandDef> FieldCommands() {
    std::vector<CommandDef> all;
    // PICTURE is optional in the middle, so two operands mean TEMPLATE and OUT, and three put
    // PICTURE between them. The precision in the text follows from float32's 24 significant bits:
    // between 4096 and 8192 neighbouring values are 2^-11 = 1/2048 apart.
    all.push_back(
        {"lintrope-template",
         "map",
         "the source position the warp samples for every pixel, as a displacement map",
         {"[options] TEMPLATE [PICTURE] OUT.flo|OUT.pfm"},
         "Writes, for every pixel (x, y) of the work area, the source position S(x, y) that the\n"
         "warp samples there: as it is, or minus (x, y) with --relative.\n"
         "\n"
         "  OUT.flo       Middlebury optical flow: two float32 channels (OpenCV reads it);\n"
         "                at most 99999 pixels a side\n"
         "  OUT.pfm       three float32 channels x, y, 0, rows bottom-up (ImageMagick and\n"
         "                OpenCV read it)\n"
         "\n"
         "The values are float32: about 7 significant digits, so within a few thousand pixels\n"
         "a position keeps about 1/2000 of a pixel.",
         {{"TEMPLATE", ValueKind::Template},
          {"PICTURE", ValueKind::Picture, true},
          {"OUT", ValueKind::Map}},
         {&MapOptions, &FieldSizeOption, &WarpParameterOptions, &WorkAreaOptions, &MomentOptions,
          &InputOptions, &RunOptions, &CommonOptions},
         FieldRules(),
         {0, 1, 2, 3},
         "lintrope-template map --relative face.wtp photo.png flow.flo",
         FieldArea});
    // The report goes to standard output, so there is no operand for it. This is the one entry
    // whose exits include 4, which lets a script tell a folded map from a refused input.
    all.push_back(
        {"lintrope-template",
         "check",
         "where the warp folds over itself",
         {"[options] TEMPLATE [PICTURE]"},
         "Reports where the warp's map turns over on itself. A cell (x, y) of the work area\n"
         "spans the pixels (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) of the source\n"
         "positions S the warp samples; it is folded when either of its two triangles turns\n"
         "over (its determinant is < 0), degenerate when one is flat (= 0), and undefined when\n"
         "a corner has no position. Two parts of the picture then land on one place, and the\n"
         "result shows ghosts and doubled edges.\n"
         "\n"
         "Standard output has one figure a line: the folded cells of all and their share,\n"
         "the degenerate and undefined cells, the smallest determinant and its cell, the box\n"
         "of the folded cells, the pair that weighs most at the worst cell (its number as\n"
         "stored), and, when a larger a undoes folds, what a x 10 and a x 100 give.",
         {{"TEMPLATE", ValueKind::Template}, {"PICTURE", ValueKind::Picture, true}},
         {&CheckOptions, &FieldSizeOption, &WarpParameterOptions, &WorkAreaOptions, &MomentOptions,
          &InputOptions, &RunOptions, &CommonOptions},
         FieldRules(),
         {0, 1, 2, 3, 4},
         "lintrope-template check -a 0.001 mouth.wtp face.png --mask mask.png",
         FieldArea});
    // An open contour of n landmarks gives n - 1 pairs and a closed one gives n: the jaw's 17
    // points make 16 pairs, an eye's 6 make 6. The sum is 16 + 8 + 3 + 4 + 12 + 12 + 8 = 63.
    // PICTURE1 and OUTPUT are marked optional because --list takes a single picture; ListFaces()
    // checks that count itself.
    all.push_back(
        {"lintrope-template",
         "faces",
         "line pairs from the faces in two pictures",
         {"[options] PICTURE0 PICTURE1 OUTPUT.wtp", "--list [options] PICTURE"},
         "Finds the 68 standard landmarks of a face in each picture and writes a template\n"
         "whose source lines lie on the face in PICTURE0 and whose target lines lie on the\n"
         "same landmarks in PICTURE1: one pair per consecutive landmarks along each contour,\n"
         "jaw 16, brows 4 + 4, nose bridge 3, nose base 4, eyes 6 + 6 (closed), outer lips 12,\n"
         "inner lips 8: 63 pairs, numbered in that order. The work area is PICTURE0's whole\n"
         "picture, ready for lintrope-morph and lintrope-warp --area whole.\n"
         "\n"
         "Where a picture holds several faces, the largest is used and standard error says\n"
         "how many were found; --face K chooses another.",
         {{"PICTURE0", ValueKind::Picture},
          {"PICTURE1", ValueKind::Picture, true},
          {"OUTPUT", ValueKind::Template, true}},
         {&FaceOptions, &FaceListOption, &InputOptions, &CommonOptions},
         {{RuleKind::Excludes, "--list", "--with-frame"}, {RuleKind::Excludes, "--list", "--face"}},
         {0, 1, 2, 3},
         "lintrope-template faces a.jpg b.jpg ab.wtp\n"
         "lintrope-morph --frames 30 --area whole ab.wtp a.jpg b.jpg out/m_%02d.png"});
    return all;
}

// An empty name asks for the program's own entry, not for any of its commands: "lintrope-template"
// alone finds the entry without a name, and with "dump" the one for dump. command.name is tested
// before the comparison because a string_view must not be made from nullptr. The pointer stays
// valid, as the table is never changed.
const CommandDef* FindCommand(std::string_view program, std::string_view name) {
    for (const CommandDef& command : Commands())
        if (program == command.program &&
            (name.empty() ? command.name == nullptr : command.name && name == command.name))
            return &command;
    return nullptr;
}

// Leaves out the program's own entry, so the list is empty for lintrope-warp and lintrope-morph.
std::vector<const CommandDef*> CommandsOf(std::string_view program) {
    std::vector<const CommandDef*> found;
    for (const CommandDef& command : Commands())
        if (program == command.program && command.name) found.push_back(&command);
    return found;
}

QString CommandTitle(const CommandDef& command) {
    return command.name ? QString("%1 %2").arg(command.program, command.name)
                        : QString(command.program);
}

// An unknown status gives an empty string and not nullptr, so the result can be printed as it is.
const char* ExitMeaning(int status) {
    switch (status) {
        case 0:
            return "done";
        case 1:
            return "usage error";
        case 2:
            return "input refused";
        case 3:
            return "output not written";
        case 4:
            return "the map folds, or has cells with no position";
        default:
            return "";
    }
}

// The pointers lead into the groups' own vectors, so those must stay unchanged while the list is
// in use. Nothing is merged: an option present in two groups of a command would be listed twice.
std::vector<const OptionDef*> OptionsOf(const CommandDef& command) {
    std::vector<const OptionDef*> options;
    for (const OptionGroup* group : command.groups)
        for (const OptionDef& option : group->options) options.push_back(&option);
    return options;
}

// The long name wins when there are both. An option needs at least one of them, since shortName is
// used here without a test for 0.
QString OptionName(const OptionDef& option) {
    return option.longName ? QString("--") + option.longName : QString("-") + option.shortName;
}

QString OptionLabel(const OptionDef& option) {
    QStringList names;
    if (option.shortName) names << QString("-") + option.shortName;
    if (option.longName) names << QString("--") + option.longName;
    QString label = names.join(", ");
    if (option.valueName) label += QString(" ") + option.valueName;
    return label;
}
