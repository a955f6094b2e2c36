/*
 * Writes 2D geometry to a binary stream as tagged records and reads it back, with float or double
 * coordinates. On the writing side a visitor picks the record for the geometry's run-time class,
 * and contours call WriteGeometry again for their elements. On the reading side ReadGeometry takes
 * a tag, creates the matching object and fills it, with contours recursing the same way. Records
 * carry neither a length nor the width of their reals, so both sides must agree on field order and
 * on T. A tag or an expected type set beforehand applies to one ReadGeometry call only.
 */
#include "moves/qnBin2dGeometry.h"

#include "moves/qnBinFileVersions.h"

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

namespace cadcam
{
namespace
{
// Far beyond what contours of contours reach in real data.
constexpr std::uint32_t kMaxNesting = 256;

// Being noreturn, it lets the switch cases and the reference-returning functions that end in a
// refusal do without a break or a return.
[[noreturn]] void Refuse(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

[[noreturn]] void RefuseBezier()
{
    Refuse(L"Please setup a valid Bezier object.");
}

// Reals are doubles in double records and floats in float records.
void WriteGeometryReal(misc::qnBOBasicTypes& basic, float value)
{
    basic.WriteFloat(value);
}
void WriteGeometryReal(misc::qnBOBasicTypes& basic, double value)
{
    basic.WriteDouble(value);
}
void ReadGeometryReal(misc::qnBIBasicTypes& basic, float& value)
{
    basic.ReadFloat(value);
}
void ReadGeometryReal(misc::qnBIBasicTypes& basic, double& value)
{
    basic.ReadDouble(value);
}
} // namespace

// ---------------------------------------------------------------- writer

template <typename T>
qnBO2dGeometry<T>::qnBO2dGeometry(misc::qnBinOutputStream* stream) : m_stream(stream), m_basic(stream, 0)
{
}

template <typename T> void qnBO2dGeometry<T>::WriteBezier(const qn2dCurve<T>&)
{
    RefuseBezier();
}

// The visitor lives only for this call and writes through this object, so nested elements land in
// the same stream in order.
template <typename T>
misc::qnBinOutputStream& qnBO2dGeometry<T>::WriteGeometry(const qn2dGeometry<T>& geometry)
{
    qnBinGeom visitor(this);
    geometry.AcceptVisitor(visitor);
    return *m_stream;
}

template <typename T>
misc::qnBinOutputStream& qnBO2dGeometry<T>::WriteContourBody(const qn2dContour<T>& contour)
{
    m_basic.WriteUInt64(static_cast<std::uint64_t>(contour.size()));
    for (const auto& element : contour)
        WriteGeometry(*element);
    return *m_stream;
}

// A point is tagged even inside other records: a line from (0, 0) to (3, 4) becomes LineTag,
// PointTag, 0, 0, PointTag, 3, 4.
template <typename T> misc::qnBinOutputStream& qnBO2dGeometry<T>::WritePointRecord(const qnTPoint2d<T>& point)
{
    m_basic.WriteInt(static_cast<std::int32_t>(PointTag));
    WriteGeometryReal(m_basic, point.x);
    WriteGeometryReal(m_basic, point.y);
    return *m_stream;
}

// Throws before writing anything of the curve itself, but an enclosing contour has by then written
// its tag, its count and any earlier elements.
template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dCurve<T>& curve)
{
    m_writer->WriteBezier(curve);
}

template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dPolyLine<T>& polyLine)
{
    m_writer->m_basic.WriteInt(static_cast<std::int32_t>(PolyLineTag));
    // This is the number of points, not of segments, so the output has to be read with a file
    // version for which PolyLineCountsPoints holds.
    m_writer->m_basic.WriteUInt64(static_cast<std::uint64_t>(polyLine.size()));
    for (const auto& point : polyLine)
        m_writer->WritePointRecord(point);
}

// Differs from a plain contour in the tag alone; the body is the same count and element records.
template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dClosedContour<T>& closedContour)
{
    m_writer->m_basic.WriteInt(static_cast<std::int32_t>(ClosedContourTag));
    m_writer->WriteContourBody(closedContour);
}

template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dContour<T>& contour)
{
    m_writer->m_basic.WriteInt(static_cast<std::int32_t>(ContourTag));
    m_writer->WriteContourBody(contour);
}

template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dArc<T>& arc)
{
    // The getters present a reversed arc unreversed and check both angles.
    const T start = arc.GetStartAngle();
    const T sweep = arc.GetSweepAngle();
    // The tag goes out only after both angle getters have returned, so an angle they refuse leaves
    // no partial arc record.
    m_writer->m_basic.WriteInt(static_cast<std::int32_t>(ArcTag));
    m_writer->WritePointRecord(arc.GetCenter());
    WriteGeometryReal(m_writer->m_basic, arc.GetRadius());
    WriteGeometryReal(m_writer->m_basic, start);
    WriteGeometryReal(m_writer->m_basic, sweep);
}

template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dLine<T>& line)
{
    m_writer->m_basic.WriteInt(static_cast<std::int32_t>(LineTag));
    m_writer->WritePointRecord(line.GetStartPoint());
    m_writer->WritePointRecord(line.GetEndPoint());
}

template <typename T> void qnBO2dGeometry<T>::qnBinGeom::Visit(const qn2dPoint<T>& point)
{
    m_writer->WritePointRecord(point.GetPosition());
}

// ---------------------------------------------------------------- reader

template <typename T>
qnBI2dGeometry<T>::qnBI2dGeometry(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool sizes64)
    : m_stream(stream), m_basic(stream, false, false, sizes64), m_fileVersion(fileVersion)
{
}

// For a caller that has already taken the tag from the stream: the next ReadGeometry uses this one
// instead of reading another. ReadPointRecord ignores it and always reads its own tag.
template <typename T> void qnBI2dGeometry<T>::SetCurrentType(std::int32_t tag)
{
    m_currentType = tag;
    m_typeAlreadyRead = true;
}

// What ReadGeometry with the expected type 0 does, without a heap point per record.
template <typename T> typename qnBI2dGeometry<T>::point_type qnBI2dGeometry<T>::ReadPointRecord()
{
    // Overwrites m_currentType, so after a nested read that member no longer names the enclosing
    // record.
    ReadInt(m_currentType);
    if (m_currentType != PointTag)
        Refuse(L"Geometry type is differs from expected geometry type");
    qn2dPoint<T> point;
    ReadPoint(point);
    return point.GetPosition();
}

template <typename T>
void qnBI2dGeometry<T>::ReadBezierBody(std::int32_t& degree, std::vector<point_type>& points)
{
    ReadInt(degree);
    points.clear();
    // In 64 bits: the degree of corrupt data may be the largest int.
    const std::int64_t count = static_cast<std::int64_t>(degree) + 1;
    // A curve of degree 3 has 4 control points; a degree of -1 or less reads none.
    for (std::int64_t i = 0; i < count; ++i)
    {
        std::int32_t tag = 0;
        ReadInt(tag);
        qn2dPoint<T> point;
        ReadPoint(point);
        points.push_back(point.GetPosition());
    }
}

// Consumes the whole body before refusing, whereas ReadBezierGeometry refuses with the body still
// unread.
template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadBezier(qn2dCurve<T>&)
{
    std::int32_t degree = 0;
    std::vector<point_type> points;
    ReadBezierBody(degree, points);
    RefuseBezier();
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadPolyLine(qn2dPolyLine<T>& polyLine)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    // Old files gave the segment count: one point record more follows.
    const bool extraPoint = !binversion::PolyLineCountsPoints(m_fileVersion) && count != 0;
    polyLine.Reserve(static_cast<std::size_t>(misc::BoundedReservation(count, sizeof(point_type))));
    for (std::uint64_t i = 0; i < count; ++i)
        polyLine.AddPoint(ReadPointRecord());
    // For three points an old file holds the count 2 and a new one 3, with three records in both.
    // Reading the last point apart from the loop avoids count + 1, which would wrap to 0 for the
    // largest count.
    if (extraPoint)
        polyLine.AddPoint(ReadPointRecord());
    return *m_stream;
}

template <typename T> void qnBI2dGeometry<T>::ReadContourBody(qn2dContour<T>& contour)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        GeometryPointer element;
        ReadGeometry(element);
        contour.AddGeometry(element);
    }
}

template <typename T>
misc::qnBinInputStream& qnBI2dGeometry<T>::ReadClosedContour(qn2dClosedContour<T>& closedContour)
{
    ReadContourBody(closedContour);
    return *m_stream;
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadContour(qn2dContour<T>& contour)
{
    ReadContourBody(contour);
    return *m_stream;
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadArc(qn2dArc<T>& arc)
{
    const point_type center = ReadPointRecord();
    T radius = 0;
    T start = 0;
    T sweep = 0;
    ReadGeometryReal(m_basic, radius);
    ReadGeometryReal(m_basic, start);
    ReadGeometryReal(m_basic, sweep);
    // Set only once every value has been read, so a read that throws leaves the arc as it was.
    arc.Set(center, radius, start, sweep);
    return *m_stream;
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadLine(qn2dLine<T>& line)
{
    // Two statements fix the reading order; as arguments of one call the two reads could run in
    // either order.
    line.SetStartPoint(ReadPointRecord());
    line.SetEndPoint(ReadPointRecord());
    return *m_stream;
}

// Reads the bare coordinates; the tag must already have been consumed.
template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadPoint(qn2dPoint<T>& point)
{
    point_type position;
    ReadGeometryReal(m_basic, position.x);
    ReadGeometryReal(m_basic, position.y);
    point.SetPosition(position);
    return *m_stream;
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadInt(std::int32_t& value)
{
    return m_basic.ReadInt(value);
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadBoundingBox(qn2dBoundingBox<T>& box)
{
    qn2dPoint<T> a;
    qn2dPoint<T> b;
    ReadPoint(a);
    ReadPoint(b);
    box.SetFromPoints(a.GetPosition(), b.GetPosition());
    return *m_stream;
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadGeometry(GeometryPointer& geometry)
{
    const std::int32_t expected = m_expectedType;
    // Reset before anything is read, so the expectation applies to this record and not to the
    // elements nested in it.
    m_expectedType = kAnyType;
    if (!m_typeAlreadyRead)
        ReadInt(m_currentType);
    // Cleared before the body is read, otherwise the first element of a contour would take the
    // contour's tag for its own.
    m_typeAlreadyRead = false;
    if (expected != kAnyType && expected != m_currentType)
        Refuse(L"Geometry type is differs from expected geometry type");

    // Counts the ReadGeometry calls in progress and counts down on exceptions too, so a refused
    // record does not use up depth for later ones.
    struct DepthGuard
    {
        std::uint32_t& depth;
        explicit DepthGuard(std::uint32_t& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_depth);
    // The outermost record is at depth 1 and a contour's elements at depth 2, so depth 256 is
    // still read and 257 refused. This bounds the recursion that corrupt data can cause. Points of
    // lines, arcs and polylines do not count, as they bypass ReadGeometry.
    if (m_depth > kMaxNesting)
        Refuse(L"cadcam::qnBI2dGeometry::ReadGeometry: geometry records nested too deeply");

    switch (m_currentType)
    {
    case PointTag:
    {
        // As in the other cases, the pointer owns the object before its body is read, so a
        // throwing read releases it. The caller's pointer is assigned only after the body is
        // complete and keeps its old value on failure.
        auto* point = new qn2dPoint<T>();
        GeometryPointer result(point);
        ReadPoint(*point);
        geometry = result;
        break;
    }
    case LineTag:
    {
        auto* line = new qn2dLine<T>();
        GeometryPointer result(line);
        ReadLine(*line);
        geometry = result;
        break;
    }
    case ArcTag:
    {
        auto* arc = new qn2dArc<T>();
        GeometryPointer result(arc);
        ReadArc(*arc);
        geometry = result;
        break;
    }
    case ContourTag:
    {
        auto* contour = new qn2dContour<T>();
        GeometryPointer result(contour);
        ReadContour(*contour);
        geometry = result;
        break;
    }
    case PolyLineTag:
    {
        auto* polyLine = new qn2dPolyLine<T>();
        GeometryPointer result(polyLine);
        ReadPolyLine(*polyLine);
        geometry = result;
        break;
    }
    case ClosedContourTag:
    {
        auto* closedContour = new qn2dClosedContour<T>();
        GeometryPointer result(closedContour);
        ReadClosedContour(*closedContour);
        geometry = result;
        break;
    }
    case BezierTag:
        ReadBezierGeometry(geometry);
        break;
    case SplineTag:
        Refuse(L"Please define >> operator for spline.");
    case EllipseTag:
        Refuse(L"Please define >> operator for ellipse.");
    default:
        Refuse(L"Unknown geometric type");
    }
    return *m_stream;
}

template <typename T> misc::qnBinInputStream& qnBI2dGeometry<T>::ReadBezierGeometry(GeometryPointer&)
{
    RefuseBezier();
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations listed here.
template class qnBO2dGeometry<float>;
template class qnBO2dGeometry<double>;
template class qnBI2dGeometry<float>;
template class qnBI2dGeometry<double>;
} // namespace cadcam
