/*
 * Opens an image into the shared document, saves its result picture, resets it, and builds its
 * caption and template data. The functions pass state through DocumentState: opening fills both
 * pictures and the work area, which saving, resetting and template building then read.
 */
#include "image_document.h"

#include "picture_warp.h"

DocumentRecord DocumentState;

BitmapLoad OpenImageDocument(const QString& path, const QString& currentCaption) {
    QImage picture;
    const BitmapLoad load = LoadPictureFile(path, picture);
    if (load.status != BitmapStatus::Ok) return load;
    DocumentRecord& doc = DocumentState;
    doc.ImageFileName = path;
    // Tested before ImageLoaded is set below; the other way round, even the first open would skip
    // storing the caption.
    if (!doc.ImageLoaded) doc.BaseCaption = currentCaption;
    doc.ImageLoaded = true;
    doc.TemplateFileName.clear();
    doc.TemplateNamed = false;
    // The target shares the pixels until the first warp writes into it.
    doc.SourcePicture = picture;
    doc.TargetPicture = picture;
    doc.WorkArea = WorkAreaOf(picture);
    return load;
}

SaveResult SaveTargetPicture(const QString& path) {
    // Before the first open the target is a null image, so there is nothing to write.
    if (DocumentState.TargetPicture.isNull()) return {SaveStatus::Rejected, {}};
    QString reason;
    if (SaveBitmapFile(path, DocumentState.TargetPicture, &reason)) return {};
    return {SaveStatus::FileError, reason};
}

void ResetDocument() {
    DocumentState.TemplateFileName.clear();
    DocumentState.TemplateNamed = false;
    DocumentState.TargetPicture = DocumentState.SourcePicture;
}

QString DocumentCaption() {
    return DocumentState.BaseCaption + " - [" + DocumentState.ImageFileName + "] / [" +
           DocumentState.TemplateFileName + "]";
}

TemplateData DocumentTemplate(const LinePair* pairs, int count, bool fixBorders) {
    TemplateData data;
    data.area = DocumentState.WorkArea;
    data.fixBorders = fixBorders ? 1 : 0;
    data.pairs.assign(pairs, pairs + count);
    return data;
}
