/*
 * Writes machining moves, stock, target and collision meshes and tools as text records, mostly a
 * keyword followed by values and closed by " ;". Move records first compare their start with the
 * last logged frame and insert a MOVE if they differ, so the log needs no start point in the cut
 * itself. Tools are written by visitors: one picks the record by tool family, a second writes the
 * solids of its parts, a third writes the lines and arcs of a contour. Output is guarded piece by
 * piece by WriterMutex, which is not recursive, so helpers that lock must be called while the lock
 * is free.
 */
#include <qnArdevalUtil/qnvNcLoggerUtil.h>

#include <qnArdevalUtil/qnvLogStream.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dGeometryVisitorParam.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnRevolvedTool.h>
#include <tools/qnToolPartDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>
#include <toolapprox/qnToolProfileContourExtractor.h>

#include <cmath>

namespace ArdevalUtil
{
namespace qnvNcLoggerUtil
{
namespace
{
using Lock = std::lock_guard<std::mutex>;

// Writes the values with a leading blank and no terminator, so the caller puts a keyword before
// and " ;" after. Takes no lock itself, which lets Move_Serialize call it while holding one.
void Fields(std::wostream& out, const Point& position, const Point& axis, float roll)
{
    out << L" X " << position.x << L" Y " << position.y << L" Z " << position.z << L" TX " << axis.x << L" TY "
        << axis.y << L" TZ " << axis.z << L" ROLL " << roll;
}

void FrameFields(std::wostream& out, const Frame& frame)
{
    Fields(out, frame.position, ToolAxis(frame), Roll(frame));
}

// The frame test of the collision meshes' placements: positions within a
// squared distance of 1e-12, quaternions equal component by component.
bool DiffersFromLast(const Frame& start, const Frame& last)
{
    return !MATH::IsSameFrame(start, last);
}

// Call this before taking WriterMutex: Move_Serialize locks it, and a second lock on the same
// thread would hang. The inserted record is a MOVE, whatever the kind of the move that follows.
void PositionIfNeeded(std::wostream& out, const Frame& start, const Frame& last)
{
    if (DiffersFromLast(start, last))
        Move_Serialize(out, start.position, ToolAxis(start), Roll(start), false, true);
}

// Refuses NaN only; an infinity passes.
void Guard(float value)
{
    if (std::isnan(value))
        throw misc::qnException(0, misc::qnstring(L"Attempted to write an invalid number to the NC log: ") +
                                       misc::FloatToString(value, 0));
}

// Checks the axis and roll as well as the position, because those derived values are what the
// record holds, not the quaternion.
void GuardFrame(const Frame& frame)
{
    const Point axis = ToolAxis(frame);
    for (float value : {frame.position.x, frame.position.y, frame.position.z, axis.x, axis.y, axis.z, Roll(frame)})
        Guard(value);
}

// Writes one contour element per visit and takes the lock for each, so whoever passes it to a
// contour must not hold WriterMutex. Shapes other than lines and arcs end in Unknown, which
// reports them to the debug output and adds nothing to the log.
template <typename T> class ElementWriter : public cadcam::qn2dGeometryConstVisitorParam<T>
{
public:
    ElementWriter(std::wostream& out, T offset)
        : cadcam::qn2dGeometryConstVisitorParam<T>([](const cadcam::qn2dGeometry<T>&) { Unknown(); }), m_out(out),
          m_offset(offset)
    {
    }
    using cadcam::qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const cadcam::qn2dLine<T>& line) override
    {
        const auto& s = line.GetStartPoint();
        const auto& e = line.GetEndPoint();
        Lock lock(WriterMutex());
        // Only y is shifted by the offset; x goes out as it is. The leading line feed puts each
        // element on a line of its own.
        m_out << L"\nline ps " << s.x << L" " << (s.y - m_offset) << L" " << L"pe " << e.x << L" "
              << (e.y - m_offset);
    }
    void Visit(const cadcam::qn2dArc<T>& arc) override
    {
        const auto& c = arc.GetCenter();
        Lock lock(WriterMutex());
        // Radius and angles do not depend on the offset, so only the center's y is shifted.
        m_out << L"\narc pc " << c.x << L" " << (c.y - m_offset) << L" " << L"ra " << arc.GetRadius() << L" "
              << L"astart " << arc.GetStartAngle() << L" " << L"asweep " << arc.GetSweepAngle();
    }

private:
    static void Unknown()
    {
        WriteUtilDebugLine(__FILE__, __LINE__,
                           L"qnvNcLogger::Contour_Serialize - Error: unknown shape within contour", L"");
    }
    std::wostream& m_out;
    // A copy made at construction: changing the caller's offset later does not move elements of
    // the same contour.
    T m_offset;
};

// The offset goes in as the y to subtract and comes out as this contour's top, so a following
// contour is written relative to it. A contour without a bounding box writes nothing and leaves
// the offset alone.
template <typename T> void WriteContour(std::wostream& out, const cadcam::qn2dContour<T>& contour, T& offset)
{
    const auto& box = contour.GetBoundingBox();
    if (!box.IsInitialized())
        return;
    ElementWriter<T> writer(out, offset);
    for (const auto& element : contour)
        element->AcceptVisitor(writer);
    // Taken from the unshifted box. A contour from y 0 to 20 sets 20, and one from 20 to 60 after
    // it is then written as 0 to 40 and sets 60.
    offset = box.max.y;
}

// A solid's text after its part word, and whether it counts as empty.
class SolidText : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    // Keeps references to the stream and the callback, so both must outlive this object.
    SolidText(std::wostream& out, const MeshSolidDumper& dump) : m_out(out), m_dump(dump) {}

    // Whether the solid has text; nothing is written.
    bool IsEmpty(const cadcam::qnSolidDefinition<double>& solid)
    {
        m_write = false;
        // Starts as true because the fallback visit changes nothing: a kind of solid not handled
        // here counts as empty and gets no part word.
        m_empty = true;
        solid.AcceptVisitor(*this);
        return m_empty;
    }
    void Write(const cadcam::qnSolidDefinition<double>& solid)
    {
        m_write = true;
        solid.AcceptVisitor(*this);
    }

    void Visit(const cadcam::qnWireSolidDefinition<double>& solid) override
    {
        m_empty = false;
        if (!m_write)
            return;
        Lock lock(WriterMutex());
        m_out << (solid.IsInfinite() != 0 ? L"WSOLID " : L"LSOLID ") << solid.GetDiameter() << L" "
              << solid.GetWireHeight() << L" ;\n";
    }
    // Counts as present but has no text, so its part word stands alone.
    void Visit(const cadcam::qnTurningSolidDefinition<double>&) override { m_empty = false; }
    void Visit(const cadcam::qnMeshSolidDefinition<double>& solid) override
    {
        // Set before the mesh is looked at, so a definition without a mesh still gets its part
        // word.
        m_empty = false;
        if (!m_write || !solid.GetMesh())
            return;
        // The callback runs before the lock is taken, so it may use WriterMutex itself. Only the
        // file name of the returned path is logged, without the directory.
        const misc::qnstring path = m_dump(*solid.GetMesh());
        Lock lock(WriterMutex());
        m_out << L"FILE " << FileNameOnly(path);
    }
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>& solid) override
    {
        // Emptiness goes by the bounding box, not by the number of contours.
        m_empty = !solid.GetPlanarBoundingBox().IsInitialized();
        if (!m_write || m_empty)
            return;
        double offset = 0.0;
        const std::vector<cadcam::qn2dContour<double>>& outlines = solid.GetPlanarProfile().contours;
        // Only the first contour is written, from offset 0, so its y values stay unshifted; the
        // rest of the profile does not appear in the log.
        WriteContour(m_out, outlines.empty() ? cadcam::qn2dContour<double>() : outlines.front(), offset);
    }
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>& solid) override
    {
        m_empty = solid.GetProfile().empty();
        if (!m_write || m_empty)
            return;
        double offset = 0.0;
        WriteContour(m_out, solid.GetProfile(), offset);
    }
    void Visit(const cadcam::qnSolidDefinition<double>&) override {}

private:
    std::wostream& m_out;
    const MeshSolidDumper& m_dump;
    bool m_write = false;
    bool m_empty = true;
};

// Adds the arbor, then the holder, each as its part word followed by its solid. Empty parts are
// skipped with their word.
void WriteParts(std::wostream& out, const cadcam::qnTool& tool, const MeshSolidDumper& dump)
{
    SolidText text(out, dump);
    for (int kind : {2, 3})
    {
        // The try is inside the loop, so a failing arbor does not keep the holder from being
        // written.
        try
        {
            const cadcam::qnToolPartDefinition<double>& part =
                kind == 2 ? static_cast<const cadcam::qnToolPartDefinition<double>&>(tool.GetArbor())
                          : static_cast<const cadcam::qnToolPartDefinition<double>&>(tool.GetHolder());
            const cadcam::qnSolidDefinition<double>& solid = part.GetSolidDefinition();
            if (text.IsEmpty(solid))
                continue;
            {
                // The inner block releases the lock before text.Write, which takes it again for
                // its own output.
                Lock lock(WriterMutex());
                out << L"\n" << PartKindName(kind);
            }
            text.Write(solid);
        }
        catch (const misc::qnException&)
        {
            // A part that cannot be read is left out; the rest of the tool stands.
        }
    }
}

void WriteLine(std::wostream& out, const wchar_t* text)
{
    Lock lock(WriterMutex());
    out << text;
}

// Chooses the record by the tool's family. Each visit writes in several locked pieces, so
// WriterMutex must be free on entry.
class ToolWriter : public cadcam::qnToolBranchVisitor
{
public:
    ToolWriter(std::wostream& out, const MeshSolidDumper& dump) : m_out(out), m_dump(dump) {}

    using cadcam::qnToolBranchVisitor::Visit;
    // Goes out as a line starting with '#' in place of a tool record, without a " ;" to close it.
    void Visit(const cadcam::qnGenericTool&) override { WriteLine(m_out, L"# Warning: generic tool not logged yet!\n"); }
    void Visit(const cadcam::qnSawingTool&) override { WriteLine(m_out, L"# Warning: saw not logged yet!\n"); }
    // A wire record is complete in one line: diameter, length and terminator, with no arbor or
    // holder.
    void Visit(const cadcam::qnWireTool& tool) override
    {
        Lock lock(WriterMutex());
        m_out << (tool.IsWire() ? L"WTOOL " : L"LTOOL ") << tool.GetWireDiameter() << L" " << tool.GetWireLength()
              << L" ;\n";
    }
    void Visit(const cadcam::qnExtrudedTool& tool) override
    {
        WriteLine(m_out, L"LATHETOOL GENERIC");
        // Different tool shapes are brought to one generic form here, so a single path can write
        // the cutting part. If the conversion yields nothing, the record still gets its parts and
        // its terminator.
        const misc::qnAutoPointer<cadcam::qnGenericExtrudedTool> generic = cadcam::ConvertToGenericExtrudedTool(tool);
        if (generic)
        {
            SolidText text(m_out, m_dump);
            const cadcam::qnSolidDefinition<double>& solid = generic->GetCuttingPart().GetSolidDefinition();
            if (!text.IsEmpty(solid))
            {
                WriteLine(m_out, L"\nCUTTING");
                text.Write(solid);
            }
        }
        WriteParts(m_out, tool, m_dump);
        WriteLine(m_out, L" ;\n");
    }
    void Visit(const cadcam::qnRevolvedTool& tool) override
    {
        WriteLine(m_out, L"GENERICTOOL");
        const cadcam::qnToolProfileContourExtractor extractor(tool);
        // Lives outside the loop on purpose: after the flute it holds the flute's top, so the
        // shaft is written relative to that. Swapping the order of the two kinds would change the
        // numbers.
        double offset = 0.0;
        for (int kind : {0, 1})
        {
            // Created anew in each pass, so only one of flute and shaft is set here.
            cadcam::qnToolElementFlags flags;
            (kind == 0 ? flags.flute : flags.shaft) = true;
            const misc::qnAutoPointer<cadcam::qn2dContour<double>> profile = extractor.GetProfileContour(flags, false);
            // A missing section gets no heading and leaves the offset as it was; without a flute
            // the shaft is written from offset 0.
            if (!profile || profile->empty())
                continue;
            WriteLine(m_out, kind == 0 ? L"\nCUTTING" : L"\nNONCUTTING");
            WriteContour(m_out, *profile, offset);
        }
        WriteParts(m_out, tool, m_dump);
        WriteLine(m_out, L" ;\n");
    }

private:
    std::wostream& m_out;
    const MeshSolidDumper& m_dump;
};

// One list of tool classes, expanded once per entry with the macro given as X. A class added here
// gets its naming override in ClassNamer without further edits; each line but the last needs its
// trailing backslash.
#define QN_NC_TOOL_CLASSES(X)                                                                                  \
    X(qnOpticDiamondTool)                                                                                      \
    X(qnGenericTool)                                                                                           \
    X(qnDiamondTurningTool)                                                                                    \
    X(qnGrooveTurningTool)                                                                                     \
    X(qnHexagonalTurningTool)                                                                                  \
    X(qnOctagonalTurningTool)                                                                                  \
    X(qnRoundTurningTool)                                                                                      \
    X(qnPentagonalTurningTool)                                                                                 \
    X(qnSquareTurningTool)                                                                                     \
    X(qnParallelogramTurningTool)                                                                              \
    X(qnTriangleTurningTool)                                                                                   \
    X(qnChainSawTool)                                                                                          \
    X(qnGenericSawingTool)                                                                                     \
    X(qnWireTool)                                                                                              \
    X(qnGenericExtrudedTool)                                                                                   \
    X(qnGenericRevolvedTool)                                                                                   \
    X(qnConvexTipMill)                                                                                         \
    X(qnBarrelAdvancedMill)                                                                                    \
    X(qnBarrelMill)                                                                                            \
    X(qnTapRH)                                                                                                 \
    X(qnTapLH)                                                                                                 \
    X(qnTaperMill)                                                                                             \
    X(qnSpotDrill)                                                                                             \
    X(qnSpherMill)                                                                                             \
    X(qnSlotMill)                                                                                              \
    X(qnReamer)                                                                                                \
    X(qnRadMill)                                                                                               \
    X(qnLolMill)                                                                                               \
    X(qnFaceMill)                                                                                              \
    X(qnEndMill)                                                                                               \
    X(qnDrill)                                                                                                 \
    X(qnDoveMill)                                                                                              \
    X(qnCtrDrill)                                                                                              \
    X(qnCSink)                                                                                                 \
    X(qnCntrBore)                                                                                              \
    X(qnChamferMill)                                                                                           \
    X(qnBullMill)                                                                                              \
    X(qnBoreBar)

// The class name by the visitor's slot: stable on every platform.
class ClassNamer : public cadcam::qnToolVisitor
{
public:
    using cadcam::qnToolVisitor::Visit;
// #Class turns the identifier into text that the compiler joins to the prefix, so qnDrill yields
// "class cadcam::qnDrill". The name is fixed in the source and does not rely on what typeid
// prints.
#define QN_NC_NAME_SLOT(Class)                                                                                 \
    void Visit(const cadcam::Class&) override { name = L"class cadcam::" #Class; }
    QN_NC_TOOL_CLASSES(QN_NC_NAME_SLOT)
#undef QN_NC_NAME_SLOT
    void Visit(const cadcam::qnTool&) override { name = L"class cadcam::qnTool"; }
    void Default(const cadcam::qnTool&) override { name = L"class cadcam::qnTool"; }
    // Points to string literals, so the pointer stays valid after the namer is gone.
    const wchar_t* name = L"class cadcam::qnTool";
};
} // namespace

// One mutex for all streams, created on first use. It is public so that callers can guard their
// own output with it, but they must release it before calling a function here that locks.
std::mutex& WriterMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Turns the z unit vector by the frame's orientation; an identity orientation gives (0, 0, 1).
Point ToolAxis(const Frame& frame)
{
    return MATH::Quaternion<float>::Rotate(frame.orientation, Point(0.0f, 0.0f, 1.0f));
}

float Roll(const Frame& frame)
{
    return MATH::Quaternion<float>::GetAngleAroundZ(frame.orientation);
}

void Move_Serialize(std::wostream& out, const Point& position, const Point& axis, float roll, bool rapid,
                    bool positioning)
{
    Lock lock(WriterMutex());
    // Positioning wins over rapid: with both set, the record is a MOVE.
    out << (positioning ? L"MOVE " : rapid ? L"RAPID " : L"CUT ");
    Fields(out, position, axis, roll);
    out << L" ;\n";
}

// Both frames are checked before anything is written, so a NaN in either leaves no trace of this
// move in the log. The frame in last has to be the one where the log stands; it is not updated
// here.
void LinearCut_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last, bool rapid)
{
    GuardFrame(start);
    GuardFrame(end);
    PositionIfNeeded(out, start, last);
    Move_Serialize(out, end.position, ToolAxis(end), Roll(end), rapid, false);
}

// Describes the arc by end point, center and normal. The start is not part of the record, so it
// has to be in the log already, either as the last frame or through the inserted MOVE.
void ArcCC_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last,
                     const Point& centre, const Point& normal, bool rapid)
{
    PositionIfNeeded(out, start, last);
    const Point axis = ToolAxis(end);
    Lock lock(WriterMutex());
    out << L"ARCCC " << (rapid ? L" RAPID" : L"") << L" X " << end.position.x << L" Y " << end.position.y << L" Z "
        << end.position.z << L" CX " << centre.x << L" CY " << centre.y << L" CZ " << centre.z << L" TX " << axis.x
        << L" TY " << axis.y << L" TZ " << axis.z << L" NX " << normal.x << L" NY " << normal.y << L" NZ "
        << normal.z << L" ROLL " << Roll(end) << L" ;\n";
}

// Describes the arc by sweep angle and changes in height and radius instead of an end point, so
// sweeps of more than one turn can be expressed. Tool axis and roll are not in the record; they
// come from the frame logged before it.
void ArcCut_Serialize(std::wostream& out, const Frame& start, float sweep, float heightChange, float radiusChange,
                      const Frame& last, const Point& centre, const Point& normal, bool rapid)
{
    PositionIfNeeded(out, start, last);
    for (float value : {centre.x, centre.y, centre.z, normal.x, normal.y, normal.z, sweep, heightChange, radiusChange})
        Guard(value);
    Lock lock(WriterMutex());
    out << L"ARCCUT " << (rapid ? L" RAPID" : L"") << L" CX " << centre.x << L" CY " << centre.y << L" CZ "
        << centre.z << L" NX " << normal.x << L" NY " << normal.y << L" NZ " << normal.z << L" SWEEP " << sweep
        << L" HCHANGE " << heightChange << L" RCHANGE " << radiusChange << L" ;\n";
}

void Thread_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last, float pitch,
                      float offset, bool rapid)
{
    PositionIfNeeded(out, start, last);
    Lock lock(WriterMutex());
    // The frame is the end of the thread; pitch and offset follow it under their own keywords.
    out << (rapid ? L"THREAD RAPID " : L"THREAD ");
    FrameFields(out, end);
    out << L" THREADPITCH " << pitch << L" THREADOFFSET " << offset << L" ;\n";
}

// Writes its own MOVE instead of using PositionIfNeeded, because both records here carry an extra
// " A 0" before the terminator.
void GrindingThread_Serialize(std::wostream& out, const Frame& start, const Frame& end, const Frame& last)
{
    if (DiffersFromLast(start, last))
    {
        out << L"MOVE ";
        FrameFields(out, start);
        out << L" A 0 ;\n";
    }
    Lock lock(WriterMutex());
    out << L"THREAD ";
    FrameFields(out, end);
    out << L" A 0 ;\n";
}

void Stock_Serialize(std::wostream& out, const Point& first, const Point& second)
{
    Lock lock(WriterMutex());
    out << L"STOCK " << first.x << L" " << first.y << L" " << first.z << L" " << second.x << L" " << second.y
        << L" " << second.z << L" ;\n";
}

// Height and radius come before the base point and the axis in the record, the same order as the
// parameters.
void StockCylinder_Serialize(std::wostream& out, float height, float radius, const Point& base, const Point& axis)
{
    Lock lock(WriterMutex());
    out << L"STOCKCYLINDER " << height << L" " << radius << L" " << base.x << L" " << base.y << L" " << base.z
        << L" " << axis.x << L" " << axis.y << L" " << axis.z << L" " << L" ;\n";
}

// Drops the directory, so the record does not depend on where the stock file lies. The combine and
// subtract records below keep the path as given.
void StockFile_Serialize(std::wostream& out, const misc::qnstring& path)
{
    Lock lock(WriterMutex());
    out << L"STOCKFILE " << FileNameOnly(path) << L" ;\n";
}

void StockProfile_Serialize(std::wostream& out, std::int32_t axis, const cadcam::qn2dContour<float>& profile)
{
    {
        // Held only for the heading, in a block of its own, since WriteContour locks for each
        // element. The terminator then takes the lock again.
        Lock lock(WriterMutex());
        // An axis other than 0, 1 or 2 leaves the letter out but still writes the profile.
        out << L"STOCKPROFILE " << (axis == 0 ? L"X" : axis == 1 ? L"Y" : axis == 2 ? L"Z" : L"");
    }
    // Starting at 0 keeps the profile's y values as they are; the updated offset is not used
    // afterwards.
    float offset = 0.0f;
    WriteContour(out, profile, offset);
    Lock lock(WriterMutex());
    out << L" ;\n";
}

void TargetFile_Serialize(std::wostream& out, const misc::qnstring& path, float gougeTolerance,
                          float excessTolerance, const float (&colour)[4])
{
    out << L"TARGETFILE " << FileNameOnly(path);
    for (float value : {gougeTolerance, excessTolerance, colour[0], colour[1], colour[2], colour[3]})
        out << L" " << misc::FloatToString(value, 0);
    out << L" ;\n";
}

void CombineFile_Serialize(std::wostream& out, const misc::qnstring& path)
{
    Lock lock(WriterMutex());
    out << L"COMBINEFILE " << path << L" ;\n";
}

void SubtractFile_Serialize(std::wostream& out, const misc::qnstring& path)
{
    Lock lock(WriterMutex());
    out << L"SUBTRACTFILE " << path << L" ;\n";
}

void AddCollisionMesh_Serialize(std::wostream& out, const misc::qnstring& path)
{
    out << L"ADDCOLLISIONMESH " << path << L" \n";
}

void MoveCollisionMesh_Serialize(std::wostream& out, const Frame& frame)
{
    out << L"MOVECOLLISIONMESH ";
    FrameFields(out, frame);
    out << L" ;\n";
}

void CollisionMeshSafety_Serialize(std::wostream& out, float distance)
{
    out << L"COLLISIONMESHSAFETY " << misc::FloatToString(distance, 0) << L" ;\n";
}

void TurningSpindleMode_Serialize(std::wostream& out, std::int32_t mode)
{
    Lock lock(WriterMutex());
    out << L"SETTURNINGSPINDLEMODE " << mode << L" ;\n";
}

// For several contours in a row, pass the same offset variable each time: each call shifts by the
// top of the contour before and stores its own top.
void Contour_Serialize(std::wostream& out, const cadcam::qn2dContour<float>& contour, float& offset)
{
    WriteContour(out, contour, offset);
}

void Contour_Serialize(std::wostream& out, const cadcam::qn2dContour<double>& contour, double& offset)
{
    WriteContour(out, contour, offset);
}

// The family visitor does all the writing. The callback is held by reference only during this
// call, and it is used just for parts given as meshes.
void Tool_Serialize(std::wostream& out, const cadcam::qnTool& tool, const MeshSolidDumper& dumpMeshSolid)
{
    ToolWriter writer(out, dumpMeshSolid);
    tool.AcceptBranchVisitor(writer);
}

// The visitor overwrites the preset name; a class that reaches only the fallback is reported as
// "class cadcam::qnTool".
misc::qnstring ToolClassName(const cadcam::qnTool& tool)
{
    ClassNamer namer;
    tool.AcceptVisitor(namer);
    return misc::qnstring(namer.name);
}

// WriteParts uses 2 and 3 from here as the words in the log. The tool visitors write the words for
// 0 and 1 as literals, so a change to those has to be made in both places.
const wchar_t* PartKindName(int kind)
{
    switch (kind)
    {
    case 0:
        return L"CUTTING";
    case 1:
        return L"NONCUTTING";
    case 2:
        return L"ARBOR";
    case 3:
        return L"HOLDER";
    default:
        return L"unknown";
    }
}

// Keeps the extension, so "dir/part.stl" becomes "part.stl".
misc::qnstring FileNameOnly(const misc::qnstring& path)
{
    const qnFileName name(path);
    return name.GetNameWithExtension();
}
} // namespace qnvNcLoggerUtil
} // namespace ArdevalUtil
