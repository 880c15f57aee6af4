/*
 * Builds a fixed English view and repeats the panel's layout sums apart from the drawing code, so
 * that a slip in either shows as a difference. The layout depends on the GUI context of the frame
 * drawn last: expectedGeometry fetches the body font through panelFont and measures the
 * description with it. Without such a frame the description counts as 0 high and the rows come out
 * too high.
 */
#include "tools_panel_fixture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "screens/ui_text.h"

namespace screenstest {

using namespace duskward;

ToolsPanelView englishView(int selected)
{
    const int english = 0;
    auto text = [&](UiText id) { return appendUiTextUtf8(english, id); };
    ToolsPanelView view;
    view.title = text(16);
    view.subtitle = "Gloamfen: The Duskward \xE2\x80\x93 Rekindled";
    view.heading = text(25);
    view.description = text(26);
    view.rows = {text(17) + ": " + text(9), text(18) + ": " + text(8), text(19), text(20)};
    view.selectedRow = selected;
    view.showProgress = true;
    // 0.04, the same 12 of 300 that progressText spells out; change them together.
    view.progress = 12.0f / 300.0f;
    view.progressText = text(21) + ": 12 / 300  \xE2\x80\xA2  31 PNG";
    view.infoLines = {text(23) + " UserData\\Exports\\Backgrounds, UserData\\Exports\\Masks",
                      text(24) + " UserData\\Backgrounds, UserData\\Masks"};
    view.footer = text(27);
    return view;
}

ImFont* panelFont(int index)
{
    // The context is checked first because GetIO needs one; there is none before the first frame
    // or after the panel's shutdown.
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr || index < 0 || index >= ImGui::GetIO().Fonts->Fonts.Size)
        return nullptr;
    return ImGui::GetIO().Fonts->Fonts[index];
}

PanelGeometry expectedGeometry(const ToolsPanelView& view, int width, int height)
{
    PanelGeometry g;
    const float s = std::max(float(height) / 720.0f, 0.5f);
    g.scale = s;
    g.width = 600 * s;
    g.textWidth = 536 * s;
    g.rowHeight = 46 * s;
    ImFont* body = panelFont(2);
    // The height of all the description's lines once wrapped at the text width.
    const float d = body == nullptr ? 0.0f
                                    : body->CalcTextSizeA(17 * s, FLT_MAX, g.textWidth, view.description.data(),
                                                          view.description.data() + view.description.size())
                                          .y;
    // Margin, title, subtitle, accent bar; heading, description and its gap; the rows; the
    // progress; the info lines; the separator, the footer and the bottom margin.
    g.height = (32 + 36 + 22 + 26) * s + (26 + 22) * s + d + 4 * 58 * s;
    if (view.showProgress)
        g.height += (18 + 26) * s;
    g.height += (2 * 22 + 8) * s + (20 + 18 + 32) * s;
    // At scale 1 with progress the height is 562 plus the description's. Rounding down puts the
    // panel on whole pixels, also when it overflows the window and left or top is negative.
    g.left = std::floor((float(width) - g.width) / 2);
    g.top = std::floor((float(height) - g.height) / 2);
    g.textLeft = g.left + 32 * s;
    // At scale 1 the first row lies 164 plus the description's height below the panel's top; the
    // rows follow 58 apart and are 46 high, which leaves gaps of 12.
    const float firstRow = g.top + (32 + 36 + 22 + 26 + 26) * s + d + 22 * s;
    for (std::size_t i = 0; i < g.rowTops.size(); ++i)
        g.rowTops[i] = firstRow + float(i) * 58 * s;
    // The track lies 6 below the rows' last step, a gap that the panel's height leaves out.
    g.trackTop = firstRow + 4 * 58 * s + 6 * s;
    return g;
}

} // namespace screenstest
