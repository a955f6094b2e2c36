#pragma once
// Where the OpenGL layer meets the system: whether a context is current on
// the calling thread, which context and colour buffer that is (the two
// handles qnGLContextIdentity numbers), and the entry points by name.
//
// The installed loader is the OSMesa one unless a test installed another:
// it asks OSMesaGetCurrentContext and OSMesaGetColorBuffer, and answers
// names beginning with "glu" from the GLU functions the layer uses (linked
// directly), every other name through OSMesaGetProcAddress; without a
// current context it answers null. A test loader can hide names, answer "no
// context", offer names under other forms or count lookups.
//
// Install swaps the loader for the whole process (an atomic pointer) and
// forgets what was loaded outside the per-context tables through the loader
// before (the fallback table and the version query of qnGLFunctions), since
// those pointers belong to it. A loader must outlive its installation, and
// should retire its context handles (qnGLContextIdentity::Retire) when it
// goes, so that a later loader at the same address gets new tables.
namespace ArdevalUtil
{
class qnGLPlatform
{
public:
    using Proc = void (*)();

    virtual ~qnGLPlatform() = default;

    virtual bool HasCurrentContext() const = 0;
    // Handles of the current context and of its colour buffer; null without one.
    virtual const void* CurrentContext() const = 0;
    virtual const void* CurrentColorBuffer() const = 0;
    // The entry point of the given narrow name, or null.
    virtual Proc LoadAddress(const char* name) const = 0;

    static const qnGLPlatform& Current();
    // Installs a loader (null: the OSMesa one again) and returns the one
    // installed before (null for the OSMesa one).
    static const qnGLPlatform* Install(const qnGLPlatform* platform);
};
} // namespace ArdevalUtil
