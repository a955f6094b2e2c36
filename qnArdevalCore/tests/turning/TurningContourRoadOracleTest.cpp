// The contour road against an independent model of the swept regions. For
// an insert whose profile plane contains the turning axis every radial and
// axial nail must equal the stock minus, for every straight step, the
// convex hull of each convex part placed at both ends of the step, and its
// mirror image, clipped at radius 0 (orientation changes in the sub-steps
// of the cut, each both ways); standing still without offset, the tool
// contour with its true arcs. For tilted inserts the removed material must
// lie in the revolved sweep of the insert's 3-D body, sampled at 1,000
// positions, but for the chord of the distance mapping.
#include "Oracles/TurningSweepOracle.h"
#include "turning/TurningIntersectorTestSupport.h"

#include <cadcam/qn2dArc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace turning_contour_road_oracle_test
{

using namespace Ardeval;
using namespace turningtest;

namespace turningcontourroadoracletest
{
using oracle::SpacePoint;
using oracle::Stretch;
using oracle::TurningPlanePoint;

constexpr double kPi = 3.14159265358979323846;
constexpr float kStockRadius = 20.0f;

// (w, x, y, z) applied to p in double.
SpacePoint Turned(const Quaternion& q, const SpacePoint& p)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    const double tx = 2.0 * (y * p[2] - z * p[1]);
    const double ty = 2.0 * (z * p[0] - x * p[2]);
    const double tz = 2.0 * (x * p[1] - y * p[0]);
    return {p[0] + w * tx + (y * tz - z * ty), p[1] + w * ty + (z * tx - x * tz),
            p[2] + w * tz + (x * ty - y * tx)};
}

struct PoseD
{
    SpacePoint position;
    Quaternion orientation;
};

PoseD PoseOf(const Frame& f)
{
    return {{f.position.x, f.position.y, f.position.z}, f.orientation};
}

// The sub-steps of an orientation change, as the cut makes them.
std::vector<PoseD> SubStepPoses(const Frame& S, const Frame& E, double stepA, double stepB)
{
    if (S.orientation == E.orientation)
        return {PoseOf(S), PoseOf(E)};
    const auto axisAngle = [&](const SpacePoint& axis)
    {
        const SpacePoint a = Turned(S.orientation, axis), b = Turned(E.orientation, axis);
        const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        return std::acos(std::max(-1.0, std::min(1.0, d))) * 180.0 / kPi;
    };
    const double angleZ = axisAngle({0, 0, 1}), angleX = axisAngle({1, 0, 0});
    const int n = std::max(int(angleZ / stepB) + 1, int(angleX / stepA) + 1);
    std::vector<PoseD> poses;
    const Quaternion& q1 = S.orientation;
    Quaternion q2 = E.orientation;
    double d = double(q1.w) * q2.w + double(q1.x) * q2.x + double(q1.y) * q2.y + double(q1.z) * q2.z;
    if (d < 0.0)
    {
        q2 = Quaternion(-q2.w, -q2.x, -q2.y, -q2.z);
        d = -d;
    }
    for (int i = 0; i <= n; ++i)
    {
        const double t = double(i) / n;
        if (i == n)
        {
            poses.push_back(PoseOf(E));
            break;
        }
        double a = 1.0 - t, b = t;
        if (d < 0.98481)
        {
            const double theta = std::acos(d);
            a = std::sin((1.0 - t) * theta) / std::sin(theta);
            b = std::sin(t * theta) / std::sin(theta);
        }
        double qw = a * q1.w + b * q2.w, qx = a * q1.x + b * q2.x, qy = a * q1.y + b * q2.y, qz = a * q1.z + b * q2.z;
        const double length = std::sqrt(qw * qw + qx * qx + qy * qy + qz * qz);
        PoseD pose;
        pose.orientation = Quaternion(float(qw / length), float(qx / length), float(qy / length), float(qz / length));
        for (int k = 0; k < 3; ++k)
            pose.position[k] = (&S.position.x)[k] + t * ((&E.position.x)[k] - (&S.position.x)[k]);
        poses.push_back(pose);
    }
    return poses;
}

// The swept regions of one straight step in the turning plane (signed
// radius along the profile plane's direction across the axis).
void AddStepRegions(const qnvTurningIntersector& in, const PoseD& from, const PoseD& to,
                    std::vector<std::vector<TurningPlanePoint>>& regions)
{
    const SpacePoint w = Turned(from.orientation, {0, -1, 0});
    double ny = w[2], nz = -w[1];
    const double length = std::hypot(ny, nz);
    ny /= length;
    nz /= length;
    for (const auto& part : in.GetConvexParts())
    {
        std::vector<TurningPlanePoint> points;
        for (const Point& p : part.points)
        {
            const SpacePoint local = Turned(from.orientation, {p.x, p.y, p.z});
            for (const PoseD* at : {&from, &to})
            {
                const SpacePoint q = {local[0] + at->position[0], local[1] + at->position[1],
                                      local[2] + at->position[2]};
                points.push_back({q[0], q[1] * ny + q[2] * nz});
            }
        }
        regions.push_back(oracle::ConvexHull(points));
    }
}

std::vector<std::vector<TurningPlanePoint>> SweptRegions(const qnvTurningIntersector& in, const Frame& S,
                                                         const Frame& E)
{
    const std::vector<PoseD> poses = SubStepPoses(S, E, in.GetMaxStepAngleA(), in.GetMaxStepAngleB());
    std::vector<std::vector<TurningPlanePoint>> regions;
    if (poses.size() == 2 && S.orientation == E.orientation)
    {
        AddStepRegions(in, poses[0], poses[1], regions);
        return regions;
    }
    for (std::size_t i = 1; i < poses.size(); ++i)
    {
        AddStepRegions(in, poses[i - 1], poses[i], regions);
        AddStepRegions(in, poses[i], poses[i - 1], regions);
    }
    return regions;
}

// Every nail of both fields as the model expects it after the regions are
// removed (each region and its mirror), compared with the field.
class FieldModel
{
public:
    explicit FieldModel(const qnvRotationalField& field)
    {
        for (const auto* nails : {field.radialNails.get(), field.axialNails.get()})
        {
            std::vector<oracle::NailIntervalOracle> models;
            for (std::int32_t k = 0; k < nails->GetCount(); ++k)
                models.emplace_back(nails->GetNail(k));
            m_models.push_back(models);
        }
    }

    void Remove(const qnvRotationalField& field, const std::vector<TurningPlanePoint>& region)
    {
        std::vector<TurningPlanePoint> mirrored;
        for (const TurningPlanePoint& p : region)
            mirrored.push_back({p.x, -p.r});
        mirrored = oracle::ConvexHull(mirrored);
        for (int f = 0; f < 2; ++f)
        {
            const qnvTDexelField1d& nails = f == 0 ? *field.radialNails : *field.axialNails;
            for (std::int32_t k = 0; k < nails.GetCount(); ++k)
            {
                const double c = double(nails.scaling.origin) + double(k) * nails.scaling.spacing;
                const std::vector<TurningPlanePoint>* pieces[2] = {&region, &mirrored};
                for (const std::vector<TurningPlanePoint>* piece : pieces)
                {
                    Stretch s;
                    if (oracle::ConvexStretch(*piece, f, c, s))
                        m_models[std::size_t(f)][std::size_t(k)].Subtract(float(s.first), float(s.second));
                }
            }
        }
    }

    // The first nails that differ beyond the tolerance, at most five.
    std::vector<std::string> Differences(const qnvRotationalField& field, float tolerance) const
    {
        std::vector<std::string> out;
        for (int f = 0; f < 2; ++f)
        {
            const qnvTDexelField1d& nails = f == 0 ? *field.radialNails : *field.axialNails;
            for (std::int32_t k = 0; k < nails.GetCount() && out.size() < 5; ++k)
            {
                const std::string d = m_models[std::size_t(f)][std::size_t(k)].MaterialDiffersBeyond(nails.GetNail(k),
                                                                                                   tolerance);
                if (!d.empty())
                    out.push_back((f == 0 ? "radial nail " : "axial nail ") + std::to_string(k) + ": " + d);
            }
        }
        return out;
    }

private:
    std::vector<std::vector<oracle::NailIntervalOracle>> m_models;
};

// The region of the tool contour itself, its arcs sampled every 0.05
// degrees, at the pose: the arc contour standing still.
std::vector<TurningPlanePoint> ArcContourRegion(const qnvTurningIntersector& in, const Frame& at)
{
    const SpacePoint w = Turned(at.orientation, {0, -1, 0});
    double ny = w[2], nz = -w[1];
    const double length = std::hypot(ny, nz);
    ny /= length;
    nz /= length;
    std::vector<TurningPlanePoint> points;
    const auto add = [&](double x, double y)
    {
        const SpacePoint q = Turned(at.orientation, {x, 0.0, y});
        points.push_back({q[0] + at.position.x, (q[1] + at.position.y) * ny + (q[2] + at.position.z) * nz});
    };
    for (const auto& contour : in.GetToolContours())
        for (const auto& member : contour)
        {
            if (const auto* arc = dynamic_cast<const cadcam::qn2dArc<double>*>(member.Get()))
            {
                const int steps = std::max(2, int(std::fabs(arc->GetSweepAngle()) / 0.05));
                for (int i = 0; i <= steps; ++i)
                {
                    const double a = (arc->GetStartAngle() + arc->GetSweepAngle() * i / steps) * kPi / 180.0;
                    add(arc->GetCenter().x + arc->GetRadius() * std::cos(a),
                        arc->GetCenter().y + arc->GetRadius() * std::sin(a));
                }
            }
            else
            {
                add(member->GetStartPoint().x, member->GetStartPoint().y);
                add(member->GetEndPoint().x, member->GetEndPoint().y);
            }
        }
    return oracle::ConvexHull(points);
}

struct Move
{
    Frame from, to;
};

struct Case
{
    const char* name;
    std::vector<Move> moves;
    float offset;
    bool touches;
    // Standing still unturned without offset: the arc contour's region.
    bool arcs = false;
};

Frame Turned(float x, float y, float z, float degrees, float ax, float ay, float az)
{
    return Frame(Point(x, y, z), Quaternion::FromAxisAngle(degrees, ax, ay, az));
}

// The stock: radius 20, x from 0 to 40, at 0.1.
std::unique_ptr<qnvTurningFieldWithoutExtField> Stock()
{
    return Cylinder(401, 201, 0.1f);
}

// The polygonisation tolerance of the insert (its contour's box diagonal x
// 1e-4) plus the snapping tolerance, and the 5-decimal rounding of the sets.
float Tolerance(const qnvTurningIntersector& in)
{
    const auto& box = in.GetToolContours().front().GetBoundingBox();
    return float(box.GetDiagonal() * 1e-4) + in.GetParams().mergeTolerance + 1e-4f;
}

// The insert's 3-D body: each convex part between its profile plane and
// the plane 4.76 along tool -Y.
std::vector<std::vector<SpacePoint>> BodyPieces(const qnvTurningIntersector& in, const Frame& at)
{
    std::vector<std::vector<SpacePoint>> pieces;
    for (const auto& part : in.GetConvexParts())
    {
        std::vector<SpacePoint> piece;
        for (const Point& p : part.points)
            for (const double depth : {0.0, double(in.GetExtrusionLength())})
            {
                const SpacePoint q = Turned(at.orientation, {p.x, depth, p.z});
                piece.push_back({q[0] + at.position.x, q[1] + at.position.y, q[2] + at.position.z});
            }
        pieces.push_back(piece);
    }
    return pieces;
}

// The largest deviation of the distance mapping's straight edges from the
// images of the part edges (x, distance from the axis), at the pose.
double MappingChord(const qnvTurningIntersector& in, const Frame& at)
{
    double chord = 0.0;
    for (const auto& part : in.GetConvexParts())
        for (std::size_t i = 0; i < part.points.size(); ++i)
        {
            const Point& a = part.points[i];
            const Point& b = part.points[(i + 1) % part.points.size()];
            const auto image = [&](double t)
            {
                const SpacePoint q = Turned(at.orientation, {a.x + t * (b.x - a.x), 0.0, a.z + t * (b.z - a.z)});
                return TurningPlanePoint{q[0] + at.position.x,
                                         std::hypot(q[1] + at.position.y, q[2] + at.position.z)};
            };
            const TurningPlanePoint p0 = image(0.0), p1 = image(1.0);
            const double dx = p1.x - p0.x, dr = p1.r - p0.r, length = std::hypot(dx, dr);
            for (int s = 1; s < 20 && length > 0.0; ++s)
            {
                const TurningPlanePoint p = image(s / 20.0);
                chord = std::max(chord, std::fabs((p.x - p0.x) * dr - (p.r - p0.r) * dx) / length);
            }
        }
    return chord;
}
} // namespace turningcontourroadoracletest

using namespace turningcontourroadoracletest;

// The signed road: straight moves and orientation changes of an insert whose
// profile plane contains the axis, each on a fresh stock, against the model.
TEST(TurningContourRoadOracle, SignedRoadRemovesTheSweptRegions)
{
    const Case cases[] = {
        {"facing down to the axis", {{At(38, 0, 25), At(38, 0, 2)}}, 0.0f, true},
        {"longitudinal", {{At(45, 0, 18), At(10, 0, 18)}}, 0.0f, true},
        {"plunging", {{At(20, 0, 25), At(20, 0, 12)}}, 0.0f, true},
        {"diagonal", {{At(45, 0, 22), At(25, 0, 10)}}, 0.0f, true},
        {"crossing the axis", {{At(30, 0, 10), At(30, 0, -10)}}, 0.0f, true},
        {"through air", {{At(10, 0, 40), At(30, 0, 40)}}, 0.0f, false},
        {"turned 30 degrees in its plane", {{At(45, 0, 18, 30), At(15, 0, 18, 30)}}, 0.0f, true},
        {"orientation change while moving", {{At(35, 0, 19, 0), At(25, 0, 17, 40)}}, 0.0f, true},
        {"orientation change standing", {{At(30, 0, 18, 0), At(30, 0, 18, 25)}}, 0.0f, true},
        {"small orientation change", {{At(30, 0, 18, 0), At(26, 0, 18, 1)}}, 0.0f, true},
        {"standing still: the arc contour", {{At(30, 0, 17), At(30, 0, 17)}}, 0.0f, true, true},
        {"grown by 0.3", {{At(45, 0, 18), At(10, 0, 16)}}, 0.3f, true},
        {"shrunk by 0.3, standing", {{At(30, 0, 17), At(30, 0, 17)}}, -0.3f, true},
        {"a job of passes",
         {{At(45, 0, 25), At(45, 0, 18)},
          {At(45, 0, 18), At(12, 0, 18)},
          {At(12, 0, 18), At(12, 0, 25)},
          {At(45, 0, 25), At(45, 0, 15)},
          {At(45, 0, 15), At(14, 0, 15, 20)},
          {At(14, 0, 15, 20), At(14, 0, 25, 20)},
          {At(38, 0, 25), At(38, 0, -1)}},
         0.0f,
         true},
    };
    const OneElementTool tool(DiamondInsert());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = Stock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool, c.offset));
        ASSERT_TRUE(in.IsPlanarProfile());
        FieldModel model(stock->field);
        bool changed = false;
        for (const Move& m : c.moves)
        {
            const TurningCutResult r = Cut(in, m.from, m.to);
            changed = changed || r.changed;
            if (c.arcs)
                model.Remove(stock->field, ArcContourRegion(in, m.from));
            else
                for (const auto& region : SweptRegions(in, m.from, m.to))
                    model.Remove(stock->field, region);
        }
        EXPECT_EQ(changed, c.touches);
        const std::vector<std::string> differences = model.Differences(stock->field, Tolerance(in));
        EXPECT_TRUE(differences.empty()) << ::testing::PrintToString(differences);
        if (!c.touches)
        {
            EXPECT_EQ(std::count(stock->changedOrthoNails.begin(), stock->changedOrthoNails.end(), true), 0);
        }
    }
}

// The unsigned road: the insert tilted out of the planes through the axis.
// What it removes lies in the revolved sweep of its body (within the
// mapping's chord and the nails' tolerance), and it removes something.
TEST(TurningContourRoadOracle, TiltedInsertStaysInTheRevolvedSweepOfItsBody)
{
    struct Tilted
    {
        const char* name;
        Frame from, to;
    };
    const Tilted cases[] = {
        {"turned 10 degrees about Z", Turned(45, 0, 18, 10, 0, 0, 1), Turned(12, 0, 18, 10, 0, 0, 1)},
        {"turned 20 degrees about X", Turned(45, 0, 18, 20, 1, 0, 0), Turned(12, 0, 17, 20, 1, 0, 0)},
        {"turned about X and Y, plunging", Turned(25, 3, 25, 15, 1, 0.5f, 0), Turned(25, 3, 12, 15, 1, 0.5f, 0)},
        {"off the axis, facing", Turned(38, 6, 25, 5, 0, 0, 1), Turned(38, 6, 3, 5, 0, 0, 1)},
    };
    const OneElementTool tool(DiamondInsert());
    for (const Tilted& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = Stock();
        qnvTurningIntersector in(KeyFor(stock.get(), tool));
        ASSERT_FALSE(qnvTurningIntersector::IsProfilePlaneThroughAxis(c.from, c.to, in.GetExtrusionLength(),
                                                                      in.GetTriangleTolerance()));
        const std::vector<Intervals> before = AllNails(stock->field);
        EXPECT_TRUE(Cut(in, c.from, c.to).changed);
        const double chord = MappingChord(in, c.from) + Tolerance(in);

        // Per radial nail, the radii the body's sweep reaches there, from
        // 1,000 positions along the move (and at x +- the chord).
        const qnvTDexelField1d& radial = *stock->field.radialNails;
        int removedStretches = 0, outside = 0;
        for (std::int32_t k = 0; k < radial.GetCount(); ++k)
        {
            oracle::NailIntervalOracle removed;
            for (const auto& i : before[std::size_t(k)])
                removed.Add(i.first, i.second);
            for (const auto& i : NailIntervals(radial, k))
                removed.Subtract(i.first, i.second);
            if (removed.Intervals().empty())
                continue;
            const double x = double(radial.scaling.origin) + double(k) * radial.scaling.spacing;
            std::vector<Stretch> reached;
            for (int i = 0; i <= 1000; ++i)
            {
                const float t = float(i) / 1000.0f;
                Frame at = c.from;
                at.position = c.from.position + (c.to.position - c.from.position) * t;
                for (const auto& piece : BodyPieces(in, at))
                {
                    const auto edges = oracle::PrismEdges(int(piece.size() / 2));
                    for (const double dx : {-chord, 0.0, chord})
                    {
                        double lo = 0.0, hi = 0.0;
                        if (oracle::ConvexSliceRadii(piece, edges, x + dx, lo, hi))
                            reached.emplace_back(lo - chord, hi + chord);
                    }
                }
            }
            reached = oracle::MergeStretches(reached);
            for (const auto& stretch : removed.Intervals())
            {
                ++removedStretches;
                bool covered = false;
                for (const Stretch& s : reached)
                    covered = covered || (s.first <= stretch.first && stretch.second <= s.second);
                if (!covered && ++outside <= 5)
                    ADD_FAILURE() << "removed at x " << x << " radii [" << stretch.first << ", " << stretch.second
                                  << "] outside the body's sweep";
            }
        }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(removedStretches, 50);
    }
}
} // namespace turning_contour_road_oracle_test
