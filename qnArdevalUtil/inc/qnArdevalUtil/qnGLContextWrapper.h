#pragma once
// The selection of a GL context for the OpenGL layer (offered as
// qnGLFunctions::ScopedLock). A wrapper made on the thread on which a
// context is current selects that context's table of entry points for the
// whole process while it lives; wrappers of the same context nest by
// counting, and the selection ends with the last of them, whether or not the
// context is still current (or still exists) by then.
//
// One context at a time: a wrapper of another context while one is selected
// reports "Only one instance of qnGLContextWrapper is allowed to exist at any
// given moment" and stays inert. Without a current context the wrapper
// reports "Cannot create an instance of qnGLContextWrapper without a valid
// OpenGL context", and its destruction "Cannot delete an instance of
// qnGLContextWrapper without a valid OpenGL context". Reports go to
// GlobalErrorHandler; under the throwing policy a refused construction
// throws (nothing selected, the registry unlocked), while a report of the
// destruction is written to the debugger output instead, since no exception
// may leave a destructor. An inert wrapper never ends another wrapper's
// selection.
//
// The registry of tables changes only under its mutex; the selection is read
// without it. A second thread wrapping the selected context joins its
// selection.
#include <qnArdevalUtil/qnGLContextIdentity.h>

#include <cstdint>

namespace ArdevalUtil
{
class qnGLFunctionTable;

class qnGLContextWrapper
{
public:
    qnGLContextWrapper();
    ~qnGLContextWrapper();
    qnGLContextWrapper(const qnGLContextWrapper&) = delete;
    qnGLContextWrapper& operator=(const qnGLContextWrapper&) = delete;

    // The identity captured at construction.
    const qnGLContextIdentity& GetIdentity() const { return m_identity; }
    // Whether this wrapper holds a share of the selection.
    bool IsSelecting() const { return m_selecting; }

    // How many wrappers hold the current selection (0: none).
    static std::int32_t GetSelectionCount();
    // The selected table, null when nothing is selected; no report.
    static const qnGLFunctionTable* GetSelectedTable();

private:
    qnGLContextIdentity m_identity;
    bool m_selecting = false;
};
} // namespace ArdevalUtil
