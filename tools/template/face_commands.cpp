// faces: a template from the faces in two pictures, or the faces of one listed.

#include "commands.h"
#include "face_job.h"

Refusal RunFaces(CommandLine& line) {
    if (line.opt.list) return ListFaces(line);
    if (line.operands.size() != 3)
        return Refuse(ExitUsage, {},
                      QString("expected PICTURE0 PICTURE1 OUTPUT, got %1 file names")
                          .arg(line.operands.size()));
    return WriteFaceTemplate(line);
}
