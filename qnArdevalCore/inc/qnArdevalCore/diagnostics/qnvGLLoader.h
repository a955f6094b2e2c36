#pragma once
// Entry points of the calling thread's current OpenGL context, by name, and
// the reports of the OpenGL access: what the diagnostics need of the OpenGL
// layer until that layer's per-context tables and error handler exist.
//
// By default the current OSMesa context is asked (OSMesaGetProcAddress);
// without a current context every lookup gives null and no GL call is made.
// Tests install a loader of their own to reach the paths a real context
// never takes. Reports (code 0, for example "OpenGL function glGetString is
// not available on this platform") go to the debug sink.
#include <string>

namespace Ardeval
{
class qnvGLLoader
{
public:
    using Proc = void (*)();
    using GetStringProc = const unsigned char* (*)(unsigned int name);

    // The names glGetString knows.
    static constexpr unsigned int Vendor = 0x1F00;
    static constexpr unsigned int Renderer = 0x1F01;
    static constexpr unsigned int Version = 0x1F02;
    static constexpr unsigned int Extensions = 0x1F03;

    virtual ~qnvGLLoader() = default;

    virtual bool HasCurrentContext() const = 0;
    // The entry point of the current context, or null.
    virtual Proc LoadAddress(const char* name) const = 0;

    // The installed loader: the OSMesa one unless a test installed another.
    static const qnvGLLoader& Current();
    // Installs a loader for the whole process (null: the OSMesa one again)
    // and returns the one installed before. The loader must outlive its
    // installation.
    static const qnvGLLoader* Install(const qnvGLLoader* loader);
    // Counts the installations, so that entry points cached from one loader
    // are not used with the next.
    static unsigned long long InstallCount();

    // glGetString of the current context, null when it cannot be loaded.
    static GetStringProc LoadGetString();

    // The version of the current context: false without glGetString or
    // without its version text (no current context); else the first and the
    // third character of the text, each read as a decimal digit (a non-digit
    // gives 0), so "4.5 (Compatibility Profile) Mesa" gives 4 and 5.
    static bool GetGLVersion(int& major, int& minor);

    // Reports a problem of the OpenGL access.
    static void Report(const std::string& text, int code);
};
} // namespace Ardeval
