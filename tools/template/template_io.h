#pragma once
// Templates as the commands read and write them.

#include <QByteArray>

#include "arg_path.h"
#include "job_io.h"
#include "refusal.h"
#include "template_file.h"

// The template in file as stored, coordinates whatever they hold; bytes keeps what was
// read of it (a template's most, and one byte more).
Refusal LoadStored(ArgPath& file, QByteArray& bytes, TemplateData& stored);

// The same, for commands that need finite lines.
Refusal LoadFinite(ArgPath& file, TemplateData& stored);

bool AllFinite(const std::vector<LinePair>& pairs);
