#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app_errors.h"
#include "dialogs.h"
#include "document_state.h"
#include "editor_model.h"
#include "startup.h"
#include "warp_gui.h"

// Fresh windows for every test, as start-up creates them.
class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        DocumentState = DocumentRecord();
        ResetEditorState();
        // No real dialog ever waits for a person: unless a test answers, they are cancelled.
        SetFileDialogHook([](const FileDialogRequest&) { return std::optional<QString>(); });
        SetColorDialogHook([](std::uint32_t) { return std::optional<std::uint32_t>(); });
        CreateWindows();
        AllocatePairTable();
        MainWin->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(MainWin));
        QApplication::setActiveWindow(MainWin);
    }
    void TearDown() override {
        SetStandardErrorHook({});
        SetFileDialogHook({});
        SetColorDialogHook({});
        DestroyWindows();
    }
};

// Runs act once the modal window that the next call opens is running its loop.
inline void WhenModal(std::function<void()> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            // Not open yet: try again once the event loop has run.
            WhenModal(act);
            return;
        }
        act();
    });
}
