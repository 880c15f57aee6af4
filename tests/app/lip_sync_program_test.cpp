// Lip sync in the game program, run with the scripted test driver on the kit's lip-sync folder:
// the hero's body is a head carrying mouth template 0 close in front of the camera, and level 1's
// enter script says a loud 2 s line of the hero's own dialogue. A screenshot while the line plays
// and one after it has ended differ where the mouth is and nowhere else; with lip sync switched
// off in the settings they are the same.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "kit/bmp_reader.h"
#include "kit/head_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 120s;
// The mouth's box is widened by this many picture pixels on every side: the jaw drops by about
// 10 of them when the mouth opens fully.
constexpr double kMouthMargin = 16.0;
// Channels that differ by more than this differ.
constexpr int kTolerance = 6;

struct Box {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
};

// Where the face points of the talking head land on the 640 x 480 picture (the hero stands at the
// start entry facing +y, so his model space is the world's moved by the entry), widened by the
// margin.
Box mouthOnPicture()
{
    kit::HeadShape shape;
    shape.lips.assign(kit::kMouthTemplate0Lips.begin(), kit::kMouthTemplate0Lips.end());
    shape.pivot = kit::kStartHeadPivot;
    shape.headPoints = kit::kStartHeadFacePoints + 1;
    const kit::ModelObjectSpec head = kit::headObject(shape);
    Box box;
    for (std::uint32_t i = 0; i < kit::kStartHeadFacePoints; ++i) {
        const auto& p = head.points[kit::kStartHeadFirstPoint + i].position;
        const double x = p[0] + kit::kStartEntry[0];
        const double y = p[1] + kit::kStartEntry[1];
        const double z = p[2] + kit::kStartEntry[2];
        const double px = 320.0 + kit::kStartFocalLength * x / y;
        const double py = 240.0 - kit::kStartFocalLength * (z - kit::kStartCameraHeight) / y;
        box.left = std::min(box.left, px - kMouthMargin);
        box.right = std::max(box.right, px + kMouthMargin);
        box.top = std::min(box.top, py - kMouthMargin);
        box.bottom = std::max(box.bottom, py + kMouthMargin);
    }
    return box;
}

struct Difference {
    int inside = 0;
    int outside = 0;
};

// The pixels of the two shots that differ, inside the box (in shot pixels) and outside it.
Difference compareShots(const kit::Picture& a, const kit::Picture& b, const Box& picture)
{
    Difference out;
    const auto topLeft = onScreen(a, picture.left, picture.top);
    const auto bottomRight = onScreen(a, picture.right, picture.bottom);
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const auto pa = a.rgb(x, y);
            const auto pb = b.rgb(x, y);
            bool differs = false;
            for (std::size_t c = 0; c < 3; ++c)
                differs = differs || std::abs(pa[c] - pb[c]) > kTolerance;
            if (!differs)
                continue;
            const bool inside =
                x >= topLeft[0] && x <= bottomRight[0] && y >= topLeft[1] && y <= bottomRight[1];
            ++(inside ? out.inside : out.outside);
        }
    return out;
}

// Runs the folder: a shot 300 ms into the level (the line plays for 2 s from its first frame) and
// one 4 s later, when it has ended.
void runTalkingHead(const ProgramCopy& copy, const std::string& settings, kit::Picture& open, kit::Picture& closed)
{
    kit::writeLipSyncFolder(copy.temp(), "Game");
    if (!settings.empty())
        copy.temp().write("UserData/settings.ini", settings);
    ProgramRun run = startScriptedGame(copy, "W 300\nS open\nW 4000\nS closed\nQ\n");
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0) << readText(run.err);
    const auto log = readLines(copy.userData() / "play.log");
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) {
                               return line.ends_with(std::string("voice 0 ") + kit::kLipSyncVoiceName +
                                                     ".wav said by H");
                           }),
              log.end())
        << readText(copy.userData() / "play.log");
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-open.bmp", open));
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-closed.bmp", closed));
    ASSERT_EQ(open.width, closed.width);
    ASSERT_EQ(open.height, closed.height);
}

TEST(LipSyncProgram, TheHerosMouthMovesWhileHisLineIsLoudAndNothingElseChanges)
{
    ProgramCopy copy;
    kit::Picture open;
    kit::Picture closed;
    runTalkingHead(copy, "", open, closed);
    const Difference difference = compareShots(open, closed, mouthOnPicture());
    EXPECT_GE(difference.inside, 200) << "the mouth moved";
    EXPECT_EQ(difference.outside, 0) << "nothing else moved";
}

TEST(LipSyncProgram, WithLipSyncOffTheMouthStaysClosed)
{
    ProgramCopy copy;
    kit::Picture open;
    kit::Picture closed;
    runTalkingHead(copy, "lipsync=0\n", open, closed);
    const Difference difference = compareShots(open, closed, mouthOnPicture());
    EXPECT_EQ(difference.inside, 0);
    EXPECT_EQ(difference.outside, 0);
}

} // namespace
} // namespace duskward::test
