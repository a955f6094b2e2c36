/*
 * Checks a queue object that holds group deletions, visibility changes and GL names until they can
 * be carried out. The group test fills it through the Queue methods and flushes it into a
 * recording target, which shows order and duplicates. The name tests fill displayListNames and
 * bufferNames directly, then call the delete methods with no context, in a real offscreen context,
 * or against a scripted platform. The scripted entry points write to the shared g_deletions, which
 * the tests using them clear before they delete. The queue must be empty after a flush or delete,
 * whether or not anything reached a target or GL.
 */
#include "DiagnosticsTestSupport.h"

#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace DeferredRenderOperationsTest
{
using Ardeval::qnvDeferredRenderOperations;
using GL = ArdevalUtil::qnGLFunctions;

// Writes both kinds of call into one vector, so their order relative to each other can be compared
// as well.
struct RecordingTarget : ArdevalUtil::qnvAbstractRendererBase
{
    std::vector<std::string> calls;
    void SetGroupVisibility(std::int32_t id, bool visible) override
    {
        calls.push_back("visible " + std::to_string(id) + (visible ? " 1" : " 0"));
    }
    void DeleteGroup(std::int32_t id) override { calls.push_back("delete " + std::to_string(id)); }
};

TEST(DeferredRenderOperations, GroupOperationsAreDeliveredInQueueOrder)
{
    qnvDeferredRenderOperations lists;
    RecordingTarget target;
    // Flushing empty queues must make no call at all.
    lists.FlushGroupDeletions(&target);
    lists.FlushVisibilityChanges(&target);
    EXPECT_TRUE(target.calls.empty());

    // Id 7 is queued twice around 3, so a queue that sorted its ids or merged duplicates would
    // give a different list.
    lists.QueueGroupDeletion(7);
    lists.QueueGroupDeletion(3);
    lists.QueueGroupDeletion(7);
    // The same id is switched on and then off. Both changes must arrive, in this order, for the
    // group to end up hidden.
    lists.QueueVisibilityChange(5, 1);
    lists.QueueVisibilityChange(5, 0);
    // The deletions come first in the expected list because they are flushed first here, not
    // because they were queued first.
    lists.FlushGroupDeletions(&target);
    lists.FlushVisibilityChanges(&target);
    EXPECT_EQ((std::vector<std::string>{"delete 7", "delete 3", "delete 7", "visible 5 1", "visible 5 0"}),
              target.calls);
    EXPECT_TRUE(lists.groupDeletions.empty());
    EXPECT_TRUE(lists.visibilityChanges.empty());

    // Storage kept: the next id goes where the first one was.
    const std::int32_t* storage = lists.groupDeletions.data();
    // A cleared vector keeps its capacity, so adding one id does not reallocate and data() stays
    // the same.
    lists.QueueGroupDeletion(11);
    EXPECT_EQ(storage, lists.groupDeletions.data());

    // Without a target the ids are dropped unseen.
    target.calls.clear();
    // Id 11 from the storage check is still queued, so this flush does have something to drop.
    lists.FlushGroupDeletions(nullptr);
    lists.QueueVisibilityChange(1, 1);
    lists.FlushVisibilityChanges(nullptr);
    EXPECT_TRUE(lists.groupDeletions.empty());
    EXPECT_TRUE(lists.visibilityChanges.empty());
    EXPECT_TRUE(target.calls.empty());
}

TEST(DeferredRenderOperations, GLNamesAreReleasedInTheContextOrForgotten)
{
    // Without a context the names are forgotten without a GL call.
    {
        // This block has to run before the offscreen context is made current below, or the delete
        // calls would find a context.
        qnvDeferredRenderOperations lists;
        lists.QueueGroupDeletion(1);
        lists.displayListNames.push_back(1);
        lists.bufferNames.push_back(1);
        lists.DeleteDisplayLists();
        lists.DeleteBuffers();
        EXPECT_TRUE(lists.displayListNames.empty());
        EXPECT_TRUE(lists.bufferNames.empty());
    }

    ArdevalUtil::qnOffscreenGLContext context(16, 16);
    ASSERT_TRUE(context.MakeCurrent());
    {
        GL::ScopedLock lock;
        // glGenLists returns the first name of a contiguous range, or 0 on failure, so the second
        // list is first + 1.
        const GL::GLuint first = GL::glGenLists(2);
        ASSERT_NE(0u, first);
        for (GL::GLuint k = 0; k < 2; ++k)
        {
            GL::glNewList(first + k, 0x1300);
            GL::glEndList();
        }
        GL::GLuint buffers[2] = {0, 0};
        GL::glGenBuffers(2, buffers);
        // A generated name only becomes a buffer object when it is first bound. Without this loop
        // glIsBuffer would be false before the deletion too.
        for (GL::GLuint b : buffers)
            GL::glBindBuffer(0x8892, b);
        GL::glBindBuffer(0x8892, 0);

        qnvDeferredRenderOperations lists;
        // A name that is no list is skipped, not an error.
        lists.displayListNames = {first, first + 1000, first + 1};
        lists.bufferNames = {buffers[0], buffers[1]};
        lists.DeleteDisplayLists();
        EXPECT_TRUE(lists.displayListNames.empty());
        // The unknown name stands between the two real ones, so the check of first + 1 shows that
        // the loop went on past it.
        EXPECT_FALSE(GL::glIsList(first));
        EXPECT_FALSE(GL::glIsList(first + 1));

        const char* extensions = reinterpret_cast<const char*>(GL::glGetString(GL::GL_EXTENSIONS));
        // Without this extension name in the context's string, DeleteBuffers only has to empty its
        // list, so the checks on the buffer objects are left out.
        const bool vbo = extensions != nullptr && std::strstr(extensions, "GL_ARB_vertex_buffer_object") != nullptr;
        ASSERT_TRUE(GL::glIsBuffer(buffers[0]));
        lists.DeleteBuffers();
        EXPECT_TRUE(lists.bufferNames.empty());
        if (vbo)
        {
            EXPECT_FALSE(GL::glIsBuffer(buffers[0]));
            EXPECT_FALSE(GL::glIsBuffer(buffers[1]));
        }
    }
    context.Release();
}

namespace
{
// The buffer and list deletions a scripted loader hands out, as calls.
std::vector<std::string> g_deletions;

// One call gives one entry: three names in one call give "buffers 7 8 9", while three separate
// calls would give three entries.
void ScriptedDeleteBuffers(GL::GLsizei count, const GL::GLuint* names)
{
    std::string call = "buffers";
    for (GL::GLsizei k = 0; k < count; ++k)
        call += " " + std::to_string(names[k]);
    g_deletions.push_back(call);
}

// Answers yes for any name, so that a caller that did ask would go on to delete and leave a trace.
GL::GLboolean ScriptedIsList(GL::GLuint)
{
    g_deletions.push_back("isList");
    return 1;
}

void ScriptedDeleteLists(GL::GLuint name, GL::GLsizei)
{
    g_deletions.push_back("lists " + std::to_string(name));
}

template <typename F> ArdevalUtil::qnGLPlatform::Proc AsProc(F f)
{
    return reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(f);
}

constexpr unsigned kVersion = 0x1F02;
constexpr unsigned kExtensions = 0x1F03;
} // namespace

TEST(DeferredRenderOperations, WithoutAContextTheListNamesGoWithoutALookup)
{
    diagtest::ScriptedGLPlatform platform;
    // The entry points are present although the context is not, so an empty g_deletions cannot
    // come from functions that were not found.
    platform.hasContext = false;
    platform.entryPoints = {{"glIsList", AsProc(&ScriptedIsList)}, {"glDeleteLists", AsProc(&ScriptedDeleteLists)}};
    g_deletions.clear();
    qnvDeferredRenderOperations lists;
    lists.displayListNames = {4, 5};
    lists.DeleteDisplayLists();
    EXPECT_TRUE(lists.displayListNames.empty());
    EXPECT_EQ(0, platform.lookups);
    EXPECT_EQ(0, platform.getStringCalls);
    EXPECT_TRUE(g_deletions.empty());
}

TEST(DeferredRenderOperations, BuffersAreDeletedOnlyWhereTheExtensionIsNamedWhole)
{
    diagtest::GLReportPolicy quiet(0);
    struct Case
    {
        const char* version;
        const char* extensions;
        bool arbOnly;
        // Null means that no delete call may be recorded.
        const char* deletion;
    };
    // The second row has the wanted name only as the start of a longer one, which a plain
    // substring search would accept. The third has the extension but no version string. The last
    // offers only the entry point with the ARB suffix.
    const Case cases[] = {
        {"2.1 Scripted", "GL_EXT_texture3D GL_ARB_multitexture", false, nullptr},
        {"2.1 Scripted", "GL_ARB_vertex_buffer_objectX GL_EXT_texture3D", false, nullptr},
        {nullptr, "GL_ARB_vertex_buffer_object", false, nullptr},
        {"2.1 Scripted", "GL_EXT_texture3D GL_ARB_vertex_buffer_object", false, "buffers 7 8 9"},
        {"1.4 Scripted", "GL_ARB_vertex_buffer_object", true, "buffers 7 8 9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.extensions) + (c.version == nullptr ? " (no version)" : ""));
        // A new platform for each case keeps strings and entry points from carrying over to the
        // next row.
        diagtest::ScriptedGLPlatform platform;
        if (c.version != nullptr)
            platform.SetString(kVersion, c.version);
        platform.SetString(kExtensions, c.extensions);
        platform.entryPoints[c.arbOnly ? "glDeleteBuffersARB" : "glDeleteBuffers"] = AsProc(&ScriptedDeleteBuffers);
        g_deletions.clear();
        qnvDeferredRenderOperations lists;
        lists.bufferNames = {7, 8, 9};
        lists.DeleteBuffers();
        EXPECT_TRUE(lists.bufferNames.empty());
        if (c.deletion == nullptr)
            EXPECT_TRUE(g_deletions.empty());
        else
            EXPECT_EQ(std::vector<std::string>{c.deletion}, g_deletions) << "one call with all names";
    }
}
} // namespace DeferredRenderOperationsTest
