#pragma once
// The Warping menu's template commands: the pairs to and from *.WTP files.

#include <QString>

void Loadfromtemplate1Click();
void Savewarpingtemplate1Click();
void Savewarpingtemplateas1Click();

// Writes the pairs, the work area and "Fix image borders" to path; on failure says so
// in the error box and returns false.
bool WriteTemplate(const QString& path);
