/*
 * Gives geometry tests three kinds of help: finding which visitor overload an object dispatches
 * to, checking the code and text of a thrown exception, and making small points, lines and a stub
 * curve. The slot functions pass a fresh recording visitor to AcceptVisitor and return the slot
 * its Visit stored. The exception checks run a callable and report mismatches as non-fatal
 * failures, so the test carries on after them.
 */
#pragma once
// Shared helpers of the geometry tests: visitors that record the slot they
// were reached through, and exception checks by message.
#include <cadcam/qn2dGeometries.h>
#include <cadcam/qncadcamException.h>

#include <misc/qnDebugWindow.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace geometry_test
{
enum class Slot
{
    None,
    Curve,
    PolyLine,
    ClosedContour,
    Contour,
    Arc,
    Line,
    Point
};

template <typename T> class RecordingConstVisitor : public cadcam::qn2dGeometryConstVisitor<T>
{
public:
    void Visit(const cadcam::qn2dCurve<T>&) override { slot = Slot::Curve; }
    void Visit(const cadcam::qn2dPolyLine<T>&) override { slot = Slot::PolyLine; }
    void Visit(const cadcam::qn2dClosedContour<T>&) override { slot = Slot::ClosedContour; }
    void Visit(const cadcam::qn2dContour<T>&) override { slot = Slot::Contour; }
    void Visit(const cadcam::qn2dArc<T>&) override { slot = Slot::Arc; }
    void Visit(const cadcam::qn2dLine<T>&) override { slot = Slot::Line; }
    void Visit(const cadcam::qn2dPoint<T>&) override { slot = Slot::Point; }
    // Stays None unless a Visit runs, so None from the slot functions means that AcceptVisitor
    // dispatched nowhere.
    Slot slot = Slot::None;
};

template <typename T> class RecordingVisitor : public cadcam::qn2dGeometryVisitor<T>
{
public:
    void Visit(cadcam::qn2dCurve<T>&) override { slot = Slot::Curve; }
    void Visit(cadcam::qn2dPolyLine<T>&) override { slot = Slot::PolyLine; }
    void Visit(cadcam::qn2dClosedContour<T>&) override { slot = Slot::ClosedContour; }
    void Visit(cadcam::qn2dContour<T>&) override { slot = Slot::Contour; }
    void Visit(cadcam::qn2dArc<T>&) override { slot = Slot::Arc; }
    void Visit(cadcam::qn2dLine<T>&) override { slot = Slot::Line; }
    void Visit(cadcam::qn2dPoint<T>&) override { slot = Slot::Point; }
    Slot slot = Slot::None;
};

template <typename T> Slot ConstSlotOf(const cadcam::qn2dGeometry<T>& g)
{
    // The visitor's type selects the AcceptVisitor overload; the non-const twin below tests the
    // other one.
    RecordingConstVisitor<T> v;
    g.AcceptVisitor(v);
    return v.slot;
}

template <typename T> Slot SlotOf(cadcam::qn2dGeometry<T>& g)
{
    RecordingVisitor<T> v;
    g.AcceptVisitor(v);
    return v.slot;
}

// Runs `call` and expects a misc::qnException (any class) with code 0 and `text`.
template <typename F> void ExpectRootMessage(F&& call, const std::wstring& text)
{
    try
    {
        call();
        // Reached only if the call returned normally. An exception outside the caught class is not
        // handled here and leaves the helper.
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(std::wstring(e.GetMessage()), text);
    }
}

template <typename F> void ExpectCadcamCode(F&& call, std::int32_t code)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), code);
        // The expected text comes from the catalogue by code, so a test names only the number and
        // need not repeat the wording.
        EXPECT_EQ(std::wstring(e.GetMessage()), std::wstring(qncadcamException::Catalogue().Lookup(code)));
    }
}

template <typename F> void ExpectNotImplemented(F&& call)
{
    // Goes through the root check, so code 0 is required as well as this exact text.
    ExpectRootMessage(call, L"Not implemented");
}

// No external debug window runs during the tests, so drawing reaches the
// channel and fails there; a running window would receive the drawing.
inline bool DebugWindowRuns()
{
    try
    {
        // Only whether this throws matters; the status it reads is dropped.
        misc::ReadDebugWindowStatus();
        return true;
    }
    catch (const misc::qnException&)
    {
        return false;
    }
}

template <typename T> cadcam::qnTPoint2d<T> P(double x, double y)
{
    // With T = float the values are rounded: P<float>(0.1, 0) holds the float nearest 0.1, which
    // does not equal the double 0.1.
    return cadcam::qnTPoint2d<T>(static_cast<T>(x), static_cast<T>(y));
}

template <typename T>
misc::qnAutoPointer<cadcam::qn2dGeometry<T>> MakeLine(double x0, double y0, double x1, double y1)
{
    // Returned as a pointer to the base geometry, so lines can share a list with arcs and other
    // members.
    return misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dLine<T>(P<T>(x0, y0), P<T>(x1, y1)));
}
// An abstract curve, only to reach the curve slot of a visitor; it sits at one point.
class TestCurve : public cadcam::qn2dCurve<double>
{
public:
    TestCurve() = default;
    // Both corners of the box are the same point, which agrees with the equal ends and the zero
    // length below.
    explicit TestCurve(const cadcam::qnTPoint2d<double>& at) : m_box(at, at), m_point(at) {}
    // The only geometry base named here is the curve, so overload resolution picks the curve
    // Visit.
    void AcceptVisitor(cadcam::qn2dGeometryVisitor<double>& v) override { v.Visit(*this); }
    void AcceptVisitor(cadcam::qn2dGeometryConstVisitor<double>& v) const override { v.Visit(*this); }
    const box_type& GetBoundingBox() const override { return m_box; }
    const point_type& GetStartPoint() const override { return m_point; }
    const point_type& GetEndPoint() const override { return m_point; }
    bool IsContinuous(double) const override { return true; }
    double GetLength() const override { return 0.0; }

private:
    box_type m_box;
    point_type m_point;
};
} // namespace geometry_test
