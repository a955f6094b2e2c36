/*
 * Checks how qnGLResourceManager creates, counts, queues and deletes OpenGL objects, and how its
 * handles refuse misuse. A typical test makes a qnOffscreenGLContext current, creates objects
 * under a GL::ScopedLock, then deletes them with or without that selection, or with another
 * context current. Results are read from two sides: the manager's own counts and pending queues,
 * and the Raw helpers, which ask the current context directly. Reports are collected by
 * gltest::DebugCapture or, under the throwing policy, arrive as exceptions. The order of scopes
 * matters throughout, because locals die in reverse order and the manager's destructor behaves
 * differently with a context selected, current or gone.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace gl_resource_manager_test
{

namespace GLResourceManagerTest
{
using ArdevalUtil::qnGLResourceManager;
using ArdevalUtil::qnOffscreenGLContext;
using GL = ArdevalUtil::qnGLFunctions;

// These texts are compared whole with captured lines, so a change of wording in the library has to
// be made here too.
const char* const kInvalidTexture = "Error! qnGLResourceManager is invalid, it cannot be used to create a 2D texture";
const char* const kInvalidVBO = "Error! qnGLResourceManager is invalid, it cannot be used to create a VBO";
const char* const kInvalidList = "Error! qnGLResourceManager is invalid, it cannot be used to create an OpenGL list";
const char* const kInvalidListArray =
    "Error! qnGLResourceManager is invalid, it cannot be used to create an array of OpenGL lists";

// The current context's own answers, past the layer.
bool RawIs(const char* name, unsigned object)
{
    using Is = unsigned char (*)(unsigned);
    // The address is looked up anew for each question, so it comes from the platform and context
    // in use at that moment. A missing entry point reads as "no such object", so an expected false
    // is only meaningful beside an expected true for the same function.
    const auto is = reinterpret_cast<Is>(ArdevalUtil::qnGLPlatform::Current().LoadAddress(name));
    return is != nullptr && is(object) != 0;
}

// A texture name is a texture once bound.
unsigned RawGenTexture()
{
    using Gen = void (*)(int, unsigned*);
    using Bind = void (*)(unsigned, unsigned);
    // The new texture stays bound when this returns, unlike the buffer made by RawGenBuffer.
    const ArdevalUtil::qnGLPlatform& gl = ArdevalUtil::qnGLPlatform::Current();
    unsigned name = 0;
    reinterpret_cast<Gen>(gl.LoadAddress("glGenTextures"))(1, &name);
    reinterpret_cast<Bind>(gl.LoadAddress("glBindTexture"))(0x0DE1, name);
    return name;
}

unsigned RawGenList()
{
    using Gen = unsigned (*)(int);
    using New = void (*)(unsigned, unsigned);
    using End = void (*)();
    const ArdevalUtil::qnGLPlatform& gl = ArdevalUtil::qnGLPlatform::Current();
    // One name is reserved, then an empty list is compiled into it. Going through the loader keeps
    // the list out of the manager's counts, so it can play the part of a foreign object.
    const unsigned name = reinterpret_cast<Gen>(gl.LoadAddress("glGenLists"))(1);
    reinterpret_cast<New>(gl.LoadAddress("glNewList"))(name, 0x1300);
    reinterpret_cast<End>(gl.LoadAddress("glEndList"))();
    return name;
}

unsigned RawGenBuffer()
{
    using Gen = void (*)(int, unsigned*);
    using Bind = void (*)(unsigned, unsigned);
    const ArdevalUtil::qnGLPlatform& gl = ArdevalUtil::qnGLPlatform::Current();
    unsigned name = 0;
    reinterpret_cast<Gen>(gl.LoadAddress("glGenBuffers"))(1, &name);
    // glIsBuffer denies a name that was generated but not yet bound, so the first bind turns it
    // into a buffer object. The second bind detaches it again without deleting it.
    reinterpret_cast<Bind>(gl.LoadAddress("glBindBuffer"))(0x8892, name);
    reinterpret_cast<Bind>(gl.LoadAddress("glBindBuffer"))(0x8892, 0);
    return name;
}

// Runs the action and hands back the exception's message as narrow text, so a test can compare it
// in one expression. Exceptions of other types pass through and fail the test.
std::string Thrown(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const misc::qnException& error)
    {
        // The code is checked here once for all callers: each expected programming error has to
        // carry code 0 as well as its text.
        EXPECT_EQ(0, error.GetCode());
        return misc::WideToAnsi(error.GetMessage());
    }
    // A text that matches no expected message, so a missing exception shows up as a readable
    // mismatch.
    return "(nothing thrown)";
}

TEST(GLResourceManager, ProgrammingErrorsThrowTheirTexts)
{
    // The test loader has to exist before the manager, which then initialises against what this
    // loader reports instead of an offscreen context.
    gltest::TestPlatform loader;
    qnGLResourceManager manager;
    manager.Initialise();
    EXPECT_TRUE(manager.IsInitialised());
    EXPECT_EQ("ArdevalUtil::qnGLResourceManager::Initialise: qnGLResourceManager already initialised",
              Thrown([&] { manager.Initialise(); }));

    // One handle goes through three attempts. The null manager is refused and leaves the handle
    // uninitialised, the next call succeeds, and the repeat with the same manager is refused for
    // being the second.
    ArdevalUtil::qnGLList list;
    EXPECT_EQ("ArdevalUtil::qnGLResource::Initialise: qnGLResource::Initialise: Error! qnGLResource requires valid "
              "instance of qnGLResourceManager for initialization",
              Thrown([&] { list.Initialise(nullptr); }));
    list.Initialise(&manager);
    // The comparison is letter for letter, spelling included, so this text and the library's can
    // only change together.
    EXPECT_EQ("ArdevalUtil::qnGLResource::Initialise: qnGLResource::Initialise: Error! It is not permitted to "
              "initialise the instance of qnGLResource which is alreudy initialised",
              Thrown([&] { list.Initialise(&manager); }));

    // The three handle types and the direct call to ThrowNoCopyException share one text. The throw
    // comes out of the copy constructor, so none of the copies below comes into being.
    const std::string noCopy = "ArdevalUtil::qnGLResource::ThrowNoCopyException: Error! It is not permitted to copy "
                               "initialised qnGLResource as OpenGL does not support copying its objects";
    EXPECT_EQ(noCopy, Thrown([&] { ArdevalUtil::qnGLList copy(list); }));
    ArdevalUtil::qnGLBuffer buffer;
    buffer.Initialise(&manager);
    EXPECT_EQ(noCopy, Thrown([&] { ArdevalUtil::qnGLBuffer copy(buffer); }));
    ArdevalUtil::qnGLListArray lists;
    lists.Initialise(&manager);
    EXPECT_EQ(noCopy, Thrown([&] { ArdevalUtil::qnGLListArray copy(lists); }));
    EXPECT_EQ(noCopy, Thrown([] { ArdevalUtil::qnGLResource::ThrowNoCopyException(); }));
    // The handles are emptied by hand while the manager is alive. Being declared after it, they
    // are also destroyed before it.
    list.Drop();
    buffer.Drop();
    lists.Release();
}

TEST(GLResourceManager, CopiesOfEmptyHandlesAreEmpty)
{
    // Copying is refused for initialised handles only. Setting the name 0 does not initialise the
    // handle, so it can still be copied and the copy has no manager and no name.
    ArdevalUtil::qnGLList list;
    list.SetName(0);
    const ArdevalUtil::qnGLList listCopy(list);
    EXPECT_EQ(nullptr, listCopy.GetManager());
    EXPECT_EQ(0u, listCopy.GetName());
    const ArdevalUtil::qnGLBuffer bufferCopy{ArdevalUtil::qnGLBuffer()};
    EXPECT_EQ(nullptr, bufferCopy.GetManager());
    EXPECT_EQ(0u, bufferCopy.GetName());
    const ArdevalUtil::qnGLListArray arrayCopy{ArdevalUtil::qnGLListArray()};
    EXPECT_EQ(nullptr, arrayCopy.GetManager());
    EXPECT_EQ(0u, arrayCopy.GetFirst());
}

TEST(GLResourceManager, WithoutAContextNothingIsCreated)
{
    // Pairs a creating call with the report it must cause, so one loop body covers the four kinds
    // of object.
    struct Case
    {
        const char* text;
        std::function<std::uint32_t(qnGLResourceManager&)> create;
    };
    const Case cases[] = {
        {kInvalidTexture, [](qnGLResourceManager& m) { return m.CreateTexture(); }},
        {kInvalidVBO, [](qnGLResourceManager& m) { return m.CreateVBO(); }},
        {kInvalidList, [](qnGLResourceManager& m) { return m.CreateList(); }},
        {kInvalidListArray, [](qnGLResourceManager& m) { return m.CreateListArray(4); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A fresh manager per case keeps the zero counts below from depending on the cases before
        // it.
        qnGLResourceManager manager;
        // Under policy 1 the refusal appears as a line in the debug output and the call returns 0,
        // where policy 2 would throw.
        manager.SetErrorPolicy(1);
        gltest::DebugCapture capture;
        EXPECT_EQ(0u, c.create(manager));
        EXPECT_EQ(std::vector<std::string>{c.text}, capture.Lines());
        // A refused creation must not leave the manager half set up: it stays uninitialised and
        // counts nothing.
        EXPECT_FALSE(manager.IsInitialised());
        EXPECT_EQ(0, manager.GetListCount());
        EXPECT_EQ(0, manager.GetVBOCount());
        EXPECT_EQ(0, manager.GetTextureCount());
    }
}

TEST(GLResourceManager, ObjectsAreMadeCountedAndDeletedInTheOwnerContext)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    qnGLResourceManager manager;
    // With the throwing policy a refusal would end the test at the creating call instead of
    // surfacing later as a zero name.
    manager.SetErrorPolicy(2);
    // The selection lasts for the whole test, which is why the deletions further down take effect
    // at once and bypass the queues.
    GL::ScopedLock lock;
    // The first objects of a fresh selection: the table is filled for the
    // validity test, and nothing is refused.
    const std::uint32_t texture = manager.CreateTexture();
    // Initialise is not called in this test. The first creation ties the manager to the current
    // context, which the IsValid check below confirms.
    const std::uint32_t vbo = manager.CreateVBO();
    const std::uint32_t list = manager.CreateList();
    const std::uint32_t range = manager.CreateListArray(3);
    EXPECT_TRUE(manager.IsValid());
    EXPECT_NE(0u, texture);
    EXPECT_NE(0u, vbo);
    EXPECT_NE(0u, list);
    EXPECT_NE(0u, range);
    // An array counts by its lists, not as one object: 1 single list + 3 in the range = 4.
    EXPECT_EQ(4, manager.GetListCount());
    EXPECT_EQ(1, manager.GetVBOCount());
    EXPECT_EQ(1, manager.GetTextureCount());
    EXPECT_TRUE(RawIs("glIsTexture", texture));
    EXPECT_TRUE(RawIs("glIsBuffer", vbo));
    // The range holds the names range, range + 1 and range + 2, so asking for the last one shows
    // that it was made in full length.
    EXPECT_TRUE(RawIs("glIsList", range + 2));

    manager.ReleaseTexture(texture);
    manager.DeleteVBO(vbo);
    manager.DeleteList(list);
    // The length has to be repeated here, as the name alone identifies just the first list. The
    // later look at range + 1 would catch a deletion that stopped after one.
    manager.DeleteListArray(range, 3);
    EXPECT_FALSE(RawIs("glIsTexture", texture));
    EXPECT_FALSE(RawIs("glIsBuffer", vbo));
    EXPECT_FALSE(RawIs("glIsList", list));
    EXPECT_FALSE(RawIs("glIsList", range + 1));
    EXPECT_EQ(0, manager.GetListCount() + manager.GetVBOCount() + manager.GetTextureCount());
    EXPECT_TRUE(manager.GetPendingLists().empty());
    EXPECT_TRUE(manager.GetPendingListRanges().empty());
    EXPECT_TRUE(manager.GetPendingVBOs().empty());
    EXPECT_TRUE(manager.GetPendingTextures().empty());
    context.Release();
}

TEST(GLResourceManager, ATextureReleasedWithNothingSelectedWaitsForItsContext)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    qnGLResourceManager manager;
    std::uint32_t texture = 0;
    {
        // The inner block ends the selection before the release below, while the context itself
        // stays current.
        GL::ScopedLock lock;
        texture = manager.CreateTexture();
    }
    manager.SetErrorPolicy(1);
    gltest::DebugCapture capture;
    manager.ReleaseTexture(texture);
    // Queueing is normal operation, not an error, so nothing may be reported even though policy 1
    // would write it.
    EXPECT_EQ("", capture.Text());
    ASSERT_EQ(1u, manager.GetPendingTextures().size());
    // The object outlives its release: it exists in OpenGL until DeletePendingObjects runs with
    // the owner context selected.
    EXPECT_TRUE(RawIs("glIsTexture", texture));
    {
        GL::ScopedLock lock;
        manager.DeletePendingObjects();
    }
    EXPECT_FALSE(RawIs("glIsTexture", texture));
    EXPECT_TRUE(manager.GetPendingTextures().empty());
    EXPECT_EQ("", capture.Text());
    context.Release();
}

TEST(GLResourceManager, DestructionReportsCountsLeftOver)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    gltest::DebugCapture capture;
    {
        // Declared before the manager and so destroyed after it: the manager's destructor runs
        // while the context is still selected.
        GL::ScopedLock lock;
        qnGLResourceManager manager;
        manager.CreateList();
        manager.CreateList();
        manager.CreateTexture();
        manager.SetErrorPolicy(1);
    }
    // Two lists and one texture were created and not deleted, hence 2, 0 and 1. The adjacent
    // literals join into a single line of output.
    EXPECT_EQ(std::vector<std::string>{"Error! Corresponding OpenGL objects should be deleted before deleting the "
                                       "qnGLResourceManager Remaining lists: 2 Remaining VBO: 0 Remaining 2D "
                                       "textures: 1"},
              capture.Lines());
    context.Release();
}

TEST(GLResourceManager, DestructionWithoutAUsableContextReportsTheQueues)
{
    gltest::DebugCapture capture;
    {
        // The manager is declared outside the block of its context and so outlives it. Its
        // destructor then has no context in which to work off the queues.
        qnGLResourceManager manager;
        {
            qnOffscreenGLContext context(64, 64);
            ASSERT_TRUE(context.MakeCurrent());
            std::uint32_t list = 0, range = 0, vbo = 0;
            {
                GL::ScopedLock lock;
                list = manager.CreateList();
                range = manager.CreateListArray(2);
                vbo = manager.CreateVBO();
                manager.CreateTexture();
            }
            // Without a selection these three go to the queues. Their counts drop right away,
            // although the objects have not been deleted.
            manager.DeleteList(list);
            manager.DeleteListArray(range, 2);
            manager.DeleteVBO(vbo);
        }
        manager.SetErrorPolicy(1);
    }
    // The first report covers what was not given back: the list, the array and the VBO are already
    // off the counts, so just the texture remains. The second covers the queues: 1 list, 1 array
    // (one entry whatever its length of 2) and 1 VBO. The texture was not released, so it is
    // missing there.
    EXPECT_EQ((std::vector<std::string>{"",
                                        "Error! Corresponding OpenGL objects should be deleted before deleting the "
                                        "qnGLResourceManager Remaining lists: 0 Remaining VBO: 0 Remaining 2D "
                                        "textures: 1",
                                        "Error! Delayed deletion of the OpenGL objects has failed Remaining lists: 1 "
                                        "Remaining arrays of lists: 1 Remaining VBO: 1 Remaining 2D textures: 0"}),
              capture.Lines());
}

TEST(GLResourceManager, DestructionUnderTheThrowingPolicyWritesItsReports)
{
    gltest::DebugCapture capture;
    {
        qnOffscreenGLContext context(64, 64);
        ASSERT_TRUE(context.MakeCurrent());
        GL::ScopedLock lock;
        qnGLResourceManager manager;
        manager.CreateList();
        // Even under policy 2 the destructor has to write its report, since an exception leaving a
        // destructor would by default terminate the program.
        manager.SetErrorPolicy(2);
    }
    EXPECT_EQ(std::vector<std::string>{"Error! Corresponding OpenGL objects should be deleted before deleting the "
                                       "qnGLResourceManager Remaining lists: 1 Remaining VBO: 0 Remaining 2D "
                                       "textures: 0"},
              capture.Lines());
}

TEST(GLResourceManager, DestructionDeletesTheQueuesInTheCurrentOwnerContext)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    std::uint32_t list = 0;
    {
        // The block exists to run the destructor while the context is current but not selected. It
        // has to make the selection itself, empty the queue and undo the selection again.
        qnGLResourceManager manager;
        {
            GL::ScopedLock lock;
            list = manager.CreateList();
        }
        manager.DeleteList(list);
        ASSERT_EQ(1u, manager.GetPendingLists().size());
        EXPECT_TRUE(RawIs("glIsList", list));
    }
    EXPECT_FALSE(RawIs("glIsList", list)) << "the destructor selected the current context";
    // The selection made by the destructor must not stay behind for the code that follows.
    EXPECT_FALSE(GL::IsContextSelected());
    context.Release();
}

TEST(GLResourceManager, ThrowingPolicyLeavesTheQueuesOfTheWrongContext)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    ASSERT_TRUE(a.MakeCurrent());
    qnGLResourceManager manager;
    std::uint32_t list = 0;
    {
        GL::ScopedLock lock;
        list = manager.CreateList();
    }
    manager.DeleteList(list);
    // The contexts are switched between two locks, so the next selection is made with b current
    // while the queued list belongs to a.
    ASSERT_TRUE(b.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.SetErrorPolicy(2);
        // A foreign context is no error here, even with the throwing policy: the call does nothing
        // and the entry stays queued until a is current again.
        EXPECT_NO_THROW(manager.DeletePendingObjects());
        EXPECT_EQ(1u, manager.GetPendingLists().size());
    }
    manager.SetErrorPolicy(0);
    ASSERT_TRUE(a.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.DeletePendingObjects();
    }
    EXPECT_TRUE(manager.GetPendingLists().empty());
    a.Release();
}

TEST(GLResourceManager, AnotherCurrentContextGetsNoObjectOfTheManager)
{
    struct Case
    {
        const char* text;
        std::function<std::uint32_t(qnGLResourceManager&)> create;
    };
    const Case cases[] = {
        {kInvalidTexture, [](qnGLResourceManager& m) { return m.CreateTexture(); }},
        {kInvalidVBO, [](qnGLResourceManager& m) { return m.CreateVBO(); }},
        {kInvalidList, [](qnGLResourceManager& m) { return m.CreateList(); }},
        {kInvalidListArray, [](qnGLResourceManager& m) { return m.CreateListArray(2); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        qnOffscreenGLContext a(64, 64);
        qnOffscreenGLContext b(64, 64);
        ASSERT_TRUE(a.MakeCurrent());
        qnGLResourceManager manager;
        // Binds the manager to context a explicitly. Without this the first creation below would
        // initialise it in b and succeed.
        manager.Initialise();
        ASSERT_TRUE(b.MakeCurrent());
        manager.SetErrorPolicy(1);
        gltest::DebugCapture capture;
        {
            GL::ScopedLock lock;
            EXPECT_EQ(0u, c.create(manager));
        }
        EXPECT_EQ(std::vector<std::string>{c.text}, capture.Lines());
        EXPECT_EQ(0, manager.GetListCount() + manager.GetVBOCount() + manager.GetTextureCount());
        // B's name spaces are untouched: its first names are still free.
        EXPECT_FALSE(RawIs("glIsTexture", 1));
        EXPECT_FALSE(RawIs("glIsList", 1));
        EXPECT_FALSE(RawIs("glIsBuffer", 1));
        // This relies on a fresh context handing out names from 1, separately for each kind. Had
        // the manager created something in b, the next name would be 2. It also catches a name
        // that was generated but not bound, which glIsTexture and glIsBuffer would deny.
        EXPECT_EQ(1u, RawGenTexture());
        EXPECT_EQ(1u, RawGenList());
        EXPECT_EQ(1u, RawGenBuffer());
        b.Release();
    }
}

TEST(GLResourceManager, QueuesWaitForTheOwnerContextAndSpareTheOthers)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    ASSERT_TRUE(a.MakeCurrent());
    qnGLResourceManager manager;
    std::uint32_t list = 0, vbo = 0, texture = 0;
    {
        GL::ScopedLock lock;
        list = manager.CreateList();
        vbo = manager.CreateVBO();
        texture = manager.CreateTexture();
    }
    manager.DeleteList(list);
    manager.DeleteVBO(vbo);
    manager.ReleaseTexture(texture);

    ASSERT_TRUE(b.MakeCurrent());
    // These objects in b are made without the manager and carry the same numbers as the queued
    // ones of a. A deletion in the wrong context would therefore destroy them.
    const unsigned bList = RawGenList();
    const unsigned bBuffer = RawGenBuffer();
    const unsigned bTexture = RawGenTexture();
    // A precondition rather than a result: with different names, a deletion in the wrong context
    // would go unnoticed.
    ASSERT_EQ(list, bList) << "both contexts use the same first names";
    ASSERT_EQ(vbo, bBuffer);
    {
        GL::ScopedLock lock;
        manager.DeletePendingObjects();
        EXPECT_EQ(1u, manager.GetPendingLists().size());
        EXPECT_EQ(1u, manager.GetPendingVBOs().size());
        EXPECT_EQ(1u, manager.GetPendingTextures().size());
    }
    EXPECT_TRUE(RawIs("glIsList", bList));
    EXPECT_TRUE(RawIs("glIsBuffer", bBuffer));
    EXPECT_TRUE(RawIs("glIsTexture", bTexture));

    ASSERT_TRUE(a.MakeCurrent());
    {
        GL::ScopedLock lock;
        manager.DeletePendingObjects();
    }
    EXPECT_TRUE(manager.GetPendingLists().empty());
    EXPECT_TRUE(manager.GetPendingVBOs().empty());
    EXPECT_TRUE(manager.GetPendingTextures().empty());
    EXPECT_FALSE(RawIs("glIsList", list));
    EXPECT_FALSE(RawIs("glIsBuffer", vbo));
    EXPECT_FALSE(RawIs("glIsTexture", texture));
    // Back to b once more, to see that working off the queues in a did not touch the objects of
    // the same names here.
    ASSERT_TRUE(b.MakeCurrent());
    EXPECT_TRUE(RawIs("glIsList", bList));
    EXPECT_TRUE(RawIs("glIsBuffer", bBuffer));
    EXPECT_TRUE(RawIs("glIsTexture", bTexture));
    b.Release();
}

TEST(GLResourceManager, AReleaseWhileAnotherContextIsCurrentWaits)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    ASSERT_TRUE(a.MakeCurrent());
    qnGLResourceManager manager;
    // One lock spans both switches of context. The manager therefore cannot rely on something
    // being selected; it has to notice that the current context is no longer its own.
    GL::ScopedLock lock;
    const std::uint32_t list = manager.CreateList();
    ASSERT_TRUE(b.MakeCurrent());
    const unsigned bList = RawGenList();
    manager.DeleteList(list);
    EXPECT_EQ(1u, manager.GetPendingLists().size());
    EXPECT_TRUE(RawIs("glIsList", bList));
    ASSERT_TRUE(a.MakeCurrent());
    // With a current again the same lock is enough, and no new selection is needed.
    manager.DeletePendingObjects();
    EXPECT_FALSE(RawIs("glIsList", list));
    a.Release();
}

TEST(GLResourceManager, TheOwnerContextOnAnotherThreadCreatesAndDeletesWithTheReport)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    qnGLResourceManager manager;
    manager.Initialise();
    // A context can be current on one thread at a time, so it has to be released here before the
    // other thread can take it.
    context.Release();
    manager.SetErrorPolicy(1);
    gltest::DebugCapture capture;
    std::uint32_t list = 0;
    bool existed = false, deleted = false;
    std::size_t queued = 0;
    // The thread just gathers values in locals and the checks follow after join, which also makes
    // reading them free of races. If MakeCurrent fails, the starting values stay and the checks
    // below fail.
    std::thread([&] {
        if (!context.MakeCurrent())
            return;
        GL::ScopedLock lock;
        list = manager.CreateList();
        existed = RawIs("glIsList", list);
        manager.DeleteList(list);
        queued = manager.GetPendingLists().size();
        manager.DeletePendingObjects();
        deleted = !RawIs("glIsList", list);
        context.Release();
    }).join();
    EXPECT_NE(0u, list);
    EXPECT_TRUE(existed);
    EXPECT_EQ(1u, queued) << "another thread's selection deletes later";
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(manager.GetPendingLists().empty());
    // The creation is reported and still yields a usable list, unlike the refusal in a foreign
    // context, where the same text comes with the name 0.
    EXPECT_EQ((std::vector<std::string>{kInvalidList, ""}), capture.Lines());
}

TEST(GLResourceManager, TextureDescriptionKeepsItsArgumentsInOrder)
{
    // Six different arguments make a swap visible. The numbers are stored flat: the pair after the
    // first file lands in values[0] and values[1], the second pair in values[2] and values[3]. All
    // four are exact in binary, so plain equality is enough.
    const ArdevalUtil::qnvTextureDescription description(L"first.png", 1.5f, 2.5f, L"second.png", 3.5f, 4.5f);
    EXPECT_EQ(1.5f, description.values[0]);
    EXPECT_EQ(2.5f, description.values[1]);
    EXPECT_EQ(3.5f, description.values[2]);
    EXPECT_EQ(4.5f, description.values[3]);
    EXPECT_EQ(L"first.png", description.firstFileName);
    EXPECT_EQ(L"second.png", description.secondFileName);
    // Constructing from a wide string leaves the narrow copy empty.
    EXPECT_TRUE(description.firstFileName.NarrowCopy().empty());
    const ArdevalUtil::qnvTextureDescription copy(description);
    EXPECT_EQ(L"second.png", copy.secondFileName);
    EXPECT_EQ(4.5f, copy.values[3]);
}
} // namespace GLResourceManagerTest
} // namespace gl_resource_manager_test
