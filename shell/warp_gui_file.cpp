/*
 * Carries out the commands that open, save and reset the picture. Opening and saving report
 * success on the status line and failure in an error box, while a reset reports nothing. Opening
 * and resetting both clear the pairs, disable the commands that need them, and redraw the views
 * last.
 */
#include "warp_gui_file.h"

#include "app_errors.h"
#include "editor_model.h"
#include "image_document.h"
#include "line_rendering.h"
#include "status_line.h"
#include "warp_gui.h"

// For example, a[*].bmp is passed as a[*][*].bmp, which Qt shows as a[*].bmp.
void UpdateCaption() {
    // A "[*]" in a file name is text, not the window's modified mark.
    MainWin->setWindowTitle(DocumentCaption().replace("[*]", "[*][*]"));
}

void Open1Click() {
    const std::optional<QString> path = RunFileDialog(MainWin, OpenPictureDialog1);
    if (!path) return;
    const BitmapLoad load = OpenImageDocument(*path, MainWin->windowTitle());
    if (load.status == BitmapStatus::Invalid) {
        ShowError(MsgInvalidPicture);
        return;
    }
    if (load.status == BitmapStatus::ReadError) {
        ShowStandardError(load.reason);
        return;
    }
    // Reached only after a successful load: a cancelled or failed one returns before the pairs and
    // commands are touched.
    ImageCommands.SetEnabled(true);
    ClearPairs();
    PairCommands.SetEnabled(false);
    MainWin->FixBorders->setChecked(false);
    UpdateCaption();
    ShowStatus("Image open: " + DocumentState.ImageFileName, 1000);
    RedrawViews();  // no pairs: the views show the image and its copy
}

void Save1Click() {
    const SaveResult saved = SaveTargetPicture(DocumentState.ImageFileName);
    if (saved.status == SaveStatus::Saved)
        ShowStatus("Image saved.", 1000);
    else if (saved.status == SaveStatus::Rejected)
        ShowError("Could not save image.");
    else
        ShowStandardError(saved.reason);
}

void SaveAs1Click() {
    const std::optional<QString> path = RunFileDialog(MainWin, SavePictureDialog1);
    if (!path) return;
    if (SaveTargetPicture(*path).status != SaveStatus::Saved) {
        ShowError("Could not save image.");
        return;
    }
    // Taken over only once the write has succeeded, so after a failure Save1Click still uses the
    // old name.
    DocumentState.ImageFileName = *path;
    UpdateCaption();
    ShowStatus("Image saved as: " + DocumentState.ImageFileName, 1000);
}

void Reset1Click() {
    ClearPairs();
    PairCommands.SetEnabled(false);
    MainWin->FixBorders->setChecked(false);
    ResetDocument();
    UpdateCaption();
    RedrawViews();
}
