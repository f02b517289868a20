/*
 * Writes a template as lines of text and reads such text back. ReadTemplateText cuts the text into
 * lines and words, checks the header, and passes each later line to ReadLine, which collects
 * values in a TextState. The small readers return false and leave a reason, to which their callers
 * may add the field's name; the first refusal stops the reading and is reported with its line
 * number. The caller's data is replaced only after the whole text has been accepted.
 */
#include "template_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "strict_number.h"

namespace {
// Held as long long because the whole-number reader works in that type; a value checked against
// these bounds can be narrowed to 32 bits without loss.
constexpr long long Int32Low = std::numeric_limits<std::int32_t>::min();
constexpr long long Int32High = std::numeric_limits<std::int32_t>::max();

// %.17g in the C locale whatever the process's locale; every NaN is plain "nan".
void PutCoordinate(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    // Seventeen digits with sign, point and exponent take at most 24 characters, so the conversion
    // cannot run out of room and its error code is not looked at.
    char digits[40];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 17);
    out.append(digits, end.ptr);
}

void PutPoints(std::string& out, const FeatureLine& line) {
    for (const double c : {line.p.x, line.p.y, line.q.x, line.q.y}) {
        // Each value brings its own leading blank; the extra one TemplateText adds between the two
        // calls sets source and target visibly apart.
        out += ' ';
        PutCoordinate(out, c);
    }
}

// The words of a line without its comment.
std::vector<std::string_view> Words(std::string_view line) {
    // Without a '#', find gives npos and substr keeps the whole line. The mark needs no blank
    // before it: "100#x" leaves "100".
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    // Counting '\r' as a blank lets lines that end in CR LF read like the others.
    constexpr std::string_view Blank = " \t\r\v\f";
    for (std::size_t at = line.find_first_not_of(Blank); at != std::string_view::npos;
         at = line.find_first_not_of(Blank, at)) {
        // The last word has no blank after it, so npos is cut back to the line's length; the next
        // search then starts at the end and stops the loop. The words are views into the caller's
        // text and are valid only as long as it is.
        const std::size_t end = std::min(line.find_first_of(Blank, at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

std::string Quoted(std::string_view word) {
    return "'" + std::string(word) + "'";
}

// Affects only the wording of a refusal, after the strict reader has already said no. One sign and
// the letter case are ignored, and forms such as "nan(1)" count too.
bool SpellsNonFinite(std::string_view word) {
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
    std::string lower(word);
    // The character goes in as unsigned because tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "inf" || lower == "infinity" || lower.starts_with("nan");
}

// Each reader leaves why it refused in why.
bool ReadCoordinate(std::string_view word, double& value, std::string& why) {
    if (ReadStrictDouble(word, value)) return true;
    why = SpellsNonFinite(word) ? "a template cannot hold " + std::string(word)
                                : Quoted(word) + " is not a finite number";
    return false;
}

bool ReadWhole(std::string_view word, long long low, long long high, long long& value,
               std::string& why) {
    if (ReadStrictInt(word, low, high, value)) return true;
    why = Quoted(word) + " is not a whole number from " + std::to_string(low) + " to " +
          std::to_string(high);
    return false;
}

bool ReadColour(std::string_view word, std::int32_t& colour, std::string& why) {
    std::uint32_t bits = 0;
    // Asking for more than two characters refuses a bare "0x".
    const bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char* end = word.data() + word.size();
    if (prefixed) {
        const auto read = std::from_chars(word.data() + 2, end, bits, 16);
        // Both tests are needed: the error code catches a value too large for 32 bits, such as
        // 0x100000000, and the end pointer catches trailing characters, as in 0x12G4. The cast
        // keeps the bit pattern, so 0xFFFFFFFF is stored as -1 and is written out as 0xFFFFFFFF
        // again.
        if (read.ec == std::errc() && read.ptr == end) {
            colour = static_cast<std::int32_t>(bits);
            return true;
        }
    }
    why = "colour " + Quoted(word) + " is not 0x and up to 8 hex digits";
    return false;
}

std::string ValueCount(std::size_t wanted, std::string_view keyword, std::size_t got) {
    return "expected " + std::to_string(wanted) + (wanted == 1 ? " value" : " values") + " after " +
           std::string(keyword) + ", got " + std::to_string(got);
}

// Expects exactly 11 words, which ReadLine has checked: the keyword at 0, coordinates at 1 to 8,
// colour at 9, number at 10. The pair is assigned only when all of them have been read, with the
// colour and number given to both lines.
bool ReadPair(const std::vector<std::string_view>& words, LinePair& pair, std::string& why) {
    double c[8];
    for (int i = 0; i < 8; ++i)
        if (!ReadCoordinate(words[1 + i], c[i], why)) return false;
    std::int32_t colour = 0;
    long long number = 0;
    if (!ReadColour(words[9], colour, why)) return false;
    if (!ReadWhole(words[10], Int32Low, Int32High, number, why)) {
        why = "number " + why;
        return false;
    }
    const auto n = static_cast<std::int32_t>(number);
    pair = {FeatureLine(n, ViewId::Source, {c[0], c[1]}, {c[2], c[3]}, colour, PenSolid),
            FeatureLine(n, ViewId::Target, {c[4], c[5]}, {c[6], c[7]}, colour, PenSolid)};
    return true;
}

// What the lines after the header have given so far.
struct TextState {
    TemplateData data;
    // Tell whether a line was seen, which the values cannot: "fix-borders 0" leaves the flag at
    // its default, yet a second such line must be refused.
    bool sized = false, flagged = false;
};

// One line after the header: what is wrong with it, or nothing.
std::string ReadLine(const std::vector<std::string_view>& words, TextState& state) {
    // Needs at least one word; the caller skips empty lines. Size, fix-borders and pair lines may
    // come in any order.
    const std::string_view keyword = words[0];
    const std::size_t values = words.size() - 1;
    std::string why;
    if (keyword == "size") {
        if (state.sized) return "a second size line";
        if (values != 2) return ValueCount(2, keyword, values);
        long long w = 0, h = 0;
        if (!ReadWhole(words[1], Int32Low, Int32High, w, why) ||
            !ReadWhole(words[2], Int32Low, Int32High, h, why))
            return "size " + why;
        state.data.area = {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
        state.sized = true;
    } else if (keyword == "fix-borders") {
        if (state.flagged) return "a second fix-borders line";
        if (values != 1) return ValueCount(1, keyword, values);
        long long flag = 0;
        if (!ReadWhole(words[1], 0, 255, flag, why)) return "fix-borders " + why;
        state.data.fixBorders = static_cast<std::uint8_t>(flag);
        state.flagged = true;
    } else if (keyword == "pair") {
        if (values != 10) return ValueCount(10, keyword, values);
        // Tested before the values are read, so a 101st pair line with ten values is refused for
        // the count whatever those values are.
        if (state.data.pairs.size() == std::size_t{TemplateMaxPairs})
            return "more than " + std::to_string(TemplateMaxPairs) +
                   " pairs, which the window cannot load";
        LinePair pair;
        if (!ReadPair(words, pair, why)) return why;
        state.data.pairs.push_back(pair);
    } else {
        return "unknown keyword " + Quoted(keyword);
    }
    return {};
}
}  // namespace

std::string TemplateText(const TemplateData& data) {
    std::string out = std::string(TemplateTextHeader) + "\n";
    out +=
        "size " + std::to_string(data.area.width) + " " + std::to_string(data.area.height) + "\n";
    out += "fix-borders " + std::to_string(data.fixBorders) + "\n";
    for (const LinePair& pair : data.pairs) {
        out += "pair";
        PutPoints(out, pair.source);
        out += ' ';
        PutPoints(out, pair.target);
        // The longest tail has 8 hex digits and an 11-character number, 26 bytes with the
        // terminating zero. %06X is a minimum width: 0xFF prints as 0x0000FF, and a colour with
        // its top byte set prints in full.
        char tail[40];
        std::snprintf(tail, sizeof tail, "  0x%06X %d\n",
                      static_cast<unsigned>(static_cast<std::uint32_t>(pair.source.color)),
                      static_cast<int>(pair.source.number));
        out += tail;
    }
    return out;
}

bool ReadTemplateText(std::string_view text, TemplateData& out, TextRefusal& refusal) {
    // The header is compared word by word, so extra blanks or a comment after it do not matter.
    const std::vector<std::string_view> header = Words(TemplateTextHeader);
    TextState state;
    bool headed = false;
    int lineNumber = 0;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a newline ends at the text's size; stepping past it then ends the
        // loop. A final newline adds no empty line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string_view> words = Words(text.substr(at, end - at));
        at = end + 1;
        // Counted before blank lines are skipped, so that the number matches what a text editor
        // shows.
        ++lineNumber;
        if (words.empty()) continue;
        std::string why;
        if (!headed) {
            headed = words == header;
            if (!headed) why = "expected " + Quoted(TemplateTextHeader) + " first";
        } else {
            why = ReadLine(words, state);
        }
        if (!why.empty()) {
            refusal = {lineNumber, why};
            return false;
        }
    }
    if (!headed || !state.sized) {
        refusal = {0, headed ? "no size line" : "no " + Quoted(TemplateTextHeader) + " header"};
        return false;
    }
    out = std::move(state.data);
    return true;
}
