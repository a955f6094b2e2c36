/*
 * Connects the GL layer to the platform that owns the context: it tells which context and colour
 * buffer are current, turns function names into addresses, and saves or restores a binding.
 * OSMesaPlatform does this through off-screen Mesa and is the default; Install puts another
 * platform in front of it through one atomic pointer, which Current reads. A platform that does
 * not override the binding methods still gets a CurrentBinding from the base class, but its
 * MakeCurrent refuses.
 */
#include <qnArdevalUtil/qnGLPlatform.h>

#include "qnGLRegistry.h"

#include <GL/glu.h>
#include <GL/osmesa.h>

#include <atomic>
#include <cstring>

namespace ArdevalUtil
{
namespace
{
struct GluEntry
{
    const char* name;
    qnGLPlatform::Proc address;
};

// The GLU functions the layer reaches through its checked entry points.
const GluEntry kGluEntries[] = {
    {"gluBuild2DMipmaps", reinterpret_cast<qnGLPlatform::Proc>(&::gluBuild2DMipmaps)},
    {"gluErrorString", reinterpret_cast<qnGLPlatform::Proc>(&::gluErrorString)},
    {"gluPerspective", reinterpret_cast<qnGLPlatform::Proc>(&::gluPerspective)},
    {"gluLookAt", reinterpret_cast<qnGLPlatform::Proc>(&::gluLookAt)},
    {"gluProject", reinterpret_cast<qnGLPlatform::Proc>(&::gluProject)},
    {"gluUnProject", reinterpret_cast<qnGLPlatform::Proc>(&::gluUnProject)},
};

class OSMesaPlatform final : public qnGLPlatform
{
public:
    bool HasCurrentContext() const override { return OSMesaGetCurrentContext() != nullptr; }

    const void* CurrentContext() const override { return OSMesaGetCurrentContext(); }

    const void* CurrentColorBuffer() const override
    {
        OSMesaContext context = OSMesaGetCurrentContext();
        if (context == nullptr)
            return nullptr;
        GLint width = 0, height = 0, format = 0;
        void* buffer = nullptr;
        if (!OSMesaGetColorBuffer(context, &width, &height, &format, &buffer))
            return nullptr;
        return buffer;
    }

    // Without a current context the result is null for GLU names too, although their addresses are
    // fixed at link time.
    Proc LoadAddress(const char* name) const override
    {
        if (name == nullptr || !HasCurrentContext())
            return nullptr;
        // GLU first: Mesa makes a dispatch stub for any unknown name that
        // begins with "gl", which would answer for "glu..." too.
        if (std::strncmp(name, "glu", 3) == 0)
        {
            for (const GluEntry& entry : kGluEntries)
                if (std::strcmp(entry.name, name) == 0)
                    return entry.address;
            // A GLU name outside the table ends here as null and does not fall through to Mesa's
            // lookup.
            return nullptr;
        }
        return reinterpret_cast<Proc>(OSMesaGetProcAddress(name));
    }

    Binding CurrentBinding() const override
    {
        Binding binding;
        OSMesaContext context = OSMesaGetCurrentContext();
        if (context == nullptr)
            return binding;
        GLint width = 0, height = 0, format = 0;
        void* buffer = nullptr;
        // The context is recorded before the buffer query, so a failed query still yields a
        // binding that names the context.
        binding.context = context;
        if (OSMesaGetColorBuffer(context, &width, &height, &format, &buffer))
        {
            binding.colorBuffer = buffer;
            binding.width = width;
            binding.height = height;
        }
        return binding;
    }

    bool MakeCurrent(const Binding& binding) const override
    {
        // A binding without a context means release: whatever is current on this thread is
        // detached. This restores a state that was saved while nothing was current.
        if (binding.context == nullptr)
            return OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0) == GL_TRUE;
        if (binding.colorBuffer == nullptr || binding.width <= 0 || binding.height <= 0)
            return false;
        // OSMesa takes the handle as non-const; the context is not changed here.
        OSMesaContext context = static_cast<OSMesaContext>(const_cast<void*>(binding.context));
        return OSMesaMakeCurrent(context, binding.colorBuffer, GL_UNSIGNED_BYTE, binding.width, binding.height) ==
               GL_TRUE;
    }
};

const OSMesaPlatform g_osMesaPlatform;
std::atomic<const qnGLPlatform*> g_installed{nullptr};
} // namespace

qnGLPlatform::Binding qnGLPlatform::CurrentBinding() const
{
    Binding binding;
    binding.context = CurrentContext();
    binding.colorBuffer = const_cast<void*>(CurrentColorBuffer());
    return binding;
}

bool qnGLPlatform::MakeCurrent(const Binding&) const
{
    return false;
}

const qnGLPlatform& qnGLPlatform::Current()
{
    const qnGLPlatform* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : g_osMesaPlatform;
}

// Null brings back the OSMesa default. Only the pointer is stored, so the platform must stay alive
// while it is installed. The returned pointer, null if the default was active, lets the caller put
// the earlier platform back.
const qnGLPlatform* qnGLPlatform::Install(const qnGLPlatform* platform)
{
    const qnGLPlatform* previous = g_installed.exchange(platform, std::memory_order_acq_rel);
    // Runs after the exchange, so that the next load after the drop goes to the new platform.
    detail::ForgetLoaderState();
    return previous;
}
} // namespace ArdevalUtil
