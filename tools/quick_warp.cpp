#include "quick_warp.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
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

// A regular file, and no other kind: a FIFO or a device is not even opened (opening a
// FIFO would wake its writer), so that nothing is read that the program proper would
// miss. Its bytes are read from the start as far as they are asked for.
class RegularInput {
public:
    explicit RegularInput(const char* name) {
        struct stat st {};
        if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return;
        fd_ = ::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        // It may have been replaced in between.
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) Close();
        size_ = fd_ >= 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }
    ~RegularInput() {
        if (mapped_) ::munmap(mapped_, mappedSize_);
        Close();
    }
    RegularInput(const RegularInput&) = delete;
    RegularInput& operator=(const RegularInput&) = delete;

    bool Ok() const { return fd_ >= 0; }
    std::size_t Size() const { return size_; }

    // The first bytes, at most most of them.
    std::string Head(std::size_t most) const {
        std::string head(std::min(most, size_), '\0');
        std::size_t got = 0;
        while (got < head.size()) {
            const ssize_t n =
                ::pread(fd_, head.data() + got, head.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        head.resize(got);
        return head;
    }
    // The first bytes, at most most of them, mapped; empty when they cannot be.
    std::string_view Map(std::size_t most) {
        const std::size_t length = std::min(most, size_);
        if (length == 0 || mapped_) return {};
        void* at = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
        if (at == MAP_FAILED) return {};
        mapped_ = at;
        mappedSize_ = length;
        return {static_cast<const char*>(at), length};
    }

private:
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    std::size_t size_ = 0;
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
};

// Whether the output is a regular file, or is not there yet (a link, a device or a FIFO
// is the program proper's).
bool PlainOutput(const char* name) {
    struct stat st {};
    if (::lstat(name, &st) == 0) return S_ISREG(st.st_mode);
    return errno == ENOENT;
}

struct Picture {
    BitmapShape shape;
    LargeArray<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
};

bool ReadPicture(const char* name, Picture& picture) {
    RegularInput file(name);
    if (!file.Ok()) return false;
    // What the file is, from its headers alone: of a photograph, no more is read.
    long long need = 0;
    if (CheckBitmapHead(file.Head(BitmapHeadBytes), static_cast<long long>(file.Size()), &need) !=
        BitmapCheck::Ok)
        return false;
    const std::string_view bytes = file.Map(static_cast<std::size_t>(need));
    if (ReadBitmapShape(bytes, picture.shape) != BitmapCheck::Ok ||
        static_cast<long long>(picture.shape.width) * picture.shape.height >
            DefaultMaxMegapixels * 1000000)
        return false;
    picture.pixels = LargeArray<std::uint32_t>(static_cast<std::size_t>(picture.shape.width) *
                                               static_cast<std::size_t>(picture.shape.height));
    // The warp reads colours whose top byte is clear.
    const BitmapPixels out{picture.pixels.data(), picture.shape.width, 0};
    return DecodeBitmapPixels(bytes, out) == BitmapCheck::Ok;
}

bool ReadTemplate(const char* name, WorkArea area, TemplateData& stored) {
    const RegularInput file(name);
    const std::size_t largest =
        TemplateHeaderSize + std::size_t{TemplateRecordSize} * TemplateMaxPairs;
    return file.Ok() && DecodeTemplate(file.Head(largest), area, stored) == TemplateStatus::Ok;
}

bool WriteResult(const char* name, const Picture& picture) {
    SafeOutput out(name);
    const auto width = static_cast<std::size_t>(picture.shape.width);
    return out.Open(nullptr) &&
           WriteBitmap(
               picture.shape, [&](int y) { return picture.pixels.data() + std::size_t(y) * width; },
               [&out](const char* bytes, std::size_t size) { return out.Write(bytes, size); }) &&
           out.Commit(nullptr);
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
        if (!WriteResult(line.output, picture)) return QuickRun::HandOver;
    } catch (...) {
        // Storage for a large picture, for instance: nothing is written yet, and the
        // program proper says what is wrong.
        return QuickRun::HandOver;
    }
    if (!line.quiet) std::fprintf(stderr, "%s\n", MsgDone);
    return QuickRun::Done;
}
