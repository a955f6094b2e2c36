#pragma once
// The caller's listeners of redraw needs and of the stock refinement. The
// engine holds them by auto pointer and calls them on its refinement thread,
// never under an engine-internal mutex; they must not throw.
#include <qnArdevalUtil/qnRedrawNotifier.h>

namespace ArdevalUtil
{
class RefineNotifier : public RedrawNotifier
{
public:
    // True for a requested pass, false for an automatic one.
    virtual void OnRefineStarted(bool requested) = 0;
    virtual void OnRefineCompleted() = 0;
    virtual void OnRefineAborted() = 0;
    // The progress of a pass as a fraction from 0 to 1; by default it reaches
    // OnProgressUpdate.
    virtual void OnRefineProgress(float fraction) { OnProgressUpdate(fraction); }
    virtual void OnProgressUpdate(float /*fraction*/) {}
};
} // namespace ArdevalUtil
