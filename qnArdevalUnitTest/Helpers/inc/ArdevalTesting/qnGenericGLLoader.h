#pragma once
// The OpenGL loader of the test program: it forwards every question to the
// OSMesa loader, except for the contexts registered as generic ones, which
// stand for an OpenGL 1.1 implementation without extensions. For those it
// answers null for every entry point that is neither OpenGL 1.0/1.1 nor GLU,
// and its glGetString gives "1.1.0" as the version and "" as the extension
// list (vendor and renderer passed on). Its glGetString is handed out for
// every context and decides per call, since the OpenGL layer keeps the first
// one it fetched for the whole process.
//
// Install makes it the process's loader and leaves it installed; a holder
// registers its context's handle after creating it and unregisters it
// before destroying it, so a context later made at the same address is a
// full one.
//
// Context switches are passed on and each one is recorded (the binding
// asked for and whether it succeeded).
#include <qnArdevalUtil/qnGLPlatform.h>

#include <mutex>
#include <set>
#include <vector>

namespace ArdevalTesting
{
class qnGenericGLLoader : public ArdevalUtil::qnGLPlatform
{
public:
    static qnGenericGLLoader& Instance();
    // Installs the loader unless it is the current one.
    static void Install();
    // No context current on the calling thread afterwards.
    static void ReleaseCurrentContext();

    void RegisterGenericContext(const void* context);
    void UnregisterGenericContext(const void* context);
    bool IsGenericContext(const void* context) const;

    bool HasCurrentContext() const override;
    const void* CurrentContext() const override;
    const void* CurrentColorBuffer() const override;
    Proc LoadAddress(const char* name) const override;
    Binding CurrentBinding() const override;
    bool MakeCurrent(const Binding& binding) const override;

    struct Switch
    {
        Binding binding;
        bool succeeded = false;
    };
    std::vector<Switch> Switches() const;
    void ClearSwitches();

    // The loader questions are forwarded to.
    const ArdevalUtil::qnGLPlatform& Forward() const { return *m_forward; }

private:
    qnGenericGLLoader() = default;

    const ArdevalUtil::qnGLPlatform* m_forward = nullptr;
    mutable std::mutex m_mutex;
    std::set<const void*> m_genericContexts;
    mutable std::vector<Switch> m_switches;
};
} // namespace ArdevalTesting
