// The start of each command-line program. It says the version itself, and starts the
// program proper for every other run: that one links Qt and the picture libraries, whose
// loading takes longer than saying the version does. lintrope-warp's start also does the
// plain bitmap-to-bitmap warp itself (quick_warp.h).
//
// The program proper lies in LIBDIR/lintrope beside the installed programs, or where the
// build made it. It gets the same arguments, the same name in argv[0] and the same open
// files, and its exit status is the run's.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "lintrope_version.h"
#ifdef LINTROPE_QUICK_WARP
#include "quick_warp.h"
#endif

namespace {

// The folder of this program, whatever the working folder or the name it was started by.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string exe(path, static_cast<std::size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs(LINTROPE_PROGRAM " " LINTROPE_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 3;  // 3: the output could not be written
    }
#ifdef LINTROPE_QUICK_WARP
    if (QuickWarp(argc, argv) == QuickRun::Done) return 0;
#endif
    const std::string installed =
        ProgramFolder() + "/../" LINTROPE_INSTALL_LIBDIR "/lintrope/" LINTROPE_PROGRAM;
    int error = 0;
    for (const std::string& place : {installed, std::string(LINTROPE_PROGRAM_BUILT)}) {
        if (::access(place.c_str(), X_OK) != 0) continue;
        ::execv(place.c_str(), argv);
        error = errno;
        break;
    }
    std::fprintf(stderr, "%s: the program cannot be started: %s (%s)\n", LINTROPE_PROGRAM,
                 error ? std::strerror(error) : "it is not installed", installed.c_str());
    return 2;
}
