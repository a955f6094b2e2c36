/*
 * Writes a readable text dump of a cutting tool. The tool's double dispatch selects a Visit
 * overload, which writes the class name, the values particular to that kind and the common
 * lengths, and for kinds other than the wire tool goes on to the holder and arbor. Those two are
 * dispatched again by the type of their solid, and extruded solids pass their contours to a
 * further visitor. All of this writes to the one stream in m_out, so the order of calls is the
 * order of the text. NameToolKind stands apart and just returns a short name for a tool's kind.
 */
#include <qnArdevalCore/engine/qnToolLoggerVisitor.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <mesh/qnTMesh.h>
#include <tools/qnArcProfileMills.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolPartDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>

#include <misc/qnException.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace cadcam
{
namespace
{
std::string Fixed(double value)
{
    char text[64];
    // Writes six decimals, so 12.5 becomes "12.500000". Very large values are cut to the 63
    // characters that fit rather than overrunning the buffer.
    std::snprintf(text, sizeof(text), "%f", value);
    return text;
}

// Formats labelled lines for the other classes here. It holds a reference to the caller's stream
// pointer, which must therefore outlive it. Labels bring their own padding and equals sign; Value,
// Int and Bool add the line end, whereas Text writes just what it is given.
class Writer
{
public:
    explicit Writer(misc::qnTxtOutputStreamPtr& out) : m_out(out) {}
    void Text(const std::string& text) { m_out.WriteNarrowText(text.c_str()); }
    void Value(const char* label, double value) { Text(label + Fixed(value) + "\n"); }
    void Int(const char* label, long long value) { Text(label + std::to_string(value) + "\n"); }
    void Bool(const char* label, bool value) { Text(std::string(label) + (value ? "true" : "false") + "\n"); }
    void CornerType(int type)
    {
        const char* names[] = {"none  ", "corner", "full  "};
        // The range test guards the array access: type 1 writes "corner", while 7 or -1 leaves the
        // name empty and still ends the line.
        Text(std::string("GetCornerRadiusType = ") + (type >= 0 && type <= 2 ? names[type] : "") + "\n");
    }
    void Point(const qnTPoint2d<double>& point)
    {
        Text("class cadcam::qnTPoint2d\n");
        Value("x                  = ", point.x);
        Value("y                  = ", point.y);
    }
    // Width, height and diagonal are worked out here from the two corners. A box from (0,0) to
    // (3,4) gives 3, 4 and 5 and is no line; one from (0,0) to (3,0) has height 0 and is reported
    // as a line.
    void Box(const qn2dBoundingBox<double>& box)
    {
        const double width = box.max.x - box.min.x;
        const double height = box.max.y - box.min.y;
        Text("class cadcam::qn2dBoundingBox\n");
        Text("GetBottomLeftCorner = ");
        Point(box.min);
        Text("GetTopRightCorner   = ");
        Point(box.max);
        Value("GetWidth            = ", width);
        Value("GetHeight           = ", height);
        Value("GetDiagonalLength   = ", std::sqrt(width * width + height * height));
        Bool("IsLine              = ", width == 0.0 || height == 0.0);
        Value("GetMinX             = ", box.min.x);
        Value("GetMinY             = ", box.min.y);
        Value("GetMaxX             = ", box.max.x);
        Value("GetMaxY             = ", box.max.y);
        Bool("IsInitialized       = ", box.IsInitialized());
    }
    // Same four values as CommonNarrow, with labels padded two columns wider so that they align
    // with longer ones such as GetCornerRadius.
    void CommonWide(const qnRevolvedTool& tool)
    {
        Value("GetShoulderLength   = ", tool.GetShoulderLength());
        Value("GetToolDiameter     = ", tool.GetToolDiameter());
        Value("GetOverallLength    = ", tool.GetOverallLength());
        Value("GetFluteLength      = ", tool.GetFluteLength());
    }
    // The diameter is read through qnRevolvedTool, so it comes in as a separate pointer. Callers
    // whose tool is not handled as a revolved one pass null, and the diameter line is then left
    // out.
    void CommonNarrow(const qnTool& tool, const qnRevolvedTool* revolved)
    {
        Value("GetShoulderLength = ", tool.GetShoulderLength());
        if (revolved != nullptr)
            Value("GetToolDiameter   = ", revolved->GetToolDiameter());
        Value("GetOverallLength  = ", tool.GetOverallLength());
        Value("GetFluteLength    = ", tool.GetFluteLength());
    }

private:
    misc::qnTxtOutputStreamPtr& m_out;
};

// Dumps the geometry of an extruded profile. Lines and arcs are written in full, while several
// other shapes get a placeholder text. The Writer is held by reference and must live as long as
// the dump.
class ContourDump : public qn2dGeometryConstVisitor<double>
{
public:
    explicit ContourDump(Writer& write) : m_write(write) {}
    void Visit(const qn2dCurve<double>&) override { m_write.Text("qn2dCurve (not implemented)"); }
    void Visit(const qn2dPolyLine<double>&) override { m_write.Text("qn2dPolyLine (not implemented)"); }
    void Visit(const qn2dClosedContour<double>&) override
    {
        m_write.Text("qn2dClosedContour (not implemented)");
    }
    void Visit(const qn2dPoint<double>&) override { m_write.Text("qn2dPoint (not implemented)"); }
    void Visit(const qn2dContour<double>& contour) override
    {
        m_write.Text("class cadcam::qn2dContour\n");
        // Each element calls back into this same visitor, so lines and arcs land in their own
        // overloads, and the text appears in contour order between the start and end markers.
        for (const auto& element : contour)
            element->AcceptVisitor(*this);
        m_write.Text("class cadcam::qn2dContour end\n");
    }
    void Visit(const qn2dLine<double>& line) override
    {
        m_write.Text("class cadcam::qn2dLine\n");
        m_write.Text("GetStartPoint  = ");
        m_write.Point(line.GetStartPoint());
        m_write.Text("GetEndPoint    = ");
        m_write.Point(line.GetEndPoint());
        m_write.Value("GetLength      = ", line.GetLength());
        m_write.Text("GetBoundingBox = ");
        m_write.Box(line.GetBoundingBox());
    }
    // Arcs get neither a length nor a bounding box, unlike lines. The angles are written as the
    // arc returns them, with no unit conversion.
    void Visit(const qn2dArc<double>& arc) override
    {
        m_write.Text("class cadcam::qn2dArc\n");
        m_write.Text("GetCenter     = ");
        m_write.Point(arc.GetCenter());
        m_write.Value("GetRadius     = ", arc.GetRadius());
        m_write.Value("GetStartAngle = ", arc.GetStartAngle());
        m_write.Value("GetSweepAngle = ", arc.GetSweepAngle());
    }

private:
    Writer& m_write;
};

// Records a name for the branch of the tool hierarchy that the dispatch arrives at. The using
// declaration keeps the base class's other Visit overloads visible, which the overrides here would
// otherwise hide. The two empty overrides leave the initial "unknown" in place.
class KindNamer : public qnToolBranchVisitor
{
public:
    using qnToolBranchVisitor::Visit;
    void Visit(const qnOpticDiamondTool&) override { name = "optic diamond tool"; }
    void Visit(const qnGenericTool&) override { name = "generic"; }
    void Visit(const qnSawingTool&) override { name = "sawing"; }
    // One class covers two kinds, so the tool itself has to be asked which it is.
    void Visit(const qnWireTool& tool) override { name = tool.IsWire() ? "wire" : "laser(wire)"; }
    void Visit(const qnExtrudedTool&) override { name = "extruded"; }
    void Visit(const qnRevolvedTool&) override { name = "revolved"; }
    void Visit(const qnTool&) override {}
    void Default(const qnTool&) override {}
    const char* name = "unknown";
};
} // namespace

// Writes one tool part, with the prefix telling holder lines from arbor lines. It keeps its own
// copy of the prefix and its own Writer, so one object serves one part.
class qnToolLoggerVisitor::SolidDispatcher : public qnSolidDefinitionVisitorGetter<double>
{
public:
    SolidDispatcher(const char* prefix, misc::qnTxtOutputStreamPtr& out) : m_prefix(prefix), m_write(out) {}

    void Visit(const qnWireSolidDefinition<double>& solid) override
    {
        m_write.Text(m_prefix + " WireSolid\n");
        m_write.Value((m_prefix + " wire diameter = ").c_str(), solid.GetDiameter());
        m_write.Value((m_prefix + " wire length = ").c_str(), solid.GetWireHeight());
        m_write.Bool((m_prefix + " infinite length = ").c_str(), solid.IsInfinite() != 0);
    }
    void Visit(const qnTurningSolidDefinition<double>&) override
    {
        m_write.Text(m_prefix + "TurningSolid\n");
    }
    void Visit(const qnMeshSolidDefinition<double>& solid) override
    {
        const auto& mesh = solid.GetMesh();
        m_write.Text(m_prefix + " MeshSolid\n");
        // A solid without a mesh is not an error: both counts are then written as 0.
        m_write.Int((m_prefix + " Points = ").c_str(),
                    mesh ? static_cast<long long>(mesh->GetNumberOfPoints()) : 0);
        m_write.Int((m_prefix + " Triangles = ").c_str(),
                    mesh ? static_cast<long long>(mesh->GetNumberOfTriangles()) : 0);
    }
    void Visit(const qnExtrudedSolidDefinition<double>& solid) override
    {
        m_write.Text(m_prefix + " ExtrudedSolid\n");
        ContourDump dump(m_write);
        // Visit is called directly because the element type is already known here; the contour's
        // elements still go through AcceptVisitor.
        for (const qn2dContour<double>& contour : solid.GetPlanarProfile().contours)
            dump.Visit(contour);
    }
    void Visit(const qnRevolvedSolidDefinition<double>& solid) override
    {
        m_write.Text(m_prefix + " RevolvedSolid\n");
        const qn2dPolyLine<double> profile = solid.GetPolyline();
        // One line per profile point: the point (10, 2.5) of a holder becomes "HOLDER X=10.000000
        // Y=2.500000".
        for (const auto& point : profile.GetPoints())
            m_write.Text(m_prefix + " X=" + Fixed(point.x) + " Y=" + Fixed(point.y) + "\n");
    }
    void Visit(const qnSolidDefinition<double>&) override
    {
        // A solid type that ends up in this general overload stops the dump with an exception.
        // Text written before it, such as the tool's own values, has already gone to the stream.
        throw misc::qnException(0, misc::qnstring(L"Unknown solid-type in LogHolderAndArbor!"));
    }

private:
    std::string m_prefix;
    Writer m_write;
};

// The holder comes first, then the arbor. Each accepts its own dispatcher, so the two may have
// different solid types.
void qnToolLoggerVisitor::LogHolderAndArbor(const qnTool& tool)
{
    SolidDispatcher holder("HOLDER", m_out);
    tool.GetHolder().GetSolidDefinition().AcceptVisitor(holder);
    SolidDispatcher arbor("ARBOR", m_out);
    tool.GetArbor().GetSolidDefinition().AcceptVisitor(arbor);
}

// Written by hand rather than through the macros below, because a wire tool gets neither the
// common lengths nor a holder and arbor section.
void qnToolLoggerVisitor::Visit(const qnWireTool& tool)
{
    Writer write(m_out);
    write.Text("class cadcam::qnWireTool\n");
    write.Value("GetWireDiameter = ", tool.GetWireDiameter());
    write.Value("GetWireLength = ", tool.GetWireLength());
}

// Defines one Visit overload. #Class turns the class name into text, and Extra is pasted in as
// statements that may use the local names write and tool. Semicolons can separate several
// statements within Extra, since just commas outside parentheses split macro arguments. Passing
// &tool for the diameter requires Class to derive from qnRevolvedTool.
#define QN_LOG_NARROW(Class, Extra)                                                                          \
    void qnToolLoggerVisitor::Visit(const Class& tool)                                                       \
    {                                                                                                        \
        Writer write(m_out);                                                                                 \
        write.Text("class cadcam::" #Class "\n");                                                            \
        Extra;                                                                                               \
        write.CommonNarrow(tool, &tool);                                                                     \
        LogHolderAndArbor(tool);                                                                             \
    }
// Differs from QN_LOG_NARROW in the label width alone. The labels in Extra should be padded to
// match, or the equals signs no longer line up.
#define QN_LOG_WIDE(Class, Extra)                                                                            \
    void qnToolLoggerVisitor::Visit(const Class& tool)                                                       \
    {                                                                                                        \
        Writer write(m_out);                                                                                 \
        write.Text("class cadcam::" #Class "\n");                                                            \
        Extra;                                                                                               \
        write.CommonWide(tool);                                                                              \
        LogHolderAndArbor(tool);                                                                             \
    }
// Expands to two statements and leaves off the last semicolon, which the place of use supplies. It
// relies on write and tool being in scope, so it works just inside the logging macros.
#define QN_CORNER                                                                                            \
    write.Value("GetCornerRadius     = ", tool.GetCornerRadius());                                           \
    write.CornerType(tool.GetCornerRadiusType())
#define QN_TAPER write.Value("GetTaperAngle       = ", tool.GetTaperAngle())
#define QN_TIP write.Value("GetTipAngle         = ", tool.GetTipAngle())

// The order inside Extra is the order of the output. qnDrill, for example, writes its class name,
// tip angle, shoulder length, diameter, overall length and flute length, then holder and arbor.
// The kinds that put the taper angle between corner radius and corner type spell these calls out,
// because QN_CORNER would write the two together. A plain (void)0 fills Extra where a kind has
// nothing to add.
QN_LOG_NARROW(qnEndMill, (void)0)
QN_LOG_NARROW(qnCntrBore, (void)0)
QN_LOG_NARROW(qnReamer, (void)0)
QN_LOG_NARROW(qnGenericRevolvedTool, (void)0)
QN_LOG_NARROW(qnDrill, write.Value("GetTipAngle       = ", tool.GetTipAngle()))
QN_LOG_NARROW(qnSpotDrill, write.Value("GetTipAngle       = ", tool.GetTipAngle()))
QN_LOG_NARROW(qnCtrDrill, write.Value("GetTipAngle       = ", tool.GetTipAngle());
              write.Value("GetShoulderAngle  = ", tool.GetShoulderAngle()))
QN_LOG_WIDE(qnBullMill, QN_CORNER)
QN_LOG_WIDE(qnLolMill, QN_CORNER)
QN_LOG_WIDE(qnRadMill, QN_CORNER)
QN_LOG_WIDE(qnSlotMill, QN_CORNER)
QN_LOG_WIDE(qnSpherMill, QN_CORNER)
QN_LOG_WIDE(qnCSink, QN_CORNER; QN_TIP)
QN_LOG_WIDE(qnChamferMill, QN_CORNER; QN_TAPER;
            write.Value("GetOutsideDiameter  = ", tool.GetOutsideDiameter()))
QN_LOG_WIDE(qnConvexTipMill, QN_CORNER; write.Value("GetConvexTipRadius  = ", tool.GetConvexTipRadius()))
QN_LOG_WIDE(qnTapRH, QN_CORNER; QN_TIP; write.Int("GetThreadsNumber    = ", tool.GetThreadsNumber()))
QN_LOG_WIDE(qnTapLH, QN_CORNER; QN_TIP; write.Int("GetThreadsNumber    = ", tool.GetThreadsNumber()))
QN_LOG_WIDE(qnBoreBar, write.Value("GetCornerRadius     = ", tool.GetCornerRadius()); QN_TAPER;
            write.CornerType(tool.GetCornerRadiusType()))
QN_LOG_WIDE(qnDoveMill, write.Value("GetCornerRadius     = ", tool.GetCornerRadius()); QN_TAPER;
            write.CornerType(tool.GetCornerRadiusType()))
QN_LOG_WIDE(qnTaperMill, write.Value("GetCornerRadius     = ", tool.GetCornerRadius()); QN_TAPER;
            write.CornerType(tool.GetCornerRadiusType()))
QN_LOG_WIDE(qnFaceMill, write.Value("GetCornerRadius     = ", tool.GetCornerRadius());
            write.Value("GetOutsideDiameter  = ", tool.GetOutsideDiameter()); QN_TAPER;
            write.CornerType(tool.GetCornerRadiusType()))
QN_LOG_WIDE(qnBarrelAdvancedMill, QN_CORNER; write.Value("GetUpperDiameter    = ", tool.GetUpperDiameter());
            write.Value("GetProfileRadius    = ", tool.GetProfileRadius());
            write.Value("GetReferenceDiameter = ", tool.GetReferenceDiameter());
            write.Value("GetAxialDistance    = ", tool.GetAxialDistance());
            write.Value("GetRadialDistance   = ", tool.GetRadialDistance()))
QN_LOG_WIDE(
    qnBarrelMill, QN_CORNER; write.Value("GetUpperDiameter    = ", tool.GetUpperDiameter());
    write.Value("GetProfileRadius    = ", tool.GetProfileRadius());
    write.Value("GetH1               = ", tool.GetH1()); write.Value("GetH2               = ", tool.GetH2());
    write.Value("GetR1               = ", tool.GetR1()); write.Value("GetR2               = ", tool.GetR2());
    write.Value("GetD2               = ", tool.GetD2()); write.Value("GetD3               = ", tool.GetD3());
    write.Value("GetHU               = ", tool.GetHU()); write.Value("GetHL               = ", tool.GetHL()))

void qnToolLoggerVisitor::Visit(const qnGenericExtrudedTool& tool)
{
    Writer write(m_out);
    write.Text("class cadcam::qnGenericExtrudedTool\n");
    // Null leaves the diameter line out, as an extruded tool is not passed on as a revolved one.
    write.CommonNarrow(tool, nullptr);
    LogHolderAndArbor(tool);
}

// Handles a tool known just as the base type: the class line reads qnTool whatever the real type
// is, and no diameter is written.
void qnToolLoggerVisitor::Visit(const qnTool& tool)
{
    Writer write(m_out);
    write.Text("class cadcam::qnTool\n");
    write.CommonNarrow(tool, nullptr);
    LogHolderAndArbor(tool);
}

void qnToolLoggerVisitor::Default(const qnTool&)
{
    // Fails loudly, so that a tool kind without its own output is noticed instead of leaving a gap
    // in the log.
    throw misc::qnException(0, misc::qnstring(L"qnToolLoggerVisitor: Not implemented!"));
}

const char* NameToolKind(const qnTool* tool)
{
    // A null tool is a valid argument and gets a name of its own, distinct from the "unknown" of a
    // tool that no branch claims.
    if (tool == nullptr)
        return "NULL";
    KindNamer namer;
    tool->AcceptBranchVisitor(namer);
    // The names are string literals, so the returned pointer stays valid after namer is gone and
    // the caller must not free it.
    return namer.name;
}
} // namespace cadcam
