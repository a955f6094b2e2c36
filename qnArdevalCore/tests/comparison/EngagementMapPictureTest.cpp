// The engagement map picture: what the two maps and the text block draw and
// where, the guards of the small canvas, the pointed tip and the flat
// profile, and the PNG file in the log folder decoded again.
#include "StockLogTestSupport.h"

#include <qnArdevalCore/comparison/qnvEngagementMapWindow.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>

#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace engagement_map_picture_test
{
using namespace Ardeval;
using Window = qnvEngagementMapWindow;
using Lists = std::vector<Window::IntervalList>;
const float kPi = 3.14159265358979f;

// x1 and y1 are exclusive, and their default -1 stands for the canvas edge, so a call with the
// colour alone counts the whole picture.
int CountColor(const Window::Canvas& c, std::uint32_t color, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1)
{
    if (x1 < 0)
        x1 = c.GetWidth();
    if (y1 < 0)
        y1 = c.GetHeight();
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += c.At(x, y) == color;
    return n;
}

Window::Values MakeValues(float precision, float tipRadius, float profileHeight)
{
    Window::Values v;
    v.precision = precision;
    v.tipRadius = tipRadius;
    v.profileHeight = profileHeight;
    v.moveLength = 2.5f;
    return v;
}

// The geometry of the Part for a W x H canvas.
struct Layout
{
    // For 640 x 480: y0 = 480 - 144 - 25 = 311, h = 336 - 50 = 286, w = 320 - 50 = 270 and rx0 =
    // 345. Rows count downwards, so y0 is the bottom edge of both maps and y0 - h = 25 the top
    // one.
    Layout(int W, int H) : y0(H - int(0.3 * H) - 25), h(int(0.7 * H) - 50), w(W / 2 - 50), rx0(W / 2 + 25) {}
    int y0, h, w, rx0;
    int x0 = 25;
    // Truncated, not rounded: with w = 270 an angle of 0.5 is 28.6 degrees or 21.5 columns, and
    // lands in column 25 + 21 = 46.
    int BarColumn(float radians) const { return x0 + int(double(w) * (double(radians) * 180.0 / kPi) / 360.0); }
};

class EngagementMapPicture : public stocktest::StockLogTest
{
protected:
    Window window;
};

TEST_F(EngagementMapPicture, SmallCanvasesDrawOnlyTheText)
{
    const Lists heights = {{{0.0f, 1.0f}}, {{0.5f, 2.0f}}};
    window.Update(1.0f, heights, heights, MakeValues(0.5f, 5.0f, 2.0f));
    // Each size is just under the limit in one direction: 139 wide gives a map width of 69 - 50 =
    // 19, 99 high a map height of 69 - 50 = 19. The 140 x 100 canvas below gives 20 and 20 and is
    // drawn.
    for (auto size : {std::pair<int, int>(139, 300), std::pair<int, int>(300, 99)})
    {
        Window::Canvas c(size.first, size.second);
        window.Paint(c);
        EXPECT_EQ(0, CountColor(c, Window::kBlack));
        EXPECT_EQ(0, CountColor(c, Window::kBlue));
        EXPECT_EQ(0, CountColor(c, Window::kRed));
        EXPECT_GT(CountColor(c, Window::kTextColor), 50);
    }
    Window::Canvas c(140, 100);
    window.Paint(c);
    EXPECT_GT(CountColor(c, Window::kBlack), 0) << "both maps 20 pixels";
}

TEST_F(EngagementMapPicture, GridLinesLabelsAndTextBlock)
{
    window.Update(3.25f, {}, {}, MakeValues(0.5f, 5.0f, 2.0f));
    Window::Canvas c(640, 480);
    window.Paint(c);
    const Layout l(640, 480);
    EXPECT_EQ(Window::kWhite, c.At(0, 0));
    EXPECT_EQ(Window::kWhite, c.At(639, 479));
    // Row 311 - 71 - 3 = 237 lies between the horizontal lines checked next, so black here has to
    // come from the vertical ones.
    for (int x : {l.x0, l.x0 + l.w / 4, l.x0 + l.w / 2, l.x0 + 3 * l.w / 4, l.x0 + l.w})
        EXPECT_EQ(Window::kBlack, c.At(x, l.y0 - l.h / 4 - 3)) << x;
    for (int y : {l.y0, l.y0 - l.h / 2, l.y0 - l.h})
        EXPECT_EQ(Window::kBlack, c.At(l.x0 + l.w / 8 + 3, y)) << y;
    // The radial cross.
    EXPECT_EQ(Window::kBlack, c.At(l.rx0 + l.w / 2, l.y0 - 2));
    EXPECT_EQ(Window::kBlack, c.At(l.rx0 + 2, l.y0 - l.h / 2));
    // Three text lines under the maps, in the text colour.
    const int top = int(480 - 0.3 * 480 + 25);
    for (int line = 0; line < 3; ++line)
        EXPECT_GT(CountColor(c, Window::kTextColor, 25, top + 15 * line, 320, top + 15 * line + 13), 40) << line;
}

TEST_F(EngagementMapPicture, BarsAtTheirColumnsBlueOrRed)
{
    const Layout l(640, 480);
    // Profile height 2 at precision 0.5: four levels fit.
    const Lists fits = {{{0.5f, 1.5f}}, {}, {{2.0f, 3.0f}}};
    window.Update(1.0f, fits, {}, MakeValues(0.5f, 5.0f, 2.0f));
    Window::Canvas c(640, 480);
    window.Paint(c);
    const double M = double(l.h) / 4.0;
    // Half a level above the bottom edge, inside the bar: M is 71.5, so this is row 311 - 35 =
    // 276. Levels 1 and 2 are sampled at 1.5 and 2.5 times M.
    const int level0 = l.y0 - int(M * 0.5);
    EXPECT_EQ(Window::kBlue, c.At(l.BarColumn(0.5f), level0));
    EXPECT_NE(Window::kBlue, c.At(l.BarColumn(0.5f) - 1, level0));
    EXPECT_EQ(Window::kBlue, c.At(l.BarColumn(1.5f) - 1, level0));
    EXPECT_NE(Window::kBlue, c.At(l.BarColumn(1.5f) + 1, level0));
    EXPECT_EQ(Window::kWhite, c.At(l.BarColumn(1.0f), l.y0 - int(M * 1.5))) << "level 1 is free";
    EXPECT_EQ(Window::kBlue, c.At(l.BarColumn(2.5f), l.y0 - int(M * 2.5)));
    EXPECT_EQ(0, CountColor(c, Window::kRed));

    // Height 2 at precision 0.5 has room for 2 / 0.5 = 4 levels. With a fifth the bars turn red,
    // also those that would fit.
    const Lists tooMany(5, Window::IntervalList{{0.5f, 1.5f}});
    window.Update(1.0f, tooMany, {}, MakeValues(0.5f, 5.0f, 2.0f));
    // The same canvas is painted again, so finding no blue also needs Paint to cover the bars of
    // the first picture.
    window.Paint(c);
    EXPECT_EQ(0, CountColor(c, Window::kBlue, 0, 0, 320, 480));
    EXPECT_EQ(Window::kRed, c.At(l.BarColumn(1.0f), level0));
}

TEST_F(EngagementMapPicture, IntervalAcrossTwoPiIsTwoBars)
{
    const Layout l(640, 480);
    const float twoPi = 2.0f * kPi;
    // Two ways to write the same engagement: split at 2 pi into two intervals, or as one whose end
    // 0.5 is smaller than its start 5.5. Either must give a bar at each edge and nothing at 3.0
    // between them.
    for (const Lists& lists : {Lists{{{5.5f, twoPi}, {0.0f, 0.5f}}}, Lists{{{5.5f, 0.5f}}}})
    {
        window.Update(1.0f, lists, {}, MakeValues(0.5f, 5.0f, 2.0f));
        Window::Canvas c(640, 480);
        window.Paint(c);
        const int y = l.y0 - int(double(l.h) / 4.0 * 0.5);
        EXPECT_EQ(Window::kBlue, c.At(l.x0 + l.w - 1, y)) << "ends at the 360 edge";
        EXPECT_EQ(Window::kBlue, c.At(l.x0 + 1, y)) << "starts at the 0 edge";
        EXPECT_EQ(Window::kWhite, c.At(l.BarColumn(3.0f), y));
    }
}

TEST_F(EngagementMapPicture, RingsOnlyAboveThePrecision)
{
    const Layout l(640, 480);
    const int cx = l.rx0 + l.w / 2, cy = l.y0 - l.h / 2, d = std::min(l.w, l.h);
    const Lists rings = {{}, {}, {{0.0f, 2.0f * kPi}}};
    window.Update(1.0f, {}, rings, MakeValues(0.5f, 5.0f, 2.0f));
    Window::Canvas c(640, 480);
    window.Paint(c);
    EXPECT_EQ(Window::kBlack, c.At(cx + d / 2, cy + 3)) << "outer circle";
    EXPECT_EQ(Window::kBlack, c.At(cx - d / 4, cy - 3)) << "inner circle";
    // The map is 270 pixels across for a tip radius of 5, so ring 2 at precision 0.5 has a
    // diameter of 2 * 270 * 0.5 / 5 = 54 and a radius of 27.
    const int ring2 = int(std::lround(2.0 * d * 0.5 / 5.0 / 2.0));
    EXPECT_EQ(Window::kBlue, c.At(cx, cy + ring2));
    EXPECT_EQ(Window::kBlue, c.At(cx - ring2, cy + 3));
    // R not above p, and the pointed tip (R 0): a bare cross.
    for (float R : {0.5f, 0.0f})
    {
        // Rings need R strictly above p, so R = 0.5 at p = 0.5 draws none. For R = 0 the ring
        // formula above would divide by 0.
        window.Update(1.0f, {}, rings, MakeValues(0.5f, R, 2.0f));
        window.Paint(c);
        EXPECT_EQ(0, CountColor(c, Window::kBlue));
        EXPECT_EQ(Window::kWhite, c.At(cx + d / 2, cy + 3));
        EXPECT_EQ(Window::kBlack, c.At(cx, cy + 5));
    }
    // A flat profile (G 0) has no level height: no bars.
    window.Update(1.0f, {{{0.0f, 1.0f}}}, {}, MakeValues(0.5f, 5.0f, 0.0f));
    window.Paint(c);
    EXPECT_EQ(0, CountColor(c, Window::kBlue));
}

TEST_F(EngagementMapPicture, FileInTheLogFolderDecodes)
{
    ShowDebugMessages(false, "LogFilesLocation=" + m_folder.Path() + "/\n");
    ClearDebugDrawGroup(L"engagementMaps", 0);
    // The group gets a point beforehand, so that finding it empty later shows that it was cleared
    // and not merely unused.
    GetDebugDrawGroup(L"engagementMaps", 0).AddPoint(qnvDebugDrawGroup::Point(0, 0, 0), 1.0f);
    const Lists heights = {{{0.5f, 1.5f}}};
    ASSERT_TRUE(window.Create(nullptr));
    EXPECT_TRUE(window.Update(1.0f, heights, {}, MakeValues(0.5f, 5.0f, 2.0f)));
    EXPECT_TRUE(GetDebugDrawGroup(L"engagementMaps", 0).GetPoints().empty());
    const std::string path = m_folder.File("EngagementMap.png");
    EXPECT_EQ(path, window.GetLastPath());
    int width = 0, height = 0, channels = 0;
    unsigned char* png = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
    ASSERT_NE(nullptr, png);
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    // Packs the four bytes red, green, blue, alpha of a decoded pixel into one number with alpha
    // on top, the layout in which the canvas colours are compared. It reads from png, which must
    // stay allocated until the last check.
    const auto pixel = [&](int x, int y)
    {
        const unsigned char* p = png + 4 * (std::size_t(y) * 640 + std::size_t(x));
        return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    };
    const Layout l(640, 480);
    EXPECT_EQ(Window::kWhite, pixel(2, 2));
    EXPECT_EQ(Window::kBlue, pixel(l.BarColumn(0.5f), l.y0 - int(double(l.h) / 8.0)));
    EXPECT_EQ(Window::kBlack, pixel(l.x0, l.y0 - l.h / 3));
    SOIL_free_image_data(png);

    // Hide clears the group and writes nothing.
    std::remove(path.c_str());
    GetDebugDrawGroup(L"engagementMaps", 0).AddPoint(qnvDebugDrawGroup::Point(0, 0, 0), 1.0f);
    window.Hide();
    EXPECT_TRUE(GetDebugDrawGroup(L"engagementMaps", 0).GetPoints().empty());
    struct stat info;
    // stat fails for a file that does not exist. The PNG was removed before Hide, so a file found
    // here could only have been written by Hide.
    EXPECT_NE(0, ::stat(path.c_str(), &info));
}

TEST_F(EngagementMapPicture, UnwritableLogFolderIsLoggedOnce)
{
    // An ordinary file used as the folder, so that no picture can be created below it.
    const std::string blocker = m_folder.File("not-a-folder");
    std::ofstream(blocker) << "x";
    ShowDebugMessages(false, "LogFilesLocation=" + blocker + "/\n");
    ClearLog();
    EXPECT_TRUE(window.Update(1.0f, {{{0.5f, 1.5f}}}, {}, MakeValues(0.5f, 5.0f, 2.0f)));
    // Update still returns true when the file cannot be written. The second call fails in the same
    // way but must not add another log line.
    EXPECT_TRUE(window.Update(1.0f, {{{0.5f, 1.5f}}}, {}, MakeValues(0.5f, 5.0f, 2.0f)));
    int failures = 0;
    for (const std::string& line : LogLines())
        failures += line.find("Engagement map not written") != std::string::npos;
    EXPECT_EQ(1, failures);
}
} // namespace engagement_map_picture_test
