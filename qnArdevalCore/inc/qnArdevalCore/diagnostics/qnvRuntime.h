#pragma once
// Run-time monitors the engine consults while it works.
//
// Memory: long or memory-hungry operations call CheckMemoryLoad with their
// qualified name before they allocate; above the limit it throws
// misc::qnException (code 0) "Memory critically low.". The limit is the
// setting MaxMemoryLoad while it differs from its default, whatever its
// value, else the process-wide limit (0.95 at start, shared by all engines,
// never saved). With DisableVirtualMemory the load is the committed memory
// over the physical memory, else the committed share of the paging file.
// Every call reads the machine's figures anew (qnvMemoryFigures). All of it
// may run on any thread; the limit is atomic, and a change takes effect at
// the next reading.
//
// Drawing context: operations on the calling thread's current OpenGL
// context, through the OpenGL layer's loader (ArdevalUtil::qnGLFunctions);
// reports go to ArdevalUtil::GlobalErrorHandler.
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>

#include <misc/qnstring.h>

namespace Ardeval
{
// Throws when the memory load lies strictly above the limit, after the debug
// line "Memory load: <load> Called from: <caller>".
void CheckMemoryLoad(const misc::qnstring& caller);
// The committed share of the paging file, in [0, 1]: a value outside is
// logged and taken as the nearer end; a zero paging file gives 0.
float ComputeMemoryLoad();
// The bytes of physical memory that can still be taken before the load
// reaches the limit; negative above it. MaxMemoryLoad counts here only
// inside [0, 1].
float GetMemoryHeadroom();
float GetMemoryLoadLimit();
// Stores the absolute value; no other check.
void SetMemoryLoadLimit(float limit);
// Both records of this moment; a failed query leaves its record zero-filled.
void GetMemoryInfo(qnvMemoryInfo& info);

// Whether the current context lists the extension as a whole word (at the
// start or after a blank, before a blank or the end). An empty name or one
// with a blank is false without asking the context; without glGetString the
// report "OpenGL function glGetString is not available on this platform".
bool IsGLExtensionSupported(const char* name);
// True with "WGL_EXT_swap_control" listed and a non-zero interval from
// "wglGetSwapIntervalEXT"; false otherwise (always off-screen).
bool IsSwapIntervalOn();
// Sets the interval to 1 or 0 through "wglSwapIntervalEXT" when the context
// lists "WGL_EXT_swap_control"; nothing otherwise.
void SetSwapIntervalOn(bool on);
} // namespace Ardeval
