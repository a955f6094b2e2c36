#pragma once
// Where the OpenGL layer meets the system: whether a context is current on
// the calling thread, which context and colour buffer that is (the two
// handles qnGLContextIdentity numbers), and the entry points by name.
//
// The installed loader is the OSMesa one unless a test installed another:
// it asks OSMesaGetCurrentContext and OSMesaGetColorBuffer, and answers
// names beginning with "glu" from the GLU functions the layer uses (linked
// directly), every other name through OSMesaGetProcAddress; without a
// current context it answers null. It switches contexts with
// OSMesaMakeCurrent (GL_UNSIGNED_BYTE buffers). A test loader can hide names, answer "no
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

    // What makes a context current again: the context, its colour buffer
    // and the buffer's size. The empty binding stands for "no context".
    struct Binding
    {
        const void* context = nullptr;
        void* colorBuffer = nullptr;
        int width = 0;
        int height = 0;

        bool operator==(const Binding& other) const
        {
            return context == other.context && colorBuffer == other.colorBuffer && width == other.width &&
                   height == other.height;
        }
        bool operator!=(const Binding& other) const { return !(*this == other); }
    };

    virtual ~qnGLPlatform() = default;

    virtual bool HasCurrentContext() const = 0;
    // Handles of the current context and of its colour buffer; null without one.
    virtual const void* CurrentContext() const = 0;
    virtual const void* CurrentColorBuffer() const = 0;
    // The entry point of the given narrow name, or null.
    virtual Proc LoadAddress(const char* name) const = 0;
    // The binding current on the calling thread. The base knows no size.
    virtual Binding CurrentBinding() const;
    // Makes the binding current on the calling thread (the empty one
    // releases the current context); false when that failed. The base
    // cannot switch and answers false.
    virtual bool MakeCurrent(const Binding& binding) const;

    static const qnGLPlatform& Current();
    // Installs a loader (null: the OSMesa one again) and returns the one
    // installed before (null for the OSMesa one).
    static const qnGLPlatform* Install(const qnGLPlatform* platform);
};
} // namespace ArdevalUtil
