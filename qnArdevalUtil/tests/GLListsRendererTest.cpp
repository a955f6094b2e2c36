/*
 * Checks the display-list renderer and its list handles by what they send to GL. Most tests build
 * a RecordedLists, feed triangle or line groups to its renderer and compare the recorded call text
 * with an expected sequence, written out or built from VertexCalls. Names are handed out from 1 in
 * each fresh recording, so the expected names follow from the order of creation, and ClearCalls
 * cuts the setup out of the log before the step under test. Manager counts and group state are
 * checked beside the calls. The last test compiles and draws in a real offscreen context.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace gl_lists_renderer_test
{

namespace GLListsRendererTest
{
using namespace ArdevalUtil;
using GL = qnGLFunctions;

// Turns a failure into text, so that one EXPECT_EQ checks both that the action threw and what it
// said. Only misc::qnException is caught; another exception type passes through to the test
// framework.
std::string Thrown(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const misc::qnException& error)
    {
        return misc::WideToAnsi(error.GetMessage());
    }
    return "(nothing thrown)";
}

// Gives vertices that can be told apart in the call log: k = 2 yields colour 2 2.5 0.25 1,
// position 20 21 2 and normal 0 2 1. A vertex compiled out of order therefore changes the text.
qnvTriangleVertex ListVertex(float k)
{
    qnvTriangleVertex v{};
    v.color[0] = k;
    v.color[1] = k + 0.5f;
    v.color[2] = 0.25f;
    v.color[3] = 1.0f;
    v.position[0] = 10.0f * k;
    v.position[1] = 10.0f * k + 1.0f;
    v.position[2] = 2.0f;
    v.normal[0] = 0.0f;
    v.normal[1] = k;
    v.normal[2] = 1.0f;
    return v;
}

// The three calls that compile one vertex.
std::vector<std::string> VertexCalls(const qnvTriangleVertex& v)
{
    // Default stream formatting has to agree with the recording's to the character: ListVertex(1)
    // gives "glColor4fv 1 1.5 0.25 1", "glNormal3fv 0 1 1" and "glVertex3fv 10 11 2". The position
    // comes last because glVertex emits the vertex with the colour and normal current at that
    // moment.
    std::ostringstream color, normal, position;
    color << "glColor4fv " << v.color[0] << ' ' << v.color[1] << ' ' << v.color[2] << ' ' << v.color[3];
    normal << "glNormal3fv " << v.normal[0] << ' ' << v.normal[1] << ' ' << v.normal[2];
    position << "glVertex3fv " << v.position[0] << ' ' << v.position[1] << ' ' << v.position[2];
    return {color.str(), normal.str(), position.str()};
}

// A recording GL, selected, with a resource manager and a renderer over it.
struct RecordedLists
{
    RecordedLists()
    {
        // Taken in the body, when the recording and the other members already exist.
        lock.reset(new GL::ScopedLock());
        renderer.SetResourceManager(&manager);
    }
    ~RecordedLists()
    {
        // The lists are released while the lock is still held, so the deletions go to this
        // recording. The lock is then dropped before the manager and the recording are destroyed.
        renderer.Clear();
        lock.reset();
    }

    gltest::RecordingGL gl;
    std::unique_ptr<GL::ScopedLock> lock;
    // Declared before the renderer that points to it, and so destroyed after it.
    qnGLResourceManager manager;
    qnGLListsRenderer renderer;
};

// A missing group is an error for SetGroupVisibility by default, while DeleteGroup ignores it
// until SetThrowOnMissingGroup(true). None of the attempts reaches GL or creates group 42.
TEST(GLListsRenderer, UnknownGroupsThrowForVisibilityOnly)
{
    RecordedLists r;
    EXPECT_EQ("ArdevalUtil::qnGLListsManager::UpdateGroupVisibility: Group not found in the container!",
              Thrown([&] { r.renderer.SetGroupVisibility(42, false); }));
    EXPECT_EQ("(nothing thrown)", Thrown([&] { r.renderer.DeleteGroup(42); }));
    r.renderer.SetThrowOnMissingGroup(true);
    EXPECT_EQ("ArdevalUtil::qnGLListsManager::DeleteGroup: Group not found in the container!",
              Thrown([&] { r.renderer.DeleteGroup(42); }));
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_EQ(nullptr, r.renderer.FindGroup(42));
}

TEST(GLListsRenderer, IndexedTrianglesCompileInIndexOrder)
{
    RecordedLists r;
    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2), ListVertex(3)};
    // Two triangles over four vertices, with 2 and 0 used twice. Each use compiles the vertex
    // again, so the log holds 6 * 3 vertex calls plus 5 framing calls, 23 in all.
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 3, 0};
    r.renderer.SetTriangles(5, vertices.data(), vertices.size(), true, indices.data(), indices.size(), nullptr);
    std::vector<std::string> expected = {"glGenLists 1", "glNewList 1 4864", "glBegin 4"};
    for (const std::uint32_t index : indices)
        for (const std::string& call : VertexCalls(vertices[index]))
            expected.push_back(call);
    expected.push_back("glEnd");
    expected.push_back("glEndList");
    EXPECT_EQ(expected, r.gl.Calls());
    EXPECT_EQ(1, r.manager.GetListCount());
    ASSERT_NE(nullptr, r.renderer.FindGroup(5));
    EXPECT_EQ(1u, r.renderer.FindGroup(5)->list.GetName());

    // Not indexed: the vertices in order, indices or not.
    r.gl.ClearCalls();
    // The flag decides, not the pointer: six indices are passed, yet only the three counted
    // vertices are compiled, 9 vertex calls instead of 18. Group 5 still owns name 1, so the new
    // list gets 2.
    r.renderer.SetTriangles(6, vertices.data(), 3, false, indices.data(), indices.size(), nullptr);
    expected = {"glGenLists 1", "glNewList 2 4864", "glBegin 4"};
    for (std::size_t k = 0; k < 3; ++k)
        for (const std::string& call : VertexCalls(vertices[k]))
            expected.push_back(call);
    expected.push_back("glEnd");
    expected.push_back("glEndList");
    EXPECT_EQ(expected, r.gl.Calls());
}

TEST(GLListsRenderer, LinesCompileColourAndPosition)
{
    RecordedLists r;
    qnvLineVertex a{}, b{};
    a.color[0] = 1.0f;
    a.color[3] = 1.0f;
    a.position[0] = 3.0f;
    b.color[1] = 1.0f;
    b.color[3] = 1.0f;
    b.position[1] = 4.0f;
    const qnvLineVertex vertices[] = {a, b};
    // Reversed on purpose of the check: b has to come out before a, which an unindexed pass over
    // the vertices would not give. Line vertices send no normal, so there are two calls for each.
    const std::uint32_t indices[] = {1, 0};
    r.renderer.SetLines(9, vertices, 2, true, indices, 2);
    EXPECT_EQ((std::vector<std::string>{"glGenLists 1", "glNewList 1 4864", "glBegin 1", "glColor4fv 0 1 0 1",
                                        "glVertex3fv 0 4 0", "glColor4fv 1 0 0 1", "glVertex3fv 3 0 0", "glEnd",
                                        "glEndList"}),
              r.gl.Calls());
    // Triangle and line groups live in separate containers; a line group must not turn up among
    // the triangles.
    EXPECT_NE(r.renderer.GetLineGroups().end(), r.renderer.GetLineGroups().find(9));
    EXPECT_TRUE(r.renderer.GetTriangleGroups().empty());
}

TEST(GLListsRenderer, RecompilingReusesTheListName)
{
    RecordedLists r;
    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2)};
    r.renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
    r.gl.ClearCalls();
    // The group already holds name 1, so the second update compiles into it again: no glGenLists,
    // and the manager still counts one list.
    r.renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
    EXPECT_TRUE(r.gl.CallsOf("glGenLists").empty());
    EXPECT_EQ(std::vector<std::string>{"glNewList 1 4864"}, r.gl.CallsOf("glNewList"));
    EXPECT_EQ(1, r.manager.GetListCount());
}

TEST(GLListsRenderer, AnEmptyUpdateReleasesTheListOnlyWhenThereIsOne)
{
    RecordedLists r;
    // Makes triangle group 3 and line group 4, both visible and without a list. Group 3 is then
    // hidden so that the update's effect on the flag can be seen.
    r.renderer.ResetGroups(1, 3);
    r.renderer.SetGroupVisibility(3, false);
    // Null vertices are accepted here because the count is 0. With no list to release, the update
    // returns without touching the group, and it stays hidden.
    r.renderer.SetTriangles(3, nullptr, 0, false, nullptr, 0, nullptr);
    EXPECT_FALSE(r.renderer.FindGroup(3)->visible) << "a group without a list is left alone";
    EXPECT_TRUE(r.gl.Calls().empty());

    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2)};
    r.renderer.SetTriangles(3, vertices.data(), 3, false, nullptr, 0, nullptr);
    r.renderer.SetGroupVisibility(3, false);
    r.gl.ClearCalls();
    // The vertex pointer is valid this time; the zero count alone makes the update empty. Now
    // there is a list, so it is deleted, the name goes back to 0 and the hidden group becomes
    // visible again.
    r.renderer.SetTriangles(3, vertices.data(), 0, false, nullptr, 0, nullptr);
    EXPECT_EQ(std::vector<std::string>{"glDeleteLists 1 1"}, r.gl.Calls());
    EXPECT_TRUE(r.renderer.FindGroup(3)->visible);
    EXPECT_EQ(0u, r.renderer.FindGroup(3)->list.GetName());
    EXPECT_EQ(0, r.manager.GetListCount());
}

TEST(GLListsRenderer, ResetGroupsMakesTriangleThenLineGroups)
{
    RecordedLists r;
    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2)};
    r.renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
    r.gl.ClearCalls();
    // The arguments are the number of groups of each kind and the first id: 2 and 7 give triangles
    // 7 and 8, then lines from 7 + 2, that is 9 and 10. Group 1 is dropped along with its list.
    r.renderer.ResetGroups(2, 7);
    EXPECT_EQ(std::vector<std::string>{"glDeleteLists 1 1"}, r.gl.Calls()) << "the old list is released";
    std::vector<int> triangles, lines;
    for (const auto& group : r.renderer.GetTriangleGroups())
    {
        triangles.push_back(group.first);
        EXPECT_TRUE(group.second.visible);
        EXPECT_EQ(0u, group.second.list.GetName());
    }
    for (const auto& group : r.renderer.GetLineGroups())
    {
        lines.push_back(group.first);
        EXPECT_TRUE(group.second.visible);
        EXPECT_EQ(0u, group.second.list.GetName());
    }
    // The ids are compared in iteration order, so the containers must run through them in
    // ascending order.
    EXPECT_EQ((std::vector<int>{7, 8}), triangles);
    EXPECT_EQ((std::vector<int>{9, 10}), lines);
}

TEST(GLListsRenderer, DeleteGroupReleasesAndShows)
{
    RecordedLists r;
    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2)};
    r.renderer.SetTriangles(4, vertices.data(), 3, false, nullptr, 0, nullptr);
    r.renderer.SetGroupVisibility(4, false);
    r.gl.ClearCalls();
    // Deleting a group frees its list but keeps its entry: FindGroup still finds 4, and the
    // earlier hiding is undone.
    r.renderer.DeleteGroup(4);
    EXPECT_EQ(std::vector<std::string>{"glDeleteLists 1 1"}, r.gl.Calls());
    ASSERT_NE(nullptr, r.renderer.FindGroup(4));
    EXPECT_TRUE(r.renderer.FindGroup(4)->visible);
}

TEST(GLListsRenderer, ListsAndRangesCallAndSetTheBase)
{
    RecordedLists r;
    // Never given a manager or a name, so Release has nothing to delete.
    qnGLList empty;
    empty.Release();
    EXPECT_TRUE(r.gl.Calls().empty()) << "an empty handle calls nothing";

    qnGLList list;
    list.Initialise(&r.manager);
    // The handle does not create its name; the caller asks the manager for one and hands it over.
    // This takes name 1, and the range below takes 2, 3 and 4.
    list.SetName(r.manager.CreateList());
    qnGLListArray range;
    range.Initialise(&r.manager);
    range.Set(r.manager.CreateListArray(3), 3);
    r.gl.ClearCalls();
    list.Call();
    range.SetListBase();
    EXPECT_EQ((std::vector<std::string>{"glCallList 1", "glListBase 2"}), r.gl.Calls());
    r.gl.ClearCalls();
    list.Release();
    range.Release();
    // The range is deleted with one call carrying its first name and its size. The count then
    // returns to 0, and both handles have let go of their manager.
    EXPECT_EQ((std::vector<std::string>{"glDeleteLists 1 1", "glDeleteLists 2 3"}), r.gl.Calls());
    EXPECT_EQ(0, r.manager.GetListCount());
    EXPECT_EQ(nullptr, list.GetManager());
    EXPECT_EQ(nullptr, range.GetManager());
}

// Covers handles whose names were made in one context and are used in another. In creation order
// the group's list is 1, the single list 2 and the range 3 to 4.
TEST(GLListsRenderer, InvalidListsReportToTheirManager)
{
    gltest::RecordingGL gl;
    qnGLResourceManager manager;
    qnGLListsRenderer renderer;
    renderer.SetResourceManager(&manager);
    qnGLList list;
    qnGLListArray range;
    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2)};
    {
        // Scoped so that this lock ends before the next context is selected and locked.
        GL::ScopedLock lock;
        renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
        list.Initialise(&manager);
        list.SetName(manager.CreateList());
        range.Initialise(&manager);
        range.Set(manager.CreateListArray(2), 2);
    }
    // Another context selected: the manager's objects are not its own.
    gl.NewContext();
    GL::ScopedLock lock;
    // Under this policy the complaints arrive as the debug lines that the capture collects, and
    // execution goes on to the fallback being checked.
    manager.SetErrorPolicy(1);
    gltest::DebugCapture capture;
    gl.ClearCalls();
    renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
    // The same line appears twice for one update, so both entries are expected.
    EXPECT_EQ((std::vector<std::string>{"Error! Cannot compile invalid qnGLList",
                                        "Error! Cannot compile invalid qnGLList"}),
              capture.Lines());
    // The names are the other context's: a list of the same name here is
    // neither replaced nor called, and the triangles are drawn at once.
    EXPECT_TRUE(gl.CallsOf("glNewList").empty());
    EXPECT_TRUE(gl.CallsOf("glEndList").empty());
    // One glBegin with no glNewList around it shows that the triangles bypassed the list.
    EXPECT_EQ(1u, gl.CallsOf("glBegin").size());

    capture.Clear();
    gl.ClearCalls();
    list.Call();
    range.SetListBase();
    EXPECT_EQ((std::vector<std::string>{"Error! Cannot call invalid qnGLList",
                                        "Error! Cannot call glListBase on a base of the invalid qnGLListArray"}),
              capture.Lines());
    // The two handles differ: the single list makes no GL call at all, while the range asks GL
    // about its first name and, as that name is known here, still sets the base after reporting.
    EXPECT_EQ((std::vector<std::string>{"glIsList 3", "glListBase 3"}), gl.Calls());

    // Names GL does not know: nothing is called.
    gl.lists.clear();
    capture.Clear();
    gl.ClearCalls();
    list.Call();
    range.SetListBase();
    // The update falls back to direct drawing here too, which is why two compile errors follow the
    // two call errors.
    renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"Error! Cannot call invalid qnGLList",
                                        "Error! Cannot call glListBase on a base of the invalid qnGLListArray",
                                        "Error! Cannot compile invalid qnGLList",
                                        "Error! Cannot compile invalid qnGLList"}),
              capture.Lines());
    EXPECT_TRUE(gl.CallsOf("glCallList").empty());
    EXPECT_TRUE(gl.CallsOf("glListBase").empty());
    EXPECT_TRUE(gl.CallsOf("glNewList").empty()) << "drawn at once";
    EXPECT_EQ(1u, gl.CallsOf("glBegin").size());
    // The policy is put back before the cleanup, which ends the handles in three ways: Drop,
    // overwriting with an empty range, and Clear.
    manager.SetErrorPolicy(0);
    list.Drop();
    range.Set(0, 0);
    renderer.Clear();
    // Four names were counted: one for the group, one for the list, two for the range. Clear gives
    // back the group's one, so 3 remain, as neither Drop nor Set(0, 0) returns any.
    EXPECT_EQ(0, manager.GetListCount() - 3) << "the dropped handles kept their counts";
}

TEST(GLListsRenderer, CallerErrorsChangeNothing)
{
    RecordedLists r;
    const std::vector<qnvTriangleVertex> vertices = {ListVertex(0), ListVertex(1), ListVertex(2)};
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
    const std::uint32_t beyond[] = {0, 1, 3};
    EXPECT_EQ("ArdevalUtil::qnGLListsRenderer::SetTriangles: Vertex index beyond the vertices",
              Thrown([&] { r.renderer.SetTriangles(1, vertices.data(), 3, true, beyond, 3, nullptr); }));
    EXPECT_EQ("ArdevalUtil::qnGLListsRenderer::SetTriangles: No index data for a non-empty index count",
              Thrown([&] { r.renderer.SetTriangles(1, vertices.data(), 3, true, nullptr, 3, nullptr); }));
    // The counterpart of the accepted empty update: a null pointer is refused as soon as the count
    // is not 0.
    EXPECT_EQ("ArdevalUtil::qnGLListsRenderer::SetTriangles: No vertex data for a non-empty group",
              Thrown([&] { r.renderer.SetTriangles(1, nullptr, 3, false, nullptr, 0, nullptr); }));
    qnvLineVertex line[2] = {};
    const std::uint32_t lineBeyond[] = {0, 2};
    EXPECT_EQ("ArdevalUtil::qnGLListsRenderer::SetLines: Vertex index beyond the vertices",
              Thrown([&] { r.renderer.SetLines(2, line, 2, true, lineBeyond, 2); }));
    // Validation has to come before both the group's creation and the first GL call; otherwise a
    // refused update would leave an empty group or a half-compiled list behind.
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_EQ(nullptr, r.renderer.FindGroup(1));
    EXPECT_EQ(nullptr, r.renderer.FindGroup(2));
}

// --- a real context ---

TEST(GLListsRendererOSMesa, AGroupCompiledWithoutAContextCompilesOnceTheManagerIsValid)
{
    qnGLResourceManager manager;
    qnGLListsRenderer renderer;
    renderer.SetResourceManager(&manager);
    qnvTriangleVertex vertices[3] = {};
    // One oversized triangle covers the whole view: with GL's initial identity matrices the
    // visible square runs from -1 to 1, and the slanted edge x + y = 2 only touches its corner (1,
    // 1).
    const float corners[3][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
    for (int k = 0; k < 3; ++k)
    {
        vertices[k].color[1] = 1.0f;
        vertices[k].color[3] = 1.0f;
        vertices[k].position[0] = corners[k][0];
        vertices[k].position[1] = corners[k][1];
        vertices[k].normal[2] = 1.0f;
    }
    // No context: the list gets the name 0 and the primitives go nowhere.
    renderer.SetTriangles(1, vertices, 3, false, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, renderer.FindGroup(1));
    EXPECT_EQ(0u, renderer.FindGroup(1)->list.GetName());
    EXPECT_FALSE(manager.IsInitialised());

    qnOffscreenGLContext context(32, 32);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        // Same group and data as before. The 0 left by the first attempt must not count as a
        // reusable name, so a real one is created now that a context is current.
        EXPECT_NO_THROW(renderer.SetTriangles(1, vertices, 3, false, nullptr, 0, nullptr));
        const qnGLList& list = renderer.FindGroup(1)->list;
        ASSERT_NE(0u, list.GetName());
        EXPECT_TRUE(list.IsValid());
        EXPECT_EQ(GL::GL_TRUE, GL::glIsList(list.GetName()));
        GL::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT);
        renderer.FindGroup(1)->list.Call();
        const std::vector<std::uint8_t> pixels = context.ReadColor();
        // Four bytes to a pixel, so p + 1 is the green byte and p / 4 the pixel's number.
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_EQ(255, pixels[p + 1]) << "the covering triangle is green at " << p / 4;
        // Released while the context is current and locked; the count below shows nothing is left
        // before the context goes.
        renderer.Clear();
    }
    EXPECT_EQ(0, manager.GetListCount());
    context.Release();
}
} // namespace GLListsRendererTest
} // namespace gl_lists_renderer_test
