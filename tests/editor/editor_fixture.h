#pragma once
// A small window with the controls the editor works with: two views, three swatches and
// the three check boxes it reads, wired to the editor as the main window wires them.
// Pictures are put into the document directly.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "document_state.h"
#include "editor_model.h"
#include "image_view.h"
#include "line_rendering.h"
#include "mouse_editing.h"
#include "shape_widget.h"
#include "status_line.h"

class EditorTest : public testing::Test {
public:
    QWidget window;
    ImageView* source = new ImageView(&window);
    ImageView* target = new ImageView(&window);
    ShapeWidget* lineSwatch = new ShapeWidget(&window);
    ShapeWidget* pointSwatch = new ShapeWidget(&window);
    ShapeWidget* activeSwatch = new ShapeWidget(&window);
    QCheckBox* cycleColor = new QCheckBox(&window);
    QCheckBox* moveTgtWithSrc = new QCheckBox(&window);
    QCheckBox* clearPreview = new QCheckBox(&window);
    QStatusBar* bar = new QStatusBar(&window);
    QTimer timer;
    QAction run;  // stands for the pair commands
    std::vector<QString> errors;

    void SetUp() override {
        DocumentState = DocumentRecord();
        ResetEditorState();
        StatusLocked = false;
        window.resize(920, 560);
        source->setGeometry(0, 0, ViewSize.width, ViewSize.height);
        target->setGeometry(460, 0, ViewSize.width, ViewSize.height);
        bar->setGeometry(0, 530, 900, 20);
        lineSwatch->SetBrushColor(0x000000);
        pointSwatch->SetBrushColor(0x00FF00);
        activeSwatch->SetBrushColor(0x0000FF);
        BindEditorControls({source, target, lineSwatch, pointSwatch, activeSwatch, cycleColor,
                            moveTgtWithSrc, clearPreview, &window});
        AllocatePairTable();
        PairCommands = CommandGroup();
        PairCommands.Add(&run);
        PairCommands.SetEnabled(false);
        BindStatusLine(bar, &timer);
        SetErrorBox([this](const QString& text) { errors.push_back(text); });
        QObject::connect(source, &ImageView::MouseMove, SourceMouseMove);
        QObject::connect(target, &ImageView::MouseMove, TargetMouseMove);
        QObject::connect(source, &ImageView::MouseDown, [](int b, int s, int x, int y) {
            ImageMouseDown(ViewId::Source, b, s, x, y);
        });
        QObject::connect(target, &ImageView::MouseDown, [](int b, int s, int x, int y) {
            ImageMouseDown(ViewId::Target, b, s, x, y);
        });
        QObject::connect(source, &ImageView::MouseUp, [](int b, int s, int x, int y) {
            ImageMouseUp(ViewId::Source, b, s, x, y);
        });
        QObject::connect(target, &ImageView::MouseUp, [](int b, int s, int x, int y) {
            ImageMouseUp(ViewId::Target, b, s, x, y);
        });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override {
        SetErrorBox({});
        BindStatusLine(nullptr, nullptr);
        BindEditorControls({});
        DocumentState = DocumentRecord();
    }

    // An open image of the given size, filled with one colour (0x00BBGGRR).
    void OpenPicture(int width, int height, std::uint32_t fill = 0xFFFFFF) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF));
        DocumentState.SourcePicture = picture;
        DocumentState.TargetPicture = picture.copy();
        DocumentState.WorkArea = {std::min(width, ViewSize.width),
                                  std::min(height, ViewSize.height)};
        DocumentState.ImageLoaded = true;
        RedrawViews();
    }

    // Stores a pair as the editor makes them, both lines alike.
    static void AddPair(Vector2D p, Vector2D q, std::int32_t color = 0) {
        const int n = EditorModel.PairCount++;
        PairTable[n] = NewPair(n, p, q, color);
        PairCommands.SetEnabled(true);
    }

    // Mouse events delivered to a view as the window system delivers them while it holds
    // the mouse for the view: positions outside the view arrive there too.
    static void Send(ImageView* view, QEvent::Type type, QPoint at, Qt::MouseButton button,
                     Qt::MouseButtons held, Qt::KeyboardModifiers mods) {
        QMouseEvent event(type, QPointF(at), QPointF(view->mapToGlobal(at)), button, held, mods);
        QApplication::sendEvent(view, &event);
    }
    static void Press(ImageView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = {}) {
        Send(view, QEvent::MouseButtonPress, at, button, button, mods);
    }
    static void Move(ImageView* view, QPoint at, Qt::MouseButtons held = {},
                     Qt::KeyboardModifiers mods = {}) {
        Send(view, QEvent::MouseMove, at, Qt::NoButton, held, mods);
    }
    static void Release(ImageView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers mods = {}) {
        Send(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton, mods);
    }
    // The pointer comes to from, presses, moves once with the button held and lets go.
    static void Drag(ImageView* view, QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        Move(view, from, {}, mods);
        Press(view, from, Qt::LeftButton, mods);
        Move(view, to, Qt::LeftButton, mods);
        Release(view, to, Qt::LeftButton, mods);
    }
    // True when the window keeps the key from the focused control.
    static bool PressDelete() {
        int key = Qt::Key_Delete;
        FormKeyDown(key, 0);
        return key == 0;
    }

    QString Status() const { return bar->currentMessage(); }
};

// Pixel colour at (x, y) of a picture as 0x00BBGGRR.
inline std::uint32_t ColorAt(const QImage& image, int x, int y) {
    const QRgb rgb = image.pixel(x, y);
    return static_cast<std::uint32_t>(qRed(rgb)) | (std::uint32_t(qGreen(rgb)) << 8) |
           (std::uint32_t(qBlue(rgb)) << 16);
}
