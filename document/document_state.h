#pragma once
// The document: the image being edited, its file, the template its pairs came from or
// went to, and the two pictures the warp reads and writes.

#include <QImage>
#include <QString>

#include "warp.h"

struct DocumentRecord {
    QString ImageFileName;     // the file the image was opened from or last saved as
    QString TemplateFileName;  // the current template's file; empty when none
    QString BaseCaption;       // the window's caption at the first open
    bool ImageLoaded = false;  // once true, never false again
    bool TemplateNamed = false;
    ::WorkArea WorkArea;   // from (0, 0): what is edited and warped
    QImage SourcePicture;  // the image as opened: the warp's input
    QImage TargetPicture;  // the result: what Save writes
};

extern DocumentRecord DocumentState;
