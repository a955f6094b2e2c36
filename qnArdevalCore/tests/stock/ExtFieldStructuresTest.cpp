// The three-direction stock's whole-stock intersection structures: built
// when the stock is set up, one per interleaving of a parallel pass, and
// driven by the stock's flush, reset, clear and interleaving operations; the
// material box they keep follows added material.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace ext_field_structures_test
{
using namespace Ardeval;
using P = qnvExtFieldWorkpiece::Point;

namespace
{
class CountingCut : public qnvPendingMeshToolCut
{
public:
    explicit CountingCut(int& completed) : m_completed(completed) {}
    bool Complete(qnvExtFieldWorkpiece&) override
    {
        ++m_completed;
        return true;
    }

private:
    int& m_completed;
};

struct Stock
{
    Stock()
    {
        stock.SetDirectionMode(true);
        stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(4, 4, 6)), 0.0f,
                                     qnvExtFieldWorkpiece::Box(), 0.5f, qnvExtFieldWorkpiece::Box());
    }
    // A pending mesh-tool cut in the interleaving's structure.
    void AddPendingCut(const FieldInterleaving& interleaving)
    {
        stock.GetExtFieldStructures()
            .Get(interleaving)
            .GetMillingMap()[MillingMapKey{{1, 0}, 0.0f}]
            .cutState.pending.emplace_back(new CountingCut(completed));
    }
    std::size_t MillingEntries(const FieldInterleaving& interleaving)
    {
        return stock.GetExtFieldStructures().Get(interleaving).GetMillingMap().size();
    }
    qnvExtFieldWorkpiece stock;
    int completed = 0;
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
        EXPECT_TRUE(s.stock.FlushPendingCuts());
        EXPECT_EQ(s.completed, 1);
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
        s.stock.SetSingleThreaded(true);
        EXPECT_EQ(s.completed, 4);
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
        EXPECT_EQ(s.completed, 1);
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
        EXPECT_EQ(s.completed, 0);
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
        EXPECT_EQ(s.completed, 1);
        EXPECT_EQ(s.MillingEntries(FieldInterleaving()), 0u);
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
