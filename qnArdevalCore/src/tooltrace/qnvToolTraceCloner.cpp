/*
 * Copies a trace whose concrete type is known only through its visitor call, in three ways that
 * differ in who owns the copy. One allocates the copy and leaves it to the caller, one builds it
 * in storage the caller provides, and one assigns it to a member of the cloner. In each case
 * Accept picks the overload for the concrete type, which stores a pointer to the copy in the
 * dispatcher. A trace that arrives at the base class overload ends in an exception.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>

#include <misc/qnException.h>

#include <new>

namespace Ardeval
{
namespace
{
[[noreturn]] void ThrowUnknown(const char* visit)
{
    throw misc::qnException(0, misc::MakeErrorMessage(visit, L"Unknown qnvToolTrace!"));
}
// Assigns the full concrete object, then returns it as a base pointer, so all overloads can store
// their result in one variable.
template <typename Trace> qnvToolTrace* CopyInto(Trace& member, const Trace& trace)
{
    member = trace;
    return &member;
}

// Copies a trace into storage of the given size.
struct PlacingDispatcher : qnvToolTraceVisitor
{
    PlacingDispatcher(void* storage_, std::size_t size_) : storage(storage_), size(size_) {}
    template <typename Trace> void Place(const Trace& t)
    {
        static_assert(alignof(Trace) <= 8, "the storage is 8-byte aligned");
        // The size is tested before anything is built, so storage that is too small is left
        // untouched.
        if (sizeof(Trace) > size)
            throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvToolTraceCloner::CloneInto",
                                                              L"The storage is too small for the trace!"));
        // Placement new allocates nothing. Whoever provides the storage must end the object's life
        // by calling its destructor, not by delete.
        clone = new (storage) Trace(t);
    }
    void Visit(const qnvGrindingThreadToolTrace& t) override { Place(t); }
    void Visit(const qnvSweepHelixToolTrace& t) override { Place(t); }
    void Visit(const qnvTwoPointHelixToolTrace& t) override { Place(t); }
    void Visit(const qnvThreadToolTrace& t) override { Place(t); }
    void Visit(const qnvRevolvedLinearToolTrace& t) override { Place(t); }
    void Visit(const qnvGeneralLinearToolTrace& t) override { Place(t); }
    // Without this overload's exception the clone pointer would come back null.
    void Visit(const qnvToolTrace&) override
    {
        ThrowUnknown("Ardeval::qnvToolTraceCloner::CloneInto::Dispatcher::Visit");
    }
    // Borrowed from the caller and not released here.
    void* storage;
    std::size_t size;
    qnvToolTrace* clone = nullptr;
};
} // namespace

// The caller owns the returned object and has to delete it.
qnvToolTrace* qnvToolTraceCloner::CloneUnsafe(const qnvToolTrace& trace)
{
    struct Dispatcher : qnvToolTraceVisitor
    {
        void Visit(const qnvGrindingThreadToolTrace& t) override
        {
            clone = new qnvGrindingThreadToolTrace(t);
        }
        void Visit(const qnvSweepHelixToolTrace& t) override { clone = new qnvSweepHelixToolTrace(t); }
        void Visit(const qnvTwoPointHelixToolTrace& t) override { clone = new qnvTwoPointHelixToolTrace(t); }
        void Visit(const qnvThreadToolTrace& t) override { clone = new qnvThreadToolTrace(t); }
        void Visit(const qnvRevolvedLinearToolTrace& t) override
        {
            clone = new qnvRevolvedLinearToolTrace(t);
        }
        void Visit(const qnvGeneralLinearToolTrace& t) override { clone = new qnvGeneralLinearToolTrace(t); }
        void Visit(const qnvToolTrace&) override
        {
            ThrowUnknown("Ardeval::qnvToolTraceCloner::CloneUnsafe::Dispatcher::Visit");
        }
        qnvToolTrace* clone = nullptr;
    };
    Dispatcher dispatcher;
    trace.Accept(dispatcher);
    // Each overload either sets the pointer or throws, so it is not null here. The dispatcher has
    // no destructor that would release the copy.
    return dispatcher.clone;
}

// The copy lives in the given storage and must not be used after that is gone or reused. Callers
// should work with the returned pointer, which has already been converted to the base type.
qnvToolTrace* qnvToolTraceCloner::CloneInto(const qnvToolTrace& trace, void* storage, std::size_t size)
{
    PlacingDispatcher dispatcher(storage, size);
    trace.Accept(dispatcher);
    return dispatcher.clone;
}

// The returned reference points into this cloner and is valid as long as it lives. A later call
// with a trace of the same type overwrites the object behind it, while one of another type goes to
// a different member.
qnvToolTrace& qnvToolTraceCloner::CloneAsMember(const qnvToolTrace& trace)
{
    struct Dispatcher : qnvToolTraceVisitor
    {
        // The cloner is passed in because a local struct has no access to the enclosing method's
        // this.
        explicit Dispatcher(qnvToolTraceCloner& cloner_) : cloner(cloner_) {}
        void Visit(const qnvGrindingThreadToolTrace& t) override
        {
            copy = CopyInto(cloner.m_grindingThread, t);
        }
        void Visit(const qnvSweepHelixToolTrace& t) override { copy = CopyInto(cloner.m_sweepHelix, t); }
        void Visit(const qnvTwoPointHelixToolTrace& t) override
        {
            copy = CopyInto(cloner.m_twoPointHelix, t);
        }
        void Visit(const qnvThreadToolTrace& t) override { copy = CopyInto(cloner.m_thread, t); }
        void Visit(const qnvRevolvedLinearToolTrace& t) override
        {
            copy = CopyInto(cloner.m_revolvedLinear, t);
        }
        void Visit(const qnvGeneralLinearToolTrace& t) override
        {
            copy = CopyInto(cloner.m_generalLinear, t);
        }
        void Visit(const qnvToolTrace&) override
        {
            ThrowUnknown("Ardeval::qnvToolTraceCloner::CloneAsMember::Dispatcher::Visit");
        }
        qnvToolTraceCloner& cloner;
        qnvToolTrace* copy = nullptr;
    };
    Dispatcher dispatcher(*this);
    trace.Accept(dispatcher);
    {
        // The braces end the local pointer's life before Detach is called, so the order of these
        // steps matters.
        const misc::qnAutoPointer<qnvToolTrace> member(dispatcher.copy);
        m_currentClone = member;
    }
    // No auto pointer may ever delete a member.
    m_currentClone.Detach();
    // Reached only when an overload has set the pointer, since the base overload throws.
    return *dispatcher.copy;
}
} // namespace Ardeval
