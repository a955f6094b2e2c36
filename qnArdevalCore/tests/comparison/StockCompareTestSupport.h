/*
 * Cuts tool paths into a block, writes the result to a file and reads it back, so that a test can
 * alter one of two loaded stocks and know what a comparison has to find. The expected answer is
 * built from the bottom up: AbsoluteTolerance() turns the relative setting into a length,
 * ElementVerdict() judges two elements with it, and NailVerdict() keeps the worst verdict along a
 * nail. StockCompareDraw loads its stocks before a test and clears the debug draw group that
 * Primitives() counts.
 */
#pragma once
// Stocks for the stock-to-stock comparison tests: a cut pocket stock of each
// model saved through the engine and loaded twice into fresh engines (two
// equal stocks built apart from the first), and an independent verdict per
// element, per nail and per stock that the comparison is checked against.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/comparison/qnvStockCompareTypes.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace stockcomparetest
{
using Point = cadcam::qnTPoint3d<float>;
using CompareSettings = ArdevalUtil::DebugCompareStockSettings;

// 0 identical, 1 within tolerance, 2 beyond.
enum Verdict
{
    // The values rise with severity, so std::max() of two verdicts is the worse one.
    kIdentical = 0,
    kWithin = 1,
    kBeyond = 2
};

inline std::uint32_t BitsOf(std::int32_t word)
{
    std::uint32_t bits;
    std::memcpy(&bits, &word, sizeof bits);
    return bits;
}

// The rules of the comparison written out plainly, in double precision.
inline int ElementVerdict(const Ardeval::qnvSurfaceElement& a, const Ardeval::qnvSurfaceElement& b,
                          const CompareSettings& s, float absoluteTolerance)
{
    int v = kIdentical;
    // Equal heights stay identical even at tolerance 0. A NaN height differs from everything and
    // fails the <= test, so it counts as beyond.
    if (a.height != b.height)
        v = std::max(v, std::fabs(double(a.height) - double(b.height)) <= absoluteTolerance ? int(kWithin)
                                                                                           : int(kBeyond));
    const float* na = a.vertexData.normal;
    const float* nb = b.vertexData.normal;
    if (na[0] != nb[0] || na[1] != nb[1] || na[2] != nb[2])
    {
        const double la = std::sqrt(double(na[0]) * na[0] + double(na[1]) * na[1] + double(na[2]) * na[2]);
        const double lb = std::sqrt(double(nb[0]) * nb[0] + double(nb[1]) * nb[1] + double(nb[2]) * nb[2]);
        // Reached only for normals that differ: a zero vector has no direction to measure, while
        // two equal zero vectors do not get here and stay identical.
        if (la <= 1e-6 || lb <= 1e-6)
            v = kBeyond;
        else
        {
            const double d = (double(na[0]) * nb[0] + double(na[1]) * nb[1] + double(na[2]) * nb[2]) / (la * lb);
            // Rounding can push the cosine just outside [-1, 1], where acos() gives NaN. A > test
            // with NaN is false, so opposite normals would then pass as within.
            const double angle = std::acos(std::min(1.0, std::max(-1.0, d)));
            // Normals of one direction but different length, such as (0, 0, 1) and (0, 0, 2), give
            // angle 0: within, not identical.
            v = std::max(v, angle > double(s.normalAngleTolerance) + 1e-12 ? int(kBeyond) : int(kWithin));
        }
    }
    // The two lowest bits of the stamp take no part: 4 and 7 both shift to 1 and match, 7 and 8 do
    // not.
    if (!s.ignoreMoveNumbers && (BitsOf(a.vertexData.stamp) >> 2) != (BitsOf(b.vertexData.stamp) >> 2))
        v = kBeyond;
    if (!s.ignoreCollisionStatus && a.vertexData.flag0 != b.vertexData.flag0)
        v = kBeyond;
    if (!s.ignoreAdditionalValue)
    {
        const std::uint32_t x = BitsOf(a.vertexData.deviation), y = BitsOf(b.vertexData.deviation);
        float fx, fy;
        std::memcpy(&fx, &x, sizeof fx);
        std::memcpy(&fy, &y, sizeof fy);
        // The words are compared as floats, so 0.0 and -0.0 match. The two listed patterns are NaN
        // and unequal to themselves as floats, hence the test on the bits; other NaN patterns are
        // beyond even when both words agree.
        if (!(fx == fy) && !(x == y && (x == 0xFFFFFFFFu || x == 0x7FFFFFFFu)))
            v = kBeyond;
    }
    if (!s.ignoreChunkIds && a.vertexData.chunkId != b.vertexData.chunkId)
        v = kBeyond;
    return v;
}

inline int NailVerdict(const Ardeval::qnvSurfaceElementList& a, const Ardeval::qnvSurfaceElementList& b,
                       const CompareSettings& s, float absoluteTolerance)
{
    // Elements are paired by index, which means nothing once the counts differ. Two empty nails
    // are identical.
    if (a.size() != b.size())
        return kBeyond;
    int v = kIdentical;
    for (std::size_t k = 0; k < a.size(); ++k)
        v = std::max(v, ElementVerdict(a[k], b[k], s, absoluteTolerance));
    return v;
}

inline float AbsoluteTolerance(const Ardeval::qnvWorkpiece& stock, const CompareSettings& s)
{
    // The largest absolute coordinate of the box sets the scale: corners (-20, 0, 0) and (10, 10,
    // 5) with a relative tolerance of 0.001 give 0.02.
    const Ardeval::qnvWorkpiece::Box& box = stock.GetFieldBox();
    double m = 0.0;
    for (double c : {double(box.min.x), double(box.min.y), double(box.min.z), double(box.max.x), double(box.max.y),
                     double(box.max.z)})
        m = std::max(m, std::fabs(c));
    return float(m * double(s.relativeTolerance));
}

// A cut pocket stock of the model; Copy() gives stocks loaded from its file.
class PocketScene
{
public:
    PocketScene(std::int32_t dataModel, const std::string& file, float spacing = 0.25f)
        : m_file(file), m_scene(dataModel, Point(0, 0, 0), Point(10, 10, 5), spacing)
    {
        using nailneighbourtest::FrameAt;
        m_scene.Cut(nailneighbourtest::Cutter::Flat, 1.5,
                    {{FrameAt(2.0f, 2.0f, 3.0f), FrameAt(8.0f, 2.5f, 3.0f)},
                     {FrameAt(8.0f, 2.5f, 3.0f), FrameAt(7.0f, 7.5f, 2.0f)}});
        m_scene.Cut(nailneighbourtest::Cutter::Ball, 1.0, {{FrameAt(1.0f, 8.0f, 4.0f), FrameAt(9.0f, 5.0f, 3.5f)}});
        // Saved after both cuts, so the stocks from Copy() contain them; a change made later
        // through Original() does not reach the file by itself.
        m_scene.engine->SerializeCurrentStock(misc::qnstring(file));
    }
    Ardeval::qnvEngine& Original() { return *m_scene.engine; }
    // A fresh engine holding the stock read back from the file.
    std::unique_ptr<Ardeval::qnvEngine> Copy() const
    {
        auto engine = std::make_unique<Ardeval::qnvEngine>();
        engine->DeserializeCurrentStock(misc::qnstring(m_file));
        return engine;
    }
    const std::string& File() const { return m_file; }

private:
    std::string m_file;
    nailneighbourtest::CutScene m_scene;
};

inline Ardeval::qnvDebugDrawGroup& Group() { return Ardeval::GetDebugDrawGroup(L"StockCompare", 0); }

inline std::size_t Primitives()
{
    return Group().GetPoints().size() + Group().GetLines().size() + Group().GetTexts().size();
}

class StockCompare : public stocktest::StockLogTest
{
protected:
    std::string File(const char* name) { return m_folder.File(name); }
};

// Two three-direction pocket stocks loaded from one file; messages shown.
class StockCompareDraw : public stocktest::StockLogTest
{
protected:
    void SetUp() override
    {
        stocktest::StockLogTest::SetUp();
        ShowDebugMessages();
        Group().Clear();
        scene = std::make_unique<PocketScene>(3, m_folder.File("pocket.wp"), 0.5f);
        ea = scene->Copy();
        eb = scene->Copy();
        // a and b are borrowed from ea and eb and would be null for a stock of another type; they
        // are stale once TearDown() has reset the engines.
        a = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(ea->GetWorkpiece());
        b = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(eb->GetWorkpiece());
    }
    void TearDown() override
    {
        ea.reset();
        eb.reset();
        scene.reset();
        stocktest::StockLogTest::TearDown();
    }
    // The first Z nail with at least the given number of elements.
    std::pair<int, int> NailWith(std::size_t count)
    {
        // Searches stock b only. Without a hit the test is marked as failed but goes on with nail
        // (0, 0).
        const Ardeval::qnvListSurface& z = b->GetSurface(2);
        for (int i = 0; i < z.GetCountU(); ++i)
            for (int j = 0; j < z.GetCountV(); ++j)
                if (z.GetNail(i, j)->size() >= count)
                    return {i, j};
        ADD_FAILURE() << "no nail with " << count << " elements";
        return {0, 0};
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& line : LogLines())
            all += line + "\n";
        return all;
    }
    std::unique_ptr<PocketScene> scene;
    std::unique_ptr<Ardeval::qnvEngine> ea, eb;
    Ardeval::qnvExtFieldWorkpiece* a = nullptr;
    Ardeval::qnvExtFieldWorkpiece* b = nullptr;
};

} // namespace stockcomparetest
