#include "quick_warp.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "bitmap_codec.h"
#include "large_buffer.h"
#include "safe_output.h"
#include "template_codec.h"
#include "warp.h"
#include "warp_command.h"

namespace {

struct QuickLine {
    const char* templateName = nullptr;
    const char* input = nullptr;
    const char* output = nullptr;
    bool quiet = false;
};

// The file's extension as the program proper reads it: after the last dot of the last
// part, a leading dot not counting.
bool NamesBitmap(std::string_view name) {
    const std::string_view file = name.substr(name.rfind('/') + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || file.size() - dot != 4) return false;
    const std::string_view ext = file.substr(dot + 1);
    for (std::size_t i = 0; i < 3; ++i)
        if ((ext[i] | 0x20) != "bmp"[i]) return false;
    return true;
}

bool ReadLine(int argc, char** argv, QuickLine& line) {
    std::vector<const char*> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "-q" || word == "--quiet")
            line.quiet = true;
        else if (word.empty() || word.front() == '-')
            return false;
        else
            operands.push_back(argv[i]);
    }
    if (operands.size() != 3 || !NamesBitmap(operands[2])) return false;
    line.templateName = operands[0];
    line.input = operands[1];
    line.output = operands[2];
    return true;
}

// A regular file, mapped whole for reading; a pipe or a device is never opened past
// its name, so that nothing is read that the program proper would miss.
class MappedInput {
public:
    explicit MappedInput(const char* name) {
        const int fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                              MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (at != MAP_FAILED) {
                data_ = static_cast<const char*>(at);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        ::close(fd);
    }
    ~MappedInput() {
        if (data_) ::munmap(const_cast<char*>(data_), size_);
    }
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;

    bool Ok() const { return data_ != nullptr; }
    std::string_view Bytes(std::size_t most) const { return {data_, std::min(size_, most)}; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Whether the output is a regular file, or is not there yet (a link, a device or a FIFO
// is the program proper's).
bool PlainOutput(const char* name) {
    struct stat st {};
    if (::lstat(name, &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT;
}

// The largest picture read when --max-megapixels is not given.
constexpr long long DefaultLimitPixels = MaxPictureBytes / 4 / 1000000 * 1000000;

struct Picture {
    BitmapShape shape;
    LargeArray<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

bool ReadPicture(const char* name, Picture& picture) {
    const MappedInput file(name);
    if (!file.Ok()) return false;
    long long need = 0;
    const std::string_view all = file.Bytes(static_cast<std::size_t>(-1));
    if (CheckBitmapHead(all.substr(0, BitmapHeadBytes), static_cast<long long>(all.size()),
                        &need) != BitmapCheck::Ok)
        return false;
    const std::string_view bytes = file.Bytes(static_cast<std::size_t>(need));
    if (ReadBitmapShape(bytes, picture.shape) != BitmapCheck::Ok ||
        static_cast<long long>(picture.shape.width) * picture.shape.height > DefaultLimitPixels)
        return false;
    picture.pixels = LargeArray<std::uint32_t>(static_cast<std::size_t>(picture.shape.width) *
                                               static_cast<std::size_t>(picture.shape.height));
    // The warp reads colours whose top byte is clear.
    const BitmapPixels out{picture.pixels.data(), picture.shape.width, 0};
    return DecodeBitmapPixels(bytes, out) == BitmapCheck::Ok;
}

bool ReadTemplate(const char* name, WorkArea area, TemplateData& stored) {
    const MappedInput file(name);
    if (!file.Ok()) return false;
    const std::size_t largest =
        TemplateHeaderSize + std::size_t{TemplateRecordSize} * TemplateMaxPairs;
    return DecodeTemplate(file.Bytes(largest), area, stored) == TemplateStatus::Ok;
}

bool WriteBitmap(const char* name, const Picture& picture) {
    SafeOutput out(name);
    if (!out.Open(nullptr)) return false;
    unsigned char head[BitmapFileHeaderBytes];
    BitmapFileHeader(picture.shape, head);
    out.Write(reinterpret_cast<const char*>(head), sizeof head);
    const int width = picture.shape.width;
    std::vector<unsigned char> row(BitmapRowBytes(width));
    for (int y = picture.shape.height - 1; y >= 0; --y) {
        PackBitmapRow(picture.pixels.data() + static_cast<std::size_t>(y) * width, width,
                      row.data());
        out.Write(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return out.Commit(nullptr);
}

}  // namespace

QuickRun QuickWarp(int argc, char** argv) {
    QuickLine line;
    // Without -q, a terminal shows the program proper's progress.
    if (!ReadLine(argc, argv, line) || (!line.quiet && ::isatty(STDERR_FILENO)) ||
        !PlainOutput(line.output))
        return QuickRun::HandOver;
    try {
        Picture picture;
        if (!ReadPicture(line.input, picture)) return QuickRun::HandOver;
        const int width = picture.shape.width;
        const WorkArea area{std::min(ViewSize.width, width),
                            std::min(ViewSize.height, picture.shape.height)};
        TemplateData stored;
        if (!ReadTemplate(line.templateName, area, stored)) return QuickRun::HandOver;
        const int count = static_cast<int>(stored.pairs.size());
        const PairScan scan = ScanPairs(stored.pairs.data(), count);
        WarpParams params;
        if (!scan.anyUsable || scan.anySingular ||
            ParseWarpParams(DefaultParamA, DefaultParamB, DefaultParamP, params).status !=
                ParamStatus::Ok)
            return QuickRun::HandOver;

        // The work area is warped beside the picture and copied back into it.
        LargeArray<std::uint32_t> warped(static_cast<std::size_t>(area.width) * area.height);
        const SourceRaster source{picture.pixels.data(), width, picture.shape.height, width};
        const TargetRaster target{warped.data(), area.width, area.height, area.width};
        WarpImage(stored.pairs.data(), count, area, source, target, params, stored.fixBorders != 0,
                  [](int) {});
        for (int y = 0; y < area.height; ++y)
            std::copy_n(warped.data() + static_cast<std::size_t>(y) * area.width, area.width,
                        picture.pixels.data() + static_cast<std::size_t>(y) * width);
        if (!WriteBitmap(line.output, picture)) return QuickRun::HandOver;
    } catch (const std::bad_alloc&) {
        return QuickRun::HandOver;
    }
    if (!line.quiet) std::fprintf(stderr, "%s\n", MsgDone);
    return QuickRun::Done;
}
