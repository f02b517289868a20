// The text form of a template is outside input too: any text is either refused, with the
// caller's data untouched, or read into at most 100 finite pairs whose text reads back
// to the same template.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "template_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TemplateData out;
    out.area = {-7, -9};
    out.fixBorders = 0x5A;
    TextRefusal refusal;
    if (!ReadTemplateText(text, out, refusal)) {
        if (out.area.width != -7 || out.area.height != -9 || out.fixBorders != 0x5A ||
            !out.pairs.empty())
            std::abort();  // a refused text changed the caller's data
        return 0;
    }
    if (out.pairs.size() > TemplateMaxPairs) std::abort();
    const std::string again = TemplateText(out);
    TemplateData back;
    if (!ReadTemplateText(again, back, refusal) || EncodeTemplate(back) != EncodeTemplate(out))
        std::abort();
    return 0;
}
