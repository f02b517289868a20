/*
 * Drives the editor with synthetic mouse and key events and checks the table of line pairs that
 * results. Scripted cases share one path: open a picture, fill PairTable, change an optional
 * setting, run the script, compare the end points. Later tests send events directly and look at
 * what end points do not show, such as colours, cursor, status text, errors and a lost release. A
 * move without buttons records the points under the pointer in DragState, and the next press or
 * Delete key acts on them, which is why many scripts hover first.
 */
#include "mouse_editing.h"

#include <QCursor>
#include <functional>

#include "editor_fixture.h"

namespace {

struct Line2 {
    Vector2D p, q;
};
// Coordinates alone: the scripted cases check a pair's number against its table index and do not
// look at colours.
struct PairEnds {
    Line2 source, target;
};

// One step of a script: a mouse event on a view, or the Delete key.
struct Step {
    char view;  // 'S' source, 'T' target, 'K' the Delete key
    // Anything but 'p' and 'm' is run as a release. With the view 'K' this is not read at all, so
    // the 'k' in the scripts is only filler.
    char act;   // 'p' press, 'm' move, 'r' release
    int x = 0, y = 0;
    // Read for presses and releases. A move gets the buttons held at that moment from Run, so
    // scripts write {} here just to reach mods.
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers mods = {};
};

struct ScriptCase {
    const char* name;
    // The height is 300 in each case. A narrow picture brings the right edge of the work area
    // within reach of a drag.
    int pictureWidth;
    std::vector<PairEnds> before;
    // Runs after the starting pairs are in the table. It may be empty, and calling an empty
    // std::function throws, so the test checks it first.
    std::function<void(EditorTest&)> settings;
    std::vector<Step> script;
    std::vector<PairEnds> after;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ScriptCase.
// Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << c.name;
}

class EditingScripts : public EditorTest, public testing::WithParamInterface<ScriptCase> {
protected:
    // Runs the script; a move carries the left button while a left press is held.
    void Run(const std::vector<Step>& script) {
        // Carried from step to step, because a move that reports no button during a press is taken
        // as a lost release and ends the press. A drag script whose moves lacked the button would
        // therefore change nothing.
        Qt::MouseButtons held;
        for (const Step& s : script) {
            if (s.view == 'K') {
                // The key carries no position, so what it deletes depends on the hover left by the
                // moves before it.
                PressDelete();
                continue;
            }
            ImageView* view = s.view == 'S' ? source : target;
            const QPoint at(s.x, s.y);
            if (s.act == 'p') {
                held |= s.button;
                Press(view, at, s.button, s.mods);
            } else if (s.act == 'm') {
                Move(view, at, held, s.mods);
            } else {
                held &= ~Qt::MouseButtons(s.button);
                Release(view, at, s.button, s.mods);
            }
        }
    }
};

TEST_P(EditingScripts, LeaveTheTableAsExpected) {
    const ScriptCase& c = GetParam();
    OpenPicture(c.pictureWidth, 300);
    for (const PairEnds& e : c.before) {
        AddPair(e.source.p, e.source.q);
        // AddPair is given only the source ends. The target ends are written afterwards into the
        // entry just added, the last one, so that the two views can start out different.
        PairTable[EditorModel.PairCount - 1].target.p = e.target.p;
        PairTable[EditorModel.PairCount - 1].target.q = e.target.q;
    }
    if (c.settings) c.settings(*this);
    Run(c.script);
    // Stops the test on a wrong count, since the loop below reads PairTable by the expected number
    // of pairs and would compare entries that are not in use.
    ASSERT_EQ(EditorModel.PairCount, static_cast<int>(c.after.size()));
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        const LinePair& got = PairTable[i];
        const PairEnds& want = c.after[i];
        EXPECT_EQ(got.source.p, want.source.p) << "pair " << i;
        EXPECT_EQ(got.source.q, want.source.q) << "pair " << i;
        EXPECT_EQ(got.target.p, want.target.p) << "pair " << i;
        EXPECT_EQ(got.target.q, want.target.q) << "pair " << i;
        // Number and table index agree in both views, so a deletion has to renumber the pairs
        // behind it: when the middle one of three goes, the last changes from 2 to 1.
        EXPECT_EQ(got.source.number, static_cast<int>(i));
        EXPECT_EQ(got.target.number, static_cast<int>(i));
    }
    EXPECT_EQ(DragState.ButtonDown, false);
    // The last release leaves grabbed only what lies under the pointer.
    EXPECT_EQ(DragState.DragMode, DragState.GrabCount > 0 ? DragGrabbed : DragIdle);
}

const Qt::MouseButton R = Qt::RightButton;
const Qt::KeyboardModifiers Alt = Qt::AltModifier, Ctrl = Qt::ControlModifier,
                            Shift = Qt::ShiftModifier;
// The same line in both views. An expected result that names Horizontal.target or
// Horizontal.source says that the drag left that side alone.
const PairEnds Horizontal{{{100, 100}, {200, 100}}, {{100, 100}, {200, 100}}};
const PairEnds Other{{{20, 20}, {40, 80}}, {{20, 20}, {40, 80}}};

// What drawing on the source leaves behind: equal ends in both views.
PairEnds Same(Vector2D p, Vector2D q) {
    return {{p, q}, {p, q}};
}

// In CtrlDragClampsTheOtherEnd the picture is 220 wide. Moving p from 100 to 150 would take q from
// 200 to 250, and it is pinned to 219; moving back by 10 starts from there and gives 209, not 240,
// so the line stays shorter. A press at x = 300 in a picture 300 wide is one past the last column,
// 299. Hovering with Shift on the source grabs nothing, so the press after it starts a new line
// even without Shift. With moveTgtWithSrc checked the target takes both source ends, including the
// one not dragged.
INSTANTIATE_TEST_SUITE_P(
    Mouse, EditingScripts,
    testing::Values(
        ScriptCase{"PressMoveReleaseDrawsAPair",
                   450,
                   {},
                   {},
                   {{'S', 'p', 10, 10}, {'S', 'm', 30, 30}, {'S', 'm', 50, 60}, {'S', 'r', 50, 60}},
                   {Same({10, 10}, {50, 60})}},
        ScriptCase{"AnEndPointUnderAStillPointerIsGrabbedAtOnce",
                   450,
                   {},
                   {},
                   {{'S', 'p', 10, 10},
                    {'S', 'm', 50, 60},
                    {'S', 'r', 50, 60},
                    {'S', 'p', 50, 60},
                    {'S', 'm', 70, 80},
                    {'S', 'r', 70, 80}},
                   {{{{10, 10}, {70, 80}}, {{10, 10}, {50, 60}}}}},
        ScriptCase{"PressWithoutMoveDrawsNothing",
                   450,
                   {},
                   {},
                   {{'S', 'p', 10, 10}, {'S', 'r', 10, 10}},
                   {}},
        ScriptCase{"TargetNeverDraws",
                   450,
                   {},
                   {},
                   {{'T', 'p', 10, 10}, {'T', 'm', 50, 60}, {'T', 'r', 50, 60}},
                   {}},
        ScriptCase{"PressOutsideTheWorkAreaIsIgnored",
                   300,
                   {},
                   {},
                   {{'S', 'p', 300, 10}, {'S', 'm', 250, 60}, {'S', 'r', 250, 60}},
                   {}},
        ScriptCase{
            "DragMovesOneEndPoint",
            450,
            {Horizontal},
            {},
            {{'S', 'm', 101, 99}, {'S', 'p', 101, 99}, {'S', 'm', 120, 130}, {'S', 'r', 120, 130}},
            {{{{120, 130}, {200, 100}}, Horizontal.target}}},
        ScriptCase{"CtrlDragMovesTheWholeLine",
                   450,
                   {Horizontal},
                   {},
                   {{'S', 'm', 100, 100},
                    {'S', 'p', 100, 100},
                    {'S', 'm', 150, 120, {}, Ctrl},
                    {'S', 'r', 150, 120}},
                   {{{{150, 120}, {250, 120}}, Horizontal.target}}},
        ScriptCase{"CtrlDragClampsTheOtherEnd",
                   220,
                   {Horizontal},
                   {},
                   {{'S', 'm', 100, 100},
                    {'S', 'p', 100, 100},
                    {'S', 'm', 150, 120, {}, Ctrl},
                    {'S', 'm', 140, 120, {}, Ctrl},
                    {'S', 'r', 140, 120}},
                   // The end pushed against the edge does not remember how far it went.
                   {{{{140, 120}, {209, 120}}, Horizontal.target}}},
        ScriptCase{"TargetDragLeavesTheSource",
                   450,
                   {Horizontal},
                   {},
                   {{'T', 'm', 200, 100},
                    {'T', 'p', 200, 100},
                    {'T', 'm', 210, 150},
                    {'T', 'r', 210, 150}},
                   {{Horizontal.source, {{100, 100}, {210, 150}}}}},
        ScriptCase{"ShiftPressOnAHandleStartsANewLine",
                   450,
                   {Horizontal},
                   {},
                   {{'S', 'm', 200, 100},
                    {'S', 'p', 200, 100, Qt::LeftButton, Shift},
                    {'S', 'm', 200, 160, {}, Shift},
                    {'S', 'r', 200, 160}},
                   {Horizontal, Same({200, 100}, {200, 160})}},
        ScriptCase{"ShiftHoverOnTheSourceGrabsNothing",
                   450,
                   {Horizontal},
                   {},
                   {{'S', 'm', 200, 100, {}, Shift},
                    {'S', 'p', 200, 100},
                    {'S', 'm', 200, 160},
                    {'S', 'r', 200, 160}},
                   {Horizontal, Same({200, 100}, {200, 160})}},
        ScriptCase{"ShiftMeansNothingOnTheTarget",
                   450,
                   {Horizontal},
                   {},
                   {{'T', 'm', 200, 100, {}, Shift},
                    {'T', 'p', 200, 100, Qt::LeftButton, Shift},
                    {'T', 'm', 200, 160, {}, Shift},
                    {'T', 'r', 200, 160}},
                   {{Horizontal.source, {{100, 100}, {200, 160}}}}},
        ScriptCase{"MoveTargetWithSourceCopiesTheLine",
                   450,
                   {{Horizontal.source, {{10, 10}, {30, 30}}}},
                   [](EditorTest& t) { t.moveTgtWithSrc->setChecked(true); },
                   {{'S', 'm', 200, 100},
                    {'S', 'p', 200, 100},
                    {'S', 'm', 220, 140},
                    {'S', 'r', 220, 140}},
                   {Same({100, 100}, {220, 140})}},
        ScriptCase{"RightPressDeletesTheHoveredPair",
                   450,
                   {Other, Horizontal, Other},
                   {},
                   {{'T', 'm', 100, 100}, {'T', 'p', 100, 100, R}, {'T', 'r', 100, 100, R}},
                   {Other, Other}},
        ScriptCase{"RightPressWithNothingHoveredKeepsAll",
                   450,
                   {Other, Horizontal},
                   {},
                   {{'S', 'm', 300, 250}, {'S', 'p', 300, 250, R}, {'S', 'r', 300, 250, R}},
                   {Other, Horizontal}},
        ScriptCase{"DeleteTwiceDeletesOnce",
                   450,
                   {Other, Horizontal},
                   {},
                   {{'S', 'm', 200, 100}, {'K', 'k'}, {'K', 'k'}},
                   {Other}},
        ScriptCase{"HoverSurvivesAFastMoveOffTheView",
                   300,
                   {Other, Horizontal},
                   {},
                   {{'S', 'm', 200, 100}, {'S', 'm', 320, 100}, {'S', 'm', -5, 600}, {'K', 'k'}},
                   {Other}},
        ScriptCase{"ClearPreviewIgnoresTheTarget",
                   450,
                   {Horizontal},
                   [](EditorTest& t) { t.clearPreview->setChecked(true); },
                   {{'T', 'm', 200, 100},
                    {'T', 'p', 200, 100},
                    {'T', 'm', 210, 150},
                    {'T', 'r', 210, 150},
                    {'T', 'p', 200, 100, R},
                    {'T', 'r', 200, 100, R},
                    {'K', 'k'}},
                   {Horizontal}}));

}  // namespace

namespace {

class Editing : public EditorTest {
public:
    void SetUp() override {
        EditorTest::SetUp();
        OpenPicture(300, 200);
    }
    void DrawLine(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {}) {
        Drag(source, from, to, mods);
    }
};

TEST_F(Editing, NewPairsTakeTheLineColourOrTheCycle) {
    // Red is the low byte, so this is yellow, a colour distinct from those of the cycle checked
    // below.
    LineColor = 0x00FFFF;
    DrawLine({10, 10}, {50, 60});
    EXPECT_EQ(PairTable[0].source.color, 0x00FFFF);
    EXPECT_EQ(PairTable[0].target.color, 0x00FFFF);

    // The cycle counts every pair ever added, across deletions and emptying.
    cycleColor->setChecked(true);
    DrawLine({10, 100}, {50, 100});
    DrawLine({10, 120}, {50, 120});
    EXPECT_EQ(PairTable[1].source.color, 0xFF0000) << "the second added: blue";
    EXPECT_EQ(PairTable[2].source.color, 0x008000) << "the third added: green";
    // Neither the deletion nor the emptying lowers AddedLineCount. The next pair is first in the
    // table but the fourth added, so it gets the fourth colour.
    DeletePair(2);
    ClearPairs();
    DrawLine({10, 10}, {50, 60});
    EXPECT_EQ(PairTable[0].source.color, 0x0000FF) << "the fourth added: red";
    EXPECT_EQ(AddedLineCount, 4);
    // These are the fifth to tenth pairs added and take places 1 to 6 behind the one left in the
    // table, so PairTable[6] is the tenth. The starts are 10 apart while a handle's square reaches
    // 4 to each side, so none lies on an existing handle.
    for (int i = 0; i < 6; ++i) DrawLine({10, 20 + 10 * i}, {60, 20 + 10 * i});
    EXPECT_EQ(PairTable[6].source.color, 0x000000) << "the tenth added: black again";
}

TEST_F(Editing, TheTargetLineAppearsAtTheRelease) {
    const QImage blank = target->Picture().copy();
    Press(source, {10, 10});
    Move(source, {50, 60}, Qt::LeftButton);
    EXPECT_TRUE(run.isEnabled()) << "the pair commands come on with the first pair";
    EXPECT_EQ(target->Picture(), blank) << "not while drawing";
    // (30, 35) is the midpoint between (10, 10) and (50, 60), so the line has to pass through it.
    // The target's blank picture serves as the reference for the source too.
    EXPECT_NE(source->Picture().pixel(30, 35), blank.pixel(30, 35));
    Release(source, {50, 60});
    EXPECT_NE(target->Picture(), blank);
}

TEST_F(Editing, CoincidentEndPointsMoveOneOrAllWithAlt) {
    // Verticals at x = 20, 50, 80, 110, 140 and 170, whose own ends all stay well away from (100,
    // 100), where one end each of pairs 2 and 5 is put next.
    for (int i = 0; i < 6; ++i) AddPair({20.0 + 30 * i, 20}, {20.0 + 30 * i, 150});
    PairTable[2].source.q = {100, 100};
    PairTable[5].source.p = {100, 100};
    RedrawViews();
    Move(source, {101, 98});
    // The pointer is 1 and 2 off the shared point, within the handle's reach of 4. HoverPair names
    // the pair with the lower index, while GrabCount covers both points.
    EXPECT_EQ(DragState.HoverPair, 2);
    EXPECT_EQ(DragState.GrabCount, 2);
    EXPECT_EQ(PairTable[2].source.active[1], 1);
    EXPECT_EQ(PairTable[5].source.active[0], 1);
    EXPECT_EQ(source->cursor().shape(), Qt::PointingHandCursor);

    Drag(source, {101, 98}, {120, 60});
    // The point goes to the pointer's position itself. Had the offset of (1, -2) at the press been
    // kept, q would end at (119, 62).
    EXPECT_EQ(PairTable[2].source.q, (Vector2D{120, 60}));
    EXPECT_EQ(PairTable[5].source.p, (Vector2D{100, 100})) << "without Alt only the first";

    PairTable[2].source.q = {100, 100};
    // The table was just written directly, so a new move is needed to find both points under the
    // pointer before the drag begins.
    Move(source, {100, 100});
    Drag(source, {100, 100}, {130, 70}, Qt::AltModifier);
    EXPECT_EQ(PairTable[2].source.q, (Vector2D{130, 70}));
    EXPECT_EQ(PairTable[5].source.p, (Vector2D{130, 70}));
}

TEST_F(Editing, MovesReportThePositionAndSetTheCursor) {
    Move(source, {12, 34});
    EXPECT_EQ(Status(), "Source: X=12, Y=34");
    EXPECT_EQ(source->cursor().shape(), Qt::CrossCursor);
    // Row 199 is the last one of a picture 200 high and still counts as inside; x = 300 below is
    // one past the last column.
    Move(target, {0, 199});
    EXPECT_EQ(Status(), "Target: X=0, Y=199");
    Move(target, {300, 20});  // beside a picture narrower than the view
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(target->cursor().shape(), Qt::ArrowCursor);

    clearPreview->setChecked(true);
    Move(target, {5, 6});
    EXPECT_EQ(Status(), "Target: X=5, Y=6") << "the status works with the preview cleared";

    ShowStatus("Image saved.", 1000);
    Move(source, {7, 8});
    EXPECT_EQ(Status(), "Image saved.") << "positions do not replace a held message";
    StatusExpired();
}

TEST_F(Editing, TheHundredthPairIsTheLast) {
    for (int i = 0; i < 99; ++i) AddPair({10, 10}, {20, 20});
    DrawLine({30, 30}, {60, 60});
    ASSERT_EQ(EditorModel.PairCount, 100);
    EXPECT_TRUE(errors.empty());
    DrawLine({30, 100}, {60, 100});
    EXPECT_EQ(EditorModel.PairCount, 100);
    EXPECT_EQ(errors, std::vector<QString>{"Maximum line pair count is 100."});
    // Only the hundredth pair was drawn. The 99 put in through AddPair do not count here, and
    // neither does the line that was refused.
    EXPECT_EQ(AddedLineCount, 1);
}

// A modal box shown during a press takes the release; the next plain move ends the press
// instead of drawing on (and here opening the box again).
TEST_F(Editing, AReleaseThatNeverArrivedEndsThePress) {
    for (int i = 0; i < 100; ++i) AddPair({10, 10}, {20, 20});
    Press(source, {30, 100});
    Move(source, {60, 100}, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    // No button is reported here, which ends the press. The second move then shows that drawing
    // does not start again, as another attempt would add a second error.
    Move(source, {61, 100});
    Move(source, {62, 101});
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(DragState.ButtonDown);

    // The same after a drag on the target view whose release went astray.
    Move(target, {20, 20});
    Press(target, {20, 20});
    // All hundred target lines end at (20, 20), but without Alt only the first pair follows the
    // drag.
    Move(target, {40, 50}, Qt::LeftButton);
    // This move ends the press without being applied, so q keeps (40, 50), the last position
    // reached with the button down.
    Move(target, {45, 55});
    EXPECT_FALSE(DragState.ButtonDown);
    EXPECT_EQ(PairTable[0].target.q, (Vector2D{40, 50}))
        << "the end point stays where it was let go";
}

TEST_F(Editing, NothingHappensBeforeAnImageIsOpen) {
    DocumentState.ImageLoaded = false;
    // Empties the status first, so that an empty text at the end shows that the moves reported no
    // position.
    ShowStatus("", 0);
    DrawLine({10, 10}, {50, 60});
    EXPECT_EQ(EditorModel.PairCount, 0);
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(DragState.ButtonDown);
}

// Runs without the editor fixture, so it sets the work area itself and puts the global record back
// at the end.
TEST(ClampToWorkArea, KeepsInsideCoordinatesAndPinsOthers) {
    DocumentState.WorkArea = {220, 100};
    const struct {
        // On each axis a value v is inside when 0 <= v < size. 219.5 is past the last column, 219,
        // but below 220, so it stays as it is; 220 itself is outside and is pinned to 219. Pinning
        // with a plain minimum of v and 219 would wrongly change 219.5.
        Vector2D in, out;
    } cases[] = {{{-3, 50}, {0, 50}},
                 {{219.5, 99.9}, {219.5, 99.9}},
                 {{220, 100}, {219, 99}},
                 {{1e9, -1e9}, {219, 0}},
                 {{-0.25, 0}, {0, 0}}};
    for (const auto& c : cases) {
        // The clamp changes its argument in place, so it works on a copy and c.in is left for the
        // failure message.
        Vector2D p = c.in;
        ClampToWorkArea(p);
        EXPECT_EQ(p, c.out) << c.in.x << ", " << c.in.y;
    }
    // DocumentState outlives the test; a work area of 220 by 100 left in it would carry over into
    // whatever runs next.
    DocumentState = DocumentRecord();
}

}  // namespace
