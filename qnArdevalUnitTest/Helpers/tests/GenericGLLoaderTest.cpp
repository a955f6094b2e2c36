/*
 * Checks a GL loader that stands in front of the platform's own: for a context registered by its
 * handle it answers as OpenGL 1.1, for others it passes the forwarded loader's answers on. The
 * helpers make a context current and then compare what the loader gives with what Forward() gives,
 * since the answers follow the current context. The tests share one loader instance, so each
 * installs it first, and registrations and recorded switches must be cleared away for what comes
 * after.
 */
#include <ArdevalTesting/qnGenericGLLoader.h>

#include <qnArdevalUtil/qnErrorHandler.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace generic_gl_loader_test
{
namespace
{
using ArdevalTesting::qnGenericGLLoader;
using GetStringProc = const unsigned char* (*)(unsigned int);

std::string GetString(unsigned int name)
{
    // Looked up anew on each call, so that the answer belongs to the context current now and not
    // to an earlier one.
    const auto getString = reinterpret_cast<GetStringProc>(qnGenericGLLoader::Instance().LoadAddress("glGetString"));
    if (getString == nullptr)
        return "<no glGetString>";
    const unsigned char* text = getString(name);
    // Null gets a text of its own, because a string can't be built from a null pointer and because
    // "" is a valid answer that ExpectGeneric asks for.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
}

std::string ForwardedString(unsigned int name)
{
    // Goes past the loader under test. If glGetString is missing on both sides, this gives
    // "<null>" and GetString "<no glGetString>", so the comparison still fails.
    const auto getString =
        reinterpret_cast<GetStringProc>(qnGenericGLLoader::Instance().Forward().LoadAddress("glGetString"));
    const unsigned char* text = getString != nullptr ? getString(name) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "<null>";
}

std::int32_t VersionLevel()
{
    // Held until the level has been read; the return value is formed before the lock is released.
    ArdevalUtil::qnGLFunctions::ScopedLock lock;
    return ArdevalUtil::qnGLFunctions::GetVersionLevel();
}

// A full context answers as the OSMesa loader does.
void ExpectFull(ArdevalUtil::qnOffscreenGLContext& context)
{
    // On failure this leaves the helper only; the calling test goes on with its next step.
    ASSERT_TRUE(context.MakeCurrent());
    const qnGenericGLLoader& loader = qnGenericGLLoader::Instance();
    EXPECT_EQ(ForwardedString(ArdevalUtil::qnGLDefines::GL_VERSION), GetString(ArdevalUtil::qnGLDefines::GL_VERSION));
    EXPECT_EQ(ForwardedString(ArdevalUtil::qnGLDefines::GL_EXTENSIONS),
              GetString(ArdevalUtil::qnGLDefines::GL_EXTENSIONS));
    EXPECT_NE(std::string::npos, GetString(ArdevalUtil::qnGLDefines::GL_EXTENSIONS).find("GL_ARB_vertex_buffer_object"));
    EXPECT_EQ(loader.Forward().LoadAddress("glBindBuffer"), loader.LoadAddress("glBindBuffer"));
    // Needed beside the comparison above, which two null addresses would also pass.
    EXPECT_NE(nullptr, loader.LoadAddress("glBindBuffer"));
    EXPECT_NE(nullptr, loader.LoadAddress("glDrawRangeElements"));
    EXPECT_EQ(3, VersionLevel());
    context.Release();
}

// The context's handle must be registered beforehand. Version and extensions are replaced, while
// vendor and renderer still come from the forwarded loader.
void ExpectGeneric(ArdevalUtil::qnOffscreenGLContext& context)
{
    ASSERT_TRUE(context.MakeCurrent());
    const qnGenericGLLoader& loader = qnGenericGLLoader::Instance();
    EXPECT_EQ("1.1.0", GetString(ArdevalUtil::qnGLDefines::GL_VERSION));
    EXPECT_EQ("", GetString(ArdevalUtil::qnGLDefines::GL_EXTENSIONS));
    EXPECT_EQ(ForwardedString(ArdevalUtil::qnGLDefines::GL_VENDOR), GetString(ArdevalUtil::qnGLDefines::GL_VENDOR));
    EXPECT_EQ(ForwardedString(ArdevalUtil::qnGLDefines::GL_RENDERER),
              GetString(ArdevalUtil::qnGLDefines::GL_RENDERER));
    // Buffer objects and glDrawRangeElements came after OpenGL 1.1, so a 1.1 context must get null
    // for them, suffixed names included. The names in the second loop belong to 1.1 and must still
    // resolve.
    for (const char* name : {"glBindBuffer", "glBindBufferARB", "glDrawRangeElements", "glGenBuffersEXT"})
        EXPECT_EQ(nullptr, loader.LoadAddress(name)) << name;
    for (const char* name : {"glBegin", "glBindTexture", "glVertexPointer", "glGetString"})
        EXPECT_NE(nullptr, loader.LoadAddress(name)) << name;
    EXPECT_EQ(1, VersionLevel());
    context.Release();
}
} // namespace

TEST(GenericGLLoader, AnswersOpenGL11OnlyForRegisteredContexts)
{
    ArdevalUtil::GlobalErrorHandler.SetPolicy(0);
    qnGenericGLLoader::Install();
    // A repeated install must leave the same instance as the current platform.
    qnGenericGLLoader::Install();
    ASSERT_EQ(&ArdevalUtil::qnGLPlatform::Current(), &qnGenericGLLoader::Instance());

    // Made before the registration, as "after" is made following it: neither may be affected by
    // the one handle registered between them.
    ArdevalUtil::qnOffscreenGLContext before(16, 16);
    ExpectFull(before);
    const void* genericHandle = nullptr;
    {
        ArdevalUtil::qnOffscreenGLContext generic(16, 16);
        genericHandle = generic.GetContextHandle();
        qnGenericGLLoader::Instance().RegisterGenericContext(genericHandle);
        ExpectGeneric(generic);
        // Switching between full and generic contexts and back would show an answer kept from the
        // context that was current before.
        ExpectFull(before);
        ArdevalUtil::qnOffscreenGLContext after(16, 16);
        ExpectFull(after);
        ExpectGeneric(generic);
        // Done while the context still lives. A handle left registered could match a later context
        // at the same address, which would then wrongly be held to OpenGL 1.1.
        qnGenericGLLoader::Instance().UnregisterGenericContext(genericHandle);
    }
    // Whatever address it gets, a new context is a full one.
    ArdevalUtil::qnOffscreenGLContext next(16, 16);
    EXPECT_FALSE(qnGenericGLLoader::Instance().IsGenericContext(next.GetContextHandle()));
    ExpectFull(next);
}

TEST(GenericGLLoader, PassesOnAndRecordsEveryContextSwitch)
{
    using Binding = ArdevalUtil::qnGLPlatform::Binding;
    qnGenericGLLoader::Install();
    qnGenericGLLoader& loader = qnGenericGLLoader::Instance();
    // Different sizes help to tell the two bindings apart.
    ArdevalUtil::qnOffscreenGLContext first(16, 16), second(8, 8);
    ASSERT_TRUE(first.MakeCurrent());
    const Binding firstBinding = loader.CurrentBinding();
    EXPECT_EQ(loader.Forward().CurrentBinding(), firstBinding);
    EXPECT_EQ(16, firstBinding.width);
    ASSERT_TRUE(second.MakeCurrent());
    const Binding secondBinding = loader.CurrentBinding();
    // Drops what was recorded up to here, so that the list holds just the four requests below.
    loader.ClearSwitches();

    EXPECT_TRUE(loader.MakeCurrent(firstBinding));
    EXPECT_TRUE(first.IsCurrent());
    // A default Binding asks for no current context, and that counts as a success.
    EXPECT_TRUE(loader.MakeCurrent(Binding()));
    EXPECT_FALSE(loader.HasCurrentContext());
    // A context without a colour buffer must be refused, yet the refused request still has to
    // appear in the record.
    Binding bufferless = secondBinding;
    bufferless.colorBuffer = nullptr;
    EXPECT_FALSE(loader.MakeCurrent(bufferless));
    EXPECT_TRUE(loader.MakeCurrent(secondBinding));
    EXPECT_TRUE(second.IsCurrent());

    const auto switches = loader.Switches();
    // Must end the test on a wrong count, since the loop reads four entries by index.
    ASSERT_EQ(4u, switches.size());
    const Binding asked[] = {firstBinding, Binding(), bufferless, secondBinding};
    const bool succeeded[] = {true, true, false, true};
    for (std::size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(asked[k], switches[k].binding) << k;
        EXPECT_EQ(succeeded[k], switches[k].succeeded) << k;
    }
    loader.ClearSwitches();
    EXPECT_TRUE(loader.Switches().empty());
    second.Release();
}
} // namespace generic_gl_loader_test
