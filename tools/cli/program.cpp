/*
 * Carries a program from argv to its exit status. ProgramMain sets up Qt and passes the words to
 * RunCommand, which reads them against the command's table, answers --help and --version, sets the
 * thread limit and calls run. Refusals and exceptions from run both end here as one message and a
 * status.
 */
#include "program.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <thread>

#include "cli_output.h"
#include "help_text.h"
#include "lintrope_version.h"
#include "warp.h"

namespace {

// More threads than cores only wait for each other.
int ThreadsFor(int asked) {
    // hardware_concurrency may return 0 when the count is unknown; that counts as one core.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // 0 stands for no number asked. On 8 cores, 16 becomes 8 and 4 stays 4.
    return asked <= 0 ? 0 : std::min(asked, cores);
}

}  // namespace

int Print(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    // Output is buffered, so a full disk may show only at the flush.
    return std::fflush(stdout) == 0 ? ExitDone : ExitNotWritten;
}

int SayUsageError(const CommandDef& command, const QString& what) {
    Say(CommandTitle(command) + ": " + what);
    Say(TryHelp(command));
    return ExitUsage;
}

int RunCommand(const CommandDef& command, const std::vector<QByteArray>& args,
               const CommandRun& run) {
    CommandLine line;
    const QString problem = ReadCommandLine(command, args, line);
    // Tested before problem, so a help request that was read is answered even when the line has an
    // error.
    if (line.opt.help) return Print(HelpText(command));
    if (line.opt.version)
        return Print(CommandTitle(command).section(' ', 0, 0) + " " + LINTROPE_VERSION + "\n");
    if (!problem.isEmpty()) return SayUsageError(command, problem);
    SetWarpThreadLimit(ThreadsFor(line.opt.threads));
    try {
        const Refusal refusal = run(line);
        // A usage error found by run itself also gets the hint about help.
        if (refusal.status == ExitUsage) return SayUsageError(command, refusal.Text());
        return SayRefusal(refusal);
    } catch (const std::exception& e) {
        // Storage for a picture that is too large, for instance: refuse it plainly.
        return SayRefusal(Refuse(ExitRefused, {}, QString::fromLocal8Bit(e.what())));
    }
}

int ProgramMain(int argc, char** argv, const char* program, const CommandRun& run) {
    QCoreApplication app(argc, argv);
    HoldLibraryNoise();
    // program must be a name FindCommand knows, as the result is dereferenced at once.
    return RunCommand(*FindCommand(program), Words(argc, argv, 1), run);
}

std::vector<QByteArray> Words(int argc, char** argv, int first) {
    std::vector<QByteArray> words;
    for (int i = first; i < argc; ++i) words.emplace_back(argv[i]);
    return words;
}
