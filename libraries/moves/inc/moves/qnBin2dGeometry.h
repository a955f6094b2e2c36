#pragma once
// Binary records of the 2D geometries: every record starts with a 4-byte tag
// (never compacted) followed by the kind's fields; reals are doubles in double
// records and floats in float records, counts are sizes.
//
//   point            tag 0, x, y
//   line             tag 1, start point record, end point record
//   arc              tag 2, centre point record, radius, start angle, sweep
//                    (an arc marked reversed is written as the equivalent
//                    unreversed arc: the reversed start and a negative sweep)
//   contour          tag 4, element count, one complete record per element
//   polyline         tag 5, point count, one point record per point
//   closed contour   tag 6, then as a contour
//
// Tags 3 (spline) and 8 (ellipse) have no reader; 9 (Bezier) is a hook for a
// derived writer or reader that brings a Bezier curve. The reader drops
// consecutive duplicate points of a polyline; the writer keeps them. A failed
// ReadGeometry leaves the given pointer as it was, other reads leave their
// target partly filled. Refusals are misc::qnException with code 0, short data
// qnmiscException 2018, arc values out of range misc::qnRangeException.
#include "moves/qnBinBasicTypes.h"

#include <cadcam/qn2dGeometries.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
class qnBIO2dGeometry
{
public:
    enum GeometryTag : std::int32_t
    {
        PointTag = 0,
        LineTag = 1,
        ArcTag = 2,
        SplineTag = 3,
        ContourTag = 4,
        PolyLineTag = 5,
        ClosedContourTag = 6,
        EllipseTag = 8,
        BezierTag = 9
    };
    // The expected or current type before any record was asked for.
    static constexpr std::int32_t kAnyType = -1;

protected:
    qnBIO2dGeometry() = default;
    ~qnBIO2dGeometry() = default;
};

// Writes with compact mode off whatever its owner's mode is.
template <typename T> class qnBO2dGeometry : public qnBIO2dGeometry
{
public:
    // Writes one complete record of the geometry it visits.
    class qnBinGeom : public qn2dGeometryConstVisitor<T>
    {
    public:
        explicit qnBinGeom(qnBO2dGeometry* writer) : m_writer(writer) {}
        void Visit(const qn2dCurve<T>& curve) override;
        void Visit(const qn2dPolyLine<T>& polyLine) override;
        void Visit(const qn2dClosedContour<T>& closedContour) override;
        void Visit(const qn2dContour<T>& contour) override;
        void Visit(const qn2dArc<T>& arc) override;
        void Visit(const qn2dLine<T>& line) override;
        void Visit(const qn2dPoint<T>& point) override;
        ~qnBinGeom() override = default;

    private:
        qnBO2dGeometry* m_writer;
    };

    explicit qnBO2dGeometry(misc::qnBinOutputStream* stream);
    virtual ~qnBO2dGeometry() = default;

    // The Bezier hook: "Please setup a valid Bezier object." here.
    virtual void WriteBezier(const qn2dCurve<T>& curve);

    misc::qnBinOutputStream& WriteGeometry(const qn2dGeometry<T>& geometry);
    // The element count, then every element's record; an empty element
    // pointer throws "Accessing QN_NULL pointer".
    misc::qnBinOutputStream& WriteContourBody(const qn2dContour<T>& contour);
    misc::qnBinOutputStream& WritePointRecord(const qnTPoint2d<T>& point);

    misc::qnBOBasicTypes& GetBasicWriter() { return m_basic; }

private:
    misc::qnBinOutputStream* m_stream;
    misc::qnBOBasicTypes m_basic;
};

// Reads with compact and wideChars off; counts follow the owner's sizes64.
template <typename T> class qnBI2dGeometry : public qnBIO2dGeometry
{
public:
    using point_type = qnTPoint2d<T>;
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<T>>;

    qnBI2dGeometry(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool sizes64);

    // The Bezier body (degree, degree + 1 tagged points); the base has no
    // curve to hand it to and refuses with "Please setup a valid Bezier object.".
    virtual misc::qnBinInputStream& ReadBezier(qn2dCurve<T>& curve);
    // Files before version 392 count segments, not points.
    virtual misc::qnBinInputStream& ReadPolyLine(qn2dPolyLine<T>& polyLine);
    virtual misc::qnBinInputStream& ReadClosedContour(qn2dClosedContour<T>& closedContour);
    virtual misc::qnBinInputStream& ReadContour(qn2dContour<T>& contour);
    // Each value through the arc's range-checked setter.
    virtual misc::qnBinInputStream& ReadArc(qn2dArc<T>& arc);
    virtual misc::qnBinInputStream& ReadLine(qn2dLine<T>& line);
    // x and y without a tag.
    virtual misc::qnBinInputStream& ReadPoint(qn2dPoint<T>& point);
    virtual misc::qnBinInputStream& ReadInt(std::int32_t& value);
    // Two bare points; the box spans them.
    virtual misc::qnBinInputStream& ReadBoundingBox(qn2dBoundingBox<T>& box);
    // One complete record of any kind; the new geometry replaces what the
    // pointer held.
    virtual misc::qnBinInputStream& ReadGeometry(GeometryPointer& geometry);
    // The hook for tag 9: "Please setup a valid Bezier object." here.
    virtual misc::qnBinInputStream& ReadBezierGeometry(GeometryPointer& geometry);
    virtual ~qnBI2dGeometry() = default;

    // A caller that read the tag itself hands it over; the next ReadGeometry
    // uses it instead of reading one.
    void SetCurrentType(std::int32_t tag);
    std::int32_t GetCurrentType() const { return m_currentType; }
    // The next ReadGeometry refuses any other tag with "Geometry type is
    // differs from expected geometry type".
    void SetExpectedType(std::int32_t tag) { m_expectedType = tag; }
    std::int32_t GetExpectedType() const { return m_expectedType; }
    std::uint32_t GetFileVersion() const { return m_fileVersion; }
    misc::qnBIBasicTypes& GetBasicReader() { return m_basic; }

protected:
    void ReadBezierBody(std::int32_t& degree, std::vector<point_type>& points);

private:
    // A point record, tag included; any other record is refused.
    point_type ReadPointRecord();
    void ReadContourBody(qn2dContour<T>& contour);

    misc::qnBinInputStream* m_stream;
    misc::qnBIBasicTypes m_basic;
    std::uint32_t m_fileVersion;
    std::int32_t m_currentType = kAnyType;
    bool m_typeAlreadyRead = false;
    std::int32_t m_expectedType = kAnyType;
    // Records nested inside contours; a limit keeps corrupt data off the stack's end.
    std::uint32_t m_depth = 0;
};

extern template class qnBO2dGeometry<float>;
extern template class qnBO2dGeometry<double>;
extern template class qnBI2dGeometry<float>;
extern template class qnBI2dGeometry<double>;
} // namespace cadcam
