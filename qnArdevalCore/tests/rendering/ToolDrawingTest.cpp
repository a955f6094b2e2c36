// Mesh lists, immediate meshes and the tool: the call sequences through the
// recording loader, and the real pictures, lists and contexts through OSMesa.
#include "../EngineToolTestSupport.h"
#include "../ScopedSettingSupport.h"
#include "../SettingsTestSupport.h"
#include "GLTestSupport.h"

#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

#include <qnArdevalMath/Quaternion.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

namespace tool_drawing_test
{
using Ardeval::qnvColorData;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvOpenGLOutput;
using GL = ArdevalUtil::qnGLFunctions;
using settingstest::ScopedSetting;
using P = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Quaternion = MATH::Quaternion<float>;

// Decimal 3042, the form in which the recorded glEnable and glDisable texts show it.
constexpr unsigned kBlend = 0x0BE2;

// Writes the name and then each argument after a space, so a call without arguments is recorded as
// its bare name. The recorder is looked up at each call because the stubs are plain function
// pointers and carry no state. Numbers use the stream's default six significant digits, and the
// expected texts in the tests depend on that.
template <class... A> void Rec(const char* name, A... args)
{
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    gltest::ActiveRecorder()->Record(out.str());
}
void RecColor4ub(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    // Without the casts the stream would write the unsigned chars as characters, not as the
    // numbers the tests compare.
    Rec("glColor4ub", int(r), int(g), int(b), int(a));
}
void RecBlendFunc(unsigned s, unsigned d)
{
    Rec("glBlendFunc", s, d);
}
void RecDepthFunc(unsigned f)
{
    Rec("glDepthFunc", f);
}
void RecRotated(double a, double x, double y, double z)
{
    Rec("glRotated", a, x, y, z);
}
void RecTranslated(double x, double y, double z)
{
    Rec("glTranslated", x, y, z);
}
void RecPushMatrix()
{
    Rec("glPushMatrix");
}
void RecPopMatrix()
{
    Rec("glPopMatrix");
}
void RecColor3f(float r, float g, float b)
{
    Rec("glColor3f", r, g, b);
}
void RecPointSize(float s)
{
    Rec("glPointSize", s);
}

// The cast removes the compiler's check of the signature, so a stub must have the same parameters
// as the GL function under whose name it is entered.
template <typename F> ArdevalUtil::qnGLPlatform::Proc AsProc(F f)
{
    return reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(f);
}

// The recording loader with the calls of these drawings.
struct Recording
{
    Recording()
    {
        gl.AddStateCalls();
        gl.entryPoints["glColor4ub"] = AsProc(&RecColor4ub);
        gl.entryPoints["glBlendFunc"] = AsProc(&RecBlendFunc);
        gl.entryPoints["glDepthFunc"] = AsProc(&RecDepthFunc);
        gl.entryPoints["glRotated"] = AsProc(&RecRotated);
        gl.entryPoints["glTranslated"] = AsProc(&RecTranslated);
        gl.entryPoints["glPushMatrix"] = AsProc(&RecPushMatrix);
        gl.entryPoints["glPopMatrix"] = AsProc(&RecPopMatrix);
        gl.entryPoints["glColor3f"] = AsProc(&RecColor3f);
        gl.entryPoints["glPointSize"] = AsProc(&RecPointSize);
    }
    // Members are built from top to bottom and destroyed in reverse. The lock is therefore taken
    // when the policy and the loader exist, and goes before them. The constructor body fills the
    // entry points only after the lock is taken, but before a test can make its first drawing
    // call.
    gltest::PolicyScope policy{0};
    gltest::RecordingGL gl;
    GL::ScopedLock lock;
};

// Returns the output under its base type, which is how DrawTool is given it. The auto pointers
// take over both new objects, so the tests never delete them.
misc::qnAutoPointer<Ardeval::qnv3DOutput> NewOutput()
{
    return misc::qnAutoPointer<Ardeval::qnv3DOutput>(new qnvOpenGLOutput(
        nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(new Ardeval::qnvDeferredRenderOperations())));
}

// The number of normals sets the number of triangles, and corners are not shared: triangle 1 takes
// points 3, 4 and 5. There must be at least three points for each normal, or the indices run past
// the end. Normals are stored as given, zero or not of unit length, because the immediate drawing
// tests need such values.
cadcam::qnTMesh<float> Mesh(const std::vector<P>& points, const std::vector<P>& normals)
{
    cadcam::qnTMesh<float> mesh(measures::qnUnitsFactory::Millimeters);
    mesh.GetPoints() = points;
    auto& triangles = mesh.GetTriangles();
    triangles.resize(normals.size());
    for (std::size_t t = 0; t < normals.size(); ++t)
    {
        for (std::uint32_t k = 0; k < 3; ++k)
            triangles[t].indices[k] = std::uint32_t(3 * t + k);
        triangles[t].normal.x = normals[t].x;
        triangles[t].normal.y = normals[t].y;
        triangles[t].normal.z = normals[t].z;
    }
    return mesh;
}

// The index of the first call equal to the text, or -1.
int IndexOf(const std::vector<std::string>& calls, const std::string& text, int from = 0)
{
    // Compares the whole text, arguments included. The result counts from the start of the list
    // even when the search begins later, so results can be compared with each other as positions.
    for (int i = from; i < int(calls.size()); ++i)
        if (calls[i] == text)
            return i;
    return -1;
}

// Alpha 255 and 254 are neighbours, so the two halves pin the limit: 254 already counts as
// translucent.
TEST(ToolDrawing, SlotTwoBlendsAndIgnoresDepthOnlyForTranslucentColours)
{
    Recording r;
    ArdevalUtil::qnGLResourceManager manager;
    manager.Initialise();
    ArdevalUtil::qnGLList list;
    list.Prepare(&manager);
    qnvOpenGLOutput output(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(
                                        new Ardeval::qnvDeferredRenderOperations()));
    const std::string call = "glCallList " + std::to_string(list.GetName());

    // Drops the calls made while the list was prepared; otherwise front() would not be the colour
    // call of the drawing.
    r.gl.ClearCalls();
    output.DrawMeshList(list, qnvColorData(10, 20, 30, 255));
    std::vector<std::string> calls = r.gl.Calls();
    EXPECT_EQ(calls.front(), "glColor4ub 10 20 30 255") << "the colour before the push";
    EXPECT_TRUE(r.gl.CallsOf("glBlendFunc").empty());
    EXPECT_TRUE(r.gl.CallsOf("glDepthFunc").empty());
    EXPECT_EQ(IndexOf(calls, "glEnable 3042"), -1);
    EXPECT_NE(IndexOf(calls, call), -1);

    r.gl.ClearCalls();
    output.DrawMeshList(list, qnvColorData(10, 20, 30, 254));
    calls = r.gl.Calls();
    EXPECT_EQ(calls.front(), "glColor4ub 10 20 30 254");
    // Searched by prefix because the recorded text also carries the attribute mask. If there is no
    // push, the loop ends at size() and the assertion below stops the test.
    int push = 0;
    while (push < int(calls.size()) && calls[push].rfind("glPushAttrib", 0) != 0)
        ++push;
    ASSERT_LT(push, int(calls.size()));
    const int blend = IndexOf(calls, "glBlendFunc 770 771");
    const int enable = IndexOf(calls, "glEnable 3042");
    const int depth = IndexOf(calls, "glDepthFunc 519");
    const int mask = IndexOf(calls, "glDepthMask 0");
    const int called = IndexOf(calls, call);
    const int disable = IndexOf(calls, "glDisable 3042");
    const int pop = IndexOf(calls, "glPopAttrib");
    for (int at : {blend, enable, depth, mask, called, disable, pop})
        ASSERT_NE(at, -1);
    // The blend and depth changes must come after the push so that the pop undoes them, and before
    // the list call so that they act on it. The colour stands before the push, so the pop does not
    // take it back.
    EXPECT_TRUE(push < blend && blend < enable && enable < depth && depth < mask && mask < called &&
                called < disable && disable < pop);
    // The list is released while the recorder and its lock still exist.
    list.Release();
}

// Draws the same far list behind a nearer white triangle, first opaque and then translucent, and
// reads back both the picture and the GL state that the drawing leaves.
TEST(ToolDrawing, SlotTwoLeavesTheColourAndRestoresBlendAndDepth)
{
    constexpr int kSize = 16;
    ArdevalUtil::qnOffscreenGLContext context(kSize, kSize);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        ArdevalUtil::qnGLResourceManager manager;
        manager.Initialise();
        qnvOpenGLOutput output(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(
                                            new Ardeval::qnvDeferredRenderOperations()));
        // A far square over the whole view.
        const cadcam::qnTMesh<float> far =
            Mesh({P(-1, -1, 0.5f), P(3, -1, 0.5f), P(-1, 3, 0.5f)}, {P(0, 0, 1)});
        ArdevalUtil::qnGLList list;
        list.Prepare(&manager);
        // Compiled once before the loop. The colour is not part of the list but comes with each
        // DrawMeshList call, so one list serves both alpha values.
        output.CompileMeshList(far, list);
        for (const std::uint8_t alpha : {std::uint8_t(255), std::uint8_t(254)})
        {
            // Each pass sets its whole starting state again, so the second does not depend on what
            // the first left. The depth buffer is cleared too, since old depth values would decide
            // which surface wins.
            GL::glViewport(0, 0, kSize, kSize);
            GL::glClearColor(0, 0, 0, 1);
            GL::glClear(0x4000 | 0x0100);
            GL::glEnable(0x0B71);
            GL::glDepthFunc(0x0201);
            GL::glDepthMask(GL::GL_TRUE);
            GL::glDisable(kBlend);
            // A nearer white triangle in the depth buffer.
            GL::glColor3f(1, 1, 1);
            GL::glBegin(GL::GL_TRIANGLES);
            // The long edge x + y = 2 runs through the corner (1, 1), so this one triangle covers
            // the whole view from -1 to 1. With no matrix set, z -0.5 is nearer than the list's
            // 0.5.
            const float a[3] = {-1, -1, -0.5f}, b[3] = {3, -1, -0.5f}, c[3] = {-1, 3, -0.5f};
            GL::glVertex3fv(a);
            GL::glVertex3fv(b);
            GL::glVertex3fv(c);
            GL::glEnd();
            output.DrawMeshList(list, qnvColorData(0, 255, 0, alpha));
            GL::glFinish();
            const std::vector<std::uint8_t> pixels = context.ReadColor();
            // Four bytes per pixel: row 8, column 8 of 16 gives (8 * 16 + 8) * 4 = 544, the red
            // byte of the centre pixel.
            const std::size_t centre = ((kSize / 2) * kSize + kSize / 2) * 4;
            // Red tells the two surfaces apart: the nearer triangle is white, the list pure green.
            // Blending with alpha 254 leaves 255 * (1 - 254 / 255) = 1 of the white's red, hence
            // the limit of 3 and not an exact 0.
            if (alpha == 255)
                EXPECT_EQ(pixels[centre], 255) << "an opaque list stays behind the nearer one";
            else
                EXPECT_LT(pixels[centre], 3) << "a translucent list is drawn over everything";
            // Depth function, depth writes and blending must be back at the values set at the top
            // of the pass, while the current colour must still be the list's. Later drawing that
            // sets no colour of its own would inherit it.
            GL::GLint value = 0;
            GL::glGetIntegerv(0x0B74, &value);
            EXPECT_EQ(value, 0x0201) << "depth function";
            GL::GLboolean writes = 0;
            GL::glGetBooleanv(0x0B72, &writes);
            EXPECT_TRUE(writes);
            EXPECT_FALSE(GL::glIsEnabled(kBlend));
            float colour[4] = {0, 0, 0, 0};
            GL::glGetFloatv(0x0B00, colour);
            EXPECT_FLOAT_EQ(colour[1], 1.0f);
            EXPECT_FLOAT_EQ(colour[3], alpha / 255.0f);
        }
        list.Release();
    }
    // The inner block has ended by now, so the list, the manager and the lock were given up while
    // the context was still current.
    context.Release();
}

// Covers three sources of a normal: corners, none at all, and a stored one. The first triangle's
// edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0, 1). The second has its corners on
// one line, so no direction exists. The third stores (2, 0, 0), which is sent at unit length as
// (1, 0, 0).
TEST(ToolDrawing, ImmediateNormalsFromTheStoredOrTheCornerNormal)
{
    Recording r;
    const cadcam::qnTMesh<float> mesh = Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0),   // zero: from the corners
                                              P(0, 0, 0), P(1, 0, 0), P(2, 0, 0),   // zero and degenerate
                                              P(0, 0, 0), P(0, 1, 0), P(0, 0, 1)},  // stored, not unit
                                             {P(0, 0, 0), P(0, 0, 0), P(2, 0, 0)});
    qnvOpenGLOutput::DrawMeshImmediate(mesh);
    // Two normals for three triangles: the degenerate one sends none, yet its corners are still
    // among the nine vertices counted below.
    EXPECT_EQ(r.gl.CallsOf("glNormal3fv"), (std::vector<std::string>{"glNormal3fv 0 0 1", "glNormal3fv 1 0 0"}));
    EXPECT_EQ(r.gl.CallsOf("glVertex3fv").size(), 9u);
    const std::vector<std::string> calls = r.gl.Calls();
    EXPECT_EQ(calls.front(), "glBegin 4");
    EXPECT_EQ(calls.back(), "glEnd");
}

// A stored zero normal has no direction to scale to unit length, so it must give no line, although
// the corners of that triangle would yield a normal. The first half checks the recorded calls, the
// second the attribute stack and the error state of a real context.
TEST(ToolDrawing, ZeroNormalGivesNoNormalLineAndTheStateComesBack)
{
    const cadcam::qnTMesh<float> mesh =
        Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 0), P(3, 0, 0), P(0, 3, 0)}, {P(0, 0, 0), P(0, 0, 4)});
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowMeshNormals, true);
    ScopedSetting<bool> normalized(&qnvEngineDebug::m_NormalizedNormals, true);
    ScopedSetting<double> coefficient(&qnvEngineDebug::m_NormalizedNormalsCoefficient, 2.0);
    {
        Recording r;
        EXPECT_NO_THROW(qnvOpenGLOutput::DrawMeshImmediate(mesh));
        const std::vector<std::string> calls = r.gl.Calls();
        const int lines = IndexOf(calls, "glBegin 1");
        ASSERT_NE(lines, -1);
        const std::vector<std::string> line(calls.begin() + lines + 1, calls.end());
        // The one line belongs to the second triangle. It starts at the mean of the corners, (1,
        // 1, 0), and its normal (0, 0, 4) is brought to length 1 and multiplied by the coefficient
        // 2, so it ends at (1, 1, 2). Comparing everything after glBegin also shows that nothing
        // is drawn for the first triangle.
        EXPECT_EQ(line, (std::vector<std::string>{"glVertex3fv 1 1 0", "glVertex3fv 1 1 2", "glEnd",
                                                  "glPointSize 1"}));
    }
    ArdevalUtil::qnOffscreenGLContext context(8, 8);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        // The starting values differ, so two queries that wrote nothing could not pass as equal.
        GL::GLint before = -1, after = -2;
        GL::glGetIntegerv(0x0BB0, &before);
        {
            // The inner block ends this object before the second query, so the depth is compared
            // after its attributes have been popped.
            Ardeval::ScopedGLAttributes attributes;
            EXPECT_NO_THROW(qnvOpenGLOutput::DrawMeshImmediate(mesh));
        }
        GL::glGetIntegerv(0x0BB0, &after);
        EXPECT_EQ(before, after);
        EXPECT_EQ(GL::glGetError(), 0u) << "no call inside an open begin/end pair";
    }
    context.Release();
}

TEST(ToolDrawing, FrameRotationFromTheQuaternion)
{
    struct Case
    {
        Quaternion q;
        std::string rotation;
    };
    // The scalar part comes first, and the angle in degrees is twice its arc cosine: 1 gives 0, 0
    // gives 180, -1 gives 360 and 0.7071 gives 90. The first and third cases have a zero vector
    // part and so no axis of their own; z is expected there, never a zero axis.
    const Case cases[] = {
        {Quaternion(1, 0, 0, 0), "glRotated 0 0 0 1"},
        {Quaternion(0, 0, 0, 1), "glRotated 180 0 0 1"},
        {Quaternion(-1, 0, 0, 0), "glRotated 360 0 0 1"},
        {Quaternion(0.70710678f, 0.70710678f, 0, 0), "glRotated 90 1 0 0"},
    };
    for (const Case& c : cases)
    {
        // A new recorder for each case keeps the calls of earlier frames out of the exact
        // comparison.
        Recording r;
        qnvOpenGLOutput::MultiplyFrame(Frame(P(1, 2, 3), c.q));
        // GL multiplies each new matrix from the right, so with the translation sent first a point
        // is rotated about the frame's origin and then moved.
        EXPECT_EQ(r.gl.Calls(), (std::vector<std::string>{"glTranslated 1 2 3", c.rotation}));
    }
}

TEST(ToolDrawing, EachKindTakesItsColourAndEachListIsCompiledOnce)
{
    Recording r;
    ArdevalUtil::qnGLResourceManager manager;
    manager.Initialise();
    const Ardeval::qnvTool tool(enginetooltest::MakeGeneric(1, 1, 1, 1), 0, 20);
    const misc::qnAutoPointer<Ardeval::qnv3DOutput> output = NewOutput();
    const qnvColorData flute(1, 0, 0), shaft(2, 0, 0), arbor(3, 0, 0), holder(4, 0, 0);
    // The second pass must set the colours again but replay the lists: four lists are compiled and
    // eight calls made, two for each part.
    for (int pass = 0; pass < 2; ++pass)
        qnvOpenGLOutput::DrawTool(&manager, output, Frame(), tool, flute, shaft, arbor, holder);
    EXPECT_EQ(r.gl.CallsOf("glColor4ub"),
              (std::vector<std::string>{"glColor4ub 1 0 0 255", "glColor4ub 2 0 0 255", "glColor4ub 3 0 0 255",
                                        "glColor4ub 4 0 0 255", "glColor4ub 1 0 0 255", "glColor4ub 2 0 0 255",
                                        "glColor4ub 3 0 0 255", "glColor4ub 4 0 0 255"}));
    EXPECT_EQ(r.gl.CallsOf("glNewList").size(), 4u);
    EXPECT_EQ(r.gl.CallsOf("glCallList").size(), 8u);
    EXPECT_EQ(manager.GetListCount(), 4);
    for (const auto& element : tool.GetElements())
    {
        // After drawing, each element still refers to the output it was drawn with. It then gives
        // its list back while the manager and the recorder are alive.
        EXPECT_EQ(element->GetMeshRenderer().Get(), output.Get());
        element->ReleaseDisplayList();
    }
    // Every drawn element has its own matrix push and pop, 4 parts * 2 passes = 8, so a frame does
    // not leak into the next element.
    EXPECT_EQ(r.gl.CallsOf("glPushMatrix").size(), 8u);
    EXPECT_EQ(r.gl.CallsOf("glPopMatrix").size(), 8u);
}

// List names mean something only in the context that made them. A list prepared in the first
// context is drawn in the second, where the same number belongs to another list, so going by the
// number alone would draw the wrong thing.
TEST(ToolDrawing, InvalidListsAreReportedAndNotCalled)
{
    ArdevalUtil::qnOffscreenGLContext first(8, 8), second(8, 8);
    ArdevalUtil::qnGLResourceManager manager;
    ArdevalUtil::qnGLList list;
    ASSERT_TRUE(first.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.Initialise();
        list.Prepare(&manager);
    }
    first.Release();
    ASSERT_TRUE(second.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.SetErrorPolicy(1);
        gltest::PolicyScope global(1);
        // The second context's own list of the same name paints the view white.
        const GL::GLuint own = GL::glGenLists(1);
        // The picture check below rests on this match. With different names, a wrongly made call
        // would find no list and the view would stay black anyway.
        ASSERT_EQ(own, list.GetName());
        GL::glNewList(own, GL::GL_COMPILE);
        GL::glColor3f(1, 1, 1);
        GL::glBegin(GL::GL_TRIANGLES);
        const float a[3] = {-1, -1, 0}, b[3] = {3, -1, 0}, c[3] = {-1, 3, 0};
        GL::glVertex3fv(a);
        GL::glVertex3fv(b);
        GL::glVertex3fv(c);
        GL::glEnd();
        GL::glEndList();
        qnvOpenGLOutput output(nullptr, misc::qnAutoPointer<Ardeval::qnvDeferredRenderOperations>(
                                            new Ardeval::qnvDeferredRenderOperations()));
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(0x4000);
        settingstest::DebugCapture capture;
        output.DrawMeshList(list, qnvColorData(255, 255, 255));
        GL::glFinish();
        EXPECT_NE(capture.Text().find("Error! Cannot call invalid qnGLList"), std::string::npos) << capture.Text();
        EXPECT_EQ(capture.Text().find("CRITICALLY"), std::string::npos) << capture.Text();
        // The view was cleared to black and the other list paints all of it white, so a red byte
        // of 0 in the first pixel shows that it was not called.
        EXPECT_EQ(second.ReadColor()[0], 0) << "the other context's list of that name is not drawn";

        // Lists without a name, of this context's manager and of none: both texts.
        ArdevalUtil::qnGLResourceManager here;
        here.Initialise();
        here.SetErrorPolicy(1);
        // One list has a manager but was never prepared, the other has neither manager nor name.
        ArdevalUtil::qnGLList unnamed, unmanaged;
        unnamed.Initialise(&here);
        for (const ArdevalUtil::qnGLList* empty : {&unnamed, &unmanaged})
        {
            // Clears the text of the previous drawing, which holds the same messages and would
            // satisfy the searches below.
            capture.Clear();
            output.DrawMeshList(*empty, qnvColorData(255, 255, 255));
            const std::string text = capture.Text();
            const std::size_t invalid = text.find("Error! Cannot call invalid qnGLList");
            const std::size_t critical = text.find("Error! GL List is CRITICALLY invalid");
            EXPECT_NE(invalid, std::string::npos) << text;
            EXPECT_NE(critical, std::string::npos) << text;
            // npos is the largest size_t, so this comparison alone would pass if the second
            // message were absent; the two checks above rule that out.
            EXPECT_GT(critical, invalid) << text;
        }
        unnamed.Drop();
        GL::glDeleteLists(own, 1);
        manager.SetErrorPolicy(0);
    }
    second.Release();
    // The list's name belongs to the first context, so that one must be current again for the
    // release.
    ASSERT_TRUE(first.MakeCurrent());
    {
        GL::ScopedLock lock;
        list.Release();
    }
    first.Release();
}

// The pixel of a world point under the picture's orthographic view.
std::array<std::uint8_t, 3> PixelAt(const std::vector<std::uint8_t>& pixels, int width, int height, float x,
                                    float y)
{
    // The constants repeat the glOrtho limits of the picture test, x -10..10 and y -2..32, and
    // must change with them. Rows count from the top while y grows upwards, hence the flip. At 80
    // by 136 pixels the point (5, 15) gives column 60 and row 135 - 68 = 67. A point on the right
    // or upper limit already falls outside the picture.
    const int column = int((x + 10.0f) / 20.0f * float(width));
    const int row = height - 1 - int((y + 2.0f) / 34.0f * float(height));
    const std::size_t at = (std::size_t(row) * std::size_t(width) + std::size_t(column)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

TEST(ToolDrawing, ToolPictureShowsEachPartInItsColourAtBothFrames)
{
    // 80 / 20 and 136 / 34 are both 4, so a unit of the view is four pixels in either direction.
    constexpr int kWidth = 80, kHeight = 136;
    ArdevalUtil::qnOffscreenGLContext context(kWidth, kHeight);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        ArdevalUtil::qnGLResourceManager manager;
        manager.Initialise();
        // Flute r 1 over z 0..10, shaft r 2 over 10..20, holder r 3 over 20..30.
        const Ardeval::qnvTool tool(enginetooltest::MakeGeneric(1, 1, 0, 1), 0, 20);
        const misc::qnAutoPointer<Ardeval::qnv3DOutput> output = NewOutput();
        GL::glViewport(0, 0, kWidth, kHeight);
        GL::glMatrixMode(0x1701);
        GL::glLoadIdentity();
        GL::glOrtho(-10, 10, -2, 32, -50, 50);
        GL::glMatrixMode(0x1700);
        GL::glLoadIdentity();
        GL::glClearColor(0, 0, 0, 1);
        GL::glClear(0x4000 | 0x0100);
        GL::glEnable(0x0B71);
        // This tool has no arbor, so the grey should appear nowhere; DrawTool takes all four
        // colours regardless.
        const qnvColorData flute(220, 0, 0), shaft(0, 220, 0), arbor(90, 90, 90), holder(0, 0, 220);
        // The tool axis turned onto the view's y axis, once left and once right.
        const Quaternion up = Quaternion::FromAxisAngle(-90.0f, 1, 0, 0);
        std::vector<std::uint32_t> names;
        for (const float x : {-5.0f, 5.0f})
        {
            qnvOpenGLOutput::DrawTool(&manager, output, Frame(P(x, 0, 0), up), tool, flute, shaft, arbor, holder);
            EXPECT_EQ(manager.GetListCount(), 3) << "three lists, compiled at the first drawing";
            std::vector<std::uint32_t> now;
            for (const auto& element : tool.GetElements())
                now.push_back(element->GetDisplayListId());
            // The first pass stores the names and the second compares with them. The frame is
            // applied outside the lists, so the same three can be replayed at x = -5 and x = 5.
            if (names.empty())
                names = now;
            EXPECT_EQ(now, names) << "replayed, not compiled again";
        }
        GL::glFinish();
        const std::vector<std::uint8_t> pixels = context.ReadColor();
        context.WritePng("ToolDrawing.png");
        using Rgb = std::array<std::uint8_t, 3>;
        for (const float x : {-5.0f, 5.0f})
        {
            // Heights 5, 15 and 25 are the middles of the three parts, well away from the edges
            // where neighbouring colours meet.
            EXPECT_EQ(PixelAt(pixels, kWidth, kHeight, x, 5), (Rgb{220, 0, 0})) << x;
            EXPECT_EQ(PixelAt(pixels, kWidth, kHeight, x, 15), (Rgb{0, 220, 0})) << x;
            EXPECT_EQ(PixelAt(pixels, kWidth, kHeight, x, 25), (Rgb{0, 0, 220})) << x;
            // Beside the flute, within the shaft's radius: background.
            EXPECT_EQ(PixelAt(pixels, kWidth, kHeight, x + 1.6f, 5), (Rgb{0, 0, 0})) << x;
            EXPECT_EQ(PixelAt(pixels, kWidth, kHeight, x + 1.6f, 15), (Rgb{0, 220, 0})) << x;
        }
        // The axes lie 5 units to each side and the shaft's radius is 2, so this point is 3 units
        // clear of both.
        EXPECT_EQ(PixelAt(pixels, kWidth, kHeight, 0, 15), (Rgb{0, 0, 0})) << "between the two tools";
        // The elements hold their lists between drawings, so the manager's count falls to 0 only
        // once each has released its own.
        for (const auto& element : tool.GetElements())
            element->ReleaseDisplayList();
        EXPECT_EQ(manager.GetListCount(), 0);
    }
    context.Release();
}
} // namespace tool_drawing_test
