#pragma once
// Shared pieces of the turning intersector tests: a cylinder stock about X
// as a rotational field of its own, one-element tools (a flute of an
// extruded or revolved solid, e.g. the 80 degree diamond insert converted
// to an extruded tool), the intersector's key for them, frames in the
// turning plane, scoped settings and the nails as interval lists.
#include "EngineToolTestSupport.h"
#include "Oracles/NailIntervalOracle.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include <mesh/qnTMesh.h>
#include <tools/qnTurningSolidDefinition.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace turningtest
{
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Quaternion = MATH::Quaternion<float>;
using Intervals = std::vector<std::pair<float, float>>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Sets a setting for the scope and restores it.
template <typename T> class ScopedSetting
{
public:
    ScopedSetting(T& value, T set) : m_value(value), m_old(value) { value = set; }
    ~ScopedSetting() { m_value = m_old; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    T& m_value;
    T m_old;
};

inline Ardeval::qnvEngineDebug& Settings()
{
    return *Ardeval::qnvEngineDebug::GetInstance();
}

// count nails from origin at spacing.
inline Scaling Grid(std::int32_t count, float spacing, float origin = 0.0f)
{
    return Scaling(count, spacing, spacing * float(count - 1), origin);
}

// A full cylinder about X: x in [x0, x0 + (axialCount - 1) s], radius up to (radialCount - 1) s.
inline std::unique_ptr<Ardeval::qnvTurningFieldWithoutExtField> Cylinder(std::int32_t axialCount,
                                                                         std::int32_t radialCount, float spacing,
                                                                         float x0 = 0.0f)
{
    return std::unique_ptr<Ardeval::qnvTurningFieldWithoutExtField>(new Ardeval::qnvTurningFieldWithoutExtField(
        Grid(axialCount, spacing, x0), Grid(radialCount, spacing)));
}

// A tool of one flute of the solid, and its precomputed data.
struct OneElementTool
{
    explicit OneElementTool(const cadcam::qnSolidDefinition<double>& solid)
    {
        using namespace enginetooltest;
        PartsList lists[4];
        lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(solid), Translation(0, 0, 0));
        tool.reset(new Ardeval::qnvTool(
            ToolPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm)), 3, 20));
        data.PrecomputeNewTool(*tool);
    }

    std::uint64_t ElementId() const { return tool->GetElements()[0].GetElementId(); }

    std::unique_ptr<Ardeval::qnvTool> tool;
    Ardeval::qnvAdditionalToolData data;
};

// The cutting part of the diamond insert (80 degrees, corner radius 0.8,
// 12.7 inscribed circle, 4.76 thick): its contour in the XZ plane with the
// corner's centre at the tool origin, the insert above it (tool +Z), the
// extrusion 4.76 along tool -Y.
inline cadcam::qnExtrudedSolidDefinition<double> DiamondInsert(double cornerRadius = 0.8)
{
    const cadcam::qnDiamondTurningTool insert(cadcam::MakeTurningHolder(1, enginetooltest::kMm), 4.76, 5.0,
                                              cornerRadius, 12.7, 80.0);
    const auto generic = cadcam::ConvertToGenericExtrudedTool(insert);
    return dynamic_cast<const cadcam::qnExtrudedSolidDefinition<double>&>(
        generic->GetCuttingPart().GetSolidDefinition());
}

inline Ardeval::qnvTurningIntersectorParams KeyFor(Ardeval::qnvUpdatebleTurningField* field,
                                                   const OneElementTool& tool, float offset = 0.0f)
{
    Ardeval::qnvTurningIntersectorParams key;
    key.rotationalField = field;
    key.id = Ardeval::ToolElementUniqueId::FromElementId(tool.ElementId());
    key.toolData = &tool.data;
    key.rotationalMode = 0;
    key.offset = offset;
    key.collisionTolerance = 0.01f;
    key.size = 40.0f;
    key.mergeTolerance = 1e-4f;
    return key;
}

// A tool frame at the position, turned about Y by the angle (degrees).
inline Frame At(float x, float y, float z, float degreesAboutY = 0.0f)
{
    return Frame(Point(x, y, z), Quaternion::FromAxisAngle(degreesAboutY, 0.0f, 1.0f, 0.0f));
}

inline Ardeval::qnvGeneralLinearToolTrace Trace(const Frame& from, const Frame& to)
{
    return Ardeval::qnvGeneralLinearToolTrace(from, to);
}

inline Ardeval::MoveStampInfo Stamp(std::int32_t move = 3)
{
    Ardeval::MoveStampInfo stamp;
    stamp.move = move;
    stamp.code = 1;
    stamp.flagA = true;
    return stamp;
}

// One trace through the intersector.
inline Ardeval::TurningCutResult Cut(Ardeval::qnvTurningIntersector& intersector, const Frame& from, const Frame& to,
                                     bool cut = true, std::int32_t move = 3)
{
    Ardeval::TurningCutResult result;
    const Ardeval::qnvNailCallbackCaller caller;
    intersector.IntersectTrace(result, Trace(from, to), cut, false, Stamp(move), caller);
    return result;
}

inline Intervals NailIntervals(const Ardeval::qnvTDexelField1d& nails, std::int32_t k)
{
    return oracle::NailIntervalOracle(nails.GetNail(k)).Intervals();
}

// Every nail of both fields.
inline std::vector<Intervals> AllNails(const Ardeval::qnvRotationalField& field)
{
    std::vector<Intervals> all;
    for (const auto* nails : {field.radialNails.get(), field.axialNails.get()})
        for (std::int32_t k = 0; k < nails->GetCount(); ++k)
            all.push_back(NailIntervals(*nails, k));
    return all;
}

// A mesh of the triangles (three points each), its points not shared.
inline Ardeval::qnvEngineToolMeshPointer MeshOf(const std::vector<Ardeval::qnvTurningTriangle>& triangles)
{
    using PD = cadcam::qnTPoint3d<double>;
    misc::qnAutoPointer<cadcam::qnTMesh<double>> mesh(new cadcam::qnTMesh<double>(enginetooltest::kMm));
    auto& points = mesh->GetPoints();
    auto& indices = mesh->GetTriangles();
    for (const Ardeval::qnvTurningTriangle& t : triangles)
    {
        const std::uint32_t first = static_cast<std::uint32_t>(points.size());
        for (int k = 0; k < 3; ++k)
            points.push_back(PD(t.p[k].x, t.p[k].y, t.p[k].z));
        indices.emplace_back(first, first + 1, first + 2, PD(0, 0, 0));
    }
    Ardeval::qnvEngineToolMeshPointer engineMesh(new Ardeval::qnvEngineToolMesh());
    engineMesh->ImportSourceMesh(mesh);
    engineMesh->ComputeBoundingBox();
    return engineMesh;
}

inline Ardeval::qnvTurningTriangle Tri(const Point& a, const Point& b, const Point& c)
{
    Ardeval::qnvTurningTriangle t;
    t.p[0] = a;
    t.p[1] = b;
    t.p[2] = c;
    return t;
}

// The twelve triangles of the box [lo, hi], outward.
inline std::vector<Ardeval::qnvTurningTriangle> BoxTriangles(const Point& lo, const Point& hi)
{
    cadcam::qn3dBoundingBox<float> box(lo, hi);
    return Ardeval::qnvTurningIntersector::BoxTriangles(box);
}
} // namespace turningtest
