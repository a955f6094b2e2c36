// The debug view of the turning plane through the recording GL: the
// primitives of one nail, the halved tick colour, the marker of a broken
// nail, the clipped field, the rotations of the axes and the stacks left as
// found when the axis is refused.
#include "GLTestSupport.h"
#include "ScopedSettingSupport.h"

#include <qnArdevalCore/rendering/qnvRotationalFieldDebugView.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rotational_debug_view_test
{
using namespace Ardeval;
using settingstest::ScopedSetting;
using GL = ArdevalUtil::qnGLFunctions;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Sets up the recording GL for one test. The calls are added before the lock is taken, and the log
// is cleared last, so that an expected list starts with the first call of the drawing code.
struct Recorded
{
    Recorded()
    {
        gl.AddStateCalls();
        gl.AddDrawingCalls();
        lock = std::make_unique<GL::ScopedLock>();
        gl.ClearCalls();
    }
    // Gives up the lock while the recording GL still exists.
    ~Recorded() { lock.reset(); }
    gltest::RecordingGL gl;
    std::unique_ptr<GL::ScopedLock> lock;
};

// Builds the text of a recorded call. A stream prints six significant digits by default, so small
// rounding errors of computed coordinates vanish: 3 + 0.2f compares as "3.2". The recorder has to
// format its numbers the same way for the comparisons to hold.
std::string Call(const char* name, float a, float b, float c)
{
    std::ostringstream out;
    out << name << ' ' << a << ' ' << b << ' ' << c;
    return out.str();
}

std::string Color(float r, float g, float b, float a)
{
    std::ostringstream out;
    out << "glColor4f " << r << ' ' << g << ' ' << b << ' ' << a;
    return out.str();
}

// One axial nail at x = 5 (spacing 1) and one radial nail, both given by the test.
std::unique_ptr<qnvRotationalField> OneNailField()
{
    // The 5 of the first scaling returns below as the constant x of the vertices from radialNails,
    // the 2 of the second as the constant y of those from axialNails.
    return std::make_unique<qnvRotationalField>(Scaling(1, 1.0f, 0.0f, 5.0f), 0.0f, Scaling(1, 1.0f, 0.0f, 2.0f),
                                                0.0f);
}

// Makes a nail entry whose normal lies in the turning plane, so its middle component is 0. The
// flag decides between the full and the halved tick colour.
qnvSurfaceElement Element(float h, float nx, float nz, std::uint8_t flag)
{
    qnvSurfaceElement e;
    e.height = h;
    e.vertexData.normal[0] = nx;
    e.vertexData.normal[1] = 0.0f;
    e.vertexData.normal[2] = nz;
    e.vertexData.flag0 = flag;
    return e;
}

TEST(RotationalDebugView, ANailWithTwoEntriesGivesItsIntervalTicksAndPoints)
{
    Recorded r;
    auto field = OneNailField();
    qnvSurfaceElementList& nail = field->radialNails->GetNail(0);
    // Removes whatever the new field holds on this nail, so that the entries below are its only
    // ones.
    nail.clear();
    nail.push_back(Element(1.0f, 0.0f, -1.0f, 1));
    nail.push_back(Element(3.0f, 0.0f, 1.0f, 0));
    const qnvDebugColor red = {255, 0, 0, 255}, white = {255, 255, 255, 255};
    DrawAxialDebug(*field->radialNails, red, white);
    // Repeats the halving with its rounding: 255 * 0.5 is 127.5, the byte cuts it to 127, and 127
    // / 255 is about 0.498. A plain 0.5 would give a different text.
    const float half = float(std::uint8_t(255.0f / 255.0f * 0.5f * 255.0f)) / 255.0f;
    // The whole sequence is compared, so the order counts too: interval, ticks, then points. The
    // first normal points down, so its tick runs from 1 to 1 - 0.2 = 0.8; the second points up,
    // from 3 to 3.2.
    const std::vector<std::string> expected = {
        "glPushAttrib 8264", "glDisable 2896", "glLineWidth 1", "glPointSize 4", Color(1, 0, 0, 1),
        "glBegin 1", Call("glVertex3f", 5, 1, 0), Call("glVertex3f", 5, 3, 0),
        // Ticks of 0.2 x spacing along the normals; the second with flag 0 halved.
        Color(1, 1, 1, 1), Call("glVertex3f", 5, 1, 0), Call("glVertex3f", 5, 0.8f, 0), Color(half, half, half, 1),
        Call("glVertex3f", 5, 3, 0), Call("glVertex3f", 5, 3.2f, 0), "glEnd", "glPointSize 6", "glBegin 0",
        Color(0, 102.0f / 255.0f, 0, 1), Call("glVertex3f", 5, 1, 0), Color(0, 102.0f / 255.0f, 0, 1),
        Call("glVertex3f", 5, 3, 0), "glEnd", "glPopAttrib"};
    EXPECT_EQ(expected, r.gl.Calls());
    EXPECT_EQ(127, int(std::uint8_t(255.0f / 255.0f * 0.5f * 255.0f)));
}

TEST(RotationalDebugView, TheRadialFieldExchangesThePlaneCoordinates)
{
    Recorded r;
    auto field = OneNailField();
    qnvSurfaceElementList& nail = field->axialNails->GetNail(0);
    nail.clear();
    nail.push_back(Element(1.0f, -1.0f, 0.0f, 1));
    nail.push_back(Element(4.0f, 0.0f, 1.0f, 1));
    DrawRadialDebug(*field->axialNails, {0, 0, 255, 255}, {255, 255, 255, 255});
    const std::vector<std::string> vertices = r.gl.CallsOf("glVertex3f");
    // Two interval ends, two ticks of two vertices each and two points make 8. Entries 2 and 3 are
    // the first tick, 4 and 5 the second.
    ASSERT_EQ(8u, vertices.size());
    EXPECT_EQ(Call("glVertex3f", 1, 2, 0), vertices[0]);
    EXPECT_EQ(Call("glVertex3f", 4, 2, 0), vertices[1]);
    // (h, c) to (h + w L, c + u L): the first normal points along -u.
    EXPECT_EQ(Call("glVertex3f", 1, 1.8f, 0), vertices[3]);
    // The second normal points along the nail, so its tick lengthens the height from 4 to 4.2,
    // which is the x coordinate here, and leaves y at 2.
    EXPECT_EQ(Call("glVertex3f", 4.2f, 2, 0), vertices[5]);
    EXPECT_EQ(Color(0, 0, 1, 1), r.gl.CallsOf("glColor4f")[0]);
}

TEST(RotationalDebugView, ABrokenNailGetsTheMarkerAndANormalWithoutDirectionNoTick)
{
    Recorded r;
    auto field = OneNailField();
    qnvSurfaceElementList& nail = field->radialNails->GetNail(0);
    nail.clear();
    // Three entries cannot be paired into intervals. The nail then gets only a very short, wide
    // line at height 0, with no interval, ticks or points, and the line width goes back to 1
    // afterwards.
    for (const float h : {1.0f, 2.0f, 3.0f})
        nail.push_back(Element(h, 0.0f, 1.0f, 1));
    DrawAxialDebug(*field->radialNails, {255, 0, 0, 255}, {255, 255, 255, 255});
    const std::vector<std::string> expected = {
        "glPushAttrib 8264", "glDisable 2896", "glLineWidth 1", "glPointSize 4", Color(1, 0, 0, 1), "glLineWidth 5",
        "glBegin 1", Call("glVertex3f", 5, 0, 0), Call("glVertex3f", 5.0001f, 1e-4f, 0), "glEnd", "glLineWidth 1",
        "glPopAttrib"};
    EXPECT_EQ(expected, r.gl.Calls());

    r.gl.ClearCalls();
    nail.clear();
    // A zero normal gives no direction for a tick, but the entry still counts as an interval end
    // and as a point.
    nail.push_back(Element(1.0f, 0.0f, 0.0f, 1));
    nail.push_back(Element(3.0f, 0.0f, 1.0f, 1));
    DrawAxialDebug(*field->radialNails, {255, 0, 0, 255}, {255, 255, 255, 255});
    // Two interval ends, one tick, two points.
    EXPECT_EQ(4u + 2u, r.gl.CallsOf("glVertex3f").size());
}

TEST(RotationalDebugView, AClipRangeWithoutNailsLeavesOnlyTheStateCalls)
{
    const ScopedSetting<bool> clip(&qnvEngineDebug::m_ClipDisplay, true);
    // Both nails, at 5 and 2, lie below the lower limit of 100, so neither field has anything to
    // draw.
    const ScopedSetting<float> lo(&qnvEngineDebug::m_DisplayMinX, 100.0f);
    const ScopedSetting<float> lo2(&qnvEngineDebug::m_DisplayMinY, 100.0f);
    Recorded r;
    auto field = OneNailField();
    qnvRotationalFieldDebugView(*field, 0).Draw();
    // Axis 0 needs no rotation, so none appears between the matrix push and pop. The two equal
    // inner blocks are the two nail fields, each restoring its own attributes.
    const std::vector<std::string> expected = {"glPushAttrib 8264", "glDisable 2896", "glLineWidth 1",
                                               "glPushMatrix",      "glPushAttrib 8264", "glDisable 2896",
                                               "glLineWidth 1",     "glPointSize 4",   "glPopAttrib",
                                               "glPushAttrib 8264", "glDisable 2896",   "glLineWidth 1",
                                               "glPointSize 4",     "glPopAttrib",      "glPopMatrix",
                                               "glPopAttrib"};
    EXPECT_EQ(expected, r.gl.Calls());
}

TEST(RotationalDebugView, TheAxesRotateIntoTheTurningPlaneAndARefusedAxisLeavesTheStacks)
{
    // Clipping away both fields leaves the test with the axis handling alone.
    const ScopedSetting<bool> clip(&qnvEngineDebug::m_ClipDisplay, true);
    const ScopedSetting<float> lo(&qnvEngineDebug::m_DisplayMinX, 100.0f);
    const ScopedSetting<float> lo2(&qnvEngineDebug::m_DisplayMinY, 100.0f);
    auto field = OneNailField();
    {
        Recorded r;
        qnvRotationalFieldDebugView(*field, 1).Draw();
        EXPECT_EQ(std::vector<std::string>{"glRotatef 90 0 0 1"}, r.gl.CallsOf("glRotatef"));
    }
    {
        Recorded r;
        qnvRotationalFieldDebugView(*field, 2).Draw();
        EXPECT_EQ(std::vector<std::string>{"glRotatef -90 0 1 0"}, r.gl.CallsOf("glRotatef"));
    }
    Recorded r;
    // The depths are noted before drawing, so the later checks compare against the state found and
    // not against a fixed number.
    const std::size_t attributes = r.gl.attribStack.size();
    const int matrices = r.gl.matrixDepth;
    try
    {
        qnvRotationalFieldDebugView(*field, 3).Draw();
        // Records a failure without leaving the test, so the stack checks below still run.
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(L"Unknown turning-axis in qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem!",
                  e.GetMessage());
    }
    // Whatever was pushed before the exception must have been popped on its way out. Even a fully
    // clipped field sets the point size, so the absence of that call shows that neither field was
    // started.
    EXPECT_EQ(attributes, r.gl.attribStack.size());
    EXPECT_EQ(matrices, r.gl.matrixDepth);
    // Nothing of a field was drawn.
    EXPECT_TRUE(r.gl.CallsOf("glPointSize").empty());
}
} // namespace rotational_debug_view_test
