/*
 * Cuts the same random nail in two ways and demands the same outcome: SubtractStampedInterval gets
 * each end as a qnvCutEnd, SubtractInterval gets the whole qnvVertexData that Template builds from
 * that end. A trial makes one start nail and hands it to two Sides with equal tolerances, callback
 * ids and render settings, so that a difference can come from the cut alone. The results are
 * compared first, then elements, reports and invalidated boxes. Heights and normals are compared
 * by their bits, which makes NaN equal to itself and tells 0 from -0.
 */
#include "StockTestSupport.h"

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvStampedIntervalCut.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace stamped_interval_cut_test
{
using Ardeval::qnvCutEnd;
using Ardeval::qnvIntervalContext;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Ardeval::qnvVertexData;

namespace
{
// What a fresh cut writes for an end, built here field by field.
qnvVertexData Template(const qnvCutEnd& end)
{
    qnvVertexData data;
    data.deviation = -1;
    data.normal[0] = end.normal[0];
    data.normal[1] = end.normal[1];
    data.normal[2] = end.normal[2];
    data.stamp = end.stamp;
    data.chunkId = -1;
    data.flag0 = end.flag0;
    // A new element's data has flag1 at 1, so the 0 has to be written out here.
    data.flag1 = 0;
    data.flag2 = 0;
    data.auxId = -1;
    return data;
}

// With == two NaN bounds would differ and 0 would equal -0; the trials produce both kinds of
// value.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameData(const qnvVertexData& a, const qnvVertexData& b)
{
    return a.deviation == b.deviation && std::memcmp(a.normal, b.normal, sizeof a.normal) == 0 &&
           a.stamp == b.stamp && a.chunkId == b.chunkId && a.flag0 == b.flag0 && a.flag1 == b.flag1 &&
           a.flag2 == b.flag2 && a.auxId == b.auxId;
}

// The user value is included because the start nail sets it on its exits, and both cuts must carry
// it along in the same way.
bool SameElement(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    return SameBits(a.height, b.height) && SameData(a.vertexData, b.vertexData) &&
           a.GetUserValue() == b.GetUserValue();
}

bool SameGroup(const stocktest::ReportGroup& a, const stocktest::ReportGroup& b)
{
    return SameBits(a.from, b.from) && SameBits(a.to, b.to) && a.kind == b.kind &&
           a.fromIsDefault == b.fromIsDefault && a.toIsDefault == b.toIsDefault &&
           SameData(a.fromData, b.fromData) && SameData(a.toData, b.toData);
}

// One side of the comparison: a nail, its reports and its render marks.
struct Side
{
    qnvSurfaceElementList nail;
    // The context gets the addresses of heard and manager, so a Side must stay where it was built:
    // a copy would report into the members of its source. Being declared last, context is also
    // destroyed first.
    stocktest::RecordingNailCallback heard;
    Ardeval::qnvExtFieldRenderManager manager;
    qnvIntervalContext context;

    Side(const qnvSurfaceElementList& start, float snap, float keep, bool listen, bool render)
        : nail(start), context(snap, keep)
    {
        if (listen)
            context.nailCallback.SetTarget(&heard);
        // The recorder hands these ids back with its reports, where the test compares them.
        context.nailCallback.nailA = 5;
        context.nailCallback.nailB = 6;
        if (render)
        {
            Ardeval::qnvExtFieldRenderUpdateProxy& proxy = context.renderProxy;
            proxy.directionCode = 1;
            proxy.renderManager = &manager;
            // Spacing 1 and origin 0 put nail 2, 7 at x = 2, y = 7; with the margin of 0.1 a
            // marked box runs from 1.9 to 2.1 in x.
            proxy.scalingA = ArdevalUtil::qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.0f);
            proxy.scalingB = ArdevalUtil::qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.0f);
            proxy.marginA = proxy.marginB = proxy.marginNail = 0.1f;
            proxy.baseOffset = 3.0f;
            proxy.nailA = 2;
            proxy.nailB = 7;
        }
    }
};
} // namespace

// The cut from ends given by parts must do what SubtractInterval does with
// the ends' whole templates: nails of 0 to 3 intervals (the one-interval
// nail has its own steps), cuts in every position, inverted and NaN bounds,
// near-flat and wrong-facing normals, stamped and unstamped ends moved within
// and beyond the keep tolerance, with and without a listener and a renderer.
TEST(StampedIntervalCut, CutsAsTheTemplatesOfItsEnds)
{
    // The fixed seed repeats the same trials on each run with one standard library; another
    // library may map the same random bits to other numbers.
    std::mt19937 random(20270102u);
    std::uniform_int_distribution<int> grid(0, 24);
    std::uniform_int_distribution<int> coin(0, 99);
    // Steps of 0.5 from 0 to 12, and in 30 of 100 draws a shift between -0.015 and 0.0147, which
    // falls on both sides of the snap tolerance of 0.01.
    const auto height = [&]
    {
        float h = grid(random) * 0.5f;
        if (coin(random) < 30)
            h += (coin(random) - 50) * 0.0003f;
        return h;
    };
    const auto normalZ = [&](bool up)
    {
        // One draw picks the class, so the limits add up: 8% flat, 6% tilted by 5e-7, 4% facing
        // the wrong way, 2% negative zero, and the rest 0.2 to 0.992 the right way.
        const int c = coin(random);
        if (c < 8)
            return 0.0f;
        if (c < 14)
            return (up ? 1.0f : -1.0f) * 5e-7f;
        if (c < 18)
            return (up ? -1.0f : 1.0f) * 0.3f;
        if (c < 20)
            return -0.0f;
        return (up ? 1.0f : -1.0f) * (0.2f + coin(random) * 0.008f);
    };
    int counts[4] = {0, 0, 0, 0};
    int changed = 0;
    for (int trial = 0; trial < 40000; ++trial)
    {
        SCOPED_TRACE(trial);
        qnvSurfaceElementList start;
        // One interval comes up in about 70% of the trials, and 0, 2 and 3 in about 10% each.
        const int intervals = coin(random) < 60 ? 1 : coin(random) % 4;
        ++counts[intervals];
        float level = height() * 0.25f;
        for (int k = 0; k < intervals; ++k)
        {
            // The 0.25 added to both a and b keeps the heights ascending, with gaps and intervals
            // far longer than the snap tolerance.
            const float a = level + 0.25f + grid(random) * 0.125f;
            const float b = a + 0.25f + grid(random) * 0.25f;
            level = b;
            qnvVertexData entry =
                stocktest::Data(-1.0f, coin(random) < 50 ? 2 : 4 * coin(random) + 1, 30 + k);
            qnvVertexData exit = stocktest::Data(1.0f, coin(random) < 50 ? 0 : 4 * coin(random) + 3, 40 + k);
            // Cuts clear flag2 on an end they move, so starting from 1 shows which ends were
            // touched.
            entry.flag2 = 1;
            exit.flag2 = 1;
            start.emplace_back(a, entry);
            start.emplace_back(b, exit);
            start.back().SetUserValue(0x1234u + static_cast<unsigned>(k));
        }
        float from = height(), to = height();
        const int shape = coin(random);
        if (shape < 85 && from > to)
            std::swap(from, to);
        else if (shape < 88)
            to = from - 5e-5f;
        else if (shape < 90)
            from = std::numeric_limits<float>::quiet_NaN();
        else if (shape < 92)
            to = std::numeric_limits<float>::quiet_NaN();
        if (intervals == 1 && coin(random) < 40)
        {
            // Cuts that reach exactly or nearly an end of the one interval.
            const float near = (coin(random) - 50) * 0.0002f;
            // near lies between -0.01 and 0.0098. One bound is replaced and the other stays, so
            // the two can also end up in reverse order.
            if (coin(random) < 50)
                from = start[0].height + near;
            else
                to = start[1].height + near;
        }
        const float snap = coin(random) < 30 ? 0.0f : 0.01f;
        // Without snapping this is 0; otherwise it is 0, 0.01 or 3, so that a moved end may keep
        // its stamp even after a long move.
        const float keep = coin(random) < 50 ? 0.0f : snap * (coin(random) < 50 ? 1.0f : 300.0f);
        // The lower end of a cut becomes the top of the material below it and faces up; the upper
        // end becomes a bottom and faces down. Different x and y values reveal swapped ends.
        const float lowerNormal[3] = {0.25f, -0.5f, normalZ(true)};
        const float upperNormal[3] = {-0.125f, 0.75f, normalZ(false)};
        qnvCutEnd lower, upper;
        lower.normal = lowerNormal;
        lower.stamp = 4 * trial + 1;
        lower.flag0 = coin(random) < 50 ? 1 : 0;
        upper.normal = upperNormal;
        // A stamp of 2 holds no move, while 4 * trial + 2 stands for move trial - 1.
        upper.stamp = coin(random) < 10 ? 2 : 4 * trial + 2;
        upper.flag0 = coin(random) < 50 ? 1 : 0;
        const bool listen = coin(random) < 70;
        const bool render = coin(random) < 50;

        Side parts(start, snap, keep, listen, render), whole(start, snap, keep, listen, render);
        // No using-declaration names this function; it is found through the Ardeval types of its
        // arguments.
        const bool resultParts = SubtractStampedInterval(parts.nail, from, to, lower, upper, parts.context);
        const bool resultWhole =
            whole.nail.SubtractInterval(from, to, Template(lower), Template(upper), whole.context);
        ASSERT_EQ(resultWhole, resultParts)
            << "[" << from << ", " << to << "] on " << intervals << " intervals";
        changed += resultParts ? 1 : 0;
        // A size mismatch has to stop the test, because the loop indexes both nails with one
        // count.
        ASSERT_EQ(whole.nail.size(), parts.nail.size());
        for (std::size_t k = 0; k < parts.nail.size(); ++k)
            EXPECT_TRUE(SameElement(whole.nail[k], parts.nail[k])) << "element " << k;
        ASSERT_EQ(whole.heard.reports.size(), parts.heard.reports.size());
        for (std::size_t k = 0; k < parts.heard.reports.size(); ++k)
        {
            EXPECT_EQ(whole.heard.reports[k].nailA, parts.heard.reports[k].nailA);
            EXPECT_EQ(whole.heard.reports[k].nailB, parts.heard.reports[k].nailB);
            EXPECT_TRUE(SameGroup(whole.heard.reports[k].first, parts.heard.reports[k].first))
                << "report " << k;
            EXPECT_TRUE(SameGroup(whole.heard.reports[k].second, parts.heard.reports[k].second))
                << "report " << k;
        }
        ASSERT_EQ(whole.manager.GetInvalidationCount(), parts.manager.GetInvalidationCount());
        // The box is read only after a mark was made; with a count of 0 on both sides there is
        // nothing to compare.
        if (whole.manager.GetInvalidationCount() > 0)
        {
            const auto& a = whole.manager.GetInvalidatedBox();
            const auto& b = parts.manager.GetInvalidatedBox();
            EXPECT_TRUE(SameBits(a.min.z, b.min.z) && SameBits(a.max.z, b.max.z) &&
                        SameBits(a.min.x, b.min.x) && SameBits(a.max.y, b.max.y));
        }
    }
    // The rarest interval counts are expected about 4000 times in 40000 trials, so 3000 leaves
    // room for chance but catches a generator that stops producing one of them.
    for (int count : counts)
        EXPECT_GT(count, 3000);
    // Two cuts that both refuse would agree trivially, so a good share of the trials must really
    // cut.
    EXPECT_GT(changed, 10000);
}
} // namespace stamped_interval_cut_test
