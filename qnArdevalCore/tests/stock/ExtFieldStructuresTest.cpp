// The three-direction stock's whole-stock intersection structures: built
// when the stock is set up, one per interleaving of a parallel pass, and
// driven by the stock's flush, reset, clear and interleaving operations; the
// material box they keep follows added material.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include "Intersectors/BufferedCubeStep.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

namespace ext_field_structures_test
{
using namespace Ardeval;
using P = qnvExtFieldWorkpiece::Point;

namespace
{
struct Stock
{
    Stock()
    {
        stock.SetDirectionMode(true);
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(4, 4, 6)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
        initial = stock.GetVolume();
    }
    // A buffered mesh-tool step in the interleaving's structure, on the top
    // face at a place of its own, so that each cut removes material.
    void AddPendingCut(const FieldInterleaving& interleaving)
    {
        MillingMapEntry& entry =
            stock.GetExtFieldStructures().Get(interleaving).GetMillingMap()[MillingMapKey{{1, 0}, 0.0f}];
        const float x = 1.0f + 0.6f * static_cast<float>(placed++);
        EXPECT_EQ(buffered_cube_step::BufferCubeStep(stock, entry, x, 2.0f, 6.0f) & 2u, 2u);
        entries.push_back(&entry);
    }
    // The steps still buffered; the volume the flushes removed says what was cut.
    std::size_t Buffered() const
    {
        std::size_t n = 0;
        for (const MillingMapEntry* e : entries)
            n += e->stepBuffer.GetSteps().size();
        return n;
    }
    std::size_t MillingEntries(const FieldInterleaving& interleaving)
    {
        return stock.GetExtFieldStructures().Get(interleaving).GetMillingMap().size();
    }
    qnvExtFieldWorkpiece stock;
    float initial = 0.0f;
    int placed = 0;
    std::vector<MillingMapEntry*> entries;
};
} // namespace

TEST(ExtFieldStructures, NoneBeforeSetUpOneSingleAfter)
{
    qnvExtFieldWorkpiece bare;
    EXPECT_THROW(bare.GetExtFieldStructures().Get(FieldInterleaving()), misc::qnException);
    Stock s;
    EXPECT_NE(s.stock.GetExtFieldStructures().GetSingle(), nullptr);
    EXPECT_EQ(s.stock.GetExtFieldStructures().GetDivisionCount(), 0u);
}

// Each operation of the stock against what it must do to the structures.
TEST(ExtFieldStructures, StockOperationsDriveTheContainer)
{
    {
        Stock s;
        s.AddPendingCut(FieldInterleaving());
        EXPECT_EQ(s.Buffered(), 1u);
        EXPECT_TRUE(s.stock.FlushPendingCuts());
        EXPECT_EQ(s.Buffered(), 0u);
        EXPECT_LT(s.stock.GetVolume(), s.initial);
        EXPECT_FALSE(s.stock.FlushPendingCuts()) << "nothing left pending";
    }
    {
        // Four interleaved structures that stay across a sequential run, flushed.
        Stock s;
        s.stock.SetInterleaving(4, true);
        ASSERT_EQ(s.stock.GetExtFieldStructures().GetDivisionCount(), 4u);
        for (int k = 0; k < 4; ++k)
            s.AddPendingCut(FieldInterleaving(4, k));
        qnvExtFieldIntersectionStructure* second =
            &s.stock.GetExtFieldStructures().Get(FieldInterleaving(4, 1));
        EXPECT_EQ(s.Buffered(), 4u);
        s.stock.SetSingleThreaded(true);
        EXPECT_EQ(s.Buffered(), 0u);
        EXPECT_LT(s.stock.GetVolume(), s.initial);
        EXPECT_EQ(s.stock.GetExtFieldStructures().GetDivisionCount(), 4u);
        EXPECT_EQ(&s.stock.GetExtFieldStructures().Get(FieldInterleaving(4, 1)), second);
        // The same count again keeps them; another count rebuilds them.
        s.stock.SetInterleaving(4, true);
        EXPECT_EQ(&s.stock.GetExtFieldStructures().Get(FieldInterleaving(4, 1)), second);
        s.stock.SetInterleaving(2, true);
        EXPECT_EQ(s.stock.GetExtFieldStructures().GetDivisionCount(), 2u);
        EXPECT_THROW(s.stock.GetExtFieldStructures().Get(FieldInterleaving(4, 1)), misc::qnException);
    }
    {
        // A reset of one interleaving finishes and resets only its structure.
        Stock s;
        s.stock.SetInterleaving(2, true);
        s.AddPendingCut(FieldInterleaving(2, 0));
        s.AddPendingCut(FieldInterleaving(2, 1));
        s.stock.ResetIntersectionStructure(nullptr, FieldInterleaving(2, 1));
        EXPECT_EQ(s.entries[0]->stepBuffer.GetSteps().size(), 1u) << "the other structure's step waits";
        EXPECT_EQ(s.MillingEntries(FieldInterleaving(2, 1)), 0u);
        EXPECT_EQ(s.MillingEntries(FieldInterleaving(2, 0)), 1u);
    }
    {
        // A clear drops what the structures hold without applying it.
        Stock s;
        s.AddPendingCut(FieldInterleaving());
        s.stock.GetExtFieldStructures()
            .Get(FieldInterleaving())
            .GetLastCutTracker()
            .SetLastCut(7, 0.0f, MATH::Frame<float>());
        s.stock.ClearIntersectionStructures();
        EXPECT_EQ(s.stock.GetVolume(), s.initial) << "nothing was cut";
        EXPECT_EQ(s.MillingEntries(FieldInterleaving()), 0u);
        EXPECT_EQ(
            s.stock.GetExtFieldStructures().Get(FieldInterleaving()).GetLastCutTracker().GetRecordCount(),
            0u);
    }
    {
        // Releasing the buffers applies the pending work and builds new structures.
        Stock s;
        s.AddPendingCut(FieldInterleaving());
        s.stock.ReleaseIntersectionBuffers();
        EXPECT_LT(s.stock.GetVolume(), s.initial);
        EXPECT_EQ(s.MillingEntries(FieldInterleaving()), 0u);
    }
}

// The surfaces' division structures of a parallel pass wait for their
// divisions: each is built by the thread that first asks for it, and every
// structure groups nails as the thread count says, the single one on one
// thread, the divisions on several, whenever it was built.
TEST(ExtFieldStructures, SurfaceDivisionsAreBuiltByTheirFirstUserGroupedByTheCount)
{
    constexpr int kDivisions = 4;
    for (const bool groups : {true, false})
    {
        SCOPED_TRACE(groups);
        Stock s;
        s.stock.SetInterleaving(kDivisions, groups);
        for (int d = 0; d < 3; ++d)
        {
            qnvListSurface::IntersectionStructures& structures =
                s.stock.GetSurface(d).GetIntersectionStructures();
            EXPECT_EQ(std::size_t(kDivisions), structures.GetDivisionCount()) << d;
            EXPECT_EQ(0u, structures.GetBuiltDivisionCount()) << d;
            EXPECT_FALSE(structures.GetSingle()->GetNailGroups().IsActive()) << d;
        }
        std::vector<const qnvIntersectionStructure*> built(3 * kDivisions, nullptr);
#pragma omp parallel num_threads(kDivisions)
        {
            const int t = omp_get_thread_num();
            if (omp_get_num_threads() == kDivisions)
                for (int d = 0; d < 3; ++d)
                    built[std::size_t(d * kDivisions + t)] =
                        &s.stock.GetSurface(d).GetIntersectionStructures().Get(
                            FieldInterleaving(kDivisions, t));
        }
        const auto expectGrouping = [&](bool singleActive, bool divisionsActive)
        {
            for (int d = 0; d < 3; ++d)
            {
                qnvListSurface::IntersectionStructures& structures =
                    s.stock.GetSurface(d).GetIntersectionStructures();
                EXPECT_EQ(singleActive, structures.GetSingle()->GetNailGroups().IsActive()) << d;
                for (int k = 0; k < kDivisions; ++k)
                {
                    qnvIntersectionStructure& division = structures.Get(FieldInterleaving(kDivisions, k));
                    EXPECT_EQ(divisionsActive, division.GetNailGroups().IsActive()) << d << " " << k;
                    EXPECT_EQ(FieldInterleaving(kDivisions, k), division.GetInterleaving());
                    const qnvIntersectionStructure* first = built[std::size_t(d * kDivisions + k)];
                    EXPECT_TRUE(first == nullptr || first == &division) << "built once: " << d << " " << k;
                }
                EXPECT_EQ(std::size_t(kDivisions), structures.GetBuiltDivisionCount()) << d;
            }
        };
        expectGrouping(false, groups);
        s.stock.SetSingleThreaded(groups);
        expectGrouping(groups, false);
        s.stock.SetInterleaving(kDivisions, groups);
        expectGrouping(false, groups);
    }
}

TEST(ExtFieldStructures, MaterialBoxFollowsAddedVolume)
{
    Stock s;
    // An emptied stock, the structures' boxes taken while it is empty.
    for (int d = 0; d < 3; ++d)
        s.stock.GetSurface(d).ResetAllToEmpty();
    s.stock.MarkAllNailsChanged();
    s.stock.SetInterleaving(2, true);
    for (int k = 0; k < 2; ++k)
        ASSERT_LE(s.stock.GetExtFieldStructures()
                      .Get(FieldInterleaving(2, k))
                      .GetMaterialBox(FieldInterleaving(2, k))[5],
                  2.5f);
    s.stock.AddVolume(qnvInitStockCube(P(1, 1, 1), P(3, 3, 5)), 0.0f);
    // Every structure sees the taller stock, not its kept box.
    for (int k = 0; k < 2; ++k)
        EXPECT_GE(s.stock.GetExtFieldStructures()
                      .Get(FieldInterleaving(2, k))
                      .GetMaterialBox(FieldInterleaving(2, k))[5],
                  4.5f)
            << k;
}
} // namespace ext_field_structures_test
