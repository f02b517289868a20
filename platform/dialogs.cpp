#include "dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "color.h"
#include "picture_file.h"

namespace {
std::function<std::optional<QString>(const FileDialogRequest&)>& FileHook() {
    static std::function<std::optional<QString>(const FileDialogRequest&)> hook;
    return hook;
}
std::function<std::optional<std::uint32_t>(std::uint32_t)>& ColorHook() {
    static std::function<std::optional<std::uint32_t>(std::uint32_t)> hook;
    return hook;
}
constexpr int PreviewSide = 160;
constexpr int PreviewDelayMs = 150;
constexpr qint64 PreviewMaxBytes = 64 * 1024 * 1024;

// A thumbnail of the file under the cursor and its size, beside the file list.
void AddPreview(QFileDialog& dialog) {
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid) return;
    auto* panel = new QWidget(&dialog);
    auto* column = new QVBoxLayout(panel);
    auto* picture = new QLabel(panel);
    picture->setObjectName("PreviewPicture");
    picture->setFixedSize(PreviewSide, PreviewSide);
    picture->setAlignment(Qt::AlignCenter);
    picture->setFrameShape(QFrame::StyledPanel);
    auto* size = new QLabel(panel);
    size->setObjectName("PreviewSize");
    size->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    column->addWidget(size);
    column->addStretch();
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    // The name box follows the selection, whether clicked, typed or set. The file is read
    // once the name has rested a moment, and only when it is small enough to read at
    // once, so that moving through a folder of photographs never stalls the dialog.
    auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (!name) return;
    auto* rest = new QTimer(panel);
    rest->setSingleShot(true);
    rest->setInterval(PreviewDelayMs);
    QObject::connect(name, &QLineEdit::textChanged, rest, [picture, size, rest] {
        picture->clear();
        size->clear();
        rest->start();
    });
    QObject::connect(rest, &QTimer::timeout, panel, [&dialog, name, picture, size] {
        const QFileInfo file(dialog.directory().filePath(name->text()));
        QImage image;
        if (!file.isFile() || file.size() > PreviewMaxBytes ||
            LoadPictureFile(file.filePath(), image).status != BitmapStatus::Ok)
            return;
        picture->setPixmap(QPixmap::fromImage(
            image.scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        size->setText(QString("%1 x %2").arg(image.width()).arg(image.height()));
    });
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
    if (request.preview) AddPreview(dialog);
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
