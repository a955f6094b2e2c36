// The point-matching diagnostic of the surface pick: with
// "PointMatchingDebug" on and selection mode 0, a world-point pick on a
// three-direction stock triangulates the picked cell again with the matcher
// recording, writes the page as "PointMatching.png" into the log folder and
// reports the pick as unsuccessful; a point off the field runs nothing.
#include "../ScopedSettingSupport.h"
#include "../StockLogTestSupport.h"
#include "../triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvPointMatchingWindow.h>

#include <SOIL/SOIL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace engine_point_matching_test
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using Window = qnvPointMatchingWindow;

class EnginePointMatching : public stocktest::StockLogTest
{
protected:
    void SetUp() override
    {
        stocktest::StockLogTest::SetUp();
        ShowDebugMessages(false, "LogFilesLocation=" + m_folder.Path() + "/\nPointMatchingDebug=1\n");
        std::remove(Page().c_str());
    }
    void TearDown() override
    {
        Window::GetInstance().Hide();
        stocktest::StockLogTest::TearDown();
    }
    std::string Page() const { return m_folder.File(Window::kFileName); }
    bool PageWritten() const
    {
        std::FILE* f = std::fopen(Page().c_str(), "rb");
        if (f != nullptr)
            std::fclose(f);
        return f != nullptr;
    }
    // Two crossing shallow grooves of a ball end mill in a 12 x 12 x 6 block.
    static std::unique_ptr<CutScene> GroovedBlock()
    {
        auto scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(12, 12, 6), 0.5f);
        scene->Cut(Cutter::Flat, 0.15, {{FrameAt(6.25f, 2, 4.2f), FrameAt(6.25f, 10, 4.2f)}});
        return scene;
    }
    static bool Pick(qnvEngine& engine, const Point& p, float radius = 1.0f)
    {
        return engine.SelectSurfaceInfo3d(p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, radius);
    }
};

// Every record of the page is a matching of a face box that holds the point,
// and the PNG read back is the window's page: white ground, the border bands
// of its face, the title lines.
TEST_F(EnginePointMatching, APickWritesThePageOfThePickedCellAndReportsFalse)
{
    auto scene = GroovedBlock();
    qnvEngine& engine = *scene->engine;
    const Point p(6.3f, 5.5f, 6.0f);
    // Made with the setting on: selection mode 0. Mode 1 is the plain pick.
    ASSERT_EQ(0, engine.GetSelectionMode());
    engine.SetSelectionMode(1);
    EXPECT_TRUE(Pick(engine, p));
    EXPECT_FALSE(PageWritten());

    engine.SetSelectionMode(0);
    EXPECT_FALSE(Pick(engine, p)) << "the diagnostic reports the pick as unsuccessful";
    ASSERT_TRUE(PageWritten());
    Window& window = Window::GetInstance();
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(Page(), window.GetLastPath());
    const std::vector<qnvPointMatchingRecord> records = window.GetRecords();
    ASSERT_FALSE(records.empty());
    const float q[3] = {p.x, p.y, p.z};
    for (const qnvPointMatchingRecord& r : records)
    {
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_LE(r.box[a], q[a]);
            EXPECT_GE(r.box[3 + a], q[a]);
        }
        EXPECT_GE(r.points.size(), 4u) << "two points pair without the matcher";
        EXPECT_EQ(0u, r.points.size() % 2);
        EXPECT_EQ(r.points.size(), r.partners.size());
        for (std::size_t k = 0; k < r.partners.size(); ++k)
            EXPECT_EQ(std::int32_t(k), r.partners[std::size_t(r.partners[k])]) << "partners are mutual";
    }

    int width = 0, height = 0, channels = 0;
    unsigned char* png = SOIL_load_image(Page().c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
    ASSERT_NE(nullptr, png);
    ASSERT_EQ(Window::kClientSize, width);
    ASSERT_EQ(Window::kClientSize, height);
    Window::Canvas painted(Window::kClientSize, Window::kClientSize);
    window.Paint(painted);
    int different = 0;
    std::map<std::uint32_t, int> colours;
    int titleText = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned char* px = png + 4 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
            const std::uint32_t argb = (std::uint32_t(px[3]) << 24) | (std::uint32_t(px[0]) << 16) |
                                       (std::uint32_t(px[1]) << 8) | px[2];
            ++colours[argb];
            different += argb != painted.At(x, y);
            titleText += y >= 10 && y < 23 && x < 400 && argb == Window::kTextColor;
        }
    SOIL_free_image_data(png);
    EXPECT_EQ(0, different) << "the file is the first page";
    EXPECT_GT(colours[Window::kWhite], width * height / 4);
    EXPECT_GT(colours[Window::kBoundaryOdd], 100);
    EXPECT_GT(colours[Window::kBoundaryEven], 100);
    EXPECT_GT(titleText, 40) << "Number: 1 / n";
    EXPECT_GT(colours.size(), 4u);
}

// A point half a millimetre off the stock's side is within the radius of a
// surface point but in no cell: nothing is extracted, nothing written.
TEST_F(EnginePointMatching, APointOffTheFieldRunsNoExtraction)
{
    auto scene = GroovedBlock();
    qnvEngine& engine = *scene->engine;
    engine.SetSelectionMode(0);
    Point vertex(0, 0, 0);
    for (const Point& p : {Point(-0.5f, 6.0f, 3.0f), Point(6.0f, -0.5f, 3.0f), Point(6.0f, 6.0f, -0.5f),
                           Point(12.5f, 6.0f, 3.0f)})
    {
        EXPECT_FALSE(engine.SelectSurfaceInfo3d(p, &vertex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, 1.0f));
            EXPECT_FALSE(PageWritten()) << p.x << ", " << p.y << ", " << p.z;
    }
    // The same point with the setting off is an ordinary pick.
    engine.SetSelectionMode(1);
    EXPECT_TRUE(Pick(engine, Point(-0.5f, 6.0f, 3.0f)));
}
} // namespace engine_point_matching_test
