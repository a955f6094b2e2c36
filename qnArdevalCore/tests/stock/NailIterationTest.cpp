/*
 * Checks that NailIteration::Iterate hands each element of a stock to a functor and returns how
 * many it handed over. The expected number comes from a separate walk over the surfaces' cells,
 * and Refusing gives a second count from the functor's side. CutExtStock builds a fresh stock for
 * each use, so a test may write to its elements or its spindle state. The last test covers two
 * errors, in which the functor must not be reached.
 */
#include "ExtFieldTestSupport.h"
#include "RecordingWorkpiece.h"

#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

namespace nail_iteration_test
{
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvSurfaceElement;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;

namespace
{
// Counts its calls and asks to stop every time.
class Refusing final : public Ardeval::SurfaceElementFunctor
{
public:
    std::uint64_t calls = 0;
    bool operator()(qnvSurfaceElement&) override
    {
        ++calls;
        return false;
    }
};

// The elements of every nail of the initialised surfaces, read nail by nail.
std::uint64_t ElementsByNail(const qnvExtFieldWorkpiece& stock)
{
    std::uint64_t n = 0;
    for (int d = 0; d < 3; ++d)
    {
        const auto& s = stock.GetSurface(d);
        // An uninitialised surface adds nothing, so one count serves both direction modes. A nail
        // shared by several cells counts once per cell.
        if (!s.IsInitialized())
            continue;
        for (int i = 0; i < s.GetCountU(); ++i)
            for (int j = 0; j < s.GetCountV(); ++j)
                n += s.GetNail(i, j)->size();
    }
    return n;
}

std::unique_ptr<qnvExtFieldWorkpiece> CutExtStock(bool allDirections)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(allDirections);
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(6, 5, 4)), 0.0f, Box(), 1.0f, Box());
    // The box spans z 1.2 to 2.7 inside a cube 4 high, so a Z line at x = 2, y = 1 crosses it with
    // stock left below and above.
    stocktest::CutBox(*stock, P(1.3f, -1, 1.2f), P(2.6f, 3.4f, 2.7f), false);
    return stock;
}

TEST(NailIteration, CountsEveryElementOfEveryStockModel)
{
    for (bool all : {true, false})
    {
        SCOPED_TRACE(all);
        auto stock = CutExtStock(all);
        const std::uint64_t expected = ElementsByNail(*stock);
        // Without this, two zero counts would agree and prove nothing.
        ASSERT_GT(expected, 0u);
        Refusing f;
        // Refusing answers false from its first call on, so equal counts show that Iterate goes on
        // whatever the functor returns.
        EXPECT_EQ(expected, Ardeval::NailIteration::Iterate(*stock, f));
        EXPECT_EQ(expected, f.calls);
    }

    qnvFieldWorkpiece field;
    field.Initialize(Box(P(0, 0, 0), P(4, 3, 2)), 1.0f, false);
    Refusing f;
    // This model is expected to hold one element per nail.
    const std::uint64_t nails = std::uint64_t(field.GetNailCountX()) * std::uint64_t(field.GetNailCountY());
    EXPECT_EQ(nails, Ardeval::NailIteration::Iterate(field, f));
    EXPECT_EQ(nails, f.calls);
}

TEST(NailIteration, ZOnlyModeVisitsOnlyTheZField)
{
    auto stock = CutExtStock(false);
    const auto& z = stock->GetSurface(2);
    std::uint64_t expected = 0;
    for (int i = 0; i < z.GetCountU(); ++i)
        for (int j = 0; j < z.GetCountV(); ++j)
            expected += z.GetNail(i, j)->size();
    Refusing f;
    EXPECT_EQ(expected, Ardeval::NailIteration::Iterate(*stock, f));
}

TEST(NailIteration, ResetClearsThePerElementData)
{
    auto stock = CutExtStock(true);
    auto* nail = stock->GetSurface(0).GetNailForWrite(2, 2);
    ASSERT_FALSE(nail->empty());
    nail->front().vertexData.stamp = 41;
    nail->front().vertexData.chunkId = 7;
    nail->front().vertexData.deviation = 12;
    nail->front().vertexData.flag0 = 1;
    nail->front().vertexData.flag2 = 1;
    // The height is geometry and must survive the reset, while the values written above all differ
    // from the 0 and -1 expected afterwards.
    const float height = nail->front().height;
    Ardeval::serialization::SurfaceElementDataReset reset;
    Ardeval::NailIteration::Iterate(*stock, reset);
    const auto& e = nail->front().vertexData;
    EXPECT_EQ(0, e.stamp);
    EXPECT_EQ(-1, e.chunkId);
    EXPECT_EQ(-1, e.deviation);
    EXPECT_EQ(0, e.flag0 + e.flag1 + e.flag2);
    EXPECT_EQ(height, nail->front().height);
}

TEST(NailIteration, RefusesOtherStocksAndAMissingTurningField)
{
    stocktest::RecordingWorkpiece other;
    Refusing f;
    geometry_test::ExpectRootMessage([&] { Ardeval::NailIteration::Iterate(other, f); },
                                     L"Ardeval::NailIteration::Iterate: Can not iterate over workpiece - "
                                     L"unsupported type");
    auto stock = CutExtStock(true);
    // Spindle mode 1 makes Iterate ask for the turning field, which this stock was never given.
    stock->GetTurningSpindleState().mode = 1;
    geometry_test::ExpectRootMessage(
        [&] { Ardeval::NailIteration::Iterate(*stock, f); },
        L"Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe: Cannot return non-existing "
        L"turning-field!");
    // The same functor went through both failing calls, so zero means that each threw before
    // visiting an element.
    EXPECT_EQ(0u, f.calls);
}
} // namespace
} // namespace nail_iteration_test
