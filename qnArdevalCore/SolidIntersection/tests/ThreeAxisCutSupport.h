#pragma once
// What the three-axis intersector tests share: a 3-axis stock over
// [0, 20] x [0, 20] (201 x 201 nails, spacing 0.1, base 0) whose tops follow
// the move table's stock height, the ball, flat-end and torus intersectors over it
// for an interleaving, and a runner that cuts a move sequence with stamps
// 0, 1, 2, ... and finishes.
#include "NailCallbackRecorder.h"
#include "Oracles/ThreeAxisEnvelopeOracle.h"

#include "SolidIntersection/Intersectors/qnvIntersectionRequest.h"
#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSolidBallIntersector.h"
#include "SolidIntersection/Intersectors/qnvSolidCylinderIntersector.h"
#include "SolidIntersection/Intersectors/qnvSolidTorusIntersector.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace sitest
{
constexpr int kTableNails = 201;
constexpr float kTableSpacing = 0.1f;
// The torus's corner radius in the tests (its outer radius is half the diameter).
constexpr float kTorusCornerRadius = 0.8f;

// Every nail's top at the height function (float of the double value).
inline void ShapeStock(Ardeval::qnvFieldWorkpiece& stock, const std::function<double(double, double)>& height)
{
    Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    const auto& sx = field.GetScalingX();
    const auto& sy = field.GetScalingY();
    for (int j = 0; j < sy.count; ++j)
    {
        for (int i = 0; i < sx.count; ++i)
        {
            Ardeval::qnvSurfaceElement& e = field.At(i, j);
            e.height = float(
                height(double(sx.origin + float(i) * sx.spacing), double(sy.origin + float(j) * sy.spacing)));
            e.vertexData = Ardeval::qnvVertexData();
        }
    }
    stock.MarkAllNailsChanged();
}

// The coordinate of table nail i (either axis), its stock top before any
// cut, and the move a lowered nail is stamped with.
inline double NailX(int i)
{
    return double(float(i) * kTableSpacing);
}
inline double Original(int i, int j)
{
    return double(float(sioracle::TableStockHeight(NailX(i), NailX(j))));
}
inline int MoveOf(const Ardeval::qnvSurfaceElement& e)
{
    return int(std::uint32_t(e.vertexData.stamp) >> 2) - 1;
}

// 21 x 21 nails, spacing 0.5, tops at `top`: the stock of the row writer tests.
inline std::unique_ptr<Ardeval::qnvFieldWorkpiece> SmallStock(int interleaving = 1, double top = 10.0)
{
    using P = Ardeval::qnvFieldWorkpiece::Point;
    auto stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(10, 10, 12)), 0.0f,
                                  Ardeval::qnvFieldWorkpiece::Box(), 0.5f, Ardeval::qnvFieldWorkpiece::Box());
    if (interleaving > 1)
        stock->SetInterleaving(std::uint64_t(interleaving), true);
    ShapeStock(*stock, [top](double, double) { return top; });
    return stock;
}

// A scanner of the stock stamping with move 6, code 2.
inline Ardeval::FieldScanner ScannerOf(Ardeval::qnvFieldWorkpiece& stock, bool swapped,
                                       const Ardeval::FieldInterleaving& interleaving = {})
{
    Ardeval::FieldScanner sc(stock, interleaving, &stock.GetNailGroups(interleaving), swapped);
    sc.stamp.move = 6;
    sc.stamp.code = 2;
    return sc;
}

// The table stock; interleaving count 1 uses the single-core structure.
inline std::unique_ptr<Ardeval::qnvFieldWorkpiece> MakeTableStock(int interleaving = 1, bool groups = true)
{
    using P = Ardeval::qnvFieldWorkpiece::Point;
    auto stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(20, 20, 12)), 0.0f,
                                  Ardeval::qnvFieldWorkpiece::Box(), kTableSpacing,
                                  Ardeval::qnvFieldWorkpiece::Box());
    if (interleaving > 1)
        stock->SetInterleaving(std::uint64_t(interleaving), groups);
    else
        stock->SetSingleThreaded(groups);
    ShapeStock(*stock, sioracle::TableStockHeight);
    return stock;
}

inline Ardeval::qnvSolidIntersectorStaticOptions OptionsFor(const Ardeval::FieldInterleaving& interleaving)
{
    Ardeval::qnvSolidIntersectorStaticOptions options;
    options.interleaving = interleaving;
    options.verticalAxis = true;
    options.use3AxisIntersectors = true;
    return options;
}

inline std::unique_ptr<Ardeval::qnvSolidIntersector>
MakeIntersector(sioracle::ToolShape shape, Ardeval::qnvFieldWorkpiece& stock,
                const Ardeval::FieldInterleaving& interleaving, float diameter, float tipOffset = 0.0f,
                float cornerRadius = kTorusCornerRadius)
{
    const Ardeval::qnvSolidIntersectorStaticOptions options = OptionsFor(interleaving);
    if (shape == sioracle::ToolShape::Torus)
        return std::make_unique<Ardeval::qnvSolidTorusIntersector>(stock, options, diameter, cornerRadius,
                                                                   0.0f, tipOffset);
    if (shape == sioracle::ToolShape::Ball)
        return std::make_unique<Ardeval::qnvSolidBallIntersector>(stock, options, diameter, 0.0f, 0.0f,
                                                                  tipOffset);
    return std::make_unique<Ardeval::qnvSolidCylinderIntersector>(stock, options, diameter, 0.0f, 10.0f,
                                                                  tipOffset);
}

inline const char* ShapeName(sioracle::ToolShape shape)
{
    return shape == sioracle::ToolShape::Ball    ? "ball"
           : shape == sioracle::ToolShape::Torus ? "torus"
                                                 : "flat end";
}

// The oracle's tool of a shape; the torus with kTorusCornerRadius.
inline sioracle::EnvelopeTool ToolFor(sioracle::ToolShape shape, float diameter, double tipOffset = 0.0)
{
    return {shape, double(diameter) / 2.0, tipOffset,
            shape == sioracle::ToolShape::Torus ? kTorusCornerRadius : 0.0};
}

// How far the torus's piecewise linear profile and connection curve may lie
// from the torus: the sagitta of the silhouette's chords (at most twice the
// spacing) on the tube, stretched by the steepest slope of the moves, which
// the profile's heights are sheared by.
inline double TorusChordTolerance(const std::vector<sioracle::OracleMove>& moves,
                                  double cornerRadius = kTorusCornerRadius)
{
    double steepest = 0.0;
    for (const sioracle::OracleMove& m : moves)
    {
        const double l = std::hypot(m.end.x - m.start.x, m.end.y - m.start.y);
        if (l > 0.0)
            steepest = std::max(steepest, std::fabs(m.end.z - m.start.z) / l);
    }
    const double s = 2.0 * double(kTableSpacing);
    return s * s / (8.0 * cornerRadius) * (1.0 + steepest);
}

// A move between two tip positions.
inline sioracle::OracleMove M(double x0, double y0, double z0, double x1, double y1, double z1,
                              bool cut = true)
{
    return {{x0, y0, z0}, {x1, y1, z1}, cut};
}

inline Ardeval::qnvPosition Position(const sioracle::Point3d& p)
{
    return Ardeval::qnvPosition(Ardeval::qnvPosition::Point(float(p.x), float(p.y), float(p.z)),
                                Ardeval::qnvPosition::Point(0.0f, 0.0f, 1.0f));
}

inline Ardeval::MoveStampInfo Stamp(int move, int code = 1)
{
    Ardeval::MoveStampInfo s;
    s.move = move;
    s.code = code;
    return s;
}

struct RunOptions
{
    Ardeval::qnvAbstractNailCallback* callback = nullptr;
    bool applyImmediately = false;
    int firstStamp = 0;
};

// Cuts the moves (a report-only move has `cut` false) and finishes; the
// results of every Intersect call.
inline std::vector<Ardeval::qnvSolidIntersectResult> RunMoves(Ardeval::qnvSolidIntersector& intersector,
                                                              const std::vector<sioracle::OracleMove>& moves,
                                                              const RunOptions& run = RunOptions())
{
    std::vector<Ardeval::qnvSolidIntersectResult> results;
    Ardeval::qnvIntersectionRequest request(intersector.GetOptions());
    request.caller = Ardeval::qnvNailCallbackCaller(run.callback);
    request.applyImmediately = run.applyImmediately;
    int index = run.firstStamp;
    for (const sioracle::OracleMove& m : moves)
    {
        request.cut = m.cut;
        Ardeval::qnvSolidIntersectResult result;
        results.push_back(intersector.IntersectPositions(result, Position(m.start), Position(m.end),
                                                         Stamp(index++), request));
    }
    bool changed = false;
    intersector.Finish(changed);
    return results;
}
} // namespace sitest
