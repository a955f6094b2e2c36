/*
 * Checks how the GL context current on a thread becomes a comparable value of two serials and a
 * thread id. Each case takes a snapshot with Current(), changes the thread, the current context,
 * its lifetime or its handles' registration, and compares a second snapshot. Cases about handles
 * and threads can run on the test platform; those about real lifetimes use offscreen contexts.
 */
#include "GLTestSupport.h"

#include <qnArdevalUtil/qnGLContextIdentity.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <unistd.h>

namespace gl_context_identity_test
{

namespace GLContextIdentityTest
{
using ArdevalUtil::qnGLContextIdentity;
using ArdevalUtil::qnOffscreenGLContext;

TEST(GLContextIdentity, WithoutAContextOnlyTheThreadIsSet)
{
    const qnGLContextIdentity identity = qnGLContextIdentity::Current();
    EXPECT_EQ(0, identity.deviceContext);
    EXPECT_EQ(0, identity.renderingContext);
    EXPECT_EQ(static_cast<std::uint32_t>(::gettid()), identity.threadId);
    EXPECT_FALSE(identity.IsValid());

    std::uint32_t other = 0;
    std::thread([&other] { other = qnGLContextIdentity::Current().threadId; }).join();
    EXPECT_NE(identity.threadId, other);
}

TEST(GLContextIdentity, TheSameContextOnTwoThreadsDiffersInTheThreadOnly)
{
    // This platform answers with its context on whichever thread asks, while a real GL context is
    // current on one thread at a time.
    gltest::TestPlatform loader;
    const qnGLContextIdentity here = qnGLContextIdentity::Current();
    qnGLContextIdentity there;
    std::thread([&there] { there = qnGLContextIdentity::Current(); }).join();
    EXPECT_TRUE(here.IsValid());
    EXPECT_EQ(here.deviceContext, there.deviceContext);
    EXPECT_EQ(here.renderingContext, there.renderingContext);
    EXPECT_NE(here.threadId, there.threadId);
    EXPECT_TRUE(here.SameContext(there));
    // Equality includes the thread id and SameContext leaves it out, so equal serials on two
    // threads satisfy only the latter.
    EXPECT_FALSE(here == there);
    EXPECT_TRUE(here != there);
    EXPECT_EQ(here, qnGLContextIdentity::Current()) << "stable while the context lives";
}

TEST(GLContextIdentity, AnOSMesaContextMovedToAnotherThreadKeepsItsSerials)
{
    qnOffscreenGLContext context(64, 64);
    ASSERT_TRUE(context.MakeCurrent());
    const qnGLContextIdentity here = qnGLContextIdentity::Current();
    // Released first because GL does not let one context be current on two threads; the worker's
    // MakeCurrent depends on it.
    context.Release();
    qnGLContextIdentity there;
    std::thread([&] {
        if (context.MakeCurrent())
            there = qnGLContextIdentity::Current();
        context.Release();
    }).join();
    EXPECT_TRUE(here.IsValid());
    EXPECT_TRUE(here.SameContext(there));
    EXPECT_NE(here.threadId, there.threadId);
}

TEST(GLContextIdentity, TwoLiveContextsHaveDifferentSerials)
{
    qnOffscreenGLContext a(64, 64);
    qnOffscreenGLContext b(64, 64);
    ASSERT_TRUE(a.MakeCurrent());
    const qnGLContextIdentity first = qnGLContextIdentity::Current();
    ASSERT_TRUE(b.MakeCurrent());
    const qnGLContextIdentity second = qnGLContextIdentity::Current();
    // Going back to a must bring back its old serials: a number belongs to the context, not to
    // each MakeCurrent.
    ASSERT_TRUE(a.MakeCurrent());
    EXPECT_EQ(first, qnGLContextIdentity::Current());
    a.Release();
    // Validity is judged from the stored numbers, so it still holds after the context was
    // released.
    EXPECT_TRUE(first.IsValid());
    EXPECT_TRUE(second.IsValid());
    EXPECT_NE(first.deviceContext, second.deviceContext);
    EXPECT_NE(first.renderingContext, second.renderingContext);
    EXPECT_FALSE(qnGLContextIdentity::Current().IsValid());
}

TEST(GLContextIdentity, AContextMadeAfterADestroyedOneGetsNewSerials)
{
    qnGLContextIdentity before;
    {
        qnOffscreenGLContext context(64, 64);
        ASSERT_TRUE(context.MakeCurrent());
        before = qnGLContextIdentity::Current();
    }
    EXPECT_FALSE(qnGLContextIdentity::Current().IsValid()) << "the destructor released the context";
    // An allocator may hand out the address just freed, and serials tied to addresses alone would
    // then repeat. Several rounds give it the chance, each compared with its direct predecessor.
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE(round);
        qnOffscreenGLContext context(64, 64);
        ASSERT_TRUE(context.MakeCurrent());
        const qnGLContextIdentity after = qnGLContextIdentity::Current();
        EXPECT_NE(before.deviceContext, after.deviceContext);
        EXPECT_NE(before.renderingContext, after.renderingContext);
        before = after;
    }
}

TEST(GLContextIdentity, RetiredHandlesAreNumberedAnew)
{
    // A loader whose handles live at the same addresses gets new serials
    // after a retirement.
    gltest::TestPlatform loader;
    const qnGLContextIdentity first = qnGLContextIdentity::Current();
    // The addresses stay the same here, so only the retirement can change the serials. Both
    // handles are retired because both serials are expected to differ.
    qnGLContextIdentity::Retire(loader.CurrentContext());
    qnGLContextIdentity::Retire(loader.CurrentColorBuffer());
    const qnGLContextIdentity second = qnGLContextIdentity::Current();
    EXPECT_NE(first.deviceContext, second.deviceContext);
    EXPECT_NE(first.renderingContext, second.renderingContext);
    qnGLContextIdentity::Retire(nullptr);
    loader.hasContext = false;
    EXPECT_FALSE(qnGLContextIdentity::Current().IsValid());
}
} // namespace GLContextIdentityTest
} // namespace gl_context_identity_test
