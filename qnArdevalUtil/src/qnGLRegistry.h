#pragma once
// The process-wide state of the context selection, shared by the entry
// points and the context wrapper.
#include <qnArdevalUtil/qnGLFunctions.h>

#include <atomic>
#include <map>
#include <mutex>

namespace ArdevalUtil
{
namespace detail
{
// Ordered by the rendering-context part, then the device-context part; the
// thread part takes no part.
struct RegistryKey
{
    std::int32_t renderingContext;
    std::int32_t deviceContext;

    bool operator<(const RegistryKey& other) const
    {
        return renderingContext != other.renderingContext ? renderingContext < other.renderingContext
                                                          : deviceContext < other.deviceContext;
    }
};

struct RegistryEntry
{
    explicit RegistryEntry(const qnGLContextIdentity& id) : identity(id) {}
    qnGLContextIdentity identity;
    qnGLFunctionTable table;
};

struct Registry
{
    Registry() : selected(entries.end()) {}

    std::mutex mutex;
    std::map<RegistryKey, RegistryEntry> entries;
    std::map<RegistryKey, RegistryEntry>::iterator selected;
    std::atomic<std::int32_t> count{0};
};

Registry& TheRegistry();

// Drops what was loaded through the installed loader outside the
// per-context tables: the fallback table's pointers and the version query.
void ForgetLoaderState();
} // namespace detail
} // namespace ArdevalUtil
