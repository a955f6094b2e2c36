// The contour cuts of the rotational field on a roughing pass: a field of
// 200 mm length and 50 mm radius at 0.2 mm (1,001 radialNails, 251
// axialNails), 1,000 cuts from radius 50 down to 30 (10 passes of 2 mm depth,
// 100 steps of 2 mm along the axis each), every region the area an 80 degree
// diamond insert with a 0.8 mm corner radius sweeps over its step (a closed
// contour of six lines and two arcs).
//
//   BM_ContourCuts            CutRotationalFieldWithContour over the pass.
//   BM_SegmentSetCuts         The same regions as segment sets (the arcs in
//                             8 pieces each), CutRotationalFieldWithSegments.
//   BM_CheckOnlyInAir         The regions check-only over the finished stock:
//                             all in air, every nail under them is asked.
//   BM_CheckOnlyOnMaterial    The regions check-only over the full stock: each
//                             answers at its first touching nail.
//   BM_PlainPerNail           The yardstick: every nail whose line meets the
//                             region's box (the region and its mirror image),
//                             every contour member intersected with the line,
//                             the crossings sorted and paired by parity, the
//                             intervals subtracted with the same operation.
//   BM_PlainPerNailWithSkips  The yardstick with the kernels' two skips (a
//                             half below radius 0, a nail without material
//                             over the line).
//
// The field is rebuilt outside the timed region before every pass; the
// changed nails are counted once, outside the timed loops.
#include <qnArdevalCore/turning/qnvRotationalFieldContourCuts.h>

#include <SolidIntersection/Intersectors/qnvSegmentSet2d.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dArcOrLineVisitor.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnLineElementIntersection.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace
{
using Ardeval::qnvRotationalField;
using Contour = cadcam::qn2dContour<double>;
using Point = cadcam::qnTPoint2d<double>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

constexpr double kPi = 3.14159265358979323846;
constexpr int kPasses = 10;
constexpr int kSteps = 100;
constexpr double kStep = 2.0;
constexpr double kDepth = 2.0;
constexpr double kStockRadius = 50.0;
constexpr double kCornerRadius = 0.8;
constexpr double kHalfAngle = 40.0 * kPi / 180.0;
// The side of the diamond.
constexpr double kSide = 9.0;
constexpr int kArcPieces = 8;

std::unique_ptr<qnvRotationalField> FreshField()
{
    return std::make_unique<qnvRotationalField>(Scaling(1001, 0.2f, 200.0f, 0.0f), 0.0f,
                                                Scaling(251, 0.2f, 50.0f, 0.0f), 0.0f);
}

misc::qnAutoPointer<cadcam::qn2dGeometry<double>> Line(const Point& a, const Point& b)
{
    return misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(a, b));
}

// The outline of the diamond, its rounded 80 degree corner lowest at
// (tipX, tipRadius) and its bisector upright, swept by kStep along +x:
// counter-clockwise from the lowest point of the corner at the start.
struct SweptInsert
{
    Contour contour;
    // The same outline with each arc in kArcPieces chords.
    std::vector<Point> polygon;
};

SweptInsert MakeSweptInsert(double tipX, double tipRadius)
{
    const double s = std::sin(kHalfAngle), c = std::cos(kHalfAngle);
    const Point centre(tipX, tipRadius + kCornerRadius);
    const Point sharp(centre.x, centre.y - kCornerRadius / s);
    const Point right(sharp.x + kSide * s, sharp.y + kSide * c);
    const Point top(sharp.x, sharp.y + 2.0 * kSide * c);
    const Point left(sharp.x - kSide * s, sharp.y + kSide * c);
    const Point shift(kStep, 0.0);
    const double arcSweep = 90.0 - kHalfAngle * 180.0 / kPi;
    // The front half of the corner at the end position, the back half at the start.
    auto* front = new cadcam::qn2dArc<double>(centre + shift, kCornerRadius, 270.0, arcSweep);
    auto* back = new cadcam::qn2dArc<double>(centre, kCornerRadius, 270.0 - arcSweep, arcSweep);
    SweptInsert insert;
    insert.contour.AddGeometry(Line(back->GetEndPoint(), front->GetStartPoint()));
    insert.contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(front));
    insert.contour.AddGeometry(Line(front->GetEndPoint(), right + shift));
    insert.contour.AddGeometry(Line(right + shift, top + shift));
    insert.contour.AddGeometry(Line(top + shift, top));
    insert.contour.AddGeometry(Line(top, left));
    insert.contour.AddGeometry(Line(left, back->GetStartPoint()));
    insert.contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(back));
    const auto arcPoints = [&insert](const Point& at, double fromDegrees, double sweepDegrees)
    {
        for (int k = 0; k < kArcPieces; ++k)
        {
            const double a = (fromDegrees + sweepDegrees * k / kArcPieces) * kPi / 180.0;
            insert.polygon.push_back(
                Point(at.x + kCornerRadius * std::cos(a), at.y + kCornerRadius * std::sin(a)));
        }
    };
    insert.polygon.push_back(back->GetEndPoint());
    arcPoints(centre + shift, 270.0, arcSweep);
    insert.polygon.push_back(right + shift);
    insert.polygon.push_back(top + shift);
    insert.polygon.push_back(top);
    insert.polygon.push_back(left);
    arcPoints(centre, 270.0 - arcSweep, arcSweep);
    return insert;
}

Contour Mirrored(const Contour& contour)
{
    Contour mirrored;
    for (const auto& member : contour)
    {
        cadcam::qn2dArcOrLineVisitor<double> kind;
        member->AcceptVisitor(kind);
        if (const cadcam::qn2dLine<double>* line = kind.GetLine())
        {
            const Point a = line->GetStartPoint(), b = line->GetEndPoint();
            mirrored.AddGeometry(Line(Point(a.x, -a.y), Point(b.x, -b.y)));
            continue;
        }
        const cadcam::qn2dArc<double>& arc = *kind.GetArc();
        double start = -(arc.GetStartAngle());
        while (start < 0.0)
            start += 360.0;
        mirrored.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dArc<double>(
            Point(arc.GetCenter().x, -arc.GetCenter().y), arc.GetRadius(), start, -arc.GetSweepAngle())));
    }
    return mirrored;
}

struct Pass
{
    std::vector<Contour> contours;
    // For the yardstick: each region's mirror image, made beforehand.
    std::vector<Contour> mirrored;
    std::vector<Ardeval::qnvSegmentSet2d> segmentSets;
};

const Pass& RoughingPass()
{
    static const Pass pass = []
    {
        Pass p;
        for (int depth = 0; depth < kPasses; ++depth)
        {
            const double tipRadius = kStockRadius - kDepth * (depth + 1);
            for (int step = 0; step < kSteps; ++step)
            {
                SweptInsert insert = MakeSweptInsert(kStep * step, tipRadius);
                p.mirrored.push_back(Mirrored(insert.contour));
                p.contours.push_back(std::move(insert.contour));
                Ardeval::qnvSegmentSet2d set;
                for (std::size_t k = 0; k < insert.polygon.size(); ++k)
                {
                    const Point& a = insert.polygon[k];
                    const Point& b = insert.polygon[(k + 1) % insert.polygon.size()];
                    set.AddSegment({a.x, a.y}, {b.x, b.y}, static_cast<std::int32_t>(k));
                }
                set.Update();
                p.segmentSets.push_back(std::move(set));
            }
        }
        return p;
    }();
    return pass;
}

Ardeval::MoveStampInfo Stamp(int move)
{
    Ardeval::MoveStampInfo stamp;
    stamp.move = move;
    return stamp;
}

std::size_t CountBits(const std::vector<bool>& bits)
{
    return static_cast<std::size_t>(std::count(bits.begin(), bits.end(), true));
}

// The nails the pass changes, cut by cut, counted outside any timing.
double ChangedNailsOfThePass(bool segments)
{
    const Pass& pass = RoughingPass();
    auto field = FreshField();
    const Ardeval::qnvIntervalContext tolerance(1e-4f, 0.0f);
    double changed = 0.0;
    for (std::size_t k = 0; k < pass.contours.size(); ++k)
    {
        std::vector<bool> ortho, parallel;
        if (segments)
            Ardeval::CutRotationalFieldWithSegments(pass.segmentSets[k], Stamp(int(k)), *field, false,
                                                    tolerance, ortho, parallel);
        else
            Ardeval::CutRotationalFieldWithContour(pass.contours[k], Stamp(int(k)), *field, false, tolerance,
                                                   ortho, parallel);
        changed += double(CountBits(ortho) + CountBits(parallel));
    }
    return changed;
}

void SetRates(benchmark::State& state, double changedPerPass)
{
    const double passes = double(state.iterations());
    state.counters["cuts/s"] =
        benchmark::Counter(passes * double(kPasses * kSteps), benchmark::Counter::kIsRate);
    state.counters["nails changed/s"] =
        benchmark::Counter(passes * changedPerPass, benchmark::Counter::kIsRate);
}

void BM_ContourCuts(benchmark::State& state)
{
    const Pass& pass = RoughingPass();
    static const double changed = ChangedNailsOfThePass(false);
    const Ardeval::qnvIntervalContext tolerance(1e-4f, 0.0f);
    std::vector<bool> ortho, parallel;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto field = FreshField();
        ortho.assign(1001, false);
        parallel.assign(251, false);
        state.ResumeTiming();
        for (std::size_t k = 0; k < pass.contours.size(); ++k)
            benchmark::DoNotOptimize(Ardeval::CutRotationalFieldWithContour(
                pass.contours[k], Stamp(int(k)), *field, false, tolerance, ortho, parallel));
        state.PauseTiming();
        field.reset();
        state.ResumeTiming();
    }
    SetRates(state, changed);
}
BENCHMARK(BM_ContourCuts)->Unit(benchmark::kMillisecond);

void BM_SegmentSetCuts(benchmark::State& state)
{
    const Pass& pass = RoughingPass();
    static const double changed = ChangedNailsOfThePass(true);
    const Ardeval::qnvIntervalContext tolerance(1e-4f, 0.0f);
    std::vector<bool> ortho, parallel;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto field = FreshField();
        ortho.assign(1001, false);
        parallel.assign(251, false);
        state.ResumeTiming();
        for (std::size_t k = 0; k < pass.segmentSets.size(); ++k)
            benchmark::DoNotOptimize(Ardeval::CutRotationalFieldWithSegments(
                pass.segmentSets[k], Stamp(int(k)), *field, false, tolerance, ortho, parallel));
        state.PauseTiming();
        field.reset();
        state.ResumeTiming();
    }
    SetRates(state, changed);
}
BENCHMARK(BM_SegmentSetCuts)->Unit(benchmark::kMillisecond);

void RunCheckOnly(benchmark::State& state, bool onFinishedStock)
{
    const Pass& pass = RoughingPass();
    const Ardeval::qnvIntervalContext tolerance(1e-4f, 0.0f);
    auto field = FreshField();
    std::vector<bool> ortho(1001, false), parallel(251, false);
    if (onFinishedStock)
        for (std::size_t k = 0; k < pass.contours.size(); ++k)
            Ardeval::CutRotationalFieldWithContour(pass.contours[k], Stamp(int(k)), *field, false, tolerance,
                                                   ortho, parallel);
    int touching = 0;
    for (auto _ : state)
    {
        touching = 0;
        for (std::size_t k = 0; k < pass.contours.size(); ++k)
            touching += Ardeval::CutRotationalFieldWithContour(pass.contours[k], Stamp(int(k)), *field, true,
                                                               tolerance, ortho, parallel);
        benchmark::DoNotOptimize(touching);
    }
    state.counters["touching regions"] = touching;
    SetRates(state, 0.0);
}

void BM_CheckOnlyInAir(benchmark::State& state)
{
    RunCheckOnly(state, true);
}
BENCHMARK(BM_CheckOnlyInAir)->Unit(benchmark::kMillisecond);

void BM_CheckOnlyOnMaterial(benchmark::State& state)
{
    RunCheckOnly(state, false);
}
BENCHMARK(BM_CheckOnlyOnMaterial)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ yardstick

struct PlainScratch
{
    std::vector<cadcam::qnLineElementHit<double>> hits;
};

// One half: along = 1 for the radialNails (lines x = c running in y), 0 for
// the axialNails (lines y = c running in x).
template <bool Skips>
bool PlainHalf(const Contour& contour, Ardeval::qnvTDexelField1d& field, int along,
               const Ardeval::qnvVertexData& lower, const Ardeval::qnvVertexData& upper,
               const Ardeval::qnvIntervalContext& context, PlainScratch& scratch)
{
    const auto& box = contour.GetBoundingBox();
    const int across = 1 - along;
    const double acrossLo = across == 0 ? box.min.x : box.min.y,
                 acrossHi = across == 0 ? box.max.x : box.max.y;
    const double alongLo = along == 0 ? box.min.x : box.min.y, alongHi = along == 0 ? box.max.x : box.max.y;
    const double widen = (along == 1 ? 0.1 : 0.01) * (alongHi - alongLo);
    const double from = alongLo - widen, to = alongHi + widen;
    std::int32_t first, last;
    Ardeval::GetNailLineRange(field.scaling, acrossLo, acrossHi, first, last);
    bool changed = false;
    for (std::int32_t i = first; i <= last; ++i)
    {
        Ardeval::qnvSurfaceElementList& nail = field.GetNail(i);
        if (Skips && (nail.empty() || nail.back().height < float(from) || nail.front().height > float(to)))
            continue;
        const double c = double(field.scaling.origin + float(i) * field.scaling.spacing);
        const cadcam::qn2dLine<double> line(along == 1 ? Point(c, from) : Point(from, c),
                                            along == 1 ? Point(c, to) : Point(to, c));
        scratch.hits.clear();
        for (const auto& member : contour)
            cadcam::IntersectGeometries(line, *member, scratch.hits);
        std::sort(scratch.hits.begin(), scratch.hits.end(),
                  [](const cadcam::qnLineElementHit<double>& a, const cadcam::qnLineElementHit<double>& b)
                  { return a.lineParameter < b.lineParameter; });
        for (std::size_t k = 0; k + 1 < scratch.hits.size(); k += 2)
        {
            const Point& a = scratch.hits[k].point;
            const Point& b = scratch.hits[k + 1].point;
            changed |= nail.SubtractInterval(float(along == 1 ? a.y : a.x), float(along == 1 ? b.y : b.x),
                                             lower, upper, context);
        }
    }
    return changed;
}

template <bool Skips>
bool PlainCut(const Contour& contour, const Contour& mirrored, qnvRotationalField& field,
              const Ardeval::qnvVertexData& lower, const Ardeval::qnvVertexData& upper,
              const Ardeval::qnvIntervalContext& context, PlainScratch& scratch)
{
    bool changed = false;
    for (const Contour* half : {&contour, &mirrored})
    {
        if (Skips && half->GetBoundingBox().max.y < 0.0)
            continue;
        changed |= PlainHalf<Skips>(*half, *field.radialNails, 1, lower, upper, context, scratch);
        changed |= PlainHalf<Skips>(*half, *field.axialNails, 0, lower, upper, context, scratch);
    }
    return changed;
}

template <bool Skips> void RunPlain(benchmark::State& state)
{
    const Pass& pass = RoughingPass();
    static const double changed = ChangedNailsOfThePass(false);
    const Ardeval::qnvIntervalContext context(1e-4f, 0.0f);
    Ardeval::qnvVertexData lower, upper;
    lower.normal[2] = 1.0f;
    upper.normal[2] = -1.0f;
    PlainScratch scratch;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto field = FreshField();
        state.ResumeTiming();
        for (std::size_t k = 0; k < pass.contours.size(); ++k)
        {
            lower.SetMoveIndex(int(k));
            upper.SetMoveIndex(int(k));
            benchmark::DoNotOptimize(
                PlainCut<Skips>(pass.contours[k], pass.mirrored[k], *field, lower, upper, context, scratch));
        }
        state.PauseTiming();
        field.reset();
        state.ResumeTiming();
    }
    SetRates(state, changed);
}

void BM_PlainPerNail(benchmark::State& state)
{
    RunPlain<false>(state);
}
BENCHMARK(BM_PlainPerNail)->Unit(benchmark::kMillisecond);

void BM_PlainPerNailWithSkips(benchmark::State& state)
{
    RunPlain<true>(state);
}
BENCHMARK(BM_PlainPerNailWithSkips)->Unit(benchmark::kMillisecond);
} // namespace
