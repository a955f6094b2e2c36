#pragma once
// Which OpenGL context is current on the calling thread, as a value: the
// tables of GL entry points and the GL resource managers record it, and GL
// objects are deleted only where the identity matches.
//
// deviceContext and renderingContext are process serials of the current
// colour buffer and of the current context (the handles that qnGLPlatform
// reports): non-zero, handed out from 1 upward when a handle is first seen
// and stable while it lives. A retired handle gets a new serial when it is
// seen again, so a context made later at the address of a destroyed one
// never meets the old one's table or resource manager. threadId is the low
// 32 bits of the kernel thread id. With no context current both context
// parts are 0. Equality compares all three parts.
#include <cstdint>

namespace ArdevalUtil
{
struct qnGLContextIdentity
{
    constexpr qnGLContextIdentity() : deviceContext(0), renderingContext(0), threadId(0) {}
    constexpr qnGLContextIdentity(std::int32_t device, std::int32_t rendering, std::uint32_t thread)
        : deviceContext(device), renderingContext(rendering), threadId(thread)
    {
    }

    // The identity of the calling thread's current context; no side effect
    // beyond handing out serials to handles not seen before.
    static qnGLContextIdentity Current();

    // Forgets the serial of a context or colour buffer handle that is about
    // to go away. Safe from any thread; a handle without a serial is ignored.
    static void Retire(const void* handle);

    // The calling thread's id as it is stored in threadId.
    static std::uint32_t CurrentThreadId();

    // Both context parts non-zero: a context was current.
    bool IsValid() const { return deviceContext != 0 && renderingContext != 0; }
    // The same context, on whatever thread.
    bool SameContext(const qnGLContextIdentity& other) const
    {
        return deviceContext == other.deviceContext && renderingContext == other.renderingContext;
    }

    bool operator==(const qnGLContextIdentity& other) const
    {
        return SameContext(other) && threadId == other.threadId;
    }
    bool operator!=(const qnGLContextIdentity& other) const { return !(*this == other); }

    std::int32_t deviceContext;
    std::int32_t renderingContext;
    std::uint32_t threadId;
};
} // namespace ArdevalUtil
