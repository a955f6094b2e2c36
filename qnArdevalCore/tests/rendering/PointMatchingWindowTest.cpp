// The point-matching window: what a page shows and where (the border bands,
// the pair connections, the strip crossings, the points with their arrows,
// the texts), the 3-D overlay, the paging by keys and mouse buttons with and
// without the minimum of point pairs, and the page as a PNG in the log folder
// decoded again.
#include "../ScopedSettingSupport.h"
#include "../StockLogTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvPointMatchingWindow.h>

#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace point_matching_window_test
{
using namespace Ardeval;
using Window = qnvPointMatchingWindow;
using Canvas = Window::Canvas;
using Key = Window::Key;
using Button = Window::Button;

qnvMatchingPoint At(float u, float v, float du, float dv, std::int32_t group = -1, float z = 5.0f)
{
    qnvMatchingPoint p;
    p.position[0] = u;
    p.position[1] = v;
    p.position[2] = z;
    p.normal[0] = du;
    p.normal[1] = dv;
    p.moveIndex = group;
    return p;
}

// Seen along Z over the box [0, 10]^3: two pairs whose rays meet in the face
// centre, (bottom, left) ungrouped and (top, right) of group 7.
qnvPointMatchingRecord CrossRecord()
{
    qnvPointMatchingRecord r;
    const float box[6] = {0, 0, 0, 10, 10, 10};
    std::copy(box, box + 6, r.box);
    r.axis = 2;
    r.points = {At(5, 0, -1, 0), At(0, 5, 0, -1), At(5, 10, 1, 0, 7), At(10, 5, 0, 1, 7)};
    r.partners = {1, 0, 3, 2};
    return r;
}

// Model (u, v) of the box [0, 10]^2 on the 1024 client: E = 81.92.
int Px(float u)
{
    return int(102.4f + 81.92f * u);
}
int Py(float v)
{
    return int(921.6f - 81.92f * v);
}

int CountColour(const Canvas& c, std::uint32_t colour, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, c.GetHeight()); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, c.GetWidth()); ++x)
            n += c.At(x, y) == colour;
    return n;
}

// Records with 2 x pairs points each (all ungrouped, on the bottom edge).
std::vector<qnvPointMatchingRecord> WithPairs(const std::vector<int>& pairs)
{
    std::vector<qnvPointMatchingRecord> records;
    for (int n : pairs)
    {
        qnvPointMatchingRecord r = CrossRecord();
        r.points.clear();
        r.partners.clear();
        for (int i = 0; i < 2 * n; ++i)
        {
            r.points.push_back(At(float(i) * 0.5f, 0, 1, 0));
            r.partners.push_back(i ^ 1);
        }
        records.push_back(r);
    }
    return records;
}

class PointMatchingWindow : public stocktest::StockLogTest
{
protected:
    void SetUp() override
    {
        stocktest::StockLogTest::SetUp();
        ShowDebugMessages(false, "LogFilesLocation=" + m_folder.Path() + "/\n");
        window.Open(nullptr);
    }
    // The overlay would be drawn into the scenes of later tests.
    void TearDown() override
    {
        window.Hide();
        stocktest::StockLogTest::TearDown();
    }
    Canvas Painted() const
    {
        Canvas c(Window::kClientSize, Window::kClientSize);
        window.Paint(c);
        return c;
    }
    int TextRows(const Canvas& c, int y0, int y1) const
    {
        return CountColour(c, Window::kTextColor, 0, y0, 400, y1);
    }

    Window window;
};

TEST_F(PointMatchingWindow, APageShowsTheBorderBandsTheMetPairsThePointsAndTheTexts)
{
    const qnvPointMatchingRecord record = CrossRecord();
    ASSERT_EQ(1, window.Show(&record, 1));
    const Canvas c = Painted();
    EXPECT_EQ(Window::kWhite, c.At(20, 500));
    EXPECT_EQ(Window::kWhite, c.At(1010, 500));
    // Sorted along the border: corner, point 1, corner, point 2, corner,
    // point 3, corner, point 0; the bands alternate at the points.
    EXPECT_EQ(Window::kBoundaryOdd, c.At(Px(0), Py(2)));
    EXPECT_EQ(Window::kBoundaryEven, c.At(Px(0), Py(8)));
    EXPECT_EQ(Window::kBoundaryEven, c.At(Px(2), Py(10)));
    EXPECT_EQ(Window::kBoundaryOdd, c.At(Px(8), Py(10)));
    EXPECT_EQ(Window::kBoundaryOdd, c.At(Px(10), Py(8)));
    EXPECT_EQ(Window::kBoundaryEven, c.At(Px(10), Py(2)));
    EXPECT_EQ(Window::kBoundaryEven, c.At(Px(8), Py(0)));
    EXPECT_EQ(Window::kBoundaryOdd, c.At(Px(2), Py(0)));
    EXPECT_EQ(Window::kBoundaryOdd, c.At(Px(0) - 9, Py(2))) << "20 wide";
    EXPECT_EQ(Window::kWhite, c.At(Px(0) - 12, Py(2)));

    // Both pairs meet in the centre: straight lines of width 8.
    for (const auto& p :
         {std::pair<int, int>(Px(5), Py(2.5f)), {Px(2.5f), Py(5)}, {Px(5), Py(7.5f)}, {Px(7.5f), Py(5)}})
    {
        EXPECT_EQ(Window::kConnection, c.At(p.first, p.second));
        EXPECT_EQ(Window::kConnection, c.At(p.first + 3, p.second + 3));
    }
    EXPECT_EQ(Window::kWhite, c.At(Px(2.5f), Py(2.5f)));
    EXPECT_EQ(0, CountColour(c, 0xFFEFF3F3u, 0, 0, 1024, 1024)) << "no dotted rays when they meet";

    // Ungrouped points grey, group 7 in the first palette entry (red) x 0.65 and x 0.5.
    EXPECT_EQ(0xFFA0A0A0u, c.At(Px(0) - 12, Py(5) - 6));
    EXPECT_EQ(0xFF808080u, c.At(Px(0), Py(5) - 20)) << "the ring";
    EXPECT_EQ(0xFFA50000u, c.At(Px(5) - 12, Py(10) + 6));
    EXPECT_EQ(0xFF7F0000u, c.At(Px(5), Py(10) + 20));
    // Point 2's arrow points along +u, point 3's along +v (up on the page).
    EXPECT_EQ(0xFF7F0000u, c.At(Px(5) + 32, Py(10)));
    EXPECT_EQ(0xFF7F0000u, c.At(Px(5) + 52, Py(10) + 4)) << "the head";
    EXPECT_EQ(0xFF7F0000u, c.At(Px(10), Py(5) - 32));
    EXPECT_NE(0xFF7F0000u, c.At(Px(10), Py(5) + 32));
    // The index in white in the disc.
    EXPECT_GT(CountColour(c, Window::kWhite, Px(0) - 6, Py(5) - 8, Px(0) + 6, Py(5) + 8), 5);

    // "Number: 1 / 1" and "Orientation: Z" at the top, the two help lines at the bottom.
    EXPECT_GT(TextRows(c, 10, 23), 40);
    EXPECT_GT(TextRows(c, 25, 38), 40);
    EXPECT_EQ(0, TextRows(c, 40, 60)) << "no minimum line";
    EXPECT_GT(TextRows(c, 1001, 1014), 40);
    EXPECT_GT(TextRows(c, 986, 999), 20);
    EXPECT_EQ(0, TextRows(c, 960, 985));
}

TEST_F(PointMatchingWindow, UnmetRaysAreDottedAndThePairACurve)
{
    qnvPointMatchingRecord record = CrossRecord();
    // Points 0 and 1 now face away from the face: their rays leave it.
    record.points[0] = At(5, 0, 1, 0);
    record.points[1] = At(0, 5, 0, 1);
    window.Show(&record, 1);
    const Canvas c = Painted();
    // The dotted rays: the connection colour at alpha 0x40 over white.
    EXPECT_GT(CountColour(c, 0xFFEFF3F3u, Px(5) - 2, Py(0) + 25, Px(5) + 3, 1024), 20);
    EXPECT_GT(CountColour(c, 0xFFEFF3F3u, 0, Py(5) - 2, Px(0) - 25, Py(5) + 3), 20);
    // The curve through both points, their rays bent back: long and 8 wide.
    EXPECT_GT(CountColour(c, Window::kConnection, 0, 0, 1024, 1024), 5000);
}

TEST_F(PointMatchingWindow, StripsCrossTheFacePlaneAsDashedLinesAndFillTheOverlay)
{
    qnvPointMatchingRecord record = CrossRecord();
    qnvPointMatchingStrip strip;
    strip.moveIndex = 3;
    const float corners[6][3] = {{2, 2, 0}, {8, 2, 0}, {8, 2, 10}, {2, 2, 10}, {2, 2, 5}, {8, 2, 5}};
    std::copy(&corners[0][0], &corners[0][0] + 18, &strip.points[0][0]);
    record.strips = {strip};
    ASSERT_EQ(1, window.Show(&record, 1));
    const Canvas c = Painted();
    // Group 7 took palette entry 0, the strip's group 3 entry 1 (0xFF0FAD00) at alpha 0x40.
    const std::uint32_t dashed = 0xFFC3EABFu;
    const int dashPixels = CountColour(c, dashed, Px(2), Py(2) - 3, Px(8), Py(2) + 3);
    EXPECT_GT(dashPixels, 800) << "two pixels wide from u 2 to 8";
    EXPECT_EQ(0, CountColour(c, dashed, 0, 0, 1024, Py(2) - 3));

    const qnvDebugDrawGroup& lines = GetDebugDrawGroup(L"pointMatching", 0);
    const qnvDebugDrawGroup& faces = GetDebugDrawGroup(L"pointMatching", 1);
    EXPECT_EQ(3u * 12u + 1u, lines.GetLines().size()) << "three wire boxes and the trace";
    EXPECT_EQ(2u, lines.GetPoints().size());
    EXPECT_EQ(4u * 12u, lines.GetTriangles().size()) << "a solid box per point";
    const std::vector<DebugDrawTriangle> triangles = faces.GetTriangles();
    ASSERT_EQ(2u + 200u, triangles.size());
    EXPECT_FLOAT_EQ(0.5f, triangles[0].color[3]);
    EXPECT_FLOAT_EQ(1.0f, triangles[0].color[1]) << "the face yellow";
    EXPECT_FLOAT_EQ(0x0F / 255.0f, triangles[2].color[0]) << "the strip in its palette colour";
    for (int k = 0; k < 3; ++k)
        EXPECT_FLOAT_EQ(5.0f, triangles[0].vertices[k].z) << "the face at the first point's height";

    window.Hide();
    EXPECT_FALSE(window.IsVisible());
    EXPECT_TRUE(GetDebugDrawGroup(L"pointMatching", 0).GetLines().empty());
    EXPECT_TRUE(GetDebugDrawGroup(L"pointMatching", 1).GetTriangles().empty());
}

TEST_F(PointMatchingWindow, ABoxWithoutExtentOnTheViewAxesStillDraws)
{
    qnvPointMatchingRecord record = CrossRecord();
    const float flat[6] = {0, 3, 0, 10, 3, 10};
    std::copy(flat, flat + 6, record.box);
    record.points = {At(0, 3, 1, 0), At(10, 3, -1, 0)};
    record.partners = {1, 0};
    ASSERT_EQ(1, window.Show(&record, 1));
    const Canvas c = Painted();
    // E = 0.8 x 1024 / 10 along u; v collapses onto the middle row.
    EXPECT_EQ(0xFFA0A0A0u, c.At(102 - 12, 512 - 6));
    EXPECT_EQ(0xFFA0A0A0u, c.At(921 - 12, 512 - 6));
}

TEST_F(PointMatchingWindow, PagingWithoutTheFilterStepsAndTheButtonsWrap)
{
    const std::vector<qnvPointMatchingRecord> records = WithPairs({1, 1, 3, 1, 1, 2});
    ASSERT_EQ(1, window.Show(records.data(), records.size()));
    struct Step
    {
        bool key;
        Key k;
        Button b;
        int page;
        std::uint64_t beeps;
    };
    const Step steps[] = {
        {true, Key::Left, Button::Left, 0, 1},   {false, Key::Left, Button::Right, 5, 1},
        {true, Key::Right, Button::Left, 5, 2},  {false, Key::Left, Button::Left, 0, 2},
        {true, Key::Right, Button::Left, 1, 2},  {true, Key::Other, Button::Left, 1, 2},
        {false, Key::Left, Button::Right, 0, 2},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "to page " << s.page);
        if (s.key)
            window.OnKeyDown(s.k);
        else
            window.OnButtonDown(s.b);
        EXPECT_EQ(s.page, window.GetCurrentPage());
        EXPECT_EQ(s.beeps, window.GetBeepCount());
    }
    // Six records: the digits do nothing and the help has two lines.
    window.OnKeyDown(Key::Digit, '3');
    EXPECT_EQ(0, window.GetMinimumPairs());
    EXPECT_EQ(2u, window.GetBeepCount());
    const Canvas c = Painted();
    EXPECT_EQ(0, TextRows(c, 960, 985));
}

TEST_F(PointMatchingWindow, TheMinimumOfPairsFiltersThePagingWithoutWrapping)
{
    const std::vector<qnvPointMatchingRecord> records = WithPairs({1, 1, 3, 1, 4, 1, 1});
    ASSERT_EQ(1, window.Show(records.data(), records.size()));
    EXPECT_GT(TextRows(Painted(), 971, 984), 20) << "seven records: the digits' help line";
    struct Step
    {
        char what; // '<' '>' keys, 'l' 'r' buttons, or a digit
        int page, minimum;
        std::uint64_t beeps;
    };
    const Step steps[] = {
        {'2', 0, 0, 0}, {'1', 0, 0, 0}, {'3', 2, 3, 0}, {'>', 4, 3, 0}, {'>', 4, 3, 1}, {'<', 2, 3, 1},
        {'l', 4, 3, 1}, {'r', 2, 3, 1}, {'r', 2, 3, 2}, {'4', 4, 4, 2}, {'9', 4, 4, 3}, {'0', 4, 2, 3},
        {'1', 4, 2, 3}, {'<', 2, 2, 3}, {'<', 2, 2, 4}, {'>', 4, 2, 4},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "'" << s.what << "' to page " << s.page);
        if (s.what == '<' || s.what == '>')
            window.OnKeyDown(s.what == '<' ? Key::Left : Key::Right);
        else if (s.what == 'l' || s.what == 'r')
            window.OnButtonDown(s.what == 'l' ? Button::Left : Button::Right);
        else
            window.OnKeyDown(Key::Digit, s.what);
        EXPECT_EQ(s.page, window.GetCurrentPage());
        EXPECT_EQ(s.minimum, window.GetMinimumPairs());
        EXPECT_EQ(s.beeps, window.GetBeepCount());
    }
    window.OnKeyDown(Key::Digit, '3');
    window.OnKeyDown(Key::Digit, '3');
    ASSERT_EQ(3, window.GetMinimumPairs());
    EXPECT_GT(TextRows(Painted(), 55, 68), 40) << "the minimum's line from 3 up";

    // A new Show starts unfiltered on the first page; Escape hides and keys then do nothing.
    ASSERT_EQ(1, window.Show(records.data(), records.size()));
    EXPECT_EQ(0, window.GetCurrentPage());
    EXPECT_EQ(0, window.GetMinimumPairs());
    window.OnKeyDown(Key::Escape);
    EXPECT_FALSE(window.IsVisible());
    window.OnKeyDown(Key::Right);
    EXPECT_EQ(0, window.GetCurrentPage());
    EXPECT_EQ(0, window.Show(records.data(), 0)) << "count 0 while hidden";
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(7u, window.GetRecords().size());
}

TEST_F(PointMatchingWindow, EveryShownPageIsThePngInTheLogFolder)
{
    const std::vector<qnvPointMatchingRecord> records = {CrossRecord(), WithPairs({2})[0]};
    ASSERT_EQ(1, window.Show(records.data(), records.size()));
    const std::string path = m_folder.File("PointMatching.png");
    EXPECT_EQ(path, window.GetLastPath());
    const auto expectFileIsPage = [&]
    {
        int width = 0, height = 0, channels = 0;
        unsigned char* png = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
        ASSERT_NE(nullptr, png);
        ASSERT_EQ(1024, width);
        ASSERT_EQ(1024, height);
        const Canvas c = Painted();
        int different = 0;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x)
            {
                const unsigned char* p = png + 4 * (std::size_t(y) * 1024 + std::size_t(x));
                const std::uint32_t argb = (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[0]) << 16) |
                                           (std::uint32_t(p[1]) << 8) | p[2];
                different += argb != c.At(x, y);
            }
        EXPECT_EQ(0, different);
        SOIL_free_image_data(png);
    };
    expectFileIsPage();
    window.OnButtonDown(Button::Left);
    ASSERT_EQ(1, window.GetCurrentPage());
    expectFileIsPage();

    // Hide leaves the file.
    window.Hide();
    std::ifstream kept(path);
    EXPECT_TRUE(kept.good());
}

TEST_F(PointMatchingWindow, AnUnwritablePageIsLoggedAndShowAnswersZero)
{
    const std::string blocker = m_folder.File("not-a-folder");
    std::ofstream(blocker) << "x";
    const settingstest::ScopedSetting<misc::qnstring> folder(&qnvEngineDebug::m_LogFilesLocation,
                                                             misc::qnstring(blocker + "/"));
    ClearLog();
    const qnvPointMatchingRecord record = CrossRecord();
    EXPECT_EQ(0, window.Show(&record, 1));
    int failures = 0;
    for (const std::string& line : LogLines())
        failures += line.find("Point matching page not written") != std::string::npos;
    EXPECT_EQ(1, failures);
}

TEST(PointMatchingCanvas, DashesKeepTheirPhaseOnALineFarBeyondTheCanvas)
{
    Canvas c(100, 100);
    Canvas::Pen dotted;
    dotted.width = 2.0f;
    dotted.argb = 0xFF000000u;
    dotted.dashes = {1.0f, 1.0f};
    // On over [4k, 4k + 2], counted from x = -1000.
    c.Line({-1000.0f, 50.0f}, {1.0e7f, 50.0f}, dotted);
    for (int x : {1, 5, 49, 97})
        EXPECT_EQ(0xFF000000u, c.At(x, 50)) << x;
    for (int x : {3, 7, 51, 99})
        EXPECT_EQ(Window::kWhite, c.At(x, 50)) << x;
    EXPECT_EQ(Window::kWhite, c.At(1, 48)) << "two wide";
    // Along a polyline the pattern runs on past the vertex.
    Canvas d(100, 100);
    d.Polyline({{0.0f, 20.0f}, {3.0f, 20.0f}, {3.0f, 60.0f}}, dotted);
    // On over [0, 2] of the first leg, off to 1 past the corner, on to 3, off to 5, on to 7.
    EXPECT_EQ(Window::kWhite, d.At(3, 20));
    EXPECT_EQ(0xFF000000u, d.At(3, 22));
    EXPECT_EQ(Window::kWhite, d.At(3, 24));
    EXPECT_EQ(0xFF000000u, d.At(3, 26));
}
} // namespace point_matching_window_test
