// Template files are outside input: any bytes either decode to at most 100 pairs that
// encode back to the same bytes, or are refused without touching the caller's data.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "template_file.h"

namespace {
TemplateData Sentinel() {
    TemplateData d;
    d.area = {-7, -9};
    d.fixBorders = 0x5A;
    d.pairs.resize(3);
    return d;
}

bool IsSentinel(const TemplateData& d) {
    return d.area.width == -7 && d.area.height == -9 && d.fixBorders == 0x5A && d.pairs.size() == 3;
}

void Check(const QByteArray& bytes, WorkArea expected) {
    TemplateData out = Sentinel();
    const TemplateStatus status = DecodeTemplate(bytes, expected, out);
    if (status != TemplateStatus::Ok) {
        if (!IsSentinel(out)) std::abort();  // a refused load changed the caller's data
        return;
    }
    if (out.pairs.size() > TemplateMaxPairs) std::abort();
    if (out.area.width != expected.width || out.area.height != expected.height) std::abort();
    // What was read must be what the file holds: re-encoding gives its prefix back.
    const QByteArray again = EncodeTemplate(out);
    const QByteArray prefix = bytes.left(again.size());
    if (prefix.size() != again.size()) std::abort();
    if (std::memcmp(prefix.constData(), again.constData(), again.size()) != 0) std::abort();
    // The file as stored holds the same, and so does a read of any size.
    TemplateData stored = Sentinel(), any = Sentinel();
    if (DecodeTemplateAsStored(bytes, stored) != TemplateStatus::Ok ||
        DecodeTemplateAnySize(bytes, any) != TemplateStatus::Ok ||
        EncodeTemplate(stored) != again || EncodeTemplate(any) != again)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No copy: a read past the end lands outside libFuzzer's exactly sized buffer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(bytes, ViewSize);
    // Again with the size the file claims, so that the count and the records are read.
    if (size >= 16) {
        const auto i32 = [data](int at) {
            return static_cast<std::int32_t>(data[at] | data[at + 1] << 8 | data[at + 2] << 16 |
                                             std::uint32_t{data[at + 3]} << 24);
        };
        Check(bytes, {i32(8), i32(12)});
    }
    return 0;
}
