// The eccentric tool-spindle road: the tool revolves about the spindle axis,
// so what it removes is a body of revolution about that axis. The move is
// cut, in the spindle's frame, into the tool's eccentric buffer by the
// turning roads; the buffer's changed profile is then revolved about the
// spindle axis into every nail direction.
#include <qnArdevalCore/simulation/qnvMoveIntersectionTurning.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>
#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>

#include <SolidIntersection/FaceScanning/qnvRevolvedFaceScanning.h>
#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h>
#include <SolidIntersection/Intersectors/qnvSIIntermediateFieldPool.h>
#include <SolidIntersection/Intersectors/qnvSolidPosition.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <list>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// The entry comes back by reference, so the turning cut and the closing of the nails work on the
// stock's buffer itself, not on a copy.
qnvAllFieldsIntersectionStructure::EccentricBufferEntry& StockEccentricBuffer(qnvExtFieldWorkpiece& stock,
                                                                             const FieldInterleaving& interleaving,
                                                                             std::int32_t toolId, const Point& point,
                                                                             const Point& direction)
{
    return stock.GetIntersectionStructures().Get(interleaving).GetEccentricBuffer(toolId, point, direction, 2);
}

// Copies each extracted polyline into a plain point vector, because the list belongs to a local
// pointer and goes away on return. A null list gives an empty profile, and the revolving loops
// then have nothing to scan.
ProfilePolylines ExtractBufferProfile(qnvRotationalField& field, const std::int32_t (&cellRange)[4],
                                      float tolerance, float cosineThreshold)
{
    const misc::qnAutoPointer<std::list<cadcam::qn2dPolyLine<float>>> lines =
        qnvRotationalProfileExtraction::ExtractLinearizedProfile(field, cellRange, tolerance, cosineThreshold, false);
    ProfilePolylines profile;
    if (lines.IsNull())
        return profile;
    for (const cadcam::qn2dPolyLine<float>& line : *lines)
        profile.emplace_back(line.GetPoints().begin(), line.GetPoints().end());
    return profile;
}

// The nail range [first, last] of a field's grid that the coordinates lo
// and hi span, widened to whole spacings and clamped to [lowest, highest].
void IndexRange(const ArdevalUtil::qnFieldCoordinateScaling& s, float lo, float hi, std::int32_t lowest,
                std::int32_t highest, std::int32_t& first, std::int32_t& last)
{
    // The tests run in double before the cast, so a quotient beyond the int32 range is never
    // converted. They are written negated so that a NaN quotient yields the lowest index.
    const auto clamp = [&](double q)
    {
        if (!(q > double(lowest)))
            return lowest;
        if (!(q < double(highest)))
            return highest;
        return static_cast<std::int32_t>(q);
    };
    // Floor and ceil keep the nails just outside the span in the range. With origin 0 and spacing
    // 0.5, a span from 1.2 to 2.1 gives quotients 2.4 and 4.2, hence nails 2 to 5 before clamping.
    first = clamp(std::floor((double(lo) - s.origin) / s.spacing));
    last = clamp(std::ceil((double(hi) - s.origin) / s.spacing));
}

// Outside [first, last] emptied; inside, the material past both ends of the range added.
void CloseNails(qnvTDexelField1d& nails, std::int32_t first, std::int32_t last, float lower, float upper, float c)
{
    const qnvVertexData entry = MakePlainSurfaceElement(0.0f, -1.0f).vertexData;
    const qnvVertexData exit = MakePlainSurfaceElement(0.0f, 1.0f).vertexData;
    const qnvIntervalContext context;
    const float beta = nails.baseOffset;
    for (std::int32_t k = 0; k < nails.GetCount(); ++k)
    {
        qnvSurfaceElementList& nail = nails.GetNail(k);
        // Marked before the range test, so that emptied nails count as changed too.
        nails.groupTable->MarkNailChanged(k);
        if (k < first || k > last)
        {
            nail.clear();
            continue;
        }
        // Bands of thickness c go on beyond both ends, with beta taken off because nail ends are
        // stored relative to the base offset. With lower 4, upper 10, c 2 and beta 3 the nail
        // gains 7 to 9 and -1 to 1; between 1 and 7 it keeps what the cut left.
        nail.AddInterval(upper - beta, upper + c - beta, entry, exit, context);
        nail.AddInterval(lower - c - beta, lower - beta, entry, exit, context);
        nail.ClipToRange(nails.policy.min, nails.policy.max);
    }
}

// Upper ends in the first pass, lower ends in the second.
void ScanClosedBand(const qnvSolidPosition& position, const cadcam::qnTPoint2d<float>& p0,
                    const cadcam::qnTPoint2d<float>& p1, bool firstPass, SI::qnvIntermediateDexelField& field,
                    int debugId, qnvDebugDrawGroup* debugGroup)
{
    ScanRevolvedProfileBand(position, p0, p1, firstPass, field, debugId, debugGroup);
}

// DrawScanSegments picks the scans of Y nails to draw: negative all of
// them, a positive value the scan of that running number (from 1), 0 none.
class ScanSegmentDrawing
{
public:
    ScanSegmentDrawing(int direction, std::int32_t setting)
        : m_on(direction == 1 && setting != 0), m_setting(setting)
    {
    }

    // The debug id of the next scan, -1 when it is not drawn.
    int Next()
    {
        if (!m_on)
            return -1;
        // Counted even when the scan is not drawn, since the setting names a running number. With
        // setting 3 the first two calls return -1, the third returns 3 and later ones -1.
        ++m_number;
        if (m_setting >= 0 && m_setting != m_number)
            return -1;
        if (m_group == nullptr)
            m_group = &GetDebugDrawGroup(L"quadraticSegments", 0);
        return m_number;
    }
    qnvDebugDrawGroup* Group() const { return m_group; }

private:
    bool m_on;
    std::int32_t m_setting;
    int m_number = 0;
    qnvDebugDrawGroup* m_group = nullptr;
};

// The spindle axis in the axes of nail direction d, its nail coordinate
// lowered by the surface's base offset.
qnvSolidPosition SpindleInSurfaceAxes(const Point& p, const Point& dir, int d, float base)
{
    // The axes go round cyclically. For d = 1 the point (1, 2, 3) with base 0.5 becomes (3, 1,
    // 1.5). The direction is a vector, so the base offset does not touch it.
    const float pc[3] = {p.x, p.y, p.z}, dc[3] = {dir.x, dir.y, dir.z};
    const int a = (d + 1) % 3, b = (d + 2) % 3;
    return qnvSolidPosition(Point(pc[a], pc[b], pc[d] - base), Point(dc[a], dc[b], dc[d]));
}

// A changed box of direction d (local a, b, c) in world x, y, z.
cadcam::qn3dBoundingBox<float> ToWorld(const float (&box)[6], int d, float base)
{
    // Undoes the axis order and the lowering of SpindleInSurfaceAxes. For d = 1 the local a, b and
    // c land in z, x and y, and base is added back to the y bounds alone.
    float lo[3], hi[3];
    const int a = (d + 1) % 3, b = (d + 2) % 3;
    lo[a] = box[0];
    lo[b] = box[1];
    lo[d] = box[2] + base;
    hi[a] = box[3];
    hi[b] = box[4];
    hi[d] = box[5] + base;
    return cadcam::qn3dBoundingBox<float>(Point(lo[0], lo[1], lo[2]), Point(hi[0], hi[1], hi[2]));
}

using Polylines = ProfilePolylines;

// The profile revolved about the spindle into the nails of direction d;
// whether any nail changed, uniting the change into the result's box.
void RevolveIntoDirection(int d, const Polylines& profile, const Point& point, const Point& direction,
                          qnvExtFieldWorkpiece& stock, const Parameters& parameters,
                          const EccentricServices& services, Result& result)
{
    qnvListSurface& surface = stock.GetSurface(d);
    const float base = surface.GetBaseOffset();
    SI::qnvIntermediateFieldPool& pool =
        surface.GetIntersectionStructures().Get(parameters.interleaving).GetFieldPool();
    // Owed back to the pool on both ways out, after the loop and in the catch block. The null test
    // stands before the try, so a failed reservation is not handed back.
    SI::qnvIntermediateFieldPool::FieldHandle field = pool.ReserveBuffer();
    if (field.IsNull())
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    try
    {
        field->Reset();
        MoveStampInfo stamp;
        stamp.move = parameters.stamp.moveIndex;
        stamp.code = parameters.stamp.elementKind;
        stamp.flagA = parameters.stamp.stamp;
        stamp.flagB = parameters.stamp.reserved;
        field->SetMoveInfo(stamp);
        if (parameters.nailCallback != nullptr)
            parameters.nailCallback->SetNailDirection(surface.GetDirection());
        field->GetNailCallbackCaller() = qnvNailCallbackCaller(parameters.nailCallback, base);
        const qnvSolidPosition position = SpindleInSurfaceAxes(point, direction, d, base);
        qnvExtFieldRenderUpdateProxy proxy;
        qnvExtFieldRenderUpdateProxy::CreateEmpty(proxy);
        ScanSegmentDrawing drawing(d, qnvEngineDebug::GetInstance()->m_DrawScanSegments.value);
        for (const auto& line : profile)
        {
            if (line.empty())
                continue;
            // The order matters: the upper ends of the whole line are scanned and applied first,
            // then the lower ends, with !firstPass marking the closing pass. Each line finishes
            // both passes before the next begins.
            for (const bool firstPass : {true, false})
            {
                // What the first pass leaves with one end stays pending for
                // the second, which then drops what is still incomplete.
                for (std::size_t k = 0; k + 1 < line.size(); ++k)
                {
                    // Taken in a statement of its own because Next may set up the group that
                    // Group() returns, and C++ does not fix the order in which call arguments are
                    // evaluated.
                    const int debugId = drawing.Next();
                    services.scanSegment(position, line[k], line[k + 1], firstPass, *field, debugId,
                                         drawing.Group());
                }
                // The scanned intervals are applied to the surface only when the move removes
                // material; otherwise the same two passes merely report them.
                if (parameters.removesMaterial)
                    field->ApplyToSurfaceAdditive(proxy, !firstPass, false);
                else
                    field->ReportToSurface(proxy, !firstPass);
            }
        }
        if (field->HasChanged())
        {
            float box[6];
            field->GetChangedBox(box);
            result.flags |= Result::kIntersected | Result::kBuffered;
            result.changedBox += ToWorld(box, d, base);
        }
    }
    catch (...)
    {
        pool.UnreserveBuffer(field);
        throw;
    }
    pool.UnreserveBuffer(field);
}
} // namespace

// Prepares the buffer for profile extraction. The box's x range selects the radial nails and its y
// range the axial ones, while the other coordinate bounds the material along the nails. cellRange
// returns the first and last radial index, then the first and last axial index.
void CloseChangedRange(qnvRotationalField& field, const cadcam::qn2dBoundingBox<float>& profileBox,
                       std::int32_t (&cellRange)[4])
{
    qnvTDexelField1d& radialNails = *field.radialNails;
    qnvTDexelField1d& axialNails = *field.axialNails;
    // The radial range starts no lower than nail 2, the axial one at 0. With 50 radial nails the
    // range lies within 2 to 48.
    IndexRange(radialNails.scaling, profileBox.min.x, profileBox.max.x, 2, radialNails.GetCount() - 2, cellRange[0],
               cellRange[1]);
    IndexRange(axialNails.scaling, profileBox.min.y, profileBox.max.y, 0, axialNails.GetCount() - 2, cellRange[2],
               cellRange[3]);
    const float c = std::sqrt(2.0f) * radialNails.scaling.length;
    CloseNails(radialNails, cellRange[0], cellRange[1], profileBox.min.y, profileBox.max.y, c);
    CloseNails(axialNails, cellRange[2], cellRange[3], profileBox.min.x, profileBox.max.x, c);
}

const EccentricServices& DefaultEccentricServices()
{
    static const EccentricServices services{StockEccentricBuffer, DefaultTurningServices(), ScanClosedBand,
                                            ExtractBufferProfile};
    return services;
}

Result IntersectMoveWithToolSpindle(const qnvToolTrace& move, const LinearizedMove& pieces,
                                    const Parameters& parameters)
{
    return IntersectMoveWithToolSpindle(move, pieces, parameters, DefaultEccentricServices());
}

// The unnamed first argument is not read; the geometry comes from pieces alone. The move is cut in
// the buffer's frame, the changed range closed, the profile extracted and then revolved into the
// stock, and each step needs the one before.
Result IntersectMoveWithToolSpindle(const qnvToolTrace&, const LinearizedMove& pieces,
                                    const Parameters& parameters, const EccentricServices& services)
{
    auto* stock = dynamic_cast<qnvExtFieldWorkpiece*>(parameters.workpiece);
    if (stock == nullptr)
        throw misc::qnException(
            0, L"Cannot intersect with eccentric tool spindle in 3axis-model, please chose 5axis model!");
    if (parameters.interleaving.divisionCount != 1)
        throw misc::qnException(0, L"Cannot do IntersectMoveWithToolSpindle in parallel mode!");

    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    Point point(parameters.eccentricPosition[0], parameters.eccentricPosition[1],
                parameters.eccentricPosition[2]);
    Point direction(parameters.eccentricDirection[0], parameters.eccentricDirection[1],
                    parameters.eccentricDirection[2]);
    // In mode 1 the debug settings replace point and direction together. This happens ahead of the
    // zero test, so their direction is checked and normalized like the regular one.
    if (settings.m_EccentricMode.value == 1)
    {
        const auto& p = settings.m_EccentricPos.value;
        const auto& d = settings.m_EccentricDir.value;
        point = Point(p.x, p.y, p.z);
        direction = Point(d.x, d.y, d.z);
    }
    // A zero length would make the factor below infinite. Past this test (0, 0, 2) becomes (0, 0,
    // 1), and the buffer lookup gets the unit vector.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    direction = direction * (1.0f / direction.GetLength());

    qnvAllFieldsIntersectionStructure::EccentricBufferEntry& buffer = services.getBuffer(
        *stock, parameters.interleaving, parameters.toolElement->GetToolUniqueId(), point, direction);
    if (buffer.buffer.IsNull())
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    qnvTurningFieldWithoutExtField& field = *buffer.buffer;

    // The pieces in the buffer's frame.
    LinearizedMove moved;
    moved.tolerance = pieces.tolerance;
    moved.traces.reserve(pieces.traces.size());
    const MATH::Quaternion<float>& rotation = buffer.toSpindleOrientation;
    const Point& translation = buffer.toSpindleTranslation;
    // Takes the frame by value and leaves the caller's pieces as they were. Rotation comes before
    // translation: a counterclockwise quarter turn about z and a shift of (5, 0, 0) take (1, 0, 0)
    // to (0, 1, 0) and then to (5, 1, 0).
    const auto toBuffer = [&](MATH::Frame<float> f)
    {
        f.position = MATH::Quaternion<float>::Rotate(rotation, f.position) + translation;
        f.orientation = MATH::Quaternion<float>::MultiplyNormalized(rotation, f.orientation);
        return f;
    };
    for (const qnvGeneralLinearToolTrace& piece : pieces.traces)
        moved.traces.emplace_back(toBuffer(piece.GetStartFrame()), toBuffer(piece.GetEndFrame()));

    TurningParameters turning = MakeTurningParameters(moved, parameters);
    turning.rotationalField = &field;
    turning.turningAxis = field.GetTurningAxis();
    const Result cut = IntersectTurningMove(turning, services.turning);
    // With neither flag the cut has brought nothing new into the buffer, so nothing is closed,
    // extracted or revolved.
    if ((cut.flags & (Result::kIntersected | Result::kBuffered)) == 0)
        return Result();

    std::int32_t cellRange[4];
    // Must precede the extraction, which reads both the cellRange filled here and the nails closed
    // here.
    CloseChangedRange(field.field, cut.profileBox, cellRange);
    // The last argument is a cosine: an edges threshold of 0.1 gives 0.9, an angle of about 26
    // degrees.
    const ProfilePolylines profile = services.extractProfile(
        field.field, cellRange, 0.001f * stock->ScaleByFieldMagnitude(1.0f), 1.0f - settings.m_EdgesThreshold.value);

    // Starts afresh rather than from cut, whose flags and box describe the buffer. A profile that
    // changes no stock nail thus leaves the flags unset.
    Result result;
    for (const int d : {0, 1, 2})
    {
        // A stock without all directions is revolved into its Z nails alone; this has to be
        // continue and not break, because direction 2 comes last.
        if (d != 2 && !stock->IsAllDirections())
            continue;
        RevolveIntoDirection(d, profile, point, direction, *stock, parameters, services, result);
    }
    return result;
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
