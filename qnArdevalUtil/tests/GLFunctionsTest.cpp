/*
 * Checks the static GL entry points from the call down to the loaded pointer. A call uses the
 * selected context's table, or a shared fallback table when none is selected, fills it on first
 * use, and then either calls the function or reports it missing. Most tests install a test
 * platform whose functions, version text and context they control, and compare the exact order of
 * lookups and reports. The OSMesa group at the end checks results from a real context and from
 * GLU.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace gl_functions_test
{

namespace GLFunctionsTest
{
using ArdevalUtil::qnGLEntry;
using ArdevalUtil::qnGLFunctions;
using GL = ArdevalUtil::qnGLFunctions;

// Expected twice from a call that also has to load its function into the fallback table, and once
// from a call that finds it there.
const std::string kNotSelected =
    "GL context not selected. Create an instance of qnGLFunctions::ScopedLock before using qnGLFunctions";

int g_clears = 0;
unsigned g_lastMask = 0;
void CountingClear(unsigned mask)
{
    ++g_clears;
    g_lastMask = mask;
}

unsigned g_boundTarget = 0;
unsigned g_boundName = 0;
void RecordingBindBuffer(unsigned target, unsigned name)
{
    g_boundTarget = target;
    g_boundName = name;
}

// Atomic because eight threads count at once. Relaxed order is enough, as the total is read only
// after the threads were joined.
std::atomic<int> g_colors{0};
void CountingColor4f(float, float, float, float)
{
    g_colors.fetch_add(1, std::memory_order_relaxed);
}

// The loader deals in one generic function pointer type. The entry point casts it back before the
// call, so a function passed here needs the signature of the GL function it replaces.
template <class Fn> ArdevalUtil::qnGLPlatform::Proc AsProc(Fn fn)
{
    return reinterpret_cast<ArdevalUtil::qnGLPlatform::Proc>(fn);
}

// The lookups of a table's first fill: the version query, then the bulk
// list with the "ARB" retries of the five names the loader does not offer.
std::vector<std::string> BulkLookups(const std::vector<std::string>& offered)
{
    const std::vector<std::string> retried = {"glBindBuffer", "glBufferData", "glDeleteBuffers",
                                              "glDrawRangeElements", "glGenBuffers"};
    // With none of the five retried names offered this gives 1 + 69 + 5 = 75 lookups.
    std::vector<std::string> lookups = {"glGetString"};
    for (const std::string& name : gltest::BulkNames())
    {
        lookups.push_back(name);
        // A name that is offered is found at the first try and gets no retry. Without an offer,
        // glBindBuffer adds itself and glBindBufferARB, while glClear adds only itself.
        const bool isOffered = std::find(offered.begin(), offered.end(), name) != offered.end();
        if (!isOffered && std::find(retried.begin(), retried.end(), name) != retried.end())
            lookups.push_back(name + "ARB");
    }
    return lookups;
}

TEST(GLFunctions, EntryPointListsHoldTheDocumentedNames)
{
    const std::vector<std::string> bulk = gltest::BulkNames();
    // These assertions stop the test early, because the loop below indexes the list up to
    // BulkCount.
    ASSERT_EQ(69u, bulk.size());
    ASSERT_EQ(69, qnGLEntry::BulkCount);
    ASSERT_EQ(97, qnGLEntry::Count);
    for (int k = 0; k < qnGLEntry::BulkCount; ++k)
        EXPECT_EQ(bulk[std::size_t(k)], qnGLEntry::Name(k));
    const std::vector<std::string> lazy = {
        "glBitmap",     "glBlendFunc",  "glCallList",   "glColor4fv",  "glColor4ub",  "glCullFace",
        "glDepthFunc",  "glDrawArrays", "glDrawBuffer", "glDrawPixels", "glEndList",  "glFinish",
        "glIsBuffer",   "glIsList",     "glIsTexture",  "glLineWidth",  "glMultiTexCoord2f", "glNewList", "glOrtho",
        "glPointSize",  "glReadPixels", "glRotated",    "glRotatef",   "glTranslated", "glVertex3d",
        "gluLookAt",    "gluProject",   "gluUnProject"};
    // Lazy names follow the bulk ones directly: glBitmap is entry 69 and gluUnProject entry 96,
    // which gives the 97 entries in all.
    for (std::size_t k = 0; k < lazy.size(); ++k)
        EXPECT_EQ(lazy[k], qnGLEntry::Name(qnGLEntry::BulkCount + int(k)));
    // The checked call retries eight names under their "ARB" form; the bulk
    // load five of them.
    std::vector<std::string> callFallback, bulkFallback;
    for (int k = 0; k < qnGLEntry::Count; ++k)
    {
        // The bulk kind is a subset of the names with a fallback. glActiveTexture shows the
        // difference: it belongs to the bulk list, yet only the checked call retries it.
        if (qnGLEntry::Fallback(k) != ArdevalUtil::qnGLNoFallback)
            callFallback.push_back(qnGLEntry::Name(k));
        if (qnGLEntry::Fallback(k) == ArdevalUtil::qnGLBulkFallback)
            bulkFallback.push_back(qnGLEntry::Name(k));
    }
    EXPECT_EQ((std::vector<std::string>{"glActiveTexture", "glBindBuffer", "glBufferData", "glDeleteBuffers",
                                        "glDrawRangeElements", "glGenBuffers", "glIsBuffer", "glMultiTexCoord2f"}),
              callFallback);
    EXPECT_EQ((std::vector<std::string>{"glBindBuffer", "glBufferData", "glDeleteBuffers", "glDrawRangeElements",
                                        "glGenBuffers"}),
              bulkFallback);
}

TEST(GLFunctions, CallWithoutSelectionAndContextReportsInOrderAndReturnsZero)
{
    gltest::TestPlatform loader;
    loader.hasContext = false;
    gltest::PolicyScope policy(1);
    struct Case
    {
        const char* name;
        // The names the checked call tries to load, in order; a second one is the "ARB" retry.
        std::vector<std::string> loads;
    };
    const Case cases[] = {
        {"glGenLists", {"glGenLists"}},
        {"glIsBuffer", {"glIsBuffer", "glIsBufferARB"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gltest::DebugCapture capture;
        const auto result = std::string(c.name) == "glGenLists" ? GL::glGenLists(3) : GL::glIsBuffer(5);
        EXPECT_EQ(0u, unsigned(result));
        // The order is part of the contract: two reports of the missing selection, one from the
        // version query, one for each attempted load, and last the missing function. That makes
        // five lines for glGenLists and six for glIsBuffer.
        std::vector<std::string> expected = {kNotSelected, kNotSelected, "OpenGL context does not exist"};
        for (const std::string& load : c.loads)
            expected.push_back("Cannot load address of the " + load + "without valid OpenGL context");
        expected.push_back(std::string("OpenGL function ") + c.name + " is not available on this platform");
        EXPECT_EQ(expected, capture.Lines());
        // The table stays unfilled without a context, so the second case starts from the same
        // state and repeats the same leading reports.
        EXPECT_EQ(-1, GL::GetFallbackTable().GetVersionLevel());
        EXPECT_TRUE(loader.Lookups().empty()) << "no context: the loader is never asked";
    }
}

TEST(GLFunctions, CallWithAContextButNoSelectionFillsTheFallbackTable)
{
    gltest::TestPlatform loader;
    // The version query reads this string; 2.1 leads to the level 3 expected below.
    loader.SetString(0x1F02, "2.1 Test");
    loader.entryPoints["glClear"] = AsProc(&CountingClear);
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    g_clears = 0;
    GL::glClear(0x4000);
    EXPECT_EQ(1, g_clears);
    EXPECT_EQ(0x4000u, g_lastMask);
    EXPECT_EQ((std::vector<std::string>{kNotSelected, kNotSelected}), capture.Lines());
    std::vector<std::string> expected = BulkLookups({"glClear", "glGetString"});
    // The bulk load already covers glClear, but the call that found its slot empty loads its own
    // name once more afterwards.
    expected.push_back("glClear");
    EXPECT_EQ(expected, loader.Lookups());
    EXPECT_EQ(3, GL::GetFallbackTable().GetVersionLevel());
    EXPECT_TRUE(GL::GetFallbackTable().GetOwnerIdentity().IsValid());

    capture.Clear();
    loader.ClearLookups();
    GL::glClear(0x100);
    EXPECT_EQ(2, g_clears);
    // The slot is filled now, so the call stops reporting after the missing selection and never
    // reaches the loader.
    EXPECT_EQ(std::vector<std::string>{kNotSelected}, capture.Lines());
    EXPECT_TRUE(loader.Lookups().empty());
}

TEST(GLFunctions, UnderTheThrowingPolicyTheFirstReportEndsTheCall)
{
    gltest::TestPlatform loader;
    loader.entryPoints["glClear"] = AsProc(&CountingClear);
    gltest::PolicyScope policy(2);
    g_clears = 0;
    try
    {
        GL::glClear(1);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(kNotSelected, misc::WideToAnsi(error.GetMessage()));
        EXPECT_EQ(0, error.GetCode());
    }
    // The exception leaves before the table is filled, so neither the function nor the loader was
    // reached.
    EXPECT_EQ(0, g_clears);
    EXPECT_TRUE(loader.Lookups().empty());

    // Selected, no function: the missing-function report ends it.
    GL::ScopedLock lock;
    // A hidden name is not offered even though it has an entry point, which leaves the missing
    // function as the only thing to report.
    loader.hidden.insert("glClear");
    try
    {
        GL::glClear(1);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ("OpenGL function glClear is not available on this platform", misc::WideToAnsi(error.GetMessage()));
    }
    EXPECT_EQ(0, g_clears);
}

TEST(GLFunctions, SelectedTableFillsItselfOnFirstUse)
{
    gltest::TestPlatform loader;
    loader.SetString(0x1F02, "1.4 Test");
    loader.entryPoints["glClear"] = AsProc(&CountingClear);
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    GL::ScopedLock lock;
    const ArdevalUtil::qnGLFunctionTable* table = ArdevalUtil::qnGLContextWrapper::GetSelectedTable();
    ASSERT_NE(nullptr, table);
    // Selecting a context makes no lookup. The table stays at -1 until the first call through it.
    EXPECT_EQ(-1, table->GetVersionLevel());
    g_clears = 0;
    GL::glClear(2);
    EXPECT_EQ(1, g_clears);
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(2, table->GetVersionLevel());
    // The table records who filled it, thread included, as full equality with this thread's
    // identity shows.
    EXPECT_EQ(ArdevalUtil::qnGLContextIdentity::Current(), table->GetOwnerIdentity());
    std::vector<std::string> expected = BulkLookups({"glClear", "glGetString"});
    expected.push_back("glClear");
    EXPECT_EQ(expected, loader.Lookups());
    const std::vector<std::string> lookups = loader.Lookups();
    for (const char* lazy : {"glDrawArrays", "glIsList", "gluLookAt", "glFinish"})
        EXPECT_EQ(lookups.end(), std::find(lookups.begin(), lookups.end(), lazy)) << lazy;

    // Every later miss costs one lookup, and a lazy name is looked up on its
    // first call only when it stays missing.
    loader.ClearLookups();
    GL::glFinish();
    GL::glFinish();
    // A miss is not remembered, so the second call asks the loader again and reports again.
    EXPECT_EQ((std::vector<std::string>{"glFinish", "glFinish"}), loader.Lookups());
    EXPECT_EQ((std::vector<std::string>{"OpenGL function glFinish is not available on this platform",
                                        "OpenGL function glFinish is not available on this platform"}),
              capture.Lines());
}

TEST(GLFunctions, BeginLoadsItsGroupOnAMiss)
{
    gltest::RecordingGL gl;
    gl.hidden.insert("glBegin");
    gltest::PolicyScope policy(1);
    GL::ScopedLock lock;
    // Any call fills the table. Doing it here keeps the bulk lookups out of the log that is
    // checked next.
    GL::glClear(0);
    gl.ClearLookups();
    gltest::DebugCapture capture;
    GL::glBegin(4);
    // A miss on glBegin looks up the whole group of four, although glBegin is the only hidden
    // name.
    EXPECT_EQ((std::vector<std::string>{"glBegin", "glEnd", "glNormal3fv", "glVertex3fv"}), gl.Lookups());
    EXPECT_EQ(std::vector<std::string>{"OpenGL function glBegin is not available on this platform"},
              capture.Lines());
    EXPECT_TRUE(gl.CallsOf("glBegin").empty());

    // Found on a later try: the group is loaded and glBegin called.
    gl.hidden.clear();
    gl.ClearLookups();
    gl.ClearCalls();
    capture.Clear();
    GL::glBegin(4);
    GL::glEnd();
    // glEnd adds no lookup of its own, because the group load has already filled its slot.
    EXPECT_EQ((std::vector<std::string>{"glBegin", "glEnd", "glNormal3fv", "glVertex3fv"}), gl.Lookups());
    EXPECT_EQ((std::vector<std::string>{"glBegin 4", "glEnd"}), gl.Calls());
    EXPECT_EQ("", capture.Text());
}

TEST(GLFunctions, APointerOfferedOnlyUnderItsArbNameIsUsed)
{
    gltest::TestPlatform loader;
    loader.SetString(0x1F02, "1.5 Test");
    loader.entryPoints["glBindBufferARB"] = AsProc(&RecordingBindBuffer);
    GL::ScopedLock lock;
    g_boundTarget = g_boundName = 0;
    GL::glBindBuffer(0x8892, 7);
    EXPECT_EQ(0x8892u, g_boundTarget);
    EXPECT_EQ(7u, g_boundName);
    // The pointer goes into the slot of the plain name, so later calls find it without another
    // retry.
    EXPECT_EQ(AsProc(&RecordingBindBuffer),
              ArdevalUtil::qnGLContextWrapper::GetSelectedTable()->GetSlot(qnGLEntry::glBindBuffer));
    // A lazy extension name takes the same road on its first call.
    loader.entryPoints["glIsBufferARB"] = loader.entryPoints["glBindBufferARB"];
    loader.ClearLookups();
    GL::glIsBuffer(3);
    EXPECT_EQ((std::vector<std::string>{"glIsBuffer", "glIsBufferARB"}), loader.Lookups());
}

TEST(GLFunctions, VersionLevelFollowsTheVersionText)
{
    struct Case
    {
        const char* text;
        int level;
        int major;
        int minor;
    };
    // Level 1 covers versions below 1.4, level 2 is 1.4, and level 3 starts at 1.5. A missing
    // minor number reads as 0, so "4" is 4.0, and text without digits reads as 0.0, which is still
    // level 1.
    const Case cases[] = {
        {"1.0", 1, 1, 0},          {"1.1", 1, 1, 1},     {"1.3 Driver", 1, 1, 3}, {"1.4", 2, 1, 4},
        {"1.5", 3, 1, 5},          {"1.9", 3, 1, 9},     {"2.1", 3, 2, 1},        {"4.6 (Compatibility)", 3, 4, 6},
        {"0.9", 1, 0, 9},          {"x.y", 1, 0, 0},     {"4", 3, 4, 0},          {"", 1, 0, 0},
    };
    gltest::TestPlatform loader;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The same loader serves every case, so the version text must be read anew on each query
        // and not be cached.
        loader.SetString(0x1F02, c.text);
        EXPECT_EQ(c.level, GL::GetVersionLevel());
        // No case expects -7, so an output that was left unwritten would be noticed.
        std::int32_t major = -7, minor = -7;
        EXPECT_TRUE(GL::GetGLVersion(major, minor));
        EXPECT_EQ(c.major, major);
        EXPECT_EQ(c.minor, minor);
    }
    loader.hasContext = false;
    gltest::PolicyScope policy(1);
    gltest::DebugCapture capture;
    EXPECT_EQ(-1, GL::GetVersionLevel());
    EXPECT_EQ(std::vector<std::string>{"OpenGL context does not exist"}, capture.Lines());
}

TEST(GLFunctions, VersionWithoutATextIsFalseAndLeavesTheOutputs)
{
    gltest::TestPlatform loader;
    // Neither failure may write to these, so 8 and 9 must survive both calls.
    std::int32_t major = 8, minor = 9;
    EXPECT_FALSE(GL::GetGLVersion(major, minor)) << "glGetString answers null";
    // Installed while the first platform is still alive; from here on queries go to this one.
    gltest::TestPlatform other;
    other.offerGetString = false;
    EXPECT_FALSE(GL::GetGLVersion(major, minor)) << "no glGetString";
    EXPECT_EQ(-1, GL::GetVersionLevel());
    EXPECT_EQ(8, major);
    EXPECT_EQ(9, minor);
}

TEST(GLFunctions, VersionAsksAgainOnceAContextExists)
{
    gltest::TestPlatform loader;
    loader.SetString(0x1F02, "4.6 Mesa");
    loader.hasContext = false;
    std::int32_t major = 0, minor = 0;
    // The failure must not be remembered, or the query would still fail once a context appears.
    EXPECT_FALSE(GL::GetGLVersion(major, minor));
    loader.hasContext = true;
    EXPECT_TRUE(GL::GetGLVersion(major, minor));
    EXPECT_EQ(4, major);
    EXPECT_EQ(6, minor);

    // Under the throwing policy the first call throws, and the next one
    // with a context answers as well.
    gltest::TestPlatform second;
    second.SetString(0x1F02, "3.3 Mesa");
    second.hasContext = false;
    {
        gltest::PolicyScope policy(2);
        // The exception interrupts the first load of the query function. That load must not count
        // as done, or the call after it could not succeed.
        EXPECT_THROW(GL::GetGLVersion(major, minor), misc::qnException);
    }
    second.hasContext = true;
    EXPECT_TRUE(GL::GetGLVersion(major, minor));
    EXPECT_EQ(3, major);
    EXPECT_EQ(3, minor);
}

TEST(GLFunctions, VersionQueryIsLoadedOnce)
{
    gltest::TestPlatform loader;
    loader.SetString(0x1F02, "2.0");
    std::int32_t major = 0, minor = 0;
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(GL::GetGLVersion(major, minor));
    // The function pointer is kept after the first query; only the text is fetched again.
    EXPECT_EQ(std::vector<std::string>{"glGetString"}, loader.Lookups());
}

TEST(GLFunctions, ReselectingAFilledTableMakesNoLookup)
{
    gltest::TestPlatform loader;
    loader.SetString(0x1F02, "2.1");
    loader.entryPoints["glClear"] = AsProc(&CountingClear);
    const ArdevalUtil::qnGLFunctionTable* first = nullptr;
    {
        GL::ScopedLock lock;
        first = ArdevalUtil::qnGLContextWrapper::GetSelectedTable();
        GL::glClear(1);
    }
    // Drops the lookups of the first fill, so that the check at the end sees only those of the
    // second selection.
    loader.ClearLookups();
    g_clears = 0;
    {
        GL::ScopedLock lock;
        // An unchanged context gets its old table back with pointers and level in place, so not
        // even the version query is repeated.
        EXPECT_EQ(first, ArdevalUtil::qnGLContextWrapper::GetSelectedTable());
        GL::glClear(1);
        GL::glClear(2);
    }
    EXPECT_EQ(2, g_clears);
    EXPECT_TRUE(loader.Lookups().empty());
}

TEST(GLFunctions, InstallingALoaderForgetsTheFallbackTable)
{
    {
        gltest::TestPlatform loader;
        loader.entryPoints["glClear"] = AsProc(&CountingClear);
        // Called without a selection, so the pointer lands in the fallback table.
        GL::glClear(1);
        EXPECT_NE(nullptr, GL::GetFallbackTable().GetSlot(qnGLEntry::glClear));
    }
    // The loader is gone by now. A slot that kept its pointer would let a later test call into a
    // platform that is no longer installed.
    EXPECT_EQ(nullptr, GL::GetFallbackTable().GetSlot(qnGLEntry::glClear));
    EXPECT_EQ(-1, GL::GetFallbackTable().GetVersionLevel());
    EXPECT_FALSE(GL::GetFallbackTable().GetOwnerIdentity().IsValid());
}

TEST(GLFunctions, ConcurrentCallsThroughOneSelection)
{
    gltest::TestPlatform loader;
    loader.SetString(0x1F02, "2.1");
    loader.entryPoints["glColor4f"] = AsProc(&CountingColor4f);
    g_colors = 0;
    // Held for the whole test, so the count cannot drop to zero and the table stays selected while
    // threads come and go. Nothing has been called yet, so the first calls of the threads compete
    // to fill it.
    GL::ScopedLock lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            // Other threads join the selection and call through it while the
            // table fills.
            GL::ScopedLock joined;
            for (int k = 0; k < 20000; ++k)
                GL::glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        });
    for (std::thread& thread : threads)
        thread.join();
    // 160000 calls in all. One that met a half-filled table and found no function would be missing
    // from the sum.
    EXPECT_EQ(8 * 20000, g_colors.load());
    // Each thread has given back its share, which leaves the one held here.
    EXPECT_EQ(1, ArdevalUtil::qnGLContextWrapper::GetSelectionCount());
}

// --- a real context ---

TEST(GLFunctionsOSMesa, ClearFillsTheBufferWithTheColour)
{
    ArdevalUtil::qnOffscreenGLContext context(64, 48);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    EXPECT_EQ(3, GL::GetVersionLevel());
    // Whole multiples of 1/255 survive the conversion to eight bits exactly: 51/255 is 0.2 and
    // comes back as 51.
    GL::glClearColor(51.0f / 255.0f, 102.0f / 255.0f, 153.0f / 255.0f, 1.0f);
    GL::glClear(GL::GL_COLOR_BUFFER_BIT);
    const std::vector<std::uint8_t> pixels = context.ReadColor();
    ASSERT_EQ(64u * 48u * 4u, pixels.size());
    // Four bytes a pixel, in the order red, green, blue, alpha. The assertions stop at the first
    // wrong byte, where expectations could print a failure for each of 3072 pixels.
    for (std::size_t p = 0; p < pixels.size(); p += 4)
    {
        ASSERT_EQ(51, pixels[p]) << p;
        ASSERT_EQ(102, pixels[p + 1]) << p;
        ASSERT_EQ(153, pixels[p + 2]) << p;
        ASSERT_EQ(255, pixels[p + 3]) << p;
    }
    EXPECT_EQ(GL::GL_NO_ERROR, GL::glGetError());
    const ArdevalUtil::qnGLFunctionTable* table = ArdevalUtil::qnGLContextWrapper::GetSelectedTable();
    EXPECT_EQ(3, table->GetVersionLevel());
    // A real context must supply all 69 bulk names, either directly or through an "ARB" retry.
    for (int k = 0; k < qnGLEntry::BulkCount; ++k)
        EXPECT_NE(nullptr, table->GetSlot(k)) << qnGLEntry::Name(k);
    context.Release();
}

TEST(GLFunctionsOSMesa, GluReachesTheContext)
{
    ArdevalUtil::qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    GL::ScopedLock lock;
    GL::glMatrixMode(GL::GL_PROJECTION);
    GL::glLoadIdentity();
    GL::gluPerspective(90.0, 1.0, 1.0, 3.0);
    double projection[16] = {};
    GL::glGetDoublev(GL::GL_PROJECTION_MATRIX, projection);
    // A right angle: cot(45 degrees) on the diagonal, (f + n) / (n - f) and
    // 2fn / (n - f) for the depth.
    EXPECT_NEAR(1.0, projection[0], 1e-12);
    EXPECT_NEAR(1.0, projection[5], 1e-12);
    // With near 1 and far 3 the depth terms are (3 + 1) / (1 - 3) = -2 and 2 * 3 * 1 / (1 - 3) =
    // -3. GL stores matrices by column, which puts them at 10 and 14; the -1 at 11 copies the
    // negated depth into w.
    EXPECT_NEAR(-2.0, projection[10], 1e-12);
    EXPECT_NEAR(-1.0, projection[11], 1e-12);
    EXPECT_NEAR(-3.0, projection[14], 1e-12);

    GL::glMatrixMode(GL::GL_MODELVIEW);
    GL::glLoadIdentity();
    GL::CallGluLookAt(0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    double model[16] = {};
    GL::glGetDoublev(GL::GL_MODELVIEW_MATRIX, model);
    // Moving the eye to z = 2 shifts the world by -2 along the viewing axis.
    EXPECT_NEAR(-2.0, model[14], 1e-12);
    GL::GLint viewport[4] = {};
    GL::glGetIntegerv(GL::GL_VIEWPORT, viewport);
    // GL sets the initial viewport from the buffer when a context is first made current, so its
    // width is 64.
    EXPECT_EQ(64, viewport[2]);
    double x = 0, y = 0, z = 0;
    // The origin lies on the viewing axis and lands in the middle of the viewport: 64 * (0 + 1) /
    // 2 = 32 in x and y.
    ASSERT_EQ(1, GL::CallGluProject(0.0, 0.0, 0.0, model, projection, viewport, &x, &y, &z));
    EXPECT_NEAR(32.0, x, 1e-9);
    EXPECT_NEAR(32.0, y, 1e-9);
    // Started at 1, so a forwarder that wrote nothing would fail the checks for 0. Feeding the
    // projected point back must return the origin.
    double ox = 1, oy = 1, oz = 1;
    ASSERT_EQ(1, GL::CallGluUnProject(x, y, z, model, projection, viewport, &ox, &oy, &oz));
    EXPECT_NEAR(0.0, ox, 1e-9);
    EXPECT_NEAR(0.0, oy, 1e-9);
    EXPECT_NEAR(0.0, oz, 1e-9);
    EXPECT_STREQ("invalid enumerant",
                 reinterpret_cast<const char*>(GL::CallGluErrorString(GL::GL_INVALID_ENUM)));
    context.Release();
}

// Tallies for one polygon. The tessellator hands a pointer to them to each callback as its last
// argument.
struct TessellatedTriangles
{
    int vertices = 0;
    int errors = 0;
};

void TessVertex(void* vertex, void* data)
{
    (void)vertex;
    ++static_cast<TessellatedTriangles*>(data)->vertices;
}

void TessError(unsigned, void* data)
{
    ++static_cast<TessellatedTriangles*>(data)->errors;
}

// Empty but needed: with an edge flag callback registered, GLU emits only separate triangles, no
// fans or strips, and vertices can be counted in threes.
void TessEdgeFlag(unsigned char, void*) {}

TEST(GLFunctionsOSMesa, TessellatorForwardersReachGlu)
{
    // GLU_TESS_VERTEX_DATA, GLU_TESS_ERROR_DATA, GLU_TESS_EDGE_FLAG_DATA and
    // GLU_TESS_WINDING_RULE with GLU_TESS_WINDING_ODD.
    GLUtesselator* tess = GL::gluNewTess();
    // No context is created in this test, as the tessellator works on the CPU and needs none.
    ASSERT_NE(nullptr, tess);
    TessellatedTriangles result;
    GL::gluTessCallback(tess, 100107, reinterpret_cast<GL::TessCallback>(&TessVertex));
    GL::gluTessCallback(tess, 100109, reinterpret_cast<GL::TessCallback>(&TessError));
    GL::gluTessCallback(tess, 100110, reinterpret_cast<GL::TessCallback>(&TessEdgeFlag));
    GL::gluTessProperty(tess, 100140, 100130);
    // The outline does not cross itself, so GLU has no new vertices to create and no combine
    // callback is needed.
    double square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The pointer given here is what the callbacks receive as their data.
    GL::gluTessBeginPolygon(tess, &result);
    GL::gluTessBeginContour(tess);
    // Each corner is passed as position and as vertex data. The array has to live until the
    // polygon is ended, because the vertex callback gets these pointers then.
    for (double* corner : square)
        GL::gluTessVertex(tess, corner, corner);
    GL::gluTessEndContour(tess);
    GL::gluTessEndPolygon(tess);
    GL::gluDeleteTess(tess);
    EXPECT_EQ(0, result.errors);
    // Four corners split into two triangles of three vertices each.
    EXPECT_EQ(6, result.vertices) << "two triangles";
}
} // namespace GLFunctionsTest
} // namespace gl_functions_test
