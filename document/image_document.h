#pragma once
// The image document's operations: open a bitmap, save the result, start over, and the
// caption they share. They change the document and return a status; the window's
// commands turn a status into a message and bring the editor and the controls along.

#include <QString>

#include "document_state.h"
#include "picture_file.h"
#include "template_file.h"

// Loads the bitmap at path. On success the document holds it: its name, both pictures,
// the work area, no template name. currentCaption becomes the caption's fixed first part
// at the first successful open. On failure nothing changes.
BitmapLoad OpenImageDocument(const QString& path, const QString& currentCaption);

enum class SaveStatus {
    Saved,
    Rejected,   // the picture could not be written as a bitmap
    FileError,  // the file could not be created or written; reason says why
};
struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    QString reason;
};

// Writes the result picture at path. The document's names are not touched.
SaveResult SaveTargetPicture(const QString& path);

// Drops the warp result and the template's name: the target is the image again.
void ResetDocument();

// "<first part> - [<image file>] / [<template file>]".
QString DocumentCaption();

// The current pairs as a template of the document's work area.
TemplateData DocumentTemplate(const LinePair* pairs, int count, bool fixBorders);
