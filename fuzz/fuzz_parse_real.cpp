// The parameter text is typed by the user: any string gives a number or an out-of-range
// flag, and the only write into the text is the cut after its 255th character.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "parse_real.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly sized, so that ASan sees any read or write beyond the terminator.
    std::unique_ptr<char[]> text(new char[size + 1]);
    std::memcpy(text.get(), data, size);
    text[size] = '\0';
    const std::size_t length = std::strlen(text.get());

    bool outOfRange = false;
    const double value = ParseReal(text.get(), &outOfRange);

    for (std::size_t i = 0; i <= size; ++i) {
        const char expected = i == 255 && length > 255 ? '\0' : (i < size ? char(data[i]) : '\0');
        if (text[i] != expected) std::abort();
    }
    if (std::isnan(value)) std::abort();
    if (!outOfRange && !std::isfinite(value)) std::abort();

    // The cut text reads as the same number.
    bool again = false;
    const double second = ParseReal(text.get(), &again);
    if (std::memcmp(&second, &value, sizeof value) != 0 || again != outOfRange) std::abort();
    if (ParseReal(text.get()) != value) std::abort();
    return 0;
}
