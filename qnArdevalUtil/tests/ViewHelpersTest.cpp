// The view helpers and the GL error check in a real OSMesa context, and the
// mesh checksum.
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnArdevalRendering.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvUtilityHelper.h>

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>

#include <random>

namespace view_helpers_test
{
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;
using P = cadcam::qnTPoint3d<float>;

// Supplies a current context and the GL lock, and starts each test without pending errors. The
// lock is released before the context on the way out.
class ViewHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(context.MakeCurrent());
        lock.reset(new GL::ScopedLock());
        // glGetError hands out one pending error per call, so it is repeated until nothing is
        // left; a leftover would be blamed on the code under test.
        while (GL::glGetError() != 0)
        {
        }
    }
    void TearDown() override
    {
        lock.reset();
        context.Release();
    }
    // Sets a parallel view from the origin down negative z and leaves the modelview matrix
    // selected and at identity, so object and eye coordinates coincide.
    static void Ortho(double nearPlane, double farPlane)
    {
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glOrtho(-1.0, 1.0, -1.0, 1.0, nearPlane, farPlane);
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
    }
    qnOffscreenGLContext context{64, 64};
    std::unique_ptr<GL::ScopedLock> lock;
};

TEST_F(ViewHelpers, TheRayGoesThroughTheViewportsMiddlePoint)
{
    // Under identity matrices the window point maps back to normalised
    // coordinates, so the origin shows which window point was taken.
    struct Case
    {
        int x, width;
        float windowX;
    };
    const Case cases[] = {{0, 800, 400.0f}, {100, 800, 350.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        GL::glMatrixMode(GL::GL_PROJECTION);
        GL::glLoadIdentity();
        GL::glMatrixMode(GL::GL_MODELVIEW);
        GL::glLoadIdentity();
        GL::glViewport(c.x, 0, c.width, 600);
        P origin, direction;
        ArdevalUtil::GetViewRay(origin, direction);
        EXPECT_NEAR((c.windowX - c.x) / c.width * 2.0f - 1.0f, origin.x, 1e-5);
        EXPECT_NEAR(0.0f, origin.y, 1e-5);
        // The ray starts on the near plane, which is z = -1 under identity matrices.
        EXPECT_NEAR(-1.0f, origin.z, 1e-5);
    }
    GL::glViewport(0, 0, 64, 64);
    Ortho(2.0, 10.0);
    P origin, direction;
    ArdevalUtil::GetViewRay(origin, direction);
    EXPECT_FLOAT_EQ(0.0f, direction.x);
    EXPECT_FLOAT_EQ(0.0f, direction.y);
    EXPECT_FLOAT_EQ(-1.0f, direction.z);
    // With the near plane at distance 2 the start moves to z = -2, while the direction still
    // points away from the viewer.
    EXPECT_NEAR(-2.0f, origin.z, 1e-5);
    // The direction-only helper has to agree with the ray's direction.
    const P alone = ArdevalUtil::GetViewDirection();
    EXPECT_FLOAT_EQ(-1.0f, alone.z);
}

TEST_F(ViewHelpers, ProjectionAndItsInverseAgree)
{
    GL::glViewport(0, 0, 64, 64);
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    // Looking from the origin along negative z with y up gives the identity matrix, so the
    // projection ends up as the plain glOrtho volume.
    GL::CallGluLookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);
    GL::glOrtho(-5.0, 5.0, -5.0, 5.0, -5.0, 5.0);
    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    // A rotation about a skewed axis mixes all three coordinates, so swapped axes or a wrong
    // matrix order can't cancel out.
    GL::glRotatef(30.0f, 1.0f, 2.0f, 0.5f);
    std::mt19937 random(7);
    // A point is at most 2 * sqrt(3), about 3.46, from the origin and so stays within the volume
    // of 5 however it is turned.
    std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
    for (int i = 0; i < 50; ++i)
    {
        const P point(coordinate(random), coordinate(random), coordinate(random));
        P window, back;
        // Nonzero means success. ASSERT stops here, since the output of a failed call isn't worth
        // comparing.
        ASSERT_NE(0, ArdevalUtil::ProjectToWindow(point, window));
        ASSERT_NE(0, ArdevalUtil::UnProjectFromWindow(window, back));
        EXPECT_NEAR(point.x, back.x, 1e-4);
        EXPECT_NEAR(point.y, back.y, 1e-4);
        EXPECT_NEAR(point.z, back.z, 1e-4);
    }
}

TEST_F(ViewHelpers, APendingErrorThrowsWithItsTextAndEveryErrorIsCleared)
{
    const std::string glu = reinterpret_cast<const char*>(GL::CallGluErrorString(0x0500));
    // The path is cut after its last separator, slash or backslash, and the code 0x0500 appears in
    // decimal as 1280. The error text is asked from GLU at run time instead of being fixed here.
    const std::wstring expected = L"glError at view.cpp 12: 1280 " + misc::AnsiToWide(glu.c_str());
    struct Case
    {
        const char* name;
        int errors;
    };
    for (const Case& c : {Case{"one pending", 1}, Case{"two pending", 2}})
    {
        SCOPED_TRACE(c.name);
        GL::glEnable(0x7FFF); // GL_INVALID_ENUM
        // Raised after the enum error; the message must still carry 1280.
        if (c.errors > 1)
            GL::glLineWidth(-1.0f); // GL_INVALID_VALUE, which must not decide
        // Has to exist before the call in order to catch what it writes.
        gltest::DebugCapture capture;
        try
        {
            ArdevalUtil::CheckGLError("/src/some\\dir/view.cpp", 12);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(0, e.GetCode());
            EXPECT_EQ(expected, static_cast<const std::wstring&>(e.GetMessage()));
        }
        // Throwing must not leave the second error behind for a later check to find.
        EXPECT_EQ(0u, GL::glGetError());
        // The trace names the helper's own source file, not the caller's. The text stops at the
        // bracket, so the line in it may change.
        EXPECT_NE(std::string::npos, capture.Text().find("QNVUtil: qnvUtilityHelper.cpp ("));
    }
    EXPECT_NO_THROW(ArdevalUtil::CheckGLError(__FILE__, __LINE__));
}

TEST(MeshChecksum, PointsTrianglesAndTheCoordinateSum)
{
    const auto units = measures::qnUnitsFactory::Units(1);
    using Triangle = cadcam::qnTMesh<float>::triangle_type;
    const cadcam::qnTMesh<float> mesh({P(1, 2, 3), P(0.5f, 0, 0), P(0, 0, 0.25f)}, {Triangle(0, 1, 2, P())}, units);
    // Three points, one triangle and a coordinate sum of 6.75 that counts as 6: 3 + 1 + 6 = 10.
    EXPECT_EQ(10u, ArdevalUtil::ComputeMeshChecksum(mesh));
    EXPECT_EQ(0u, ArdevalUtil::ComputeMeshChecksum(cadcam::qnTMesh<float>(units)));
    // -7.5 must be cut towards zero to -7, giving 1 + 0 - 7 = -6; rounding down to -8 would end in
    // F9.
    const cadcam::qnTMesh<double> negative({cadcam::qnTPoint3d<double>(-7.5, 0, 0)}, {}, units);
    // One point, no triangle, -7 as 32 bits: the sum wraps to 0xFFFFFFFA.
    EXPECT_EQ(0xFFFFFFFAu, ArdevalUtil::ComputeMeshChecksum(negative));
}
} // namespace view_helpers_test
