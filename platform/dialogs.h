#pragma once
// The file and colour dialogs, reached through a seam so that tests can answer them
// without a person.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

struct FileDialogRequest {
    bool save = false;
    QStringList filters;     // "Bitmaps (*.bmp)", ...; matched ignoring case
    int selectedFilter = 0;  // 0-based
    QString defaultSuffix;   // given to a typed name that has none
    bool preview = false;    // shows the selected bitmap small, with its size
};

// The chosen file's full path, or nothing when the user cancelled.
std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

// The chosen colour (0x00BBGGRR), or nothing when the user cancelled.
std::optional<std::uint32_t> RunColorDialog(QWidget* parent, std::uint32_t initial);

// While set, these answer the dialogs instead of showing them; empty restores them.
void SetFileDialogHook(std::function<std::optional<QString>(const FileDialogRequest&)> hook);
void SetColorDialogHook(std::function<std::optional<std::uint32_t>(std::uint32_t)> hook);
