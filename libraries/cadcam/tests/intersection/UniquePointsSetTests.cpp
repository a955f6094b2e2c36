/*
 * Checks a tolerance-based set that replaces each coordinate by a representative, x and y
 * independently, and then keeps the distinct resulting points. A set is used in two phases: points
 * are inserted first, then finalizing builds the representatives, after which lookups and box
 * queries work and further inserts fail. Small hand-made cases fix the merging, ordering and error
 * rules. A randomized test then feeds the same points to the set and to a plain reference
 * implementation and compares results and error texts as byte strings.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnUniquePointsSet.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace unique_points_set_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dBoundingBox;
using cadcam::qnTPoint2d;
using cadcam::qnUniquePointsSet;
using Point = qnTPoint2d<double>;

const wchar_t* const kUnifyFailure =
    L"cadcam::qnUniquePointsSet<double>::UnifyValue: not existing value in unique array";
const wchar_t* const kFindFailure =
    L"cadcam::qnUniquePointsSet<double>::Find: a point near the provided point doesn't appear in the set.";

qnUniquePointsSet<double> Finalized(double tolerance, const std::vector<Point>& points)
{
    qnUniquePointsSet<double> set(tolerance);
    for (const Point& p : points)
        set.Insert(p);
    set.Finalize();
    return set;
}

TEST(UniquePointsSet, RunsChainFromTheirSmallestValue)
{
    // 0.8 joins the run of 0; 1.6 is more than 1 from 0 and starts its own.
    const qnUniquePointsSet<double> set = Finalized(1.0, {{0, 0}, {0.8, 0}, {1.6, 0}});
    EXPECT_EQ(set.Find(Point(0.8, 0)), Point(0, 0));
    // The probe lies about 1.03 from (0, 0), yet it is found: the tolerance applies to x (0.5) and
    // y (0.9) separately, not to the distance.
    EXPECT_EQ(set.Find(Point(0.5, 0.9)), Point(0, 0));
    EXPECT_EQ(set.Find(Point(1.6, 0)), Point(1.6, 0));
    // Here y is exactly one tolerance above its representative, so the upper bound is inclusive.
    EXPECT_EQ(set.Find(Point(2.6, 1.0)), Point(1.6, 0));
    EXPECT_EQ(set.GetAllPoints(), (std::vector<Point>{{0, 0}, {1.6, 0}}));
    // Below a representative nothing is found, however close.
    ExpectRootMessage([&] { set.Find(Point(-0.1, 0)); }, kUnifyFailure);
    ExpectRootMessage([&] { set.Find(Point(2.7, 0)); }, kUnifyFailure);
    // Merging leaves the raw list alone: it still holds the point that joined the run of 0.
    EXPECT_EQ(set.GetInsertedPoints().size(), 3u);
}

// The split skips looking up ends that cannot share a cut point: coordinates
// more than twice the tolerance apart never find the same representative, on
// clusters of points a fraction of the tolerance to a few tolerances apart.
TEST(UniquePointsSet, CoordinatesMoreThanTwiceTheToleranceApartNeverShareARepresentative)
{
    std::mt19937 random(2026);
    std::uniform_real_distribution<double> step(0.0, 1.5);
    for (const double tolerance : {1e-8, 0.25, 3.0})
    {
        std::vector<Point> points;
        double x = -7.0 * tolerance;
        for (int k = 0; k < 120; ++k)
        {
            // Steps of 0 to 1.5 tolerances make some neighbours join a run and others start a new
            // one.
            x += step(random) * tolerance;
            points.emplace_back(x, (k % 7) * step(random) * tolerance);
        }
        qnUniquePointsSet<double> set(tolerance);
        for (const Point& p : points)
            set.Insert(p);
        set.Finalize();
        EXPECT_EQ(set.GetTolerance(), tolerance);
        std::size_t apart = 0;
        // Values sharing a representative r lie between r and r + tolerance, so they differ by at
        // most one tolerance; the factor two in the condition leaves room for rounding.
        for (const Point& a : points)
            for (const Point& b : points)
                if (std::fabs(a.x - b.x) > 2.0 * tolerance || std::fabs(a.y - b.y) > 2.0 * tolerance)
                {
                    ++apart;
                    ASSERT_NE(set.Find(a), set.Find(b)) << "tolerance " << tolerance;
                }
        // Keeps the loop from passing without having compared much. Pairs count in both orders,
        // out of 120 * 120 = 14400.
        EXPECT_GT(apart, 1000u);
    }
}

TEST(UniquePointsSet, EachCoordinateTakesItsSmallestCloseValue)
{
    const qnUniquePointsSet<double> set = Finalized(1e-8, {{0, 0}, {5e-9, -3e-9}});
    // The result was never inserted: x comes from the first point and y from the second.
    EXPECT_EQ(set.GetAllPoints(), (std::vector<Point>{{0, -3e-9}}));
    EXPECT_EQ(set.Find(Point(5e-9, 0)), Point(0, -3e-9));
    ExpectRootMessage([&] { Finalized(1e-8, {{0, 0}}).Find(Point(-1e-9, 0)); }, kUnifyFailure);
}

TEST(UniquePointsSet, CombinationOfKnownCoordinatesMustExist)
{
    const qnUniquePointsSet<double> set = Finalized(1e-6, {{0, 0}, {1, 1}});
    // 0 is a known x and 1 a known y, so both lookups succeed and only the search for the pair
    // fails, hence the other message.
    ExpectRootMessage([&] { set.Find(Point(0, 1)); }, kFindFailure);
    // Both coordinates unknown: the y failure is the one reported.
    ExpectRootMessage([&] { set.Find(Point(-5, -5)); }, kUnifyFailure);
}

TEST(UniquePointsSet, LifecycleIsGuarded)
{
    qnUniquePointsSet<double> set(0.1);
    set.Insert(Point(1, 1));
    const wchar_t* notFinalized = L"cadcam::qnUniquePointsSet<double>::ValidateFinalization: The set isn't "
                                  L"finalized. You can't use find before finalizing";
    ExpectRootMessage([&] { set.Find(Point(1, 1)); }, notFinalized);
    ExpectRootMessage([&] { set.GetAllPoints(); }, notFinalized);
    ExpectRootMessage([&] { set.GetPointsInBox(qn2dBoundingBox<double>(Point(0, 0), Point(2, 2))); },
                      notFinalized);
    set.Finalize();
    ExpectRootMessage(
        [&] { set.Insert(Point(3, 3)); },
        L"cadcam::qnUniquePointsSet<double>::Insert: The set is already finalized and you can't add "
        L"any more points.");
    EXPECT_EQ(set.GetInsertedPoints().size(), 1u);
    EXPECT_EQ(set.GetAllPoints(), (std::vector<Point>{{1, 1}}));

    qnUniquePointsSet<double> empty(0.1);
    empty.Finalize();
    EXPECT_TRUE(empty.GetAllPoints().empty());
    // With no representatives at all, the lookup already fails at the coordinate stage.
    ExpectRootMessage([&] { empty.Find(Point(0, 0)); }, kUnifyFailure);
}

TEST(UniquePointsSet, BoxQueryIsStrictAndOrdered)
{
    const qnUniquePointsSet<double> set =
        Finalized(1e-9, {{3, 1}, {1, 1}, {2, 0}, {2, 2}, {0, 1}, {1, 3}, {5, 1.5}});
    // Points on the border, such as (3, 1) and (2, 0), are left out.
    EXPECT_EQ(set.GetPointsInBox(qn2dBoundingBox<double>(Point(0, 0), Point(3, 3))),
              (std::vector<Point>{{1, 1}, {2, 2}}));
    // Results are ordered by y, then by x: the three points with y = 1 come as x = 0, 1, 3.
    EXPECT_EQ(set.GetPointsInBox(qn2dBoundingBox<double>(Point(-1, -1), Point(6, 4))),
              (std::vector<Point>{{2, 0}, {0, 1}, {1, 1}, {3, 1}, {5, 1.5}, {2, 2}, {1, 3}}));
    // Zero width, inverted and empty boxes hold nothing.
    EXPECT_TRUE(set.GetPointsInBox(qn2dBoundingBox<double>(Point(1, 0), Point(1, 3))).empty());
    qn2dBoundingBox<double> inverted;
    inverted.min = Point(3, 3);
    inverted.max = Point(0, 0);
    EXPECT_TRUE(set.GetPointsInBox(inverted).empty());
    EXPECT_TRUE(set.GetPointsInBox(qn2dBoundingBox<double>()).empty());
}
// The set as it unified its points before the runs: sorted coordinate values, their
// runs' first values, and a binary search per coordinate of every point.
class ReferenceUniquePoints
{
public:
    ReferenceUniquePoints(double tolerance, const std::vector<Point>& points)
        : m_tolerance(tolerance), m_points(points)
    {
    }

    // Call once, before Find or AllPoints; a second call would append the coordinates again.
    void Finalize()
    {
        for (const Point& p : m_points)
        {
            m_xValues.push_back(p.x);
            m_yValues.push_back(p.y);
        }
        // Both lists must be sorted and reduced before the next loop, because Unify does a binary
        // search in them.
        Representatives(m_xValues);
        Representatives(m_yValues);
        for (const Point& p : m_points)
            m_unified.push_back(Point(Unify(p.x, m_xValues), Unify(p.y, m_yValues)));
        const cadcam::qnPointYXLess<double> less{0.0};
        std::stable_sort(m_unified.begin(), m_unified.end(), less);
        // Neighbours count as equal when neither sorts before the other, so points that merged
        // into one pair leave a single entry.
        m_unified.erase(std::unique(m_unified.begin(), m_unified.end(),
                                    [&less](const Point& a, const Point& b) { return !less(a, b) && !less(b, a); }),
                        m_unified.end());
    }

    Point Find(const Point& point) const
    {
        const double y = Unify(point.y, m_yValues);
        const double x = Unify(point.x, m_xValues);
        const Point key(x, y);
        const cadcam::qnPointYXLess<double> less{0.0};
        const auto found = std::lower_bound(m_unified.begin(), m_unified.end(), key, less);
        // The lower bound is the first entry not before the key; if the key sorts before it, the
        // pair is absent.
        if (found == m_unified.end() || less(key, *found))
            throw misc::qnException(0, misc::qnstring(kFindFailure));
        return *found;
    }

    std::vector<Point> AllPoints() const
    {
        // The bounds are strict, so points with a coordinate of exactly 1e308 or -1e308, or an
        // infinite one, are not listed although Find can still return them.
        const double e = 1e308;
        std::vector<Point> inside;
        for (const Point& p : m_unified)
            if (-e < p.x && p.x < e && -e < p.y && p.y < e)
                inside.push_back(p);
        return inside;
    }

private:
    // Sorts and compacts in place: kept marks the last representative and never overtakes the
    // reading position, so no unread value is overwritten.
    void Representatives(std::vector<double>& values) const
    {
        std::sort(values.begin(), values.end());
        auto kept = values.begin();
        for (auto it = values.begin(); it != values.end(); ++it)
        {
            if (it == values.begin())
                continue;
            // Compares with the first value of the run, not the previous value, so a run cannot
            // grow beyond one tolerance: with tolerance 1, the values 0, 0.8, 1.6 leave 0 and 1.6.
            // With a negative or NaN tolerance this is never true and even repeats stay.
            if (std::fabs(*kept - *it) <= m_tolerance)
                continue;
            ++kept;
            *kept = *it;
        }
        // For an empty list, kept + 1 would point past the end.
        if (!values.empty())
            values.erase(kept + 1, values.end());
    }

    // Takes the largest representative not above the value and ignores the next one up, however
    // near. With representatives 0 and 1.6 and tolerance 1, the value 1.5 throws: it is 1.5 above
    // 0, and 1.6 is not considered.
    double Unify(double value, const std::vector<double>& representatives) const
    {
        const auto above = std::upper_bound(representatives.begin(), representatives.end(), value);
        // The first test prevents stepping before the start when every representative is greater.
        // An infinite value fails even against itself, since the difference is NaN.
        if (above != representatives.begin() && std::fabs(*(above - 1) - value) <= m_tolerance)
            return *(above - 1);
        throw misc::qnException(0, misc::qnstring(kUnifyFailure));
    }

    double m_tolerance;
    std::vector<Point> m_points;
    // Holds every raw coordinate at first, and only the ascending representatives once Finalize
    // has reduced it.
    std::vector<double> m_xValues;
    std::vector<double> m_yValues;
    std::vector<Point> m_unified;
};

// Raw bytes tell 0.0 from -0.0, which == would treat as equal.
void AppendBits(std::string& out, const Point& p)
{
    char raw[2 * sizeof(double)];
    std::memcpy(raw, &p.x, sizeof(double));
    std::memcpy(raw + sizeof(double), &p.y, sizeof(double));
    // The explicit length keeps zero bytes, which would end a C string.
    out.append(raw, sizeof(raw));
}

// Turns a qnException into text, so a failure can be compared just like a result; other exceptions
// pass through.
template <typename F> std::string Outcome(F&& f)
{
    try
    {
        return f();
    }
    catch (const misc::qnException& error)
    {
        // The caller recognizes a failed Finalize by this prefix.
        std::string out = "error ";
        for (const wchar_t c : error.GetMessage())
            out += c < 128 ? static_cast<char>(c) : '?';
        return out;
    }
}

// Clustered, chained, repeated and grid coordinates, signed zeros, NaNs, infinities and
// odd tolerances: the unified points, every point found and every error are the
// reference's, bit for bit.
TEST(UniquePointsSet, UnificationMatchesTheReferenceBitForBit)
{
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double specials[] = {nan, inf, -inf, 0.0, -0.0, 1e308, -1e308};
    const double tolerances[] = {1e-9, 1e-3, 0.05, 0.0, 0.5, -1e-3, nan, inf};
    std::size_t differences = 0;
    for (int trial = 0; trial < 3000; ++trial)
    {
        // Tolerance and kind together run through all 32 combinations before repeating: trial 13
        // uses tolerance index 5 with kind 1.
        const double tolerance = tolerances[trial % 8];
        const int kind = (trial / 8) % 4;
        const int count = 1 + static_cast<int>(unit(random) * 60);
        std::vector<Point> points;
        for (int i = 0; i < count; ++i)
        {
            auto coordinate = [&]() {
                if (kind == 0)
                    return std::round(unit(random) * 6) * 0.5;
                // Clusters around the integers 0 to 4, spread by at most 0.002 to either side.
                if (kind == 1)
                    return std::round(unit(random) * 4) + (unit(random) - 0.5) * 4 * std::fabs(tolerances[1]);
                if (kind == 2)
                    return 20 * unit(random) - 10;
                // Rounding to 0 and multiplying by a negative factor also yields -0.0 here,
                // besides the listed specials.
                return unit(random) < 0.15 ? specials[static_cast<int>(unit(random) * 7)]
                                           : std::round(unit(random) * 3) * 0.01 * (unit(random) - 0.5);
            };
            // Drawn before the call because the evaluation order of arguments is unspecified;
            // otherwise x and y could swap between compilers.
            const double x = coordinate();
            points.emplace_back(x, coordinate());
            if (unit(random) < 0.2)
                points.push_back(points[static_cast<std::size_t>(unit(random) * points.size())]);
            // Twice in a row, as the shared ends of neighbouring pieces come.
            if (unit(random) < 0.1)
                points.push_back(points.back());
        }
        // Probes are the inserted points plus copies moved by up to 0.005 per axis, some of which
        // miss. The loop runs over points, since probes grows meanwhile.
        std::vector<Point> probes = points;
        for (const Point& p : points)
            probes.emplace_back(p.x + (unit(random) - 0.5) * 0.01, p.y + (unit(random) - 0.5) * 0.01);

        ReferenceUniquePoints reference(tolerance, points);
        qnUniquePointsSet<double> set(tolerance);
        for (const Point& p : points)
            set.Insert(p);
        std::string expected = Outcome([&] {
            reference.Finalize();
            std::string out;
            for (const Point& p : reference.AllPoints())
                AppendBits(out, p);
            return out;
        });
        std::string actual = Outcome([&] {
            set.Finalize();
            std::string out;
            for (const Point& p : set.GetAllPoints())
                AppendBits(out, p);
            return out;
        });
        // Lookups make sense only if both sides finalized; otherwise the strings so far already
        // decide the trial.
        if (expected.compare(0, 6, "error ") != 0 && actual.compare(0, 6, "error ") != 0)
            for (const Point& probe : probes)
            {
                // Each probe gets its own Outcome, so one failed lookup adds its message and the
                // remaining probes still run.
                expected += Outcome([&] {
                    std::string out;
                    AppendBits(out, reference.Find(probe));
                    return out;
                });
                actual += Outcome([&] {
                    std::string out;
                    AppendBits(out, set.Find(probe));
                    return out;
                });
            }
        // The counter rises for every differing trial, but only the first five are reported in
        // detail.
        if (expected != actual && ++differences <= 5)
            ADD_FAILURE() << "trial " << trial << ": tolerance " << tolerance << ", kind " << kind;
    }
    EXPECT_EQ(differences, 0u);
}
} // namespace
} // namespace unique_points_set_tests
