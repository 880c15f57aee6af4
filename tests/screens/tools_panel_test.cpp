// The tools panel's frame without the Viewer: the view built from the settings and the export's
// counters in each language, the progress text's exact bytes, the rows' wrap and what the pointer
// did, read through a pointer and a button of the test's own.
#include "screens/tools_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr int kEnglish = 0;
constexpr int kSpanish = 1;
constexpr int kFrench = 2;
// Two spaces, the three UTF-8 bytes of U+2022 and two spaces, as a std::string so that + joins it
// to the literals around it.
const std::string kBullet = "  \xE2\x80\xA2  ";

TEST(ToolsPanelRows, StepsWrapBothWaysWhateverTheirNumber)
{
    struct Case {
        std::int32_t row;
        std::int64_t delta;
        std::int32_t expected;
    };
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // Rows run from 0 to 3 and a step counts modulo 4, never ending below 0: 0 - 33 gives 3. The
    // largest delta is 3 modulo 4, so from row 3 it ends at (3 + 3) modulo 4 = 2; adding the row
    // before reducing the delta would overflow 64 bits. A starting row outside the range is
    // wrapped too: 5 gives 1.
    const Case cases[] = {
        {0, -1, 3},   {3, 1, 0},   {1, -1, 0},     {2, 1, 3},          {0, 0, 0},
        {0, -33, 3},  {0, -34, 2}, {1, -400, 1},   {2, 4001, 3},       {0, -huge, 1},
        {3, huge, 2}, {0, -huge - 1, 0}, {-1, 0, 3}, {5, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepToolsPanelRow(c.row, c.delta), c.expected) << c.row << " + " << c.delta;
}

struct ProgressCase {
    int language;
    std::int32_t done, total, written, failed;
    bool finished;
    std::string expected;
};

TEST(ToolsPanelProgress, TheTextIsTheStateTheCountsAndTheErrorsWhenThereAreAny)
{
    // The error count is added only above 0: 2 appears, while 0 and -3 leave the text ending at
    // PNG. The other counts are printed as they come, even a negative total. The lowest value is
    // written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int.
    const ProgressCase cases[] = {
        {kEnglish, 12, 300, 31, 0, false, "Exporting: 12 / 300" + kBullet + "31 PNG"},
        {kEnglish, 12, 300, 31, 2, false, "Exporting: 12 / 300" + kBullet + "31 PNG" + kBullet + "2 errors"},
        {kEnglish, 300, 300, 312, 0, true, "Done: 300 / 300" + kBullet + "312 PNG"},
        {kEnglish, 0, 0, 0, 0, true, "Done: 0 / 0" + kBullet + "0 PNG"},
        {kSpanish, 12, 300, 31, 0, false, "Exportando: 12 / 300" + kBullet + "31 PNG"},
        {kSpanish, 300, 300, 312, 1, true, "Hecho: 300 / 300" + kBullet + "312 PNG" + kBullet + "1 errors"},
        {kFrench, 12, 300, 31, 0, false, "Exportation: 12 / 300" + kBullet + "31 PNG"},
        {kFrench, 300, 300, 312, 0, true, "Termin\xC3\xA9: 300 / 300" + kBullet + "312 PNG"},
        {kEnglish, 2147483647, -2147483647 - 1, 7, -3, false,
         "Exporting: 2147483647 / -2147483648" + kBullet + "7 PNG"},
    };
    for (const ProgressCase& c : cases) {
        // Text already in the string has to survive, since the function appends and does not
        // assign.
        std::string text = "kept ";
        appendExportProgress(text, c.language, c.done, c.total, c.written, c.failed, c.finished);
        EXPECT_EQ(text, "kept " + c.expected);
    }
}

// The exporter is never started here: a test writes its counters and flags directly. The view is
// kept between the builds of one test, so a later build must also overwrite what an earlier one
// left.
class ToolsPanelViewBuilding : public ::testing::Test {
protected:
    // Leaves running and finished alone, because they, and not the counters, decide whether
    // progress is shown.
    void setCounters(std::int32_t done, std::int32_t total, std::int32_t written, std::int32_t failed)
    {
        exporter.camerasDone = done;
        exporter.camerasTotal = total;
        exporter.filesWritten = written;
        exporter.filesFailed = failed;
    }

    BackgroundExporter exporter;
    ToolsPanelView view;
};

TEST_F(ToolsPanelViewBuilding, EnglishTextsWithTheSettingsOnOrOff)
{
    buildToolsPanelView(view, kEnglish, true, false, exporter, 2);
    EXPECT_EQ(view.title, "Tools");
    EXPECT_EQ(view.subtitle, "Gloamfen: The Duskward \xE2\x80\x93 Rekindled");
    EXPECT_EQ(view.heading, "Backgrounds");
    // rfind from position 0 can match only at the start, so 0 means that the text begins with
    // these words.
    EXPECT_EQ(view.description.rfind("Saves every background", 0), 0u) << view.description;
    EXPECT_EQ(view.rows[0], "HD backgrounds: On");
    EXPECT_EQ(view.rows[1], "Lip sync: Off");
    EXPECT_EQ(view.rows[2], "Export backgrounds and masks");
    EXPECT_EQ(view.rows[3], "Close");
    EXPECT_EQ(view.selectedRow, 2);
    EXPECT_EQ(view.infoLines[0], "Exported to UserData\\Exports\\Backgrounds, UserData\\Exports\\Masks");
    EXPECT_EQ(view.infoLines[1], "Own pictures in UserData\\Backgrounds, UserData\\Masks");
    EXPECT_EQ(view.footer.rfind("Up/Down", 0), 0u) << view.footer;

    buildToolsPanelView(view, kEnglish, false, true, exporter, 0);
    EXPECT_EQ(view.rows[0], "HD backgrounds: Off");
    EXPECT_EQ(view.rows[1], "Lip sync: On");
}

TEST_F(ToolsPanelViewBuilding, SpanishAndFrenchTextsAreUtf8)
{
    buildToolsPanelView(view, kSpanish, true, false, exporter, 0);
    EXPECT_EQ(view.title, "Herramientas");
    EXPECT_EQ(view.rows[0], "Fondos HD: S\xC3\xAD");
    EXPECT_EQ(view.rows[1], "Movimiento de labios: No");
    EXPECT_EQ(view.infoLines[1], "Im\xC3\xA1genes propias en UserData\\Backgrounds, UserData\\Masks");
    buildToolsPanelView(view, kFrench, false, true, exporter, 0);
    // The literal is split after \xA9 because the c that follows is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(view.rows[0], "D\xC3\xA9" "cors HD: Non");
    EXPECT_EQ(view.rows[1], "Synchro labiale: Oui");
    EXPECT_EQ(view.infoLines[0], "Export\xC3\xA9s dans UserData\\Exports\\Backgrounds, UserData\\Exports\\Masks");
}

TEST_F(ToolsPanelViewBuilding, ProgressShowsWhileTheExportRunsAndOnceItHasFinished)
{
    setCounters(12, 300, 31, 0);
    // Neither running nor finished is set, so the counts 12 / 300 must not reach the view.
    buildToolsPanelView(view, kEnglish, true, true, exporter, 0);
    EXPECT_FALSE(view.showProgress) << "an idle exporter";
    EXPECT_TRUE(view.progressText.empty());

    exporter.running = true;
    buildToolsPanelView(view, kEnglish, true, true, exporter, 0);
    EXPECT_TRUE(view.showProgress);
    EXPECT_FALSE(view.finished);
    EXPECT_FLOAT_EQ(view.progress, 12.0f / 300.0f);
    EXPECT_EQ(view.progressText, "Exporting: 12 / 300" + kBullet + "31 PNG");

    exporter.running = false;
    exporter.finished = true;
    // The bar follows the cameras alone: 300 / 300 gives 1 although two files failed.
    setCounters(300, 300, 598, 2);
    buildToolsPanelView(view, kEnglish, true, true, exporter, 0);
    EXPECT_TRUE(view.showProgress);
    EXPECT_TRUE(view.finished);
    EXPECT_FLOAT_EQ(view.progress, 1.0f);
    EXPECT_EQ(view.progressText, "Done: 300 / 300" + kBullet + "598 PNG" + kBullet + "2 errors");

    // A game without views.
    setCounters(0, 0, 0, 0);
    // finished is still set from the step above, so the text says Done. With a total below 1 the
    // fraction is 0: 0 / 0 would be NaN, and the 5 / -1 further down would give -5.
    buildToolsPanelView(view, kEnglish, true, true, exporter, 0);
    EXPECT_EQ(view.progress, 0.0f);
    EXPECT_EQ(view.progressText, "Done: 0 / 0" + kBullet + "0 PNG");
    setCounters(5, -1, 0, 0);
    buildToolsPanelView(view, kEnglish, true, true, exporter, 0);
    EXPECT_EQ(view.progress, 0.0f) << "a total below 1";
}

// The pointer and the left button that the panel reads, set by the tests.
float g_x = -1;
float g_y = -1;
bool g_held = false;
void testPointer(float& x, float& y)
{
    x = g_x;
    y = g_y;
}
bool testButton(bool right)
{
    return !right && g_held;
}

// x, y and held are what the hooks report for one reading; clicked and moved are what that reading
// must give.
struct PointerStep {
    float x, y;
    bool held;
    bool clicked;
    bool moved;
};

struct PointerCase {
    const char* what;
    float openX, openY;
    bool heldAtOpening;
    std::vector<PointerStep> steps;
};

TEST(ToolsPanelPointerReading, AClickNeedsAPressBegunWhileOpenAndMovingIsSeen)
{
    // A click is the release of a press that began after opening. In the second case the button is
    // already down at opening, so its release gives nothing and only the next press and release
    // click. A move is measured from the reading before: 11, 10 counts once, then not again while
    // the pointer rests.
    const PointerCase cases[] = {
        {"a press and its release",
         10, 10, false,
         {{10, 10, false, false, false}, {10, 10, true, false, false}, {10, 10, false, true, false}}},
        {"a press held while opening, released",
         10, 10, true,
         {{10, 10, true, false, false}, {10, 10, false, false, false}, {10, 10, true, false, false},
          {10, 10, false, true, false}}},
        {"a button up at opening does not click",
         10, 10, false,
         {{10, 10, false, false, false}, {10, 10, false, false, false}}},
        {"moves",
         10, 10, false,
         {{11, 10, false, false, true}, {11, 10, false, false, false}, {11, 12, false, false, true},
          {-1, -1, false, false, true}, {-1, -1, false, false, false}}},
        {"a press dragged onto a row clicks where it is released",
         10, 10, false,
         {{10, 10, true, false, false}, {50, 60, true, false, true}, {50, 60, false, true, false}}},
    };
    for (const PointerCase& c : cases) {
        ToolsPanelState state;
        state.platform.pointer = testPointer;
        state.platform.buttonHeld = testButton;
        g_x = c.openX;
        g_y = c.openY;
        g_held = c.heldAtOpening;
        // Has to come after the opening values are set and before the first reading, which is
        // judged against them: with 10, 10 noted here, a first step at 11, 10 is already a move.
        notePointerAtOpening(state);
        int index = 0;
        for (const PointerStep& step : c.steps) {
            g_x = step.x;
            g_y = step.y;
            g_held = step.held;
            // Read once a step, since each reading becomes the base for the next one's move and
            // click.
            const ToolsPanelPointer pointer = readToolsPanelPointer(state);
            EXPECT_EQ(pointer.x, step.x);
            EXPECT_EQ(pointer.y, step.y);
            EXPECT_EQ(pointer.clicked, step.clicked) << c.what << ", step " << index;
            EXPECT_EQ(pointer.moved, step.moved) << c.what << ", step " << index;
            ++index;
        }
    }
}

} // namespace
} // namespace duskward
