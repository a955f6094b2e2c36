// The sphere's nails of a cutting row without reports take their candidates
// a block at a time, the roots four to a vector; with a listener the same
// row goes nail by nail through the reporting nail loop, whose reports
// change no nail. Both must leave every nail byte, group mark, counter and
// the record's scratch as the other.
#include "../NailCallbackRecorder.h"
#include "NailLoweringTestSupport.h"

#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

namespace sphere_nails_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::MoveStampInfo;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
struct Flags
{
    bool a, b;
};

// Rows of spheres small and large (their rows run past a block of
// heights), centres off the row and ranges past the chord (NaN candidates),
// some below the bottom, over a wavy stock whose flag bytes are 0, 1 and 5.
template <bool Swapped, bool BlockMaxima>
void RowsLowerAsTheReportingNailLoop(int divisions, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::unique_ptr<Ardeval::qnvFieldWorkpiece> quiet = MakeTableStock(divisions),
                                                heard = MakeTableStock(divisions);
    for (auto* stock : {quiet.get(), heard.get()})
    {
        ShapeStock(*stock, [](double x, double y) { return 8.0 + std::sin(0.8 * x) * std::cos(0.5 * y); });
        auto& elements = stock->GetHeightField().GetElements();
        for (std::size_t i = 0; i < elements.size(); ++i)
            elements[i].vertexData.flag0 = std::uint8_t(i % 3 == 2 ? 5 : i % 3);
    }
    NailCallbackRecorder recorder;
    const Flags flags[] = {{false, false}, {false, true}, {true, false}};
    std::size_t changed = 0;
    for (int division = 0; division < divisions; ++division)
    {
        SCOPED_TRACE(testing::Message() << "division " << division);
        const FieldInterleaving interleaving(divisions, division);
        ClearGroupMarks(*quiet, interleaving);
        ClearGroupMarks(*heard, interleaving);
        for (int pass = 0; pass < 3; ++pass)
        {
            FieldScanner q = ScannerOf(*quiet, Swapped, interleaving);
            FieldScanner h = ScannerOf(*heard, Swapped, interleaving);
            h.caller = Ardeval::qnvNailCallbackCaller(&recorder);
            h.reportsNails = true;
            ASSERT_FALSE(h.caller.TargetsDoNothing());
            for (FieldScanner* sc : {&q, &h})
                sc->stamp = MoveStampInfo{20 + pass, 1, flags[pass].a, flags[pass].b};
            for (int r = 0; r < 400; ++r)
            {
                const std::int32_t a = std::int32_t(float(q.rowCount - 1) * unit(random));
                const float x = RowCoordinate(q, a);
                const float radius = r % 4 == 0 ? 0.2f + 0.5f * unit(random) : 1.0f + 11.0f * unit(random);
                const float cA = x + radius * (1.6f * unit(random) - 0.8f);
                const float cB = 20.0f * unit(random);
                // Some reach below the bottom.
                const float cz = r % 7 == 0 ? 0.5f * radius : 5.5f + 3.0f * unit(random) + radius;
                // The chord's nails and some beyond it.
                const std::int32_t first =
                    std::max(0, FirstColumnAt(q, cB - radius) - std::int32_t(5.0f * unit(random)));
                const std::int32_t last = std::min(q.columnCount - 1, LastColumnAt(q, cB + radius) +
                                                                          std::int32_t(5.0f * unit(random)));
                SphereRowRecord inQuiet(cA, cB, cz, radius * radius), inHeard = inQuiet;
                WriteSphereNails<Swapped, BlockMaxima, false>(q, inQuiet, a, x, first, last);
                WriteSphereNails<Swapped, BlockMaxima, false>(h, inHeard, a, x, first, last);
                ASSERT_EQ(0, std::memcmp(&inQuiet, &inHeard, sizeof inQuiet)) << "row " << r;
            }
            ASSERT_TRUE(SameNails(*quiet, *heard));
            EXPECT_EQ(q.visitedNails, h.visitedNails);
            EXPECT_EQ(q.changedNails, h.changedNails);
            EXPECT_EQ(q.changed, h.changed);
            ASSERT_EQ(GroupMarks(*heard, interleaving), GroupMarks(*quiet, interleaving));
            changed += std::size_t(h.changedNails);
        }
    }
    EXPECT_EQ(recorder.reports.size(), changed);
    EXPECT_GT(changed, 20000u) << changed;
}
} // namespace

TEST(SphereNails, BlocksOfRootsLowerAsTheReportingNailLoop)
{
    for (const int divisions : {1, 3})
    {
        SCOPED_TRACE(testing::Message() << divisions << " divisions");
        {
            SCOPED_TRACE("rows along Y, group marks");
            RowsLowerAsTheReportingNailLoop<false, true>(divisions, 1663);
        }
        {
            SCOPED_TRACE("rows along X, group marks");
            RowsLowerAsTheReportingNailLoop<true, true>(divisions, 1664);
        }
        {
            SCOPED_TRACE("rows along Y, no group marks");
            RowsLowerAsTheReportingNailLoop<false, false>(divisions, 1665);
        }
        {
            SCOPED_TRACE("rows along X, no group marks");
            RowsLowerAsTheReportingNailLoop<true, false>(divisions, 1666);
        }
    }
}
} // namespace sphere_nails_test
