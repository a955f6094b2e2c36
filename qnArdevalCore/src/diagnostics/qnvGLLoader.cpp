/*
 * Looks up OpenGL functions through a replaceable loader, with an OSMesa one as the default. The
 * version query and the glGetString lookup go through Current, so installing another loader
 * redirects later lookups. Each install also raises a counter, by which a caller can tell that a
 * loader was installed since it last looked.
 */
#include <qnArdevalCore/diagnostics/qnvGLLoader.h>

#include <platform/DebugSink.h>

#include <GL/osmesa.h>

#include <atomic>

namespace Ardeval
{
namespace
{
class OSMesaLoader : public qnvGLLoader
{
public:
    bool HasCurrentContext() const override { return OSMesaGetCurrentContext() != nullptr; }

    // OSMesa answers names without a context too; the platform it stands for
    // does not, and a call without a context must never be made.
    Proc LoadAddress(const char* name) const override
    {
        if (name == nullptr || !HasCurrentContext())
            return nullptr;
        return reinterpret_cast<Proc>(OSMesaGetProcAddress(name));
    }
};

const OSMesaLoader g_osMesaLoader;
std::atomic<const qnvGLLoader*> g_installed{nullptr};
std::atomic<unsigned long long> g_installCount{0};

int DigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}
} // namespace

const qnvGLLoader& qnvGLLoader::Current()
{
    const qnvGLLoader* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : g_osMesaLoader;
}

const qnvGLLoader* qnvGLLoader::Install(const qnvGLLoader* loader)
{
    // The exchange returns the earlier loader, so a caller can put it back later; null brings back
    // the OSMesa default. Only the pointer is kept, so a loader must outlive its installation.
    const qnvGLLoader* previous = g_installed.exchange(loader, std::memory_order_acq_rel);
    // Raised after the swap: a reader that sees the new count also sees the new loader.
    g_installCount.fetch_add(1, std::memory_order_acq_rel);
    return previous;
}

unsigned long long qnvGLLoader::InstallCount()
{
    return g_installCount.load(std::memory_order_acquire);
}

qnvGLLoader::GetStringProc qnvGLLoader::LoadGetString()
{
    return reinterpret_cast<GetStringProc>(Current().LoadAddress("glGetString"));
}

bool qnvGLLoader::GetGLVersion(int& major, int& minor)
{
    const GetStringProc getString = LoadGetString();
    if (getString == nullptr)
        return false;
    const char* text = reinterpret_cast<const char*>(getString(Version));
    if (text == nullptr)
        return false;
    // Reads single digits at fixed places: "4.6.0" gives 4 and 6. Anything but a digit counts as
    // 0, and testing the first two characters keeps text[2] within the string, at worst on its
    // terminator.
    major = DigitValue(text[0]);
    minor = text[0] != '\0' && text[1] != '\0' ? DigitValue(text[2]) : 0;
    return true;
}

void qnvGLLoader::Report(const std::string& text, int code)
{
    (void)code; // every report of the OpenGL access carries 0
    platform::DebugOutput(text);
}
} // namespace Ardeval
