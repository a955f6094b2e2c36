#include "MillTurnFieldSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnstring.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <chrono>
#include <functional>
#include <string>

namespace ConversionRegionErrorsTest
{
using namespace Ardeval;

class EightThreads
{
public:
    EightThreads() : m_old(omp_get_max_threads()), m_parallel(qnvEngineDebug::GetInstance()->m_ParallelTurning.value)
    {
        omp_set_num_threads(8);
        qnvEngineDebug::GetInstance()->m_ParallelTurning.value = true;
    }
    ~EightThreads()
    {
        omp_set_num_threads(m_old);
        qnvEngineDebug::GetInstance()->m_ParallelTurning.value = m_parallel;
    }

private:
    int m_old;
    bool m_parallel;
};

// Fails on its first report of a position from inside a parallel region.
class FailingProgress : public qnIProgressHandlerBase
{
public:
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t) override {}
    std::uint32_t SetPos(std::uint32_t position) override
    {
        if (omp_in_parallel() && ++m_calls == 1)
            throw misc::qnException(0, L"progress display went away");
        return position;
    }
    std::uint32_t Step(std::uint32_t count) override { return count; }
    void Reset() override {}
    bool Threw() const { return m_calls > 0; }

private:
    int m_calls = 0;
};

struct Conversion
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    std::unique_ptr<qnvRotationalField> field;
    qnvRotationalConversionViews views;
    qnvRotationalConversionState state;

    explicit Conversion(double scale = 1.0)
        : stock(millturn::MakeStock({-20.0, -10.0 * scale, -10.0 * scale}, {20.0, 10.0 * scale, 10.0 * scale},
                                    static_cast<float>(0.5 * scale), millturn::AxisCylinder(0, 8.3 * scale, -18.0, 18.0))),
          field(millturn::MakeField(*stock, 0, static_cast<float>(10.0 * scale), static_cast<float>(0.5 * scale))),
          views(qnvRotationalConversionViews::Create(*stock, 0)),
          state(qnvRotationalConversionState::WholeStock(views))
    {
    }
    void Unify(qnIProgressHandlerBase* progress)
    {
        qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(state.orthoFirstSliceFlags, state.emptiedRows,
                                                                   views.orthoFirstView, views.orthoSecondView,
                                                                   *field->radialNails, progress);
    }
    void Reconstruct()
    {
        qnvConvert3dToRotational::Reconstruct_ParallelDexels(state.ranges, state.reconstructionStore,
                                                             views.parallelView, views.orthoFirstView,
                                                             views.orthoSecondView, *field, 1, state.conversionPoints,
                                                             nullptr);
    }
    int NailsWithMaterial(const qnvTDexelField1d& f) const
    {
        int n = 0;
        for (int k = 0; k < f.GetCount(); ++k)
            n += f.GetNail(k).empty() ? 0 : 1;
        return n;
    }
};

// The collector's message: a header and one line per failed thread.
void ExpectCarried(const std::function<void()>& run, const std::wstring& text)
{
    try
    {
        run();
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        const std::wstring message(e.GetMessage());
        EXPECT_NE(std::wstring::npos, message.find(L"Exceptions in OpenMP section:")) << misc::WideToAnsi(message);
        EXPECT_NE(std::wstring::npos, message.find(text)) << misc::WideToAnsi(message);
    }
}

TEST(ConversionRegionErrors, TheUnificationCarriesAnErrorRaisedInsideItsRegionToTheCallingThread)
{
    const EightThreads threads;
    // A team of two: with eight threads on an oversubscribed machine the
    // calling thread lost every row after its first to the others, run after run.
    omp_set_num_threads(2);
    // 401 rows along the axis: the calling thread reports the rows it takes,
    // but on few cores the other threads may take every row past the first
    // report, so the run is repeated until the report was made in the region
    // (for up to 20 s: an oversubscribed machine may starve the calling thread
    // for many runs).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        Conversion c(0.2);
        ASSERT_EQ(401, c.field->radialNails->GetCount());
        FailingProgress progress;
        try
        {
            c.Unify(&progress);
            ASSERT_FALSE(progress.Threw()) << "an error raised in the region was lost";
            continue;
        }
        catch (const misc::qnException& e)
        {
            ASSERT_TRUE(progress.Threw());
            const std::wstring message(e.GetMessage());
            EXPECT_NE(std::wstring::npos, message.find(L"Exceptions in OpenMP section:")) << misc::WideToAnsi(message);
            EXPECT_NE(std::wstring::npos, message.find(L"progress display went away")) << misc::WideToAnsi(message);
        }
        // The other rows were finished.
        EXPECT_GT(c.NailsWithMaterial(*c.field->radialNails), 300);
        return;
    }
    ADD_FAILURE() << "the calling thread never reported a row inside the region";
}

TEST(ConversionRegionErrors, TheCollectionRaisesAWorkersErrorOnTheCallingThread)
{
    const EightThreads threads;
    Conversion c;
    c.Unify(nullptr);
    // An end of a parallel nail without a normal: its refined point has none.
    qnvSurfaceElementList& nail = *c.stock->GetSurface(0).GetNailForWrite(24, 20);
    ASSERT_EQ(2u, nail.size());
    for (float& n : nail[0].vertexData.normal)
        n = 0.0f;
    ExpectCarried([&] { c.Reconstruct(); }, L"Can't normalize null vector.");
    // Nothing was folded in.
    EXPECT_TRUE(c.state.reconstructionStore.empty());
}

TEST(ConversionRegionErrors, TheReconstructionRaisesAWorkersErrorOnTheCallingThread)
{
    const EightThreads threads;
    Conversion c;
    c.Unify(nullptr);
    // A stray element on the last full radial nail (x 17.5): its ends no
    // longer pair up where the cell beyond it asks for them.
    qnvSurfaceElementList& broken = c.field->radialNails->GetNail(75);
    broken.insert(broken.begin() + 1, MakePlainSurfaceElement(4.1f, -1.0f));
    ExpectCarried([&] { c.Reconstruct(); }, L"while collecting below y!");
    // Every nail failed at the end of its walk: the cells before kept what they got.
    for (int g = 1; g <= 16; ++g)
    {
        const auto got = millturn::Intervals(c.field->axialNails->GetNail(g), 0.0f);
        ASSERT_EQ(1u, got.size()) << g;
        EXPECT_NEAR(-18.0f, got[0].first, 0.5f) << g;
        // Above radius 4.1 the broken nail reads as empty: the walk stops a cell earlier.
        EXPECT_EQ(g * 0.5f < 4.1f ? 17.5f : 17.0f, got[0].second) << g;
    }
}
} // namespace ConversionRegionErrorsTest
