// The overlapping-box queries of a real three-direction stock made through
// the engine: asked with the stock's own box, aligned or oriented, they give
// that box back.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace ArdevalTests
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvAlignedBox3;
using Ardeval::qnvBox3;
using Ardeval::qnvEngine;
using Ardeval::qnvExtFieldWorkpiece;
using Vector = Ardeval::math::TVector3<float>;

namespace
{
inline bool BoxesEqual(const qnvAlignedBox3& a, const qnvAlignedBox3& b)
{
    const float amin[3] = {a.min.x, a.min.y, a.min.z}, bmin[3] = {b.min.x, b.min.y, b.min.z};
    const float amax[3] = {a.max.x, a.max.y, a.max.z}, bmax[3] = {b.max.x, b.max.y, b.max.z};
    return Ardeval::IsPointWithinTolerance(amin, bmin, 1e-4f) && Ardeval::IsPointWithinTolerance(amax, bmax, 1e-4f);
}

// Compares by component with an absolute tolerance. A NaN in either vector makes them unequal.
inline bool VectorsEqual(const Vector& u, const Vector& v)
{
    return std::fabs(u.x - v.x) <= 1e-4f && std::fabs(u.y - v.y) <= 1e-4f && std::fabs(u.z - v.z) <= 1e-4f;
}

// The stock is reached through a plain pointer from the engine, so the engine must outlive the
// reference returned here.
inline qnvExtFieldWorkpiece& MakeCubeStock(qnvEngine& engine)
{
    using P3 = cadcam::qnTPoint3d<float>;
    engine.SetPrecision(1.0f);
    engine.ForceDataModel(3);
    // The sides are 30, 50 and 70 long and not centred on the origin, so a swapped axis or a lost
    // sign changes the box.
    engine.SetStockCube(P3(-10, -20, -30), P3(20, 30, 40), P3(0, 0, 0), P3(0, 0, 0));
    qnvExtFieldWorkpiece* stock = engine.GetExtFieldWorkpiece();
    // Throws because googletest's fatal assertions work just in functions that return void. The
    // exception still fails the test.
    if (stock == nullptr)
        throw std::runtime_error("the engine made no three-direction stock");
    return *stock;
}
} // namespace

TEST(NailGroupTests, OverlappingBoxes)
{
    const FieldInterleaving il;
    qnvEngine engine;
    qnvExtFieldWorkpiece& stock = MakeCubeStock(engine);

    qnvExtFieldWorkpiece::Point low, high;
    // The expected box is read from the stock and not from the numbers given to the engine, so the
    // queries are measured against the stock's own bounds.
    stock.GetStockBoundingBox(low, high);
    const qnvAlignedBox3 stockBox(Vector(low.x, low.y, low.z), Vector(high.x, high.y, high.z));
    // With the identity as its orientation, the oriented box covers the same space as the aligned
    // one, and both kinds of query must give the same answer.
    const qnvBox3 stockOrientedBox(stockBox, Ardeval::math::TMatrix3<float>::Identity());

    ASSERT_TRUE(BoxesEqual(stockBox, stock.GetMaterialBoxInBox(stockBox, il)));
    ASSERT_TRUE(BoxesEqual(stockBox, stock.GetMaterialBoxInOrientedBox(stockOrientedBox, il)));

    // The pair holds an aligned box first and an oriented one second. Of the oriented box just the
    // extent is compared.
    auto boxes = stock.GetMaterialBoxesInOrientedBox(stockOrientedBox, il);
    ASSERT_TRUE(BoxesEqual(stockBox, boxes.first));
    ASSERT_TRUE(VectorsEqual(stockBox.GetExtent(), boxes.second.GetExtent()));

    // This query takes both forms of the box at once and must agree with the ones before.
    boxes = stock.GetMaterialBoxes(stockBox, stockOrientedBox, il);
    ASSERT_TRUE(BoxesEqual(stockBox, boxes.first));
    ASSERT_TRUE(VectorsEqual(stockBox.GetExtent(), boxes.second.GetExtent()));
}
} // namespace ArdevalTests
