/*
 * Identifies the current GL context and colour buffer by serial numbers instead of their
 * addresses, together with the calling thread. The process-wide registry gives each new handle the
 * next serial and returns the same one until the handle is retired. Without a current context both
 * serials are 0.
 */
#include <qnArdevalUtil/qnGLContextIdentity.h>

#include <qnArdevalUtil/qnGLPlatform.h>

#include <mutex>
#include <unistd.h>
#include <unordered_map>

namespace ArdevalUtil
{
namespace
{
class SerialRegistry
{
public:
    std::int32_t SerialOf(const void* handle)
    {
        // Serials start at 1, which leaves 0 free to mean that there is no handle.
        if (handle == nullptr)
            return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_serials.find(handle);
        if (found != m_serials.end())
            return found->second;
        // Serials never come back: after 2^31 handles they wrap, which no
        // process lives to see.
        const std::int32_t serial = m_next;
        m_next = m_next == INT32_MAX ? 1 : m_next + 1;
        m_serials.emplace(handle, serial);
        return serial;
    }

    // A destroyed handle's address may be reused. Once retired, the same address gets a new
    // serial, so a new context is not mistaken for the old one.
    void Retire(const void* handle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serials.erase(handle);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<const void*, std::int32_t> m_serials;
    std::int32_t m_next = 1;
};

SerialRegistry& Serials()
{
    static SerialRegistry registry;
    return registry;
}
} // namespace

qnGLContextIdentity qnGLContextIdentity::Current()
{
    const qnGLPlatform& platform = qnGLPlatform::Current();
    const std::uint32_t thread = CurrentThreadId();
    if (!platform.HasCurrentContext())
        return qnGLContextIdentity(0, 0, thread);
    const void* context = platform.CurrentContext();
    const void* colorBuffer = platform.CurrentColorBuffer();
    // A context without a colour buffer counts as no context, so the two serials are either both 0
    // or both set.
    if (context == nullptr || colorBuffer == nullptr)
        return qnGLContextIdentity(0, 0, thread);
    return qnGLContextIdentity(Serials().SerialOf(colorBuffer), Serials().SerialOf(context), thread);
}

void qnGLContextIdentity::Retire(const void* handle)
{
    if (handle != nullptr)
        Serials().Retire(handle);
}

std::uint32_t qnGLContextIdentity::CurrentThreadId()
{
    return static_cast<std::uint32_t>(::gettid());
}
} // namespace ArdevalUtil
