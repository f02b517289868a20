#pragma once
// The File menu's commands on the image, and Reset: they tie the document to the
// dialogs, the editor and the boxes.

void Open1Click();
void Save1Click();
void SaveAs1Click();
void Reset1Click();

// The main window's caption from the document's names.
void UpdateCaption();
