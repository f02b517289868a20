// dump and build: a template as text and back.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bounded_read.h"
#include "cli_output.h"
#include "commands.h"
#include "template_io.h"
#include "template_text.h"

namespace {
// The text of 100 pairs takes some 20 kB; anything near this is not a template's text.
constexpr qint64 LargestText = 1 << 20;
}  // namespace

// Works from LoadStored rather than LoadFinite, so a template with non-finite coordinates can
// still be shown.
Refusal RunDump(CommandLine& line) {
    ArgPath file(line.operands[0]);
    QByteArray bytes;
    TemplateData stored;
    if (Refusal refused = LoadStored(file, bytes, stored); refused.Refused()) return refused;
    const std::string text = TemplateText(stored);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output is buffered, so a full disk may show only at the flush; ferror also catches an
    // earlier failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return NotWritten("standard output", std::strerror(errno));
    // The length the decoded pairs account for; whatever was read beyond it is reported, and the
    // dump still succeeds.
    const qsizetype used =
        TemplateHeaderSize + qsizetype{TemplateRecordSize} * qsizetype(stored.pairs.size());
    if (bytes.size() > used && !line.opt.quiet)
        Say(file.Shown() + ": the bytes after the last pair are not part of the text");
    return {};
}

Refusal RunBuild(CommandLine& line) {
    // A single operand is the output, with the text coming from standard input; back() below finds
    // the output in either form.
    const bool fromStandardInput = line.operands.size() == 1 || line.operands[0] == "-";
    ArgPath input(fromStandardInput ? QByteArray() : line.operands[0]);
    const QString inputName = fromStandardInput ? QString("<stdin>") : input.Shown();
    const QByteArray& output = line.operands.back();
    if (Refusal refused = TemplateOutput(output); refused.Refused()) return refused;
    QByteArray text;
    QString reason;
    // A null path selects standard input; the size limit holds for both sources.
    switch (ReadBounded(fromStandardInput ? nullptr : &input, LargestText, text, &reason)) {
        case BoundedStatus::Failed:
            return Refuse(ExitRefused, inputName, reason);
        case BoundedStatus::TooLarge:
            return Refuse(ExitRefused, inputName, "larger than 1 MB, which no template text needs");
        case BoundedStatus::Ok:
            break;
    }
    TemplateData data;
    TextRefusal refusal;
    if (!ReadTemplateText(std::string_view(text.constData(), text.size()), data, refusal)) {
        // Only a positive line number is appended, as in "lines.txt:7"; other refusals name the
        // input alone.
        const QString where = refusal.line > 0 ? QString(":%1").arg(refusal.line) : QString();
        return Refuse(ExitRefused, inputName + where, QString::fromStdString(refusal.what));
    }
    // Reached only when the whole text has parsed, so a bad line leaves the output unwritten.
    return WriteTemplate(output, data);
}
