// Both GL render targets draw the same groups into a real context; the
// read-back images are compared with a CPU rasterisation and with each other.
#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <SOIL/SOIL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace gl_render_target_image_test
{

namespace GLRenderTargetImageTest
{
using namespace ArdevalUtil;
using GL = qnGLFunctions;

using Rgba = std::array<std::uint8_t, 4>;

// A position in image pixels, y up. Pixel x spans x to x + 1, so its centre lies at x + 0.5.
struct ImagePoint
{
    double x;
    double y;
};

// The corners may run either way round; CompareWithOracle works out the winding itself.
struct ImageTriangle
{
    ImagePoint corner[3];
    Rgba color;
};

// The two ends must differ, since SegmentDistance divides by the length.
struct ImageSegment
{
    ImagePoint from;
    ImagePoint to;
    Rgba color;
};

// The scene in the units of a 128-pixel image, y up; scaled to the image.
// No two shapes come within a pixel of each other.
struct ImageScene
{
    // The scale is the image size over 128. At 256 it is 2, so p(8, 8) becomes (16, 16) and c(10,
    // 124) becomes (20.5, 248.5); the half pixel is added after scaling, or it would grow with the
    // image.
    explicit ImageScene(double scale)
    {
        const auto p = [scale](double x, double y) { return ImagePoint{x * scale, y * scale}; };
        // Lines run through pixel centres.
        const auto c = [scale](double x, double y) { return ImagePoint{x * scale + 0.5, y * scale + 0.5}; };
        plain = {{{p(8, 8), p(56, 12), p(20, 50)}, {255, 0, 0, 255}},
                 {{p(70, 10), p(120, 20), p(90, 60)}, {0, 255, 0, 255}},
                 {{p(10, 70), p(40, 120), p(5, 110)}, {0, 0, 255, 255}}};
        // No index names the fifth corner. A renderer that ignored the indices and took the
        // vertices in order would draw another shape and miss the oracle.
        quadCorners = {p(60, 70), p(120, 70), p(120, 110), p(60, 110), p(100, 100)};
        quadIndices = {0, 1, 2, 2, 3, 0};
        quadColor = {255, 255, 0, 255};
        plainLines = {{c(10, 124), c(100, 124), {255, 255, 255, 255}}, {c(124, 5), c(124, 60), {0, 255, 255, 255}}};
        // The middle point is likewise unused: indices 2, 0 draw from (55, 64) back to (30, 64).
        // Ignoring them would send the line towards (99, 99).
        indexedLines = {c(30, 64), c(99, 99), c(55, 64)};
        indexedLineIndices = {2, 0};
        indexedLineColor = {255, 0, 255, 255};
    }

    // Every triangle and segment as the image must show it.
    std::vector<ImageTriangle> Triangles() const
    {
        // Resolves the indices, so the oracle sees five plain triangles: three from the list and
        // two from the quad, three indices to each. The count of indices must be a multiple of 3.
        std::vector<ImageTriangle> all = plain;
        for (std::size_t k = 0; k < quadIndices.size(); k += 3)
            all.push_back({{quadCorners[quadIndices[k]], quadCorners[quadIndices[k + 1]],
                            quadCorners[quadIndices[k + 2]]},
                           quadColor});
        return all;
    }
    std::vector<ImageSegment> Segments() const
    {
        std::vector<ImageSegment> all = plainLines;
        all.push_back({indexedLines[indexedLineIndices[0]], indexedLines[indexedLineIndices[1]], indexedLineColor});
        return all;
    }

    std::vector<ImageTriangle> plain;
    std::vector<ImagePoint> quadCorners;
    std::vector<std::uint32_t> quadIndices;
    Rgba quadColor;
    std::vector<ImageSegment> plainLines;
    std::vector<ImagePoint> indexedLines;
    std::vector<std::uint32_t> indexedLineIndices;
    Rgba indexedLineColor;
};

// Colour bytes become fractions, 255 giving 1 and 0 giving 0. The scene uses only these two
// values, so the bytes read back can be compared exactly. Depth stays 0, inside the range set by
// SetUpImageView.
qnvTriangleVertex ImageTriangleVertex(const ImagePoint& point, const Rgba& color)
{
    qnvTriangleVertex v{};
    for (int k = 0; k < 4; ++k)
        v.color[k] = color[k] / 255.0f;
    v.position[0] = static_cast<float>(point.x);
    v.position[1] = static_cast<float>(point.y);
    v.normal[2] = 1.0f;
    return v;
}

qnvLineVertex ImageLineVertex(const ImagePoint& point, const Rgba& color)
{
    qnvLineVertex v{};
    for (int k = 0; k < 4; ++k)
        v.color[k] = color[k] / 255.0f;
    v.position[0] = static_cast<float>(point.x);
    v.position[1] = static_cast<float>(point.y);
    return v;
}

// Groups 1 (triangles), 2 (indexed triangles), 3 (lines), 4 (indexed lines).
void SendImageScene(const ImageScene& scene, qnvIndexedAbstractRenderer& target)
{
    // Going through the abstract renderer gives both targets identical input. The vectors here are
    // local, so a target must have taken what it needs from them before this function returns.
    std::vector<qnvTriangleVertex> triangles;
    for (const ImageTriangle& t : scene.plain)
        for (const ImagePoint& corner : t.corner)
            triangles.push_back(ImageTriangleVertex(corner, t.color));
    target.SetTriangles(1, triangles.data(), triangles.size(), false, nullptr, 0, nullptr);

    std::vector<qnvTriangleVertex> quad;
    for (const ImagePoint& corner : scene.quadCorners)
        quad.push_back(ImageTriangleVertex(corner, scene.quadColor));
    // Five vertices but six indices: the two counts are independent, and the element data decides
    // what is drawn.
    target.SetTriangles(2, quad.data(), quad.size(), true, scene.quadIndices.data(), scene.quadIndices.size(),
                        nullptr);

    std::vector<qnvLineVertex> lines;
    for (const ImageSegment& s : scene.plainLines)
    {
        lines.push_back(ImageLineVertex(s.from, s.color));
        lines.push_back(ImageLineVertex(s.to, s.color));
    }
    // Two vertices for each segment, four in all, with no vertex shared between segments.
    target.SetLines(3, lines.data(), lines.size(), false, nullptr, 0);

    std::vector<qnvLineVertex> indexed;
    for (const ImagePoint& point : scene.indexedLines)
        indexed.push_back(ImageLineVertex(point, scene.indexedLineColor));
    target.SetLines(4, indexed.data(), indexed.size(), true, scene.indexedLineIndices.data(),
                    scene.indexedLineIndices.size());
}

// Pixel coordinates, y up, nothing but the vertex colours.
void SetUpImageView(int size)
{
    // Called before each renderer draws, so that the second image starts from the same state and a
    // black target, not from the first one's pixels.
    GL::glViewport(0, 0, size, size);
    GL::glMatrixMode(GL::GL_PROJECTION);
    // glOrtho multiplies the current matrix, so the projection is reset first; without that, a
    // second call would stack on the first.
    GL::glLoadIdentity();
    GL::glOrtho(0.0, size, 0.0, size, -1.0, 1.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    // With lighting on, the normals would affect the result and the vertex colours would not come
    // through unchanged.
    GL::glDisable(GL::GL_LIGHTING);
    GL::glDisable(GL::GL_DEPTH_TEST);
    GL::glLineWidth(1.0f);
    GL::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT | GL::GL_DEPTH_BUFFER_BIT);
}

// Signed distance from p to the endless line through a and b, positive on the left of a to b. For
// a (0, 0), b (4, 0) and p (1, 3) it is (4 * 3 - 0 * 1) / 4 = 3. The points a and b must differ.
double EdgeDistance(const ImagePoint& a, const ImagePoint& b, const ImagePoint& p)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return (dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

// Distance to the segment itself, not to its extension. For a segment from (0, 0) to (10, 0) and p
// (12, 0), along is 12, clamped to 10, so the distance is 2. The caller gets the unclamped 12 and
// can tell that p lies past the end.
double SegmentDistance(const ImageSegment& s, const ImagePoint& p, double* along)
{
    const double dx = s.to.x - s.from.x, dy = s.to.y - s.from.y;
    const double length = std::hypot(dx, dy);
    const double t = ((p.x - s.from.x) * dx + (p.y - s.from.y) * dy) / length;
    *along = t;
    const double clamped = std::clamp(t, 0.0, length);
    return std::hypot(s.from.x + dx * clamped / length - p.x, s.from.y + dy * clamped / length - p.y);
}

struct OracleResult
{
    // Counts only the judged pixels; the next two counters are subsets of it.
    std::size_t checked = 0;
    std::size_t mismatched = 0;
    // Judged pixels whose expected colour is not the background, whether or not the image matched.
    std::size_t covered = 0;
    std::string firstMismatches;
};

// Pixel centres inside a triangle by more than a pixel show its colour;
// centres on a segment, a pixel or more from its ends, show the segment's;
// centres a pixel or more from everything show the background. Pixels
// within a pixel of an edge, a segment or a segment's end are not judged.
OracleResult CompareWithOracle(const ImageScene& scene, int size, const std::vector<std::uint8_t>& image)
{
    OracleResult result;
    const std::vector<ImageTriangle> triangles = scene.Triangles();
    const std::vector<ImageSegment> segments = scene.Segments();
    for (int row = 0; row < size; ++row)
    {
        // At size 128, row 0 is y = 127 and its centre lies at 127.5.
        const int y = size - 1 - row; // the image comes top row first
        for (int x = 0; x < size; ++x)
        {
            const ImagePoint centre{x + 0.5, y + 0.5};
            bool judged = true;
            // Opaque black, the clear colour of SetUpImageView; it stands unless a shape claims
            // the pixel.
            Rgba expected = {0, 0, 0, 255};
            for (const ImageTriangle& t : triangles)
            {
                double least = 1e30;
                // The third corner lies on the inner side of the first edge, so its sign makes
                // inner distances positive for either winding. For the first triangle at scale 1
                // the product is 48 * 42 - 4 * 12 = 1968, which gives 1.
                double sign = EdgeDistance(t.corner[0], t.corner[1], t.corner[2]) > 0 ? 1.0 : -1.0;
                bool inside = true;
                for (int e = 0; e < 3; ++e)
                {
                    const double d = sign * EdgeDistance(t.corner[e], t.corner[(e + 1) % 3], centre);
                    least = std::min(least, std::fabs(d));
                    inside = inside && d > 0;
                }
                if (least < 1.0 && inside)
                    judged = false;
                else if (least < 1.0)
                {
                    // Outside but near an edge: near only when close to the
                    // triangle itself, not to an edge's far extension.
                    double furthest = 0;
                    for (int e = 0; e < 3; ++e)
                        furthest = std::max(furthest, -sign * EdgeDistance(t.corner[e], t.corner[(e + 1) % 3],
                                                                           centre));
                    // Being a pixel or more beyond one edge is enough to be that far from the
                    // triangle. A centre on the extension of one edge but 20 outside another has
                    // furthest 20 and stays judged, as background.
                    if (furthest < 1.0)
                        judged = false;
                }
                else if (inside)
                    expected = t.color;
            }
            for (const ImageSegment& s : segments)
            {
                double along = 0;
                const double d = SegmentDistance(s, centre, &along);
                const double length = std::hypot(s.to.x - s.from.x, s.to.y - s.from.y);
                // The tolerance absorbs rounding only. The white line at scale 1 runs from x 10.5
                // to 100.5, length 90: centres 11.5 to 99.5 must be white, both end pixels are
                // skipped, and the rows above and below, at distance exactly 1, must be
                // background.
                if (d < 1e-9 && along >= 1.0 && along <= length - 1.0)
                    expected = s.color;
                else if (d < 1.0)
                    judged = false;
            }
            if (!judged)
                continue;
            ++result.checked;
            if (expected != Rgba{0, 0, 0, 255})
                ++result.covered;
            // Indexed by row, not y, since the buffer starts at the top: row 1, x 2 at size 128 is
            // byte (128 + 2) * 4 = 520. The cast makes the product std::size_t from the start.
            const std::uint8_t* got = &image[(std::size_t(row) * size + x) * 4];
            if (std::memcmp(got, expected.data(), 4) != 0)
            {
                // The increment sits in the condition, so every mismatch is counted while only the
                // first five are described.
                if (++result.mismatched <= 5)
                {
                    std::ostringstream text;
                    // The bytes are cast to int because a stream would print them as characters.
                    text << " (" << x << ',' << y << ") got " << int(got[0]) << ' ' << int(got[1]) << ' '
                         << int(got[2]) << ' ' << int(got[3]) << " expected " << int(expected[0]) << ' '
                         << int(expected[1]) << ' ' << int(expected[2]) << ';';
                    result.firstMismatches += text.str();
                }
            }
        }
    }
    return result;
}

void DrawWithLists(qnGLListsRenderer& renderer)
{
    // Calls the lists directly by id, so all four groups must have been sent before.
    for (const std::int32_t id : {1, 2, 3, 4})
        renderer.FindGroup(id)->list.Call();
}

void DrawWithBuffers(qnGLBufferRenderer& renderer)
{
    // The array state is switched on and off around each kind, so the triangle arrays are off
    // again before the lines are drawn.
    renderer.EnableTriangleArrays();
    // The numbers agree with a vertex of packed 4-byte floats: 16 bytes of colour, 12 of position,
    // 12 of normal, 40 together, with the position at 16 and the normal at 28. Line vertices end
    // after the position, at 28. A change of layout has to be followed here.
    for (const auto& group : renderer.GetTriangleGroups())
        group.second.DrawTriangles(40, 16, 0, 28);
    renderer.DisableTriangleArrays();
    renderer.EnableLineArrays();
    for (const auto& group : renderer.GetLineGroups())
        group.second.DrawLines(28, 16, 0);
    renderer.DisableLineArrays();
}

// The parameter is the side of the square image in pixels.
class GLRenderTargetImage : public ::testing::TestWithParam<int>
{
};

TEST_P(GLRenderTargetImage, BothRenderersDrawTheOracleImage)
{
    const int size = GetParam();
    const ImageScene scene(size / 128.0);
    qnOffscreenGLContext context(size, size);
    ASSERT_TRUE(context.MakeCurrent());
    {
        // The renderers, the manager and then the lock are destroyed at the end of this block, in
        // that order, all before the context is released.
        GL::ScopedLock lock;
        qnGLResourceManager manager;
        qnGLListsRenderer lists;
        qnGLBufferRenderer buffers;
        lists.SetResourceManager(&manager);
        buffers.SetResourceManager(&manager);
        SendImageScene(scene, lists);
        SendImageScene(scene, buffers);
        // The manager is shared, so its two counters show what each renderer made: four lists from
        // one, 4 + 2 buffers from the other.
        EXPECT_EQ(4, manager.GetListCount());
        EXPECT_EQ(6, manager.GetVBOCount()) << "vertex buffers for all four, element buffers for two";

        SetUpImageView(size);
        DrawWithLists(lists);
        // Read back before the next SetUpImageView clears the target.
        const std::vector<std::uint8_t> listImage = context.ReadColor();
        SetUpImageView(size);
        DrawWithBuffers(buffers);
        const std::vector<std::uint8_t> bufferImage = context.ReadColor();
        EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());

        for (const auto* image : {&listImage, &bufferImage})
        {
            const OracleResult result = CompareWithOracle(scene, size, *image);
            EXPECT_EQ(0u, result.mismatched) << (image == &listImage ? "lists:" : "buffers:")
                                             << result.firstMismatches;
            // Keeps the comparison from passing because too little was judged: at size 128 more
            // than 13107 of the 16384 pixels must be checked and more than 4096 of them covered.
            EXPECT_GT(result.checked, std::size_t(size) * size * 8 / 10) << "most pixels are judged";
            EXPECT_GT(result.covered, std::size_t(size) * size / 4) << "the shapes cover a good part";
        }
        // This also compares the pixels near edges and line ends that the oracle leaves out.
        EXPECT_TRUE(listImage == bufferImage) << "both renderers give the same image";

        if (size == 128)
        {
            // Into the working folder, read back by another decoder.
            const std::string path = "GLRenderTargetImage-128.png";
            // The buffer renderer drew last, so the file is compared with bufferImage.
            context.WritePng(path);
            int width = 0, height = 0, channels = 0;
            // SOIL_LOAD_RGBA forces four bytes to a pixel, the layout of ReadColor. SOIL owns the
            // allocation, so it is given back through SOIL_free_image_data.
            unsigned char* data = SOIL_load_image(path.c_str(), &width, &height, &channels, SOIL_LOAD_RGBA);
            ASSERT_NE(nullptr, data) << SOIL_last_result();
            EXPECT_EQ(size, width);
            EXPECT_EQ(size, height);
            EXPECT_TRUE(std::equal(bufferImage.begin(), bufferImage.end(), data));
            SOIL_free_image_data(data);
            std::remove(path.c_str());
        }
        // Cleared by hand, under the lock, so that the counts can be checked while the manager
        // still exists.
        lists.Clear();
        buffers.Clear();
        EXPECT_EQ(0, manager.GetListCount());
        EXPECT_EQ(0, manager.GetVBOCount());
    }
    context.Release();
}

// Whole multiples of 128 keep the lines on pixel centres. Size 100 would put y = 124 at 97.375,
// and the oracle's test for a centre on the line would no longer hold.
INSTANTIATE_TEST_SUITE_P(Sizes, GLRenderTargetImage, ::testing::Values(128, 256));
} // namespace GLRenderTargetImageTest
} // namespace gl_render_target_image_test
