#pragma once
// A revolved tool as planar half profiles: x is the distance from the tool
// axis (x >= 0), y the height above the tip, in the tool's length unit. One
// contour each for the cutting part, the non-cutting part (shaft), the arbor
// and the holder; every one of them is moved inward by the profile tolerance t
// (a negative t grows the tool). Arcs stay arcs, except in the offset arbor
// and holder profiles, which are polylines within the chord tolerance.
//
// The base builds the arbor and holder contours in its constructor; each kind
// builds its cutting and non-cutting contours in its own constructor, so a
// constructed approximation never changes. The tool is not owned and must
// outlive the approximation.
#include "toolapprox/qnToolElementFlags.h"

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <tools/qnToolShaft.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

namespace cadcam
{
class qnTool;
class qnRevolvedTool;
class qnTypedRevolvedTool;
template <typename T> class qnRevolvedSolidDefinition;

template <typename T> class qnRevolvedToolApproximation;

template <> class qnRevolvedToolApproximation<double>
{
public:
    using Point = qnTPoint2d<double>;
    using Contour = qn2dContour<double>;
    using GeometryPointer = Contour::GeometryPointer;

    qnRevolvedToolApproximation(const qnRevolvedTool& tool, double chordTolerance, double profileTolerance);
    qnRevolvedToolApproximation(const qnRevolvedToolApproximation&) = delete;
    qnRevolvedToolApproximation& operator=(const qnRevolvedToolApproximation&) = delete;

    // Appends the selected element contours in the order flute, shaft, arbor,
    // holder, each joined to what the target holds (AppendPart).
    virtual void AppendElementContours(Contour& target, const qnToolElementFlags& flags) const;
    virtual const Contour& GetCuttingPartContour() const = 0;
    virtual const Contour& GetNonCuttingPartContour() const = 0;
    virtual ~qnRevolvedToolApproximation();
    // The line from start straight up to the flute length; returns its end.
    virtual Point BuildFluteSide(Contour& contour, const Point& start, const qnTypedRevolvedTool& tool) const;
    virtual const qnRevolvedTool& GetTool() const = 0;

    // The selected elements as one new contour. Not stacked, they are joined in
    // the tool's frame; stacked, each element after the flute is appended as it
    // is, moved down by the top of the element below it.
    Contour GetToolContour(const qnToolElementFlags& flags, bool stacked) const;
    // GetToolContour, not stacked, polygonised within the tolerance.
    qn2dPolyLine<double> GetToolPolyLine(const qnToolElementFlags& flags, double chordTolerance) const;

    double GetChordTolerance() const { return m_chordTolerance; }
    double GetProfileTolerance() const { return m_profileTolerance; }
    // Empty when the part is a mesh solid; the mesh creator places such meshes.
    const Contour& GetArborContour() const { return m_arborContour; }
    const Contour& GetHolderContour() const { return m_holderContour; }

    // The line from p to q, or an empty pointer when they lie 1e-12 or less apart.
    static GeometryPointer MakeLine(const Point& p, const Point& q);
    static void AppendIfPresent(Contour& contour, const GeometryPointer& geometry);
    // Appends every member of the part, unchanged.
    static void AppendMembers(Contour& contour, const Contour& part);
    // Adds 360 to a negative angle in degrees, once.
    static void NormalizeAngle(double& angle);

    // Joins a part to the end of the target: directly when they meet, by one
    // horizontal line when the part starts off the axis at the target's end
    // height, otherwise through lines down to the axis and back out. A closed
    // part with t = 0 is appended as it is.
    void AppendPart(Contour& target, const Contour& part) const;
    // The line from the end point to the axis at its height, when it is off the axis.
    static void CloseToAxis(Contour& contour);
    // The line from the axis to the start point at its height, in front.
    static void OpenFromAxis(Contour& contour);

    // A copy of the part's revolved solid; other solid kinds throw their
    // qncadcamException (2173 wire, 2030 turning, 2172 mesh, 2171 extruded, 2177 other).
    static qnRevolvedSolidDefinition<double>
    ExtractRevolvedSolidDefinition(const qnToolPartDefinition<double>& part);
    // The part's revolved profile, offset inward by t within the chord
    // tolerance, moved up by the height.
    Contour GetPartProfile(const qnToolPartDefinition<double>& part, double height) const;
    // The parts' profiles at their start heights, joined in order. A part that
    // cannot be offset into one piece (2179) is reported with the name and its
    // 1-based index: "Could not connect passed contours ( <name>: <i> ) ".
    Contour ConnectPassedContours(const qnToolShaft::PartsWithPositions& parts,
                                  const misc::qnstring& name) const;

    // The rest of a profile from the tip's end point e up to the shoulder
    // length: the line straight up without a shoulder definition, otherwise
    // the flute side, the neck to the shoulder radius and the shoulder. A tool
    // that is not a typed revolved tool is refused by the casting checker.
    Contour BuildUpperProfile(const Point& e, const qnTool& tool) const;
    void AddLineToShoulderLength(Contour& contour, double x, const qnTypedRevolvedTool& tool,
                                 const Point& p) const;
    // Below the shoulder base length: the line to (x, shoulder base length),
    // whose end is returned; otherwise p, and nothing is added.
    Point AddLineToShoulderBase(Contour& contour, double x, const qnTypedRevolvedTool& tool,
                                const Point& p) const;

protected:
    // The kind's builder; every kind's constructor calls it once.
    virtual void BuildProfile() = 0;

private:
    void BuildArborAndHolderContours();
    // The arbor or holder profile, empty for a mesh solid.
    Contour GetSolidPartProfile(const qnToolPartDefinition<double>& part, double height) const;
    void AppendStackedPart(Contour& result, const qnToolElementFlags& lower,
                           const qnToolElementFlags& upper) const;

    const qnRevolvedTool& m_tool;
    double m_chordTolerance;
    double m_profileTolerance;
    Contour m_arborContour;
    Contour m_holderContour;
};
} // namespace cadcam
