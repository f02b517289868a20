/*
 * Loads templates in two steps, decoding the bytes as stored and then, for callers that compute
 * with the lines, refusing infinities and NaN.
 */
#include "template_io.h"

#include <cmath>

#include "prepared_job.h"

Refusal LoadStored(ArgPath& file, QByteArray& bytes, TemplateData& stored) {
    if (Refusal refused = ReadTemplateBytes(file, bytes); refused.Refused()) return refused;
    const TemplateStatus status = DecodeTemplateAsStored(bytes, stored);
    if (status == TemplateStatus::Ok) return {};
    return Refuse(ExitRefused, file.Shown(), TemplateMessage(status));
}

// True for an empty list as well, so a template without pairs passes.
bool AllFinite(const std::vector<LinePair>& pairs) {
    for (const LinePair& pair : pairs)
        for (const FeatureLine* line : {&pair.source, &pair.target})
            for (const double c : {line->p.x, line->p.y, line->q.x, line->q.y})
                if (!std::isfinite(c)) return false;
    return true;
}

// The bytes serve only the decoding here and are dropped on return.
Refusal LoadFinite(ArgPath& file, TemplateData& stored) {
    QByteArray bytes;
    if (Refusal refused = LoadStored(file, bytes, stored); refused.Refused()) return refused;
    if (AllFinite(stored.pairs)) return {};
    return Refuse(ExitRefused, file.Shown(), MsgTemplateInvalid);
}
