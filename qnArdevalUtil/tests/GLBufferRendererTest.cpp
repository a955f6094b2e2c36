/*
 * Checks how qnGLBufferRenderer uploads triangle and line groups into GL buffers and draws them,
 * mostly by comparing the exact list of recorded GL calls. Data goes in through SetTriangles or
 * SetLines, which fill a group's vertex buffer and, for indexed data, its index buffer; the group
 * found by its id then issues the draw. Buffers belong to a resource manager, which has to be set
 * first, and the GL work runs while a ScopedLock is held. Tests clear the recorded calls between
 * phases, so each list covers one phase. The last test draws into a real offscreen context and
 * reads the pixels back.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gl_buffer_renderer_test
{

namespace GLBufferRendererTest
{
using namespace ArdevalUtil;
using GL = qnGLFunctions;

// Turns the outcome into a string, so one comparison covers both whether something was thrown and
// its text. Only qnException is caught; an unrelated exception leaves the helper and fails the
// test.
std::string BufferThrown(const std::function<void()>& action)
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

// Makes vertices that differ only in x, which is their index; all are red and opaque with the
// normal along +Z. One vertex takes 40 bytes, which explains the upload sizes expected below: 12
// vertices give 480 bytes and 4 give 160.
std::vector<qnvTriangleVertex> BufferVertices(std::size_t count)
{
    std::vector<qnvTriangleVertex> vertices(count);
    for (std::size_t k = 0; k < count; ++k)
    {
        vertices[k].color[0] = 1.0f;
        vertices[k].color[3] = 1.0f;
        vertices[k].position[0] = static_cast<float>(k);
        vertices[k].normal[2] = 1.0f;
    }
    return vertices;
}

// The calls of one triangle draw with the drawing pass's layout.
void DrawAll(qnGLBufferRenderer& renderer, std::int32_t groupId)
{
    qnGLBufferGroup* group = renderer.FindGroup(groupId);
    ASSERT_NE(nullptr, group);
    // The stride is 40 bytes, with the position at byte 16 after four colour floats, the colour at
    // 0 and the normal at 28 after three position floats. These offsets have to match the vertex
    // struct.
    group->DrawTriangles(40, 16, 0, 28);
}

// The pointer calls expected after binding the vertex buffer, in this order. The last number of
// each is the byte offset into the bound buffer, and the one before it the stride.
const std::vector<std::string> kPointers = {"glVertexPointer 3 5126 40 16", "glNormalPointer 5126 40 28",
                                            "glColorPointer 4 5126 40 0"};

// A recording GL, selected, with a resource manager and a renderer over it.
struct RecordedBuffers
{
    // The lock is taken in the body, when the recording GL and the other members already exist.
    RecordedBuffers()
    {
        lock.reset(new GL::ScopedLock());
        renderer.SetResourceManager(&manager);
    }
    // The groups are cleared while the lock is held and the manager is alive, so their buffers can
    // still be deleted through GL. Only then is the lock given up.
    ~RecordedBuffers()
    {
        renderer.Clear();
        lock.reset();
    }

    // Declared first and so destroyed last: the lock, the manager and the renderer are gone before
    // the GL they work on.
    gltest::RecordingGL gl;
    std::unique_ptr<GL::ScopedLock> lock;
    // Has to stay above the renderer, which holds a pointer to it and is destroyed first.
    qnGLResourceManager manager;
    qnGLBufferRenderer renderer;
};

TEST(GLBufferRenderer, UnindexedTrianglesUploadAndDrawArrays)
{
    RecordedBuffers r;
    // Looking up an unknown id returns null; the upload below is what creates the group.
    EXPECT_EQ(nullptr, r.renderer.FindGroup(12));
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(12);
    r.renderer.SetTriangles(12, vertices.data(), vertices.size(), false, nullptr, 0, nullptr);
    // The creation binds the new name once (the resource manager's step).
    EXPECT_EQ((std::vector<std::string>{"glGenBuffers 1", "glBindBuffer 34962 1", "glBindBuffer 34962 1",
                                        "glBufferData 34962 480 35044", "glBindBuffer 34962 0"}),
              r.gl.Calls());
    qnGLBufferGroup* group = r.renderer.FindGroup(12);
    ASSERT_NE(nullptr, group);
    EXPECT_NE(r.renderer.GetTriangleGroups().end(), r.renderer.GetTriangleGroups().find(12));
    // Without indices the count is the number of vertices; in the indexed tests it is the number
    // of indices.
    EXPECT_EQ(12u, group->count);
    EXPECT_FALSE(group->HasIndexBuffer());
    EXPECT_EQ(1, r.manager.GetVBOCount());

    r.gl.ClearCalls();
    DrawAll(r.renderer, 12);
    std::vector<std::string> expected = {"glBindBuffer 34962 1"};
    expected.insert(expected.end(), kPointers.begin(), kPointers.end());
    expected.push_back("glDrawArrays 4 0 12");
    EXPECT_EQ(expected, r.gl.Calls());
}

TEST(GLBufferRenderer, IndexedTrianglesDrawRangeElements)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(4);
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 3, 0};
    // Four vertices shared by two triangles: 4 * 40 = 160 bytes of vertices and 6 * 4 = 24 bytes
    // of indices.
    r.renderer.SetTriangles(3, vertices.data(), vertices.size(), true, indices.data(), indices.size(), nullptr);
    // Both names are generated before anything is uploaded, 1 for vertices and 2 for indices. Each
    // upload then binds its target, fills it and binds 0 again, so no buffer stays bound after the
    // update.
    EXPECT_EQ((std::vector<std::string>{"glGenBuffers 1", "glBindBuffer 34962 1", "glGenBuffers 1",
                                        "glBindBuffer 34962 2", "glBindBuffer 34962 1",
                                        "glBufferData 34962 160 35044", "glBindBuffer 34962 0",
                                        "glBindBuffer 34963 2", "glBufferData 34963 24 35044",
                                        "glBindBuffer 34963 0"}),
              r.gl.Calls());
    const qnGLBufferGroup* group = r.renderer.FindGroup(3);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(6u, group->count);
    EXPECT_TRUE(group->HasIndexBuffer());
    EXPECT_EQ(2, r.manager.GetVBOCount());

    r.gl.ClearCalls();
    DrawAll(r.renderer, 3);
    std::vector<std::string> expected = {"glBindBuffer 34962 1"};
    expected.insert(expected.end(), kPointers.begin(), kPointers.end());
    // The index buffer is bound last, before the draw, because the final 0 of glDrawRangeElements
    // is an offset into it and not an address.
    expected.push_back("glBindBuffer 34963 2");
    expected.push_back("glDrawRangeElements 4 0 5 6 5125 0");
    EXPECT_EQ(expected, r.gl.Calls());
}

TEST(GLBufferRenderer, LinesDrawWithoutNormals)
{
    RecordedBuffers r;
    qnvLineVertex vertices[3] = {};
    const std::uint32_t indices[] = {0, 1, 1, 2};
    // A line vertex takes 28 bytes, a colour and a position without a normal. The uploads are
    // therefore 3 * 28 = 84 bytes, 4 * 4 = 16 bytes of indices, and 2 * 28 = 56 bytes for the
    // second group.
    r.renderer.SetLines(20, vertices, 3, true, indices, 4);
    r.renderer.SetLines(21, vertices, 2, false, nullptr, 0);
    EXPECT_NE(r.renderer.GetLineGroups().end(), r.renderer.GetLineGroups().find(20));
    EXPECT_TRUE(r.renderer.GetTriangleGroups().empty());
    EXPECT_EQ((std::vector<std::string>{"glBufferData 34962 84 35044", "glBufferData 34963 16 35044",
                                        "glBufferData 34962 56 35044"}),
              r.gl.CallsOf("glBufferData"));
    r.gl.ClearCalls();
    // The arrays are enabled once around both draws. Group 20 owns the names 1 and 2, group 21
    // only 3, so the second draw needs no index buffer and uses glDrawArrays.
    r.renderer.EnableLineArrays();
    r.renderer.FindGroup(20)->DrawLines(28, 16, 0);
    r.renderer.FindGroup(21)->DrawLines(28, 16, 0);
    r.renderer.DisableLineArrays();
    // Disabling ends by binding 0 to both targets. Otherwise later code that passes plain memory
    // pointers would have them read as offsets into a buffer left bound.
    EXPECT_EQ((std::vector<std::string>{"glEnableClientState 32884", "glEnableClientState 32886",
                                        "glBindBuffer 34962 1", "glVertexPointer 3 5126 28 16",
                                        "glColorPointer 4 5126 28 0", "glBindBuffer 34963 2",
                                        "glDrawElements 1 4 5125 0", "glBindBuffer 34962 3",
                                        "glVertexPointer 3 5126 28 16", "glColorPointer 4 5126 28 0",
                                        "glDrawArrays 1 0 2", "glDisableClientState 32884",
                                        "glDisableClientState 32886", "glBindBuffer 34962 0",
                                        "glBindBuffer 34963 0"}),
              r.gl.Calls());
}

TEST(GLBufferRenderer, TriangleArraysEnableAndDisableInOrder)
{
    RecordedBuffers r;
    r.renderer.EnableTriangleArrays();
    r.renderer.DisableTriangleArrays();
    // The arrays are switched off in the order they were switched on, not in reverse, and the two
    // unbinds come last.
    EXPECT_EQ((std::vector<std::string>{"glEnableClientState 32884", "glEnableClientState 32885",
                                        "glEnableClientState 32886", "glDisableClientState 32884",
                                        "glDisableClientState 32885", "glDisableClientState 32886",
                                        "glBindBuffer 34962 0", "glBindBuffer 34963 0"}),
              r.gl.Calls());
}

TEST(GLBufferRenderer, AnEmptyUpdateReleasesOnlyAFilledGroup)
{
    RecordedBuffers r;
    // Makes an empty triangle group 7, so the update below meets an existing group that has no
    // buffers.
    r.renderer.ResetGroups(1, 7);
    // Hiding the group makes a reset visible: releasing a group sets it back to shown, so a flag
    // that is still false proves nothing was released.
    r.renderer.SetGroupVisibility(7, false);
    r.renderer.SetTriangles(7, nullptr, 0, false, nullptr, 0, nullptr);
    EXPECT_FALSE(r.renderer.FindGroup(7)->visible) << "an empty group is left alone";
    EXPECT_TRUE(r.gl.Calls().empty());

    const std::vector<qnvTriangleVertex> vertices = BufferVertices(4);
    const std::uint32_t indices[] = {0, 1, 2, 2, 3, 0};
    r.renderer.SetTriangles(7, vertices.data(), 4, true, indices, 6, nullptr);
    r.renderer.SetGroupVisibility(7, false);
    r.gl.ClearCalls();
    // The vertex pointer is valid but the count is 0; the count alone marks the update as empty.
    r.renderer.SetTriangles(7, vertices.data(), 0, false, nullptr, 0, nullptr);
    EXPECT_EQ((std::vector<std::string>{"glDeleteBuffers 1 1", "glDeleteBuffers 1 2"}), r.gl.Calls());
    const qnGLBufferGroup* group = r.renderer.FindGroup(7);
    // Releasing a filled group also undoes the hiding from above. The group itself stays in the
    // container, with no manager on its vertex buffer and a count of 0.
    EXPECT_TRUE(group->visible);
    EXPECT_EQ(0u, group->count);
    EXPECT_EQ(nullptr, group->vertexBuffer.GetManager());
    EXPECT_FALSE(group->HasIndexBuffer());
    EXPECT_EQ(0, r.manager.GetVBOCount());
}

TEST(GLBufferRenderer, UnknownGroupsThrowOnlyWithTheFlag)
{
    RecordedBuffers r;
    // By default an unknown id is ignored quietly, and neither call creates the group as a side
    // effect.
    EXPECT_EQ("(nothing thrown)", BufferThrown([&] { r.renderer.DeleteGroup(42); }));
    EXPECT_EQ("(nothing thrown)", BufferThrown([&] { r.renderer.SetGroupVisibility(42, false); }));
    EXPECT_EQ(nullptr, r.renderer.FindGroup(42));
    r.renderer.SetThrowOnMissingGroup(true);
    EXPECT_EQ("ArdevalUtil::qnGLBufferManager::DeleteGroup: Group not found in the container!",
              BufferThrown([&] { r.renderer.DeleteGroup(42); }));
    EXPECT_EQ("ArdevalUtil::qnGLBufferManager::UpdateGroupVisibility: Group not found in the container!",
              BufferThrown([&] { r.renderer.SetGroupVisibility(42, false); }));
    EXPECT_EQ("ArdevalUtil::qnGLBufferManager::updateGroup: Unknown primitives type",
              BufferThrown([&] { r.renderer.updateGroup(1, 2, 0, 40, nullptr, 0, 4, nullptr); }));
    // The refused calls, including the one with an unknown primitive type, fail before any GL call
    // and before a group is made.
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_EQ(nullptr, r.renderer.FindGroup(1));
}

TEST(GLBufferRenderer, ResetGroupsReleasesAndMakesEmptyGroups)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(3);
    r.renderer.SetTriangles(1, vertices.data(), 3, false, nullptr, 0, nullptr);
    qnvLineVertex line[2] = {};
    r.renderer.SetLines(2, line, 2, false, nullptr, 0);
    r.gl.ClearCalls();
    // Three groups of each kind are made from id 100: triangles get 100 to 102 and lines continue
    // with 103 to 105. The earlier groups 1 and 2 disappear and their buffers are deleted.
    r.renderer.ResetGroups(3, 100);
    EXPECT_EQ((std::vector<std::string>{"glDeleteBuffers 1 1", "glDeleteBuffers 1 2"}), r.gl.Calls());
    EXPECT_EQ(0, r.manager.GetVBOCount());
    std::vector<int> triangles, lines;
    for (const auto& group : r.renderer.GetTriangleGroups())
    {
        triangles.push_back(group.first);
        EXPECT_TRUE(group.second.visible);
        EXPECT_EQ(0u, group.second.count);
        EXPECT_EQ(nullptr, group.second.vertexBuffer.GetManager());
    }
    for (const auto& group : r.renderer.GetLineGroups())
    {
        lines.push_back(group.first);
        EXPECT_TRUE(group.second.visible);
        EXPECT_EQ(0u, group.second.count);
    }
    // Compared as sequences, so iterating over the groups also has to follow ascending ids.
    EXPECT_EQ((std::vector<int>{100, 101, 102}), triangles);
    EXPECT_EQ((std::vector<int>{103, 104, 105}), lines);
}

TEST(GLBufferRenderer, ASecondUploadReusesTheNames)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(4);
    const std::uint32_t indices[] = {0, 1, 2, 2, 3, 0};
    r.renderer.SetTriangles(1, vertices.data(), 4, true, indices, 6, nullptr);
    r.gl.ClearCalls();
    // The same vertices with only 3 indices: the index buffer is filled again with 3 * 4 = 12
    // bytes under its old name, and the count drops from 6 to 3.
    r.renderer.SetTriangles(1, vertices.data(), 4, true, indices, 3, nullptr);
    // No glGenBuffers and no glDeleteBuffers appear, as glBufferData replaces the contents of an
    // existing buffer, whatever its former size.
    EXPECT_EQ((std::vector<std::string>{"glBindBuffer 34962 1", "glBufferData 34962 160 35044",
                                        "glBindBuffer 34962 0", "glBindBuffer 34963 2",
                                        "glBufferData 34963 12 35044", "glBindBuffer 34963 0"}),
              r.gl.Calls());
    EXPECT_EQ(3u, r.renderer.FindGroup(1)->count);
    EXPECT_EQ(2, r.manager.GetVBOCount());
}

TEST(GLBufferRenderer, DeleteGroupEmptiesAndShows)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(3);
    r.renderer.SetTriangles(4, vertices.data(), 3, false, nullptr, 0, nullptr);
    // Hidden first, so that the check after the deletion can tell a restored flag from one that
    // was never changed.
    r.renderer.SetGroupVisibility(4, false);
    EXPECT_FALSE(r.renderer.FindGroup(4)->visible);
    r.gl.ClearCalls();
    r.renderer.DeleteGroup(4);
    EXPECT_EQ(std::vector<std::string>{"glDeleteBuffers 1 1"}, r.gl.Calls());
    // Deleting empties the group but keeps its entry, so the id can still be looked up afterwards.
    ASSERT_NE(nullptr, r.renderer.FindGroup(4));
    EXPECT_TRUE(r.renderer.FindGroup(4)->visible);
    EXPECT_EQ(0u, r.renderer.FindGroup(4)->count);
}

TEST(GLBufferRenderer, AGroupWithABufferRefusesToBeCopied)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(3);
    r.renderer.SetTriangles(4, vertices.data(), 3, false, nullptr, 0, nullptr);
    const qnGLBufferGroup& filled = *r.renderer.FindGroup(4);
    // A copy would give two owners to one GL name, and the first to release it would take the
    // buffer from the other. Copying is therefore refused once a buffer exists.
    EXPECT_EQ("ArdevalUtil::qnGLResource::ThrowNoCopyException: Error! It is not permitted to copy initialised "
              "qnGLResource as OpenGL does not support copying its objects",
              BufferThrown([&] { qnGLBufferGroup copy(filled); }));
    // An empty group holds no GL name, so copying it is allowed and gives another empty, visible
    // group.
    const qnGLBufferGroup empty;
    qnGLBufferGroup copy(empty);
    EXPECT_EQ(0u, copy.count);
    EXPECT_TRUE(copy.visible);
}

TEST(GLBufferRenderer, InvalidBuffersReportToTheirManager)
{
    gltest::RecordingGL gl;
    qnGLResourceManager manager;
    qnGLBufferRenderer renderer;
    renderer.SetResourceManager(&manager);
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(4);
    const std::uint32_t indices[] = {0, 1, 2, 2, 3, 0};
    {
        // This lock covers only the first upload. It ends with the block, before the context
        // changes, and a new one is taken for the second context.
        GL::ScopedLock lock;
        renderer.SetTriangles(1, vertices.data(), 4, true, indices, 6, nullptr);
    }
    // Another context selected: the manager's buffers are not its own.
    gl.NewContext();
    GL::ScopedLock lock;
    // With this policy the errors arrive as text lines that the capture collects, and the calls
    // carry on instead of throwing.
    manager.SetErrorPolicy(1);
    gltest::DebugCapture capture;
    gl.ClearCalls();
    renderer.SetTriangles(1, vertices.data(), 4, true, indices, 6, nullptr);
    // One line for the vertex buffer and one for the index buffer.
    EXPECT_EQ((std::vector<std::string>{"Error! Cannot allocate invalid qnGLBuffer",
                                        "Error! Cannot allocate invalid qnGLBuffer"}),
              capture.Lines());
    // A buffer that its manager considers invalid is first looked up with glIsBuffer. The
    // recording GL still knows both names, so each upload goes ahead after its error has been
    // reported.
    EXPECT_EQ((std::vector<std::string>{"glIsBuffer 1", "glBindBuffer 34962 1", "glBufferData 34962 160 35044",
                                        "glBindBuffer 34962 0", "glIsBuffer 2", "glBindBuffer 34963 2",
                                        "glBufferData 34963 24 35044", "glBindBuffer 34963 0"}),
              gl.Calls())
        << "GL still knows the names";
    EXPECT_EQ(6u, renderer.FindGroup(1)->count);

    capture.Clear();
    gl.ClearCalls();
    renderer.FindGroup(1)->DrawTriangles(40, 16, 0, 28);
    // Drawing reports the vertex and the index buffer once each as well, and the draw call is
    // still issued because GL knows the names.
    EXPECT_EQ((std::vector<std::string>{"Error! Cannot bind invalid qnGLBuffer",
                                        "Error! Cannot bind invalid qnGLBuffer"}),
              capture.Lines());
    EXPECT_EQ(1u, gl.CallsOf("glDrawRangeElements").size());

    // Names GL does not know: no bind, no upload, no draw.
    gl.buffers.clear();
    capture.Clear();
    gl.ClearCalls();
    renderer.SetTriangles(1, vertices.data(), 4, true, indices, 6, nullptr);
    // The earlier count of 6 has to be dropped when the upload fails; otherwise the next draw
    // would use buffers that do not exist.
    EXPECT_EQ(0u, renderer.FindGroup(1)->count) << "nothing reached a buffer";
    renderer.FindGroup(1)->DrawTriangles(40, 16, 0, 28);
    // Both lines come from the upload. The draw adds none, because a count of 0 ends it before it
    // tries to bind.
    EXPECT_EQ((std::vector<std::string>{"Error! Cannot allocate invalid qnGLBuffer",
                                        "Error! Cannot allocate invalid qnGLBuffer"}),
              capture.Lines());
    EXPECT_EQ((std::vector<std::string>{"glIsBuffer 1", "glIsBuffer 2"}), gl.Calls());
    // The policy is set to 0 before the buffers are released, while the lock is still held.
    manager.SetErrorPolicy(0);
    renderer.Clear();
}

TEST(GLBufferRenderer, CallerErrorsChangeNothing)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(3);
    // Each of these calls claims 2 or 3 elements but passes null for the data. The arguments are
    // checked before anything else happens, so no GL call is made and no empty group is left
    // behind.
    EXPECT_EQ("ArdevalUtil::qnGLBufferManager::updateGroup: No index data for a non-empty index count",
              BufferThrown([&] { r.renderer.SetTriangles(1, vertices.data(), 3, true, nullptr, 3, nullptr); }));
    EXPECT_EQ("ArdevalUtil::qnGLBufferManager::updateGroup: No vertex data for a non-empty group",
              BufferThrown([&] { r.renderer.SetTriangles(1, nullptr, 3, false, nullptr, 0, nullptr); }));
    qnvLineVertex line[2] = {};
    EXPECT_EQ("ArdevalUtil::qnGLBufferManager::updateGroup: No index data for a non-empty index count",
              BufferThrown([&] { r.renderer.SetLines(2, line, 2, true, nullptr, 2); }));
    EXPECT_TRUE(r.gl.Calls().empty());
    EXPECT_EQ(nullptr, r.renderer.FindGroup(1));
    EXPECT_EQ(nullptr, r.renderer.FindGroup(2));
}

// --- the mends ---

TEST(GLBufferRenderer, FewerIndicesThanVerticesDeclareTheWholeVertexRange)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(100);
    std::vector<std::uint32_t> indices;
    // Each pass adds one index from the top, one from the bottom and one from the middle. The 30
    // indices thus reach from 0 to 99, far beyond their own number.
    for (std::uint32_t k = 0; k < 10; ++k)
    {
        indices.push_back(99 - k);
        indices.push_back(k);
        indices.push_back(50 + k);
    }
    r.renderer.SetTriangles(1, vertices.data(), vertices.size(), true, indices.data(), indices.size(), nullptr);
    r.gl.ClearCalls();
    DrawAll(r.renderer, 1);
    // The declared range has to contain each index used. Its end of 99 comes from the 100
    // vertices; taken from the 30 indices it would be 29 and leave out most of them.
    EXPECT_EQ(std::vector<std::string>{"glDrawRangeElements 4 0 99 30 5125 0"}, r.gl.CallsOf("glDrawRange"));
}

TEST(GLBufferRenderer, ChangingFormGetsOrReleasesTheElementBuffer)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> twelve = BufferVertices(12);
    r.renderer.SetTriangles(1, twelve.data(), 12, false, nullptr, 0, nullptr);

    // Indices for the first time: a new element buffer holds them.
    r.gl.ClearCalls();
    const std::vector<qnvTriangleVertex> four = BufferVertices(4);
    const std::uint32_t indices[] = {0, 1, 2, 2, 3, 0};
    r.renderer.SetTriangles(1, four.data(), 4, true, indices, 6, nullptr);
    // Only the index buffer needs a new name, 2; the vertex buffer keeps name 1 and is filled
    // again with the smaller data.
    EXPECT_EQ(std::vector<std::string>{"glGenBuffers 1"}, r.gl.CallsOf("glGenBuffers"));
    EXPECT_EQ((std::vector<std::string>{"glBufferData 34962 160 35044", "glBufferData 34963 24 35044"}),
              r.gl.CallsOf("glBufferData"));
    r.gl.ClearCalls();
    DrawAll(r.renderer, 1);
    EXPECT_EQ(std::vector<std::string>{"glBindBuffer 34963 2"}, r.gl.CallsOf("glBindBuffer 34963"));
    EXPECT_EQ(std::vector<std::string>{"glDrawRangeElements 4 0 5 6 5125 0"}, r.gl.CallsOf("glDraw"));

    // No indices again: the element buffer goes.
    r.gl.ClearCalls();
    r.renderer.SetTriangles(1, twelve.data(), 12, false, nullptr, 0, nullptr);
    // Only the index buffer is deleted. The vertex buffer stays and takes the 12 vertices, so the
    // manager counts one buffer again.
    EXPECT_EQ(std::vector<std::string>{"glDeleteBuffers 1 2"}, r.gl.CallsOf("glDeleteBuffers"));
    EXPECT_FALSE(r.renderer.FindGroup(1)->HasIndexBuffer());
    EXPECT_EQ(1, r.manager.GetVBOCount());
    r.gl.ClearCalls();
    DrawAll(r.renderer, 1);
    EXPECT_EQ(std::vector<std::string>{"glDrawArrays 4 0 12"}, r.gl.CallsOf("glDraw"));
    // After the change back a draw must not touch the index buffer at all, because its name has
    // been deleted.
    EXPECT_TRUE(r.gl.CallsOf("glBindBuffer 34963").empty());
}

TEST(GLBufferRenderer, AGroupUploadedWithoutAContextIsNotDrawnAndRecovers)
{
    RecordedBuffers r;
    const std::vector<qnvTriangleVertex> vertices = BufferVertices(4);
    const std::uint32_t indices[] = {0, 1, 2, 2, 3, 0};
    // Without a context GL can hand out no names. The upload has to survive this without throwing
    // and leave a group with name 0 and a count of 0.
    r.gl.hasContext = false;
    r.renderer.SetTriangles(1, vertices.data(), 4, true, indices, 6, nullptr);
    // This pointer is used again after the second upload, so updating a group has to leave its
    // entry at the same address.
    qnGLBufferGroup* group = r.renderer.FindGroup(1);
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(0u, group->count);
    EXPECT_EQ(0u, group->vertexBuffer.GetName());
    EXPECT_FALSE(r.manager.IsInitialised());
    r.gl.ClearCalls();
    group->DrawTriangles(40, 16, 0, 28);
    // With name 0 bound, an offset such as 16 would be taken as an address in the program's own
    // memory, and the draw would read from there. The count of 0 prevents that.
    EXPECT_TRUE(r.gl.CallsOf("glVertexPointer").empty()) << "no pointer into client memory";
    EXPECT_TRUE(r.gl.CallsOf("glDraw").empty());

    r.gl.hasContext = true;
    r.gl.ClearCalls();
    r.renderer.SetTriangles(1, vertices.data(), 4, true, indices, 6, nullptr);
    // Both buffers get names now, although the group already existed: name 0 counts as not yet
    // created.
    EXPECT_EQ((std::vector<std::string>{"glGenBuffers 1", "glGenBuffers 1"}), r.gl.CallsOf("glGenBuffers"));
    EXPECT_EQ(6u, group->count);
    EXPECT_NE(0u, group->vertexBuffer.GetName());
    r.gl.ClearCalls();
    group->DrawTriangles(40, 16, 0, 28);
    EXPECT_EQ(std::vector<std::string>{"glDrawRangeElements 4 0 5 6 5125 0"}, r.gl.CallsOf("glDraw"));
}

// --- a real context ---

TEST(GLBufferRendererOSMesa, AGroupUploadedWithoutAContextIsDrawnOnceTheManagerIsValid)
{
    qnGLResourceManager manager;
    qnGLBufferRenderer renderer;
    renderer.SetResourceManager(&manager);
    qnvTriangleVertex vertices[3] = {};
    // A single triangle that covers the whole view from -1 to 1. Its long edge runs from (3, -1)
    // to (-1, 3) and passes exactly through the corner (1, 1).
    const float corners[3][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
    for (int k = 0; k < 3; ++k)
    {
        vertices[k].color[2] = 1.0f;
        vertices[k].color[3] = 1.0f;
        vertices[k].position[0] = corners[k][0];
        vertices[k].position[1] = corners[k][1];
        vertices[k].normal[2] = 1.0f;
    }
    const std::uint32_t indices[] = {0, 1, 2};
    // No context: buffers with the name 0 and nothing to draw.
    renderer.SetTriangles(1, vertices, 3, true, indices, 3, nullptr);
    ASSERT_NE(nullptr, renderer.FindGroup(1));
    EXPECT_EQ(0u, renderer.FindGroup(1)->count);
    EXPECT_FALSE(manager.IsInitialised());

    qnOffscreenGLContext context(32, 32);
    // Asserted rather than expected, because the GL calls below need a current context.
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        // Cleared to black, so any blue found later can only come from the triangle.
        GL::glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        GL::glClear(GL::GL_COLOR_BUFFER_BIT);
        renderer.EnableTriangleArrays();
        // The group still has the count 0 from the upload without a context, so this draw must
        // leave the picture black.
        renderer.FindGroup(1)->DrawTriangles(40, 16, 0, 28);
        renderer.DisableTriangleArrays();
        std::vector<std::uint8_t> pixels = context.ReadColor();
        // Each pixel takes four bytes with blue at offset 2, so p / 4 in the message is the index
        // of the pixel.
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_EQ(0, pixels[p + 2]) << "nothing is drawn at " << p / 4;

        EXPECT_NO_THROW(renderer.SetTriangles(1, vertices, 3, true, indices, 3, nullptr));
        const qnGLBufferGroup& group = *renderer.FindGroup(1);
        ASSERT_EQ(3u, group.count);
        // GL recognises a name as a buffer only after it has been bound once, so this also shows
        // that the uploads reached the real context.
        EXPECT_EQ(GL::GL_TRUE, GL::glIsBuffer(group.vertexBuffer.GetName()));
        EXPECT_EQ(GL::GL_TRUE, GL::glIsBuffer(group.indexBuffer.GetName()));
        renderer.EnableTriangleArrays();
        group.DrawTriangles(40, 16, 0, 28);
        renderer.DisableTriangleArrays();
        pixels = context.ReadColor();
        // All 32 * 32 = 1024 pixels have to be fully blue, which shows that the positions, colours
        // and indices were read from the right offsets.
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_EQ(255, pixels[p + 2]) << "the covering triangle is blue at " << p / 4;
        // The buffers are released while the context is current and the lock is held. The manager
        // and the renderer outlive the context here, so leaving this to their destructors would
        // come too late.
        renderer.Clear();
    }
    EXPECT_EQ(0, manager.GetVBOCount());
    context.Release();
}
} // namespace GLBufferRendererTest
} // namespace gl_buffer_renderer_test
