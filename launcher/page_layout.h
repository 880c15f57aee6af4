#pragma once
// Where things sit on the launcher's page, in units of the 1100 x 700 logical page (the drawing
// routines of launcher_page.h multiply them by the UI scale). The page is one screen of fixed
// layout: the banner across the top, the header line, the cover on the left with the title block
// and PLAY beside it, the bottom bar with the status line and the bar buttons, and over them the
// progress panel of a long check or one modal dialog. The look of the drawn widgets themselves
// (corners, borders, the PLAY arrow) belongs to launcher_page.cpp.

namespace duskward::page {

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};

struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

inline constexpr float kWidth = 1100.0f;
inline constexpr float kHeight = 700.0f;
inline constexpr Rect kWhole{0.0f, 0.0f, kWidth, kHeight};

// The banner spans the page's width at its own proportions; its lowest part fades into the page.
inline constexpr float kBannerFadeHeight = 170.0f;

// The header line: the program's name, "Rekindled" and the version from the left, each a gap
// after the one before (their tops differ by a unit to share a baseline); the language label
// ends where the language choice begins.
inline constexpr float kHeaderLeft = 40.0f;
inline constexpr float kHeaderGap = 10.0f;
inline constexpr float kHeaderNameTop = 28.0f;
inline constexpr float kHeaderEditionTop = 29.0f;
inline constexpr float kHeaderVersionTop = 30.0f;
inline constexpr float kInterfaceLabelRight = 930.0f;
inline constexpr float kInterfaceLabelTop = 29.0f;
inline constexpr Point kLanguageChoice{940.0f, 22.0f};
inline constexpr float kLanguageChoiceWidth = 120.0f;

// The cover, 300 wide; its bottom follows the picture's proportions (coverBottom). A glow of
// rings, each a step wider and fainter, lies under it.
inline constexpr float kCoverLeft = 60.0f;
inline constexpr float kCoverTop = 160.0f;
inline constexpr float kCoverWidth = 300.0f;
inline constexpr float kCoverRadius = 12.0f;
inline constexpr int kCoverGlowRings = 12;
inline constexpr float kCoverGlowStep = 2.0f;
// Height per width of the cover when there is no picture to take it from.
inline constexpr float kCoverMissingAspect = 1.41f;

// The title block beside the cover, then PLAY and the hint beside it.
inline constexpr float kTitleLeft = 400.0f;
inline constexpr float kCreditTop = 300.0f;
inline constexpr float kTitleTop = 322.0f;
inline constexpr float kSubtitleTop = 364.0f;
inline constexpr float kSceneTop = 408.0f;
inline constexpr float kSceneWrap = 640.0f;
inline constexpr Rect kPlayButton{400.0f, 470.0f, 700.0f, 530.0f};
inline constexpr Point kOptionsHint{720.0f, 480.0f};
inline constexpr float kOptionsHintWrap = 320.0f;

// The bottom bar. Its buttons are laid out from the right (layoutBarButtons): each is its label's
// width plus the padding wide, a gap apart. A dot on Update marks an available release.
inline constexpr Rect kBar{40.0f, 620.0f, 1060.0f, 680.0f};
inline constexpr float kBarRadius = 10.0f;
inline constexpr float kBarButtonTop = 632.0f;
inline constexpr float kBarButtonBottom = 668.0f;
inline constexpr float kBarButtonsRight = 1040.0f;
inline constexpr float kBarButtonPadding = 32.0f;
inline constexpr float kBarButtonGap = 10.0f;
inline constexpr float kUpdateDotInset = 8.0f; // from Update's left edge
inline constexpr float kUpdateDotY = 638.0f;
inline constexpr float kUpdateDotRadius = 4.0f;

// The status line inside the bar: a dot, the folder label, the folder as far as it fits before
// Browse..., and the check's state.
inline constexpr Point kStatusDot{65.0f, 650.0f};
inline constexpr float kStatusDotRadius = 5.0f;
inline constexpr float kStatusLeft = 80.0f;
inline constexpr float kStatusTextTop = 641.0f;
inline constexpr float kStatusFolderTop = 640.0f;
inline constexpr float kStatusLabelGap = 14.0f; // after the folder label
inline constexpr float kStatusGap = 20.0f;      // after the folder, and before Browse...

// The progress panel of a long check: heading, track with its bar, count.
inline constexpr Rect kProgressPanel{300.0f, 270.0f, 800.0f, 410.0f};
inline constexpr Point kProgressHeading{330.0f, 295.0f};
inline constexpr Rect kProgressTrack{330.0f, 335.0f, 770.0f, 351.0f};
inline constexpr float kProgressTrackRadius = 8.0f;
inline constexpr Point kProgressCount{330.0f, 365.0f};

// A modal dialog: its panel, the heading and the text below it, wrapped at a width.
struct Dialog {
    Rect panel;
    Point heading;
    Point text;
    float wrap = 0.0f;
};

inline constexpr Dialog kFilesProblemDialog{
    {250.0f, 230.0f, 850.0f, 450.0f}, {280.0f, 255.0f}, {280.0f, 290.0f}, 540.0f};
inline constexpr Point kFilesProblemList{280.0f, 335.0f}; // wrapped as the text
inline constexpr Rect kPlayAnywayButton{450.0f, 400.0f, 640.0f, 436.0f};
inline constexpr Rect kCancelButton{650.0f, 400.0f, 830.0f, 436.0f};

inline constexpr Dialog kAboutDialog{
    {240.0f, 150.0f, 860.0f, 560.0f}, {270.0f, 175.0f}, {270.0f, 225.0f}, 560.0f};
inline constexpr Rect kAboutCloseButton{680.0f, 505.0f, 830.0f, 541.0f};

inline constexpr Dialog kUpdatesDialog{
    {300.0f, 230.0f, 800.0f, 450.0f}, {330.0f, 255.0f}, {330.0f, 290.0f}, 440.0f};
inline constexpr Rect kInstallButton{430.0f, 400.0f, 600.0f, 436.0f};
// Not now, Close, or the Close that ends the program once an update is installed.
inline constexpr Rect kUpdatesRightButton{610.0f, 400.0f, 780.0f, 436.0f};

} // namespace duskward::page
