#pragma once
// Debug dump of a 2D contour as a Rhino command script ("_Points", "_Lines",
// "_Arc", each closed by "_enter") that draws it in the plane z = 0.
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <ostream>

namespace cadcam
{
template <typename T> class qnCadcamRhinoDump
{
public:
    // Writes one script line per point or command, each flushed. Numbers take
    // the stream's formatting flags but always the classic locale.
    class qnContourSerializeVisitor : public qn2dGeometryConstVisitorParam<T>
    {
    public:
        explicit qnContourSerializeVisitor(std::ostream& out);
        ~qnContourSerializeVisitor() override = default;

        using qn2dGeometryConstVisitorParam<T>::Visit;
        void Visit(const qn2dPolyLine<T>& polyLine) override;
        void Visit(const qn2dClosedContour<T>& closedContour) override;
        void Visit(const qn2dContour<T>& contour) override;
        void Visit(const qn2dArc<T>& arc) override;
        void Visit(const qn2dLine<T>& line) override;
        void Visit(const qn2dPoint<T>& point) override;

    private:
        void WriteLine(const char* text);
        void WriteNumber(T value);
        void WritePoint(const qnTPoint2d<T>& point);
        void WriteSegment(const qnTPoint2d<T>& start, const qnTPoint2d<T>& end);

        std::ostream* m_out;
    };

    static void DumpContour(const qn2dContour<T>& contour, std::ostream& out);
};

extern template class qnCadcamRhinoDump<double>;
} // namespace cadcam
