#include "dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>

#include "color.h"

namespace {
std::function<std::optional<QString>(const FileDialogRequest&)>& FileHook() {
    static std::function<std::optional<QString>(const FileDialogRequest&)> hook;
    return hook;
}
std::function<std::optional<std::uint32_t>(std::uint32_t)>& ColorHook() {
    static std::function<std::optional<std::uint32_t>(std::uint32_t)> hook;
    return hook;
}
}  // namespace

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request) {
    if (FileHook()) return FileHook()(request);
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The save dialog asks nothing before replacing a file, and the open dialog takes a
    // name that does not exist: the command that uses the name reports what happens.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    if (request.selectedFilter >= 0 && request.selectedFilter < request.filters.size())
        dialog.selectNameFilter(request.filters[request.selectedFilter]);
    // Extensions match whatever their case: *.bmp also lists A.BMP.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
}

std::optional<std::uint32_t> RunColorDialog(QWidget* parent, std::uint32_t initial) {
    if (ColorHook()) return ColorHook()(initial);
    const QColor chosen = QColorDialog::getColor(QColor(ColorToRgb(initial)), parent);
    if (!chosen.isValid()) return {};
    return RgbToColor(chosen.rgb());
}

void SetFileDialogHook(std::function<std::optional<QString>(const FileDialogRequest&)> hook) {
    FileHook() = std::move(hook);
}

void SetColorDialogHook(std::function<std::optional<std::uint32_t>(std::uint32_t)> hook) {
    ColorHook() = std::move(hook);
}
