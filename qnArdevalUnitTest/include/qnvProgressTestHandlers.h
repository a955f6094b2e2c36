#pragma once
// Progress handlers the progress cases hand to the engine: they record what
// the engine reports and abort at chosen moments, and a render target that
// throws everything away. Every field is public: the cases read and set
// them directly. No handler throws.
#include <qnArdevalCore/engine/qnDravikArdeval.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>
#include <vector>

// The display operations do nothing.
class MinimalProgressHandler : public qnDravikArdevalProgressHandler
{
public:
    void SetTitle(const misc::qnstring& title) override;
    void SetMessage(const misc::qnstring& message) override;
    void Show() override;
    void Hide() override;
    void SetParentWindow(void* parent) override;
    void EnableCancel(bool enable) override;
};

// Keeps the last position, the step count and the job type.
class SampleProgressHandler : public MinimalProgressHandler
{
public:
    bool IsAborted() override;
    void SetAborted(bool aborted) override;
    // A new job: the count, position 0.
    void SetStepCount(std::uint32_t count) override;
    std::uint32_t SetPos(std::uint32_t position) override;
    // Sets (through SetPos) the smaller of position + count and the step
    // count, summed in 64 bits so that a huge count never wraps backwards.
    std::uint32_t Step(std::uint32_t count) override;
    // Position, step count and abort flag; the job type stays.
    void Reset() override;
    void SetJobType(std::int32_t jobType) override;

    bool m_aborted = false;
    std::uint32_t m_pos = 0;
    std::uint32_t m_stepCount = 0;
    std::int32_t m_currentJobType = 0;
};

// Aborts once a position reaches the fraction of the step count; the
// fraction is 0 while no step count is known.
class AbortingProgressHandler : public SampleProgressHandler
{
public:
    explicit AbortingProgressHandler(double abortAtFraction) : m_abortAtFraction(abortAtFraction) {}
    std::uint32_t SetPos(std::uint32_t position) override;

    double m_abortAtFraction;
};

// Counts SetStepCount, SetPos and Step (a Step counts its SetPos too) and
// aborts once the count reaches the limit; a limit of 0 never aborts.
class AbortingProgressHandlerAfterNumCalls : public SampleProgressHandler
{
public:
    AbortingProgressHandlerAfterNumCalls(std::uint64_t abortAfterNumCalls, std::uint64_t numCalls)
        : m_abortAfterNumCalls(abortAfterNumCalls), m_numCalls(numCalls)
    {
    }
    void SetStepCount(std::uint32_t count) override;
    std::uint32_t SetPos(std::uint32_t position) override;
    std::uint32_t Step(std::uint32_t count) override;

    std::uint64_t m_abortAfterNumCalls;
    std::uint64_t m_numCalls;

private:
    void AbortAtLimit();
};

// Aborts when, inside a job of the given type, the position set equals the
// given step; a step jumped over does not abort.
class ProgressHandlerAbortingAtJobTypeAndStep : public SampleProgressHandler
{
public:
    ProgressHandlerAbortingAtJobTypeAndStep(std::int32_t jobType, std::uint64_t abortAtStep)
        : m_jobType(jobType), m_abortAtStep(abortAtStep)
    {
    }
    // Only notes whether the job is the one to abort; the type is not kept.
    void SetJobType(std::int32_t jobType) override;
    std::uint32_t SetPos(std::uint32_t position) override;

    std::int32_t m_jobType;
    std::uint64_t m_abortAtStep;
    bool m_inJob = false;
};

// Keeps every position set, those set through Step too.
class MemorizingProgressHandler : public SampleProgressHandler
{
public:
    std::uint32_t SetPos(std::uint32_t position) override;

    std::vector<std::uint32_t> m_memorizedPos;
};

// Takes every group and drops it.
class MinimalAbstractRenderer : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t groupId, bool visible) override;
    void DeleteGroup(std::int32_t groupId) override;
    void SetTriangles(std::int32_t groupId, const ArdevalUtil::qnvRenderTriangle* triangles,
                      std::size_t count, const ArdevalUtil::qnvTriangleAttributes* attributes) override;
    void SetTriangles(std::int32_t groupId, const ArdevalUtil::qnvRenderTriangle* triangles,
                      std::size_t count) override;
    void SetLines(std::int32_t groupId, const ArdevalUtil::qnvRenderLine* lines, std::size_t count) override;
};
