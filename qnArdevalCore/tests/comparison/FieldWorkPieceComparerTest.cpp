// The 3-axis comparer: signed deviations of nail tops against box targets,
// the wall probes of the point deviation, the pass over the Hilbert blocks
// with its cancel, and the 4-connected gouge and excess regions.
#include "ComparerTestSupport.h"
#include "EngineToolTestSupport.h"
#include "ThreadCountScope.h"

#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qncadcamException.h>

#include <misc/qnIProgressHandlerBase.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace field_comparer_test
{
using namespace comparertest;
using Ardeval::qnvFieldWorkPieceComparerDistTool;
using Ardeval::qnvFieldWorkpiece;
using ArdevalUtil::GougeReport;
using targetmeshtest::MakeBox;
using targetmeshtest::P3d;

namespace
{
// Copies the bytes of the float, since a plain float comparison cannot check a NaN: 0x7FFFFFFF is
// a NaN pattern and compares unequal even to itself. The integers compare normally.
std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The low seven bits of a deviation word carry the target id, so they are shifted out before
// unpacking. The words -1 and 2147483647 are markers rather than deviations and have to be sorted
// out before a word comes here.
float Decoded(std::int32_t word)
{
    return Ardeval::UnpackCompactFloat(word >> 7);
}

// Sends a deviation through the same encoding as the nails. Expected values built this way carry
// whatever rounding the packing applies, so they can be compared exactly with decoded words
// instead of within a tolerance.
float Packed(float deviation)
{
    std::int32_t word = 0;
    Ardeval::EncodeGougeExcessValue(word, deviation, 0);
    return Decoded(word);
}

// nx x ny nails at the spacing, all `top` high, field from (0, 0, 0).
std::unique_ptr<qnvFieldWorkpiece> FieldStock(int nx, int ny, float spacing, float top)
{
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    // n nails span n - 1 gaps: 9 nails at 0.5 reach from 0 to 4.0, not to 4.5.
    const P3f hi(float(nx - 1) * spacing, float(ny - 1) * spacing, top);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P3f(0, 0, 0), hi), 0.0f, qnvFieldWorkpiece::Box(),
                                  spacing, qnvFieldWorkpiece::Box());
    // Each height is written explicitly, so the tests can rely on exactly `top` in each nail
    // whatever the initialization computed.
    for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        e.height = top;
    return stock;
}

// Answers every query with one nearest point offset, distance, normal and id.
class FixedCalculator : public distcalc::qn3dIDistCalcMesh<float>
{
public:
    FixedCalculator(const P3f& offset, float distance, const P3f& normal, std::int32_t id)
        : m_offset(offset), m_distance(distance), m_normal(normal), m_id(id)
    {
    }
    // Only FindNearestWithMeshKey gives the configured answer. The other overrides return 0 and
    // leave their output arguments unwritten, so code that asked through them would see a distance
    // of zero and not m_distance.
    float FindNearestWithTriangle(const point_type&, point_type&, point_type&, std::uint64_t&) override { return 0; }
    float FindNearestWithMeshKey(const point_type& q, point_type& n, point_type& nn, std::int32_t& key) override
    {
        // The nearest point moves with the query, so the direction from query to nearest point is
        // the same wherever the query lies, apart from the rounding of the additions.
        n = point_type(q.x + m_offset.x, q.y + m_offset.y, q.z + m_offset.z);
        nn = m_normal;
        key = m_id;
        return m_distance;
    }
    float FindNearestWithNormal(const point_type&, point_type&, point_type&) override { return 0; }
    float FindNearest(const point_type&, point_type&) override { return 0; }
    float GetDistance(const point_type&) override { return 0; }
    float GetSquaredDistance(const point_type&) override { return 0; }

private:
    P3f m_offset;
    float m_distance;
    P3f m_normal;
    std::int32_t m_id;
};

// Keeps the points of its queries in order around the real calculator.
class RecordingCalculator : public CountingCalculator
{
public:
    using CountingCalculator::CountingCalculator;
    float FindNearestWithMeshKey(const point_type& q, point_type& n, point_type& nn, std::int32_t& key) override
    {
        {
            // The lock covers only the append and is released before the real query, so queries
            // from several threads are recorded without being serialised. The recorded order
            // equals the visiting order only when a single thread runs the pass.
            const std::lock_guard<std::mutex> lock(mutex);
            points.push_back(q);
        }
        return CountingCalculator::FindNearestWithMeshKey(q, n, nn, key);
    }
    std::mutex mutex;
    std::vector<point_type> points;
};

// The real preparation, then the calculator of the test's choice.
class TestFieldComparer : public qnvFieldWorkPieceComparerDistTool
{
public:
    using Wrap = std::function<distcalc::qn3dIDistCalcMesh<float>*(misc::qnAutoPointer<Calculator>)>;
    // Hands the base class a preparation hook. The hook takes `wrap` by value, so it does not
    // depend on the constructor's parameter still existing when it runs. The cast to
    // TestFieldComparer holds because the hook is given to no other comparer type.
    TestFieldComparer(const Targets* targets, Wrap wrap)
        : qnvFieldWorkPieceComparerDistTool(targets, false,
                                            [wrap](Ardeval::qnvWorkpieceComparer& self, const Targets* t)
                                            {
                                                // The real preparation must come first, because the
                                                // calculator handed to `wrap` is read from the
                                                // comparer. A wrap may build on that calculator, as
                                                // the recording one does, or ignore it and replace
                                                // it, as the fixed one does.
                                                PrepareTargets(self, t);
                                                auto& me = static_cast<TestFieldComparer&>(self);
                                                me.SetDistCalcMesh(misc::qnAutoPointer<Calculator>(
                                                    wrap(self.GetDistCalcMesh())));
                                            })
    {
    }
    // Raises only the flag and does not go through Update(), so a further pass can be requested
    // without whatever else Update() does.
    void ForceOutdated() { m_outdated = true; }
};

// Moves 0, 1, 2 cut with tools of unique ids 11, 22 and 0.
void AddMoves(Ardeval::qnvSimulationList& list)
{
    // The array index is the move index, so a nail stamped with move 1 reports operation 22. The 0
    // matters for excess regions, where operation 0 joins with any other operation.
    const std::int32_t operations[3] = {11, 22, 0};
    AppendMoves(list, operations);
}

// A 3-axis stock under a box target whose top lies at z = 1.
struct BoxJob
{
    // With the defaults the nails cover 0 to 4 in x and y, well inside the box's -1 to 8, so the
    // nearest target surface of an untouched nail is the top face. Its deviation is 2.0 - 1 = 1.0.
    explicit BoxJob(int n = 9, float spacing = 0.5f)
        : stock(FieldStock(n, n, spacing, 2.0f)), box(MakeBox(P3d(-1, -1, -2), P3d(8, 8, 1), 4))
    {
        targets[0] = Target(box, -0.1f, 0.1f);
        AddMoves(list);
    }
    std::unique_ptr<qnvFieldWorkpiece> stock;
    MeshF box;
    Targets targets;
    Ardeval::qnvSimulationList list;
};

// The regions as the scan describes them, straight from the nails: a
// mask of (nx + 2) x (ny + 2) cells scanned row by row, each region grown
// breadth first with the neighbours (c, r - 1), (c - 1, r), (c, r + 1),
// (c + 1, r), target by target.
std::vector<GougeReport> OracleReport(qnvFieldWorkpiece& stock, const Ardeval::qnvSimulationList& list,
                                      const Targets& targets, float offset, bool gouge, bool cluster)
{
    std::vector<GougeReport> out;
    // The extra cell on each side gives a border that is never a candidate, so growth stops at the
    // grid's edge by itself. Mask cell (c, r) stands for nail (c - 1, r - 1), which is why the
    // lambdas below subtract one.
    const int nx = stock.GetNailCountX(), ny = stock.GetNailCountY(), w = nx + 2, h = ny + 2;
    const auto& xy = stock.GetXYScalings();
    const float px = xy[0].length / float(nx - 1), py = xy[1].length / float(ny - 1);
    const P3f o = stock.GetFieldOrigin();
    for (const auto& target : targets)
    {
        // The precision share moves the limit slightly upwards for both kinds. With tolerance
        // -0.1, offset 0.02 and a precision of 0.5 the limit is -0.1 + 0.02 + 0.0005 = -0.0795.
        const float threshold = (gouge ? target.second.gougeTolerance : target.second.excessTolerance) + offset +
                                stock.GetPrecision() / 1000.0f;
        const auto nail = [&](int c, int r) -> Ardeval::qnvSurfaceElement& { return stock.GetNail(c - 1, r - 1); };
        const auto candidate = [&](int c, int r)
        {
            if (c < 1 || r < 1 || c > nx || r > ny)
                return false;
            const Ardeval::qnvVertexData& d = nail(c, r).vertexData;
            const std::int32_t word = d.deviation;
            // Both markers have to be rejected by value. The low seven bits of -1 and of
            // 2147483647 are all set, so the id test alone would take such a nail for one of
            // target 127.
            if (word == -1 || word == 2147483647 || (word & 127) != target.first)
                return false;
            // A stamp holds the move index plus one, times four, so values below 4 mean that no
            // move touched the nail, and such a nail is never a gouge. A value exactly on the
            // limit counts as a gouge but not as excess.
            return gouge ? static_cast<std::uint32_t>(d.stamp) >= 4 && Decoded(word) <= threshold
                         : Decoded(word) > threshold;
        };
        // Cell states: 254 is not visited yet, 255 is rejected, 1 belongs to a region. The mask is
        // built anew for each target, so a nail rejected for one target can still be a candidate
        // for the next.
        std::vector<int> mask(std::size_t(w) * std::size_t(h), 254);
        const auto at = [&](int c, int r) -> int& { return mask[std::size_t(r) * std::size_t(w) + std::size_t(c)]; };
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
            {
                if (at(c, r) != 254)
                    continue;
                if (!candidate(c, r))
                {
                    at(c, r) = 255;
                    continue;
                }
                at(c, r) = 1;
                GougeReport rec;
                // Copies the data of the nail that is now the region's extreme. This includes the
                // operation id, so the tool that later neighbours are compared with changes
                // together with the extreme. The target id is left out, because it is the same for
                // the whole region.
                const auto take = [&](int tc, int tr)
                {
                    const Ardeval::qnvSurfaceElement& e = nail(tc, tr);
                    rec.deviation = Decoded(e.vertexData.deviation);
                    // Undoes the stamp's packing: a stamp of 8 gives 8 / 4 - 1 = 1, and a stamp
                    // below 4 gives -1, the index of an untouched nail.
                    rec.moveIndex = std::int32_t(std::uint32_t(e.vertexData.stamp) / 4) - 1;
                    rec.position[0] = o.x + float(tc - 1) * px;
                    rec.position[1] = o.y + float(tr - 1) * py;
                    rec.position[2] = o.z + e.height;
                    rec.operationId = qnvFieldWorkPieceComparerDistTool::GetOperationId(&e.vertexData, list);
                };
                take(c, r);
                rec.targetId = target.first;
                std::deque<std::pair<int, int>> queue;
                // Neighbours are queued without a check. A cell is marked only when it is taken
                // from the queue, so it can be queued several times, and the test for 254 drops
                // the repeats. The order of the four lines decides which of several equal nails is
                // met first.
                const auto push = [&](int qc, int qr)
                {
                    queue.emplace_back(qc, qr - 1);
                    queue.emplace_back(qc - 1, qr);
                    queue.emplace_back(qc, qr + 1);
                    queue.emplace_back(qc + 1, qr);
                };
                push(c, r);
                while (!queue.empty())
                {
                    // The pair is copied, since pop_front destroys the element that a reference
                    // would point to.
                    const auto [qc, qr] = queue.front();
                    queue.pop_front();
                    if (qc < 0 || qr < 0 || qc >= w || qr >= h || at(qc, qr) != 254)
                        continue;
                    if (!candidate(qc, qr))
                    {
                        at(qc, qr) = 255;
                        continue;
                    }
                    const std::int32_t op =
                        qnvFieldWorkPieceComparerDistTool::GetOperationId(&nail(qc, qr).vertexData, list);
                    // Gouges join only within one operation. For excess, operation 0 on either
                    // side is enough: a region whose extreme has operation 0 takes in a nail of
                    // tool 11, and if that nail is higher the region becomes one of tool 11 and
                    // from then on refuses tool 22.
                    const bool join = gouge ? op == rec.operationId
                                            : op == 0 || rec.operationId == 0 || op == rec.operationId;
                    // A refused nail keeps its 254, so the row scan can later start a region of
                    // its own from it. Marking it 255 here would lose the second tool's region.
                    if (!join && cluster)
                        continue;
                    at(qc, qr) = 1;
                    const float v = Decoded(nail(qc, qr).vertexData.deviation);
                    // The comparison is strict, so among equal values the nail reached first stays
                    // the reported one. The position in a record therefore depends on the order of
                    // growth.
                    if (gouge ? v < rec.deviation : v > rec.deviation)
                        take(qc, qr);
                    push(qc, qr);
                }
                out.push_back(rec);
            }
    }
    return out;
}

class FieldWorkPieceComparer : public ComparerTest
{
protected:
    // Switches the debug setting off here as well, because a failed ASSERT leaves the test body
    // before its own reset and the next test would then measure nails again that already have a
    // deviation.
    void TearDown() override
    {
        Settings()->m_3xGEShowDebug.value = false;
        ComparerTest::TearDown();
    }
};
} // namespace

TEST_F(FieldWorkPieceComparer, NailTopsAboveTheTargetGetTheDistanceAndCutOnesItsNegative)
{
    BoxJob job;
    // A height of 0.5 lies half a unit under the target's top at 1, with the side walls 2.5 away,
    // so the expected deviation is -0.5. A height of 0 leaves no material in the nail, which
    // yields the marker 2147483647 instead of a distance.
    job.stock->GetHeightField().At(3, 3).height = 0.5f;
    job.stock->GetHeightField().At(4, 4).height = 0.0f;
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    comparer.CalculateDeviations(*job.stock, nullptr);
    EXPECT_FALSE(comparer.IsOutdated());
    EXPECT_EQ(Packed(1.0f), Decoded(*job.stock->GetNailDeviation(0, 0)));
    EXPECT_EQ(Packed(-0.5f), Decoded(*job.stock->GetNailDeviation(3, 3)));
    EXPECT_EQ(0, *job.stock->GetNailDeviation(3, 3) & 127);
    EXPECT_EQ(2147483647, *job.stock->GetNailDeviation(4, 4)) << "no material";
    // At the base height + 1e-6 there is nothing to measure: the outputs stay.
    P3f q(7, 7, 7), n(7, 7, 7);
    // The outputs are filled with 7 and 9 beforehand, values the call would not produce, so that
    // any write to them shows up in the checks below.
    std::int32_t id = 9;
    EXPECT_EQ(0x7FFFFFFFu, Bits(comparer.GetPointDeviation(*job.stock, P3f(1, 1, 1e-6f), q, n, id)));
    EXPECT_EQ(9, id);
    EXPECT_EQ(P3f(7, 7, 7), q);
    // The cut nail is a gouge, the high ones excess; the empty nail is neither.
    job.stock->GetNail(3, 3).vertexData.SetMoveIndex(0);
    // The lists start with one blank record each. A report that appended instead of replacing
    // would return two records and fail the size checks.
    const std::vector<GougeReport> none(1);
    std::vector<GougeReport> gouges = none, excess = none;
    comparer.GetGougeReport(*job.stock, job.list, 0.0f, gouges, nullptr, true);
    comparer.GetGougeReport(*job.stock, job.list, 0.0f, excess, nullptr, false);
    ASSERT_EQ(1u, gouges.size());
    EXPECT_EQ(Packed(-0.5f), gouges[0].deviation);
    EXPECT_EQ(0, gouges[0].moveIndex);
    EXPECT_EQ(11, gouges[0].operationId);
    // Nail 3 at a spacing of 0.5 lies at 1.5 in x and y; the z of the position is the height of
    // the cut nail.
    EXPECT_EQ(1.5f, gouges[0].position[0]);
    EXPECT_EQ(1.5f, gouges[0].position[1]);
    EXPECT_EQ(0.5f, gouges[0].position[2]);
    ASSERT_EQ(1u, excess.size()) << "the untouched nails around the cut one and the empty one are one region";
    // The move index is -1 because the region consists of untouched nails. They qualify all the
    // same, since excess does not ask for a cut.
    EXPECT_EQ(Packed(1.0f), excess[0].deviation);
    EXPECT_EQ(-1, excess[0].moveIndex);
}

TEST_F(FieldWorkPieceComparer, AWallCloserThanOneSpacingIsDecidedByTheProbesBesideThePoint)
{
    // Inside target 0 near target 1's wall at x = 2; one spacing to the right
    // no target lies above, one to the left target 0 does.
    const MeshF t0 = MakeBox(P3d(0, 0, 0), P3d(2.2, 4, 3), 2);
    // The point at x = 1.9 is 0.1 from this box's wall at 2.0 and 0.3 from target 0's own wall at
    // 2.2, so the nearest surface belongs to target 1 although the point lies inside target 0.
    const MeshF t1 = MakeBox(P3d(2.0, 0, 0), P3d(2.1, 4, 2.5), 2);
    // This box covers x = 2.9, which is two spacings of 0.5 to the right of the point, but not
    // 2.4, which is one spacing to the right. Adding it changes the expected id from 1 to 0 while
    // the deviation stays at -0.1.
    const MeshF t2 = MakeBox(P3d(2.8, 0, 0), P3d(3.0, 4, 3), 2);
    auto stock = FieldStock(9, 9, 0.5f, 3.0f);
    const P3f p(1.9f, 2.0f, 2.0f);
    struct Case
    {
        bool withThird;
        std::int32_t id;
    } cases[] = {{false, 1}, {true, 0}};
    for (const Case& c : cases)
    {
        Targets targets;
        targets[0] = Target(t0);
        targets[1] = Target(t1);
        if (c.withThird)
            targets[2] = Target(t2);
        qnvFieldWorkPieceComparerDistTool comparer(&targets);
        P3f q, n;
        std::int32_t id = -5;
        const float d = comparer.GetPointDeviation(*stock, p, q, n, id);
        EXPECT_NEAR(-0.1f, d, 1e-5f);
        EXPECT_EQ(q.z, p.z) << "a horizontal direction";
        EXPECT_EQ(c.id, id) << "probe C " << (c.withThird ? "inside" : "outside");
    }

    // Outside, in a gap whose two sides both have a target above: the mean
    // of the probes' parameters and the id of the higher surface.
    Targets gap;
    // The point at x = 2.0, z = 1 is 0.05 from this box, yet the result is not that distance. The
    // tops at 3 and 3.5 lie 2.0 and 2.5 above the point, their mean is 2.25, and the result is
    // negative. The right box is the higher one, hence id 1.
    const MeshF left = MakeBox(P3d(0, 0, 0), P3d(1.95, 4, 3), 2);
    const MeshF right = MakeBox(P3d(2.1, 0, 0), P3d(4, 4, 3.5), 2);
    gap[0] = Target(left);
    gap[1] = Target(right);
    qnvFieldWorkPieceComparerDistTool comparer(&gap);
    P3f q, n;
    std::int32_t id = -5;
    EXPECT_NEAR(-2.25f, comparer.GetPointDeviation(*stock, P3f(2.0f, 2.0f, 1.0f), q, n, id), 1e-5f);
    EXPECT_EQ(1, id);
}

TEST_F(FieldWorkPieceComparer, AStepDownDirectionAtTheLimitTakesTheVerticalHitsTarget)
{
    // Target 0 above the point and one spacing to the left, not to the right.
    const MeshF t0 = MakeBox(P3d(-4, -2, 0), P3d(1, 2, 5), 2);
    // The point (0, 0, 4) lies inside this box. One spacing of 2 to the left, x = -2 is still
    // within it, while x = 2 on the right is past its side at x = 1.
    Targets targets;
    targets[0] = Target(t0);
    auto stock = FieldStock(3, 3, 2.0f, 3.0f);
    const P3f p(0.0f, 0.0f, 4.0f);
    // The z of the direction as the comparer computes it from the nearest point.
    const auto directionZ = [&](float t) { return ((p.z + t) - p.z) / 1.0f; };
    float below = -0.9986f;
    while (!(static_cast<double>(directionZ(below)) <= -0.9986))
        below = std::nextafter(below, -1.0f);
    // Climbs back towards zero to the last float that still meets the limit, so that `below` sits
    // right at the edge. The limit is a double, so the float is widened for the comparison instead
    // of the limit being rounded to float.
    while (static_cast<double>(directionZ(std::nextafter(below, 0.0f))) <= -0.9986)
        below = std::nextafter(below, 0.0f);
    float above = std::nextafter(below, 0.0f);
    while (static_cast<double>(directionZ(above)) <= -0.9986)
        above = std::nextafter(above, 0.0f);
    // Id 0 is the real target found by the vertical hit, and id 7 can only come from the fixed
    // calculator, so the id shows which way the comparer went. The deviation is -1 on both sides
    // of the limit.
    const struct
    {
        float z;
        std::int32_t id;
    } cases[] = {{below, 0}, {above, 7}};
    for (const auto& c : cases)
    {
        TestFieldComparer comparer(&targets,
                                   [&](misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>>)
                                   { return new FixedCalculator(P3f(0.05f, 0, c.z), 1.0f, P3f(0, 0, 1), 7); });
        P3f q, n;
        std::int32_t id = -5;
        EXPECT_EQ(-1.0f, comparer.GetPointDeviation(*stock, p, q, n, id));
        EXPECT_EQ(c.id, id) << "direction z " << directionZ(c.z);
    }
    // A point on a surface with no normal has no direction.
    TestFieldComparer zero(&targets, [](misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>>)
                           { return new FixedCalculator(P3f(0, 0, 0), 0.0f, P3f(0, 0, 0), 0); });
    P3f q, n;
    std::int32_t id = 0;
    try
    {
        zero.GetPointDeviation(*stock, p, q, n, id);
        // Reached only if the call returns normally. Code and message are checked in the handler,
        // for which the exception object is needed.
        FAIL() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
        EXPECT_EQ("Can't normalize null vector.", misc::WideToAnsi(e.GetMessage()));
    }
}

TEST_F(FieldWorkPieceComparer, ThePassVisitsEachBlockInHilbertOrderAndACancelLeavesTheRestForLater)
{
    // The order of the recorded points is compared with the visiting order, and this holds only
    // while one thread does all the queries.
    const ThreadCountScope one(1);
    BoxJob job(6, 0.5f);
    // Stays null until the hook has created the recording calculator, so it is first read after a
    // pass has run.
    RecordingCalculator* recording = nullptr;
    TestFieldComparer comparer(&job.targets,
                               [&](misc::qnAutoPointer<distcalc::qn3dIDistCalcMesh<float>> inner)
                               { return recording = new RecordingCalculator(inner); });
    comparer.CalculateDeviations(*job.stock, nullptr);
    ASSERT_EQ(36u, recording->points.size());
    // Rows 0..3, blocks at x 0 and 4 (the second cut at the grid's end), then rows 4 and 5.
    std::vector<std::pair<int, int>> expected;
    // Each group covers four rows. For 6 x 6 nails the blocks of the first group give 16 and 8
    // nails and those of the second 8 and 4, 36 together; offsets past the grid are skipped
    // without changing the order of the rest.
    for (int g = 0; g < 2; ++g)
        for (int bx = 0; bx < 6; bx += 4)
            for (const auto& o : qnvFieldWorkPieceComparerDistTool::kHilbertOrder)
                if (bx + o[0] < 6 && 4 * g + o[1] < 6)
                    expected.emplace_back(bx + o[0], 4 * g + o[1]);
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_EQ(float(expected[k].first) * 0.5f, recording->points[k].x) << k;
        EXPECT_EQ(float(expected[k].second) * 0.5f, recording->points[k].y) << k;
    }

    // A second pass measures nothing; with 3xGEShowDebug every nail again.
    comparer.CalculateDeviations(*job.stock, nullptr);
    EXPECT_EQ(36, recording->queries.load());
    Settings()->m_3xGEShowDebug.value = true;
    comparer.ForceOutdated();
    comparer.CalculateDeviations(*job.stock, nullptr);
    EXPECT_EQ(72, recording->queries.load());
    Settings()->m_3xGEShowDebug.value = false;

    // A cancel after the first of two groups: outdated, and the next pass
    // measures only the second group's nails.
    comparer.Update();
    // Six rows make two groups, so the progress is told 2 steps. The first group has 4 x 6 = 24
    // nails, which is the number of queries expected when the cancel takes effect.
    RecordingProgress cancel(1);
    comparer.CalculateDeviations(*job.stock, &cancel);
    EXPECT_TRUE(comparer.IsOutdated());
    EXPECT_EQ(72 + 24, recording->queries.load());
    EXPECT_EQ(std::vector<std::uint32_t>{2}, cancel.stepCounts);
    std::vector<GougeReport> report(2);
    // The same handler is still cancelled, so the pass that the report starts is given up and the
    // exception leaves the call. The two blank records must survive, as a caller may still be
    // showing its old list.
    EXPECT_THROW(comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, &cancel, false),
                 Ardeval::qnAbortedOperationException);
    EXPECT_EQ(2u, report.size()) << "the list is not touched";
    comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, nullptr, false);
    EXPECT_FALSE(comparer.IsOutdated());
    // Only the 12 nails of the second group were left, and the cancelled report in between added
    // no query: 24 + 12 = 36.
    EXPECT_EQ(72 + 36, recording->queries.load());
    EXPECT_EQ(1u, report.size());
}

TEST_F(FieldWorkPieceComparer, GougesNeedACutNailAndTheirThresholdCarriesATenthOfAPermilleOfTheSpacing)
{
    BoxJob job(9, 0.5f);
    job.targets[0].gougeTolerance = -0.1f;
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    // Brings the comparer up to date first, so that the reports below read the words written by
    // hand and need no measuring of their own.
    comparer.CalculateDeviations(*job.stock, nullptr);
    const struct
    {
        // The first value is below the tolerance of -0.1 and the second stays above it even with
        // the small precision share added. The third is far below but was never cut, so depth
        // alone does not make a gouge.
        float deviation;
        bool cut;
        bool gouge;
    } cases[] = {{-0.1004f, true, true}, {-0.099f, true, false}, {-3.0f, false, false}};
    for (const auto& c : cases)
    {
        for (Ardeval::qnvSurfaceElement& e : job.stock->GetHeightField().GetElements())
        {
            // Deviation 0 for target 0 is a valid word above the gouge limit, so nail (2, 2) is
            // the only one that can be reported.
            Ardeval::EncodeGougeExcessValue(e.vertexData.deviation, 0.0f, 0);
            e.vertexData.SetMoveIndex(-1);
        }
        Ardeval::qnvVertexData& data = job.stock->GetNail(2, 2).vertexData;
        Ardeval::EncodeGougeExcessValue(data.deviation, c.deviation, 0);
        data.SetMoveIndex(c.cut ? 1 : -1);
        std::vector<GougeReport> report;
        comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, nullptr, true);
        EXPECT_EQ(c.gouge ? 1u : 0u, report.size()) << c.deviation;
        // The same request again gives the same regions, not twice as many.
        comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, nullptr, true);
        EXPECT_EQ(c.gouge ? 1u : 0u, report.size()) << c.deviation;
    }
}

TEST_F(FieldWorkPieceComparer, TouchingGougesOfTwoToolsAreTwoRegionsOnlyWhenClusteredByOperation)
{
    BoxJob job(9, 0.5f);
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    comparer.CalculateDeviations(*job.stock, nullptr);
    for (Ardeval::qnvSurfaceElement& e : job.stock->GetHeightField().GetElements())
        Ardeval::EncodeGougeExcessValue(e.vertexData.deviation, 0.0f, 0);
    // Nails (1..2, 1) by move 0 (tool 11), (3..4, 1) by move 1 (tool 22);
    // below the seed (1, 2) and right of it (2, 1) tie at the deepest value.
    const struct
    {
        // The scan starts at (1, 1). Tool 11's nails form an L around it, and (3, 1) touches (2,
        // 1) but belongs to tool 22, so it is refused and later starts the second region, whose
        // deepest value is -0.6 at (4, 1).
        int i, j, move;
        float deviation;
    } nails[] = {{1, 1, 0, -0.5f}, {2, 1, 0, -0.75f}, {1, 2, 0, -0.75f}, {3, 1, 1, -0.5f}, {4, 1, 1, -0.6f}};
    for (const auto& n : nails)
    {
        Ardeval::qnvVertexData& data = job.stock->GetNail(n.i, n.j).vertexData;
        Ardeval::EncodeGougeExcessValue(data.deviation, n.deviation, 0);
        data.SetMoveIndex(n.move);
    }
    std::vector<GougeReport> report;
    comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, nullptr, true);
    ASSERT_EQ(2u, report.size());
    EXPECT_EQ(11, report[0].operationId);
    EXPECT_EQ(Packed(-0.75f), report[0].deviation);
    // (c, r + 1) is queued before (c + 1, r): the nail below wins the tie.
    EXPECT_EQ(0.5f, report[0].position[0]);
    EXPECT_EQ(1.0f, report[0].position[1]);
    EXPECT_EQ(22, report[1].operationId);
    EXPECT_EQ(Packed(-0.6f), report[1].deviation);

    // Without clustering the tool no longer separates nails, so the five nails become one region
    // and its deepest value is again -0.75.
    Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = false;
    comparer.GetGougeReport(*job.stock, job.list, 0.0f, report, nullptr, true);
    ASSERT_EQ(1u, report.size());
    EXPECT_EQ(Packed(-0.75f), report[0].deviation);
}

TEST_F(FieldWorkPieceComparer, ThePassTimesItselfAlwaysAndTheReportOnlyWithDebugMessages)
{
    BoxJob job(5, 0.5f);
    ShowDebugMessages();
    Settings()->m_ShowDebugMessages.value = false;
    qnvFieldWorkPieceComparerDistTool comparer(&job.targets);
    // Waits for the comparer's worker before the log is cleared, since lines written later would
    // disturb the exact line counts below.
    comparer.JoinWorker();
    ClearLog();
    std::vector<GougeReport> report;
    comparer.GetGougeReport(*job.stock, job.list, 0.25f, report, nullptr, true);
    std::vector<std::string> lines = LogLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("CalculateDeviations...", lines[0]);
    // rfind with position 0 tests for a prefix only. The measured time that follows differs from
    // run to run, so the line cannot be compared as a whole.
    EXPECT_EQ(0u, lines[1].rfind("CalculateDeviations done in: ", 0)) << lines[1];
    EXPECT_EQ("sec.", lines[1].substr(lines[1].size() - 4));

    Settings()->m_ShowDebugMessages.value = true;
    ClearLog();
    comparer.GetGougeReport(*job.stock, job.list, 0.25f, report, nullptr, false);
    lines = LogLines();
    // The two lines of the pass appear again between the report's own first and last line,
    // although the first request has already brought the deviations up to date.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ("void GetGougeReport(float deviationOffset=0.25, isGouge false", lines[0]);
    EXPECT_EQ(0u, lines[3].rfind("void GetGougeReport() - done in ", 0)) << lines[3];
}
} // namespace field_comparer_test

namespace field_comparer_test
{
// A stock large enough for the reset and the report to split their work
// among threads: every word reset, and the reports equal to the oracle's on
// any thread count, for both kinds, two targets and both cluster modes.
TEST_F(FieldWorkPieceComparer, ResetAndReportsAreTheSameOnAnyThreadCount)
{
    // 301 x 301 gives 90,601 nails over 150 units in x and y, which the box reaching to 200 covers
    // completely.
    const int n = 301;
    auto stock = FieldStock(n, n, 0.5f, 2.0f);
    const MeshF box = MakeBox(P3d(-1, -1, -2), P3d(200, 200, 1), 4);
    Targets targets;
    // Both targets share one box and differ only in their tolerances. The ids in the words are
    // written by hand below, so the geometry does not decide which target a nail counts for.
    targets[0] = Target(box, -0.1f, 0.1f);
    targets[1] = Target(box, -0.15f, 0.05f);
    Ardeval::qnvSimulationList list;
    AddMoves(list);
    qnvFieldWorkPieceComparerDistTool comparer(&targets);
    comparer.CalculateDeviations(*stock, nullptr);
    // The seed is fixed, but the standard leaves the algorithm of the distribution to the library,
    // so the values can differ between platforms. Nothing here expects particular numbers, as the
    // oracle reads the same nails.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.08f, 0.08f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            Ardeval::qnvVertexData& data = stock->GetNail(i, j).vertexData;
            // Coarse steps: many equal values, so that the order of the growth decides which nail reports.
            const float d =
                std::round(20.0f * (0.3f * std::sin(0.13f * float(i)) * std::cos(0.11f * float(j)) + noise(random))) /
                20.0f;
            // About one nail in 64 becomes empty and another one in 64 unmeasured, which puts
            // holes with both markers into the regions.
            const int pick = int(random() % 64);
            if (pick == 0)
                data.deviation = 2147483647;
            else if (pick == 1)
                data.deviation = -1;
            else
                Ardeval::EncodeGougeExcessValue(data.deviation, d, (i / 37 + j / 41) % 2);
            // Bands of the three tools, and a strip no move touched.
            data.SetMoveIndex(j < 20 ? -1 : (i / 50 + j / 70) % 3);
        }
    for (const bool cluster : {true, false})
    {
        Settings()->m_ClusterOnlyEqualOperationsInGougeList.value = cluster;
        for (const bool gouge : {true, false})
        {
            const std::vector<GougeReport> expected = OracleReport(*stock, list, targets, 0.02f, gouge, cluster);
            // Guards against a pattern with hardly any regions, for which the comparison would
            // prove little.
            ASSERT_GT(expected.size(), 20u);
            for (const int threads : {1, 3, 8})
            {
                const ThreadCountScope scope(threads);
                std::vector<GougeReport> report;
                comparer.GetGougeReport(*stock, list, 0.02f, report, nullptr, gouge);
                ASSERT_EQ(expected.size(), report.size()) << threads << " threads";
                for (std::size_t k = 0; k < report.size(); ++k)
                {
                    const GougeReport& a = expected[k];
                    const GougeReport& b = report[k];
                    // Exact equality is intended, also for the floats and for the order of the
                    // records: splitting the work among threads must not change the result in any
                    // bit.
                    EXPECT_TRUE(a.deviation == b.deviation && a.moveIndex == b.moveIndex &&
                                a.operationId == b.operationId && a.targetId == b.targetId &&
                                a.position[0] == b.position[0] && a.position[1] == b.position[1] &&
                                a.position[2] == b.position[2])
                        << "record " << k << ", " << threads << " threads, gouge " << gouge << ", cluster "
                        << cluster;
                }
            }
        }
    }
    for (const int threads : {1, 8})
    {
        const ThreadCountScope scope(threads);
        // Any word other than -1 would do; it makes nails that the reset skipped visible in the
        // count.
        for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
            e.vertexData.deviation = 5;
        stock->ResetDeviation();
        std::size_t unset = 0;
        for (const Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
            unset += e.vertexData.deviation == -1 ? 1 : 0;
        EXPECT_EQ(std::size_t(n) * std::size_t(n), unset) << threads << " threads";
    }
}
} // namespace field_comparer_test
