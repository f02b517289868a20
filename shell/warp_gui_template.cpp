/*
 * Moves line pairs between the editor's table and template files picked in dialogs. Both save
 * commands go through one writer that shows its own error, so they only have to stop when it
 * fails. Loading touches the table only after the file has been read as Ok, then brings the name,
 * caption, check box and views into line with it.
 */
#include "warp_gui_template.h"

#include "editor_model.h"
#include "image_document.h"
#include "line_rendering.h"
#include "status_line.h"
#include "warp_gui.h"
#include "warp_gui_file.h"

bool WriteTemplate(const QString& path) {
    const TemplateData data =
        DocumentTemplate(PairTable, EditorModel.PairCount, MainWin->FixBorders->isChecked());
    if (WriteTemplateFile(path, data)) return true;
    ShowError(MsgTemplateCannotSave);
    return false;
}

void Savewarpingtemplate1Click() {
    if (!DocumentState.TemplateNamed) {
        Savewarpingtemplateas1Click();
        return;
    }
    if (WriteTemplate(DocumentState.TemplateFileName)) ShowStatus("Warping template saved.", 1000);
}

void Savewarpingtemplateas1Click() {
    const std::optional<QString> path = RunFileDialog(MainWin, SaveDialog1);
    // A cancelled dialog or a failed write leaves the document's template name as it was.
    if (!path || !WriteTemplate(*path)) return;
    DocumentState.TemplateFileName = *path;
    UpdateCaption();
    ShowStatus("Warping template saved as: " + DocumentState.TemplateFileName, 1000);
    DocumentState.TemplateNamed = true;
}

void Loadfromtemplate1Click() {
    const std::optional<QString> path = RunFileDialog(MainWin, OpenDialog1);
    if (!path) return;
    TemplateData data;
    const TemplateStatus status = ReadTemplateFile(*path, DocumentState.WorkArea, data);
    if (status != TemplateStatus::Ok) {
        ShowError(TemplateMessage(status));
        return;
    }
    ReplacePairs(data.pairs.data(), static_cast<int>(data.pairs.size()));
    PairCommands.SetEnabled(true);
    DocumentState.TemplateFileName = *path;
    UpdateCaption();
    ShowStatus("Warping template open: " + DocumentState.TemplateFileName, 1000);
    DocumentState.TemplateNamed = true;
    MainWin->FixBorders->setChecked(data.fixBorders != 0);
    // A hover or grab begun on the old pairs holds for none of the new ones, so it ends before the
    // redraw.
    EndHoverAndGrab();
    RedrawViews();
}
