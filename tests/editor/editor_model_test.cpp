/*
 * Checks the editor's pair table, swatch colours and pen width through the handlers the window
 * calls. Each test starts from an open picture and three pairs, set up after the base fixture has
 * bound the controls. A hook answers for the colour dialog, so no box opens.
 */
#include "editor_model.h"

#include "dialogs.h"
#include "editor_fixture.h"

namespace {

class EditorModelTest : public EditorTest {
public:
    void SetUp() override {
        EditorTest::SetUp();
        OpenPicture(300, 200);
        // Pair i stands at x = 10 * i with colour 0x10 + i, so it can still be recognised after
        // moving to another index.
        for (int i = 0; i < 3; ++i) AddPair({10.0 * i, 5}, {10.0 * i, 50}, 0x10 + i);
    }
    void TearDown() override {
        // The hook captures a test's local variables by reference and must not outlive them.
        SetColorDialogHook({});
        EditorTest::TearDown();
    }
};

TEST_F(EditorModelTest, StartsWithTheWindowsSwatchColours) {
    EXPECT_EQ(EditorModel.PointColor, 0x00FF00u);
    EXPECT_EQ(EditorModel.ActivePointColor, 0x0000FFu);
}

TEST_F(EditorModelTest, DeletePairClosesTheGapAndRenumbers) {
    // Hovering is on pair 1 while pair 0 is deleted: indexes shift, so the state must be cleared
    // even when another pair goes.
    DragState.HoverPair = 1;
    DragState.GrabCount = 1;
    DragState.DragMode = DragGrabbed;
    DeletePair(0);
    ASSERT_EQ(EditorModel.PairCount, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(PairTable[i].source.color, 0x11 + i);
        EXPECT_EQ(PairTable[i].target.p, (Vector2D{10.0 * (i + 1), 5}));
        EXPECT_EQ(PairTable[i].source.number, i);
        EXPECT_EQ(PairTable[i].target.number, i);
    }
    EXPECT_EQ(DragState.HoverPair, -1);
    EXPECT_EQ(DragState.GrabCount, 0);
    EXPECT_EQ(DragState.DragMode, DragIdle);
    EXPECT_TRUE(run.isEnabled());

    DeletePair(1);  // the last: nothing moves
    EXPECT_EQ(PairTable[0].source.color, 0x11);
    DeletePair(0);
    EXPECT_EQ(EditorModel.PairCount, 0);
    EXPECT_FALSE(run.isEnabled()) << "no pairs, no pair commands";
}

TEST_F(EditorModelTest, SwatchesShareOneDialogThatRemembersItsColour) {
    std::vector<std::uint32_t> opened;
    std::optional<std::uint32_t> answer = 0x123456;
    SetColorDialogHook([&](std::uint32_t initial) {
        opened.push_back(initial);
        return answer;
    });
    LineColorSelectorMouseDown();
    EXPECT_EQ(LineColor, 0x123456u);
    EXPECT_EQ(lineSwatch->BrushColor(), 0x123456u);
    EXPECT_EQ(PairTable[0].source.color, 0x10) << "existing lines keep their colours";

    answer = 0x00FFFF;
    PointColorSelectorMouseDown();
    EXPECT_EQ(EditorModel.PointColor, 0x00FFFFu);
    // The pixel lies 4 left of and 4 above pair 1's point (10, 5), where its marker is drawn.
    EXPECT_EQ(ColorAt(source->Picture(), 6, 1), 0x00FFFFu) << "the views are redrawn";

    answer.reset();  // cancelled
    ActivePtColorSelectorMouseDown();
    EXPECT_EQ(EditorModel.ActivePointColor, 0x0000FFu);
    EXPECT_EQ(activeSwatch->BrushColor(), 0x0000FFu);
    // Each opening offers the colour last accepted, not the swatch's own: the second starts with
    // 0x123456 although the point colour was 0x00FF00.
    EXPECT_EQ(opened, (std::vector<std::uint32_t>{0, 0x123456, 0x00FFFF}));
}

TEST_F(EditorModelTest, ThickLinesFollowTheClicksNotTheBox) {
    ThickLineClick();
    EXPECT_EQ(EditorModel.PenWidth, 2);
    ThickLineClick();
    EXPECT_EQ(EditorModel.PenWidth, 1);
}

}  // namespace
