#pragma once
// A warp or a morph made ready: the parameters read, the template read once and made
// ready for the work area (checked against it, or scaled onto it with --fit).

#include <QByteArray>
#include <QSize>

#include "arg_path.h"
#include "job_options.h"
#include "refusal.h"
#include "template_file.h"
#include "warp.h"

struct PreparedJob {
    WorkArea area;
    TemplateData stored;  // the pairs on the work area
    WarpParams params;
    bool fixBorders = false;
};

// The parameters, or why they are refused.
Refusal ReadParams(const JobOptions& opt, WarpParams& params);

// The bytes of a template file, read once; a refusal names the file.
Refusal ReadTemplateBytes(ArgPath& file, QByteArray& bytes);

// The job for a picture of the given size, from the template's bytes (read once).
Refusal PrepareJob(const JobOptions& opt, const QString& templateName, const QByteArray& bytes,
                   QSize picture, PreparedJob& job);

// The same from a template already in memory (made from faces, say), drawn on its own
// work area.
Refusal PrepareJob(const JobOptions& opt, const QString& templateName, TemplateData stored,
                   QSize picture, PreparedJob& job);

// "WxH".
QString SizeText(int width, int height);
QString SizeText(WorkArea area);
