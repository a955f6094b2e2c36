/*
 * Serialises cutting tools, their parts and their solid shapes to a binary output stream as a flat
 * sequence of values. The three public write methods create a short-lived visitor on the stack,
 * let the object dispatch to the matching overload, and return the stream. Visitors hold no data
 * of their own beyond a pointer to the writer, so nested records land inline at the current stream
 * position. A tool record calls back into the writer for its solids and parts, and a part record
 * does the same for its solid. Field names are not written, so the order of the calls is itself
 * the format.
 */
#include "moves/qnBinTools.h"

#include "moves/qnBinFileVersions.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <tools/qnArcProfileMills.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>
#include <tools/qnGenericRevolvedTool.h>
#include <tools/qnGenericSawingTool.h>
#include <tools/qnGenericTool.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnOpticDiamondTool.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireSolidDefinition.h>
#include <tools/qnWireTool.h>

namespace cadcam
{
// Writes one solid: units and kind first through Begin, then fields that depend on the kind. As a
// nested class it can reach the writer's private m_basic and m_helper, so plain values and
// contours or meshes go through the same writer.
class qnBOTools::qnBinSolidDefinition : public qnSolidDefinitionVisitorGetter<double>
{
public:
    explicit qnBinSolidDefinition(qnBOTools* writer) : m_writer(writer) {}

    void Visit(const qnWireSolidDefinition<double>& solid) override
    {
        Begin(solid, bintool::kWireSolid);
        Basic().WriteDouble(solid.GetDiameter());
        Basic().WriteDouble(solid.GetWireHeight());
        Basic().WriteBool(solid.IsInfinite() != 0);
    }
    void Visit(const qnTurningSolidDefinition<double>& solid) override
    {
        Begin(solid, bintool::kTurningSolid);
        const qnTurningSolidRecord& r = solid.GetRecord();
        // Four integers come first, then ten doubles, with no count before either group.
        // Reordering, adding or dropping an entry shifts everything that follows in the stream.
        for (std::int32_t value : {r.insertType, r.type, r.shank, r.hand})
            Basic().WriteInt(value);
        for (double value : {r.height, r.a, r.b, r.c, r.d, r.e, r.f, r.g, r.h, r.i})
            Basic().WriteDouble(value);
    }
    void Visit(const qnMeshSolidDefinition<double>& solid) override
    {
        Begin(solid, bintool::kMeshSolid);
        // The mesh goes through the shared m_helper, which was given the mesh id counters at
        // construction, rather than through a helper made for this solid.
        m_writer->m_helper.WriteMesh(solid.GetMesh());
    }
    void Visit(const qnExtrudedSolidDefinition<double>& solid) override
    {
        Begin(solid, bintool::kExtrudedSolid);
        const qnPlanarProfile& profile = solid.GetPlanarProfile();
        // The contour count precedes the contours because nothing marks their end. A profile with
        // two contours gives 2, contour, contour, then the offset; an empty profile gives 0 and
        // goes straight to the offset.
        Basic().WriteUInt64(profile.contours.size());
        for (const qn2dContour<double>& contour : profile.contours)
            m_writer->m_helper.WriteContour(contour);
        Basic().WriteDouble(profile.offset);
        // Two points close the record, three doubles each: the position of the profile normal,
        // then the position of the extrusion data. Nothing but their order tells them apart.
        WritePoint(profile.normal.GetPosition());
        WritePoint(solid.GetExtrusionData().GetPosition());
    }
    void Visit(const qnRevolvedSolidDefinition<double>& solid) override
    {
        Begin(solid, bintool::kRevolvedSolid);
        m_writer->m_helper.WriteContour(solid.GetProfile());
    }
    // Fallback for a solid that dispatches through the base type. It throws before Begin, so no
    // units or kind are written for this solid, but whatever an enclosing tool or part already
    // wrote stays in the stream.
    void Visit(const qnSolidDefinition<double>&) override
    {
        throw qncadcamException(kUnknownSolidDefinition);
    }

private:
    misc::qnBOBasicTypes& Basic() { return m_writer->m_basic; }
    void Begin(const qnSolidDefinition<double>& solid, std::int32_t kind)
    {
        // Units come before the kind here, whereas the tool visitor's Begin puts the type id
        // before the units.
        Basic().WriteInt(static_cast<std::int32_t>(solid.GetUnits()));
        Basic().WriteInt(kind);
    }
    void WritePoint(const qnTPoint3d<double>& p)
    {
        Basic().WriteDouble(p.x);
        Basic().WriteDouble(p.y);
        Basic().WriteDouble(p.z);
    }

    qnBOTools* m_writer;
};

// Tags a part with its role and then writes its solid. The four role overloads differ in the tag
// alone; the part's class is not otherwise recorded.
class qnBOTools::qnBinToolPartDefinition : public qnToolPartDefinitionVisitor<double>
{
public:
    explicit qnBinToolPartDefinition(qnBOTools* writer) : m_writer(writer) {}

    void Visit(const qnHolderDefinition<double>& part) override { Write(part, bintool::kHolderPart); }
    void Visit(const qnArborDefinition<double>& part) override { Write(part, bintool::kArborPart); }
    void Visit(const qnNonCuttingPartDefinition<double>& part) override
    {
        Write(part, bintool::kNonCuttingPart);
    }
    void Visit(const qnCuttingPartDefinition<double>& part) override { Write(part, bintool::kCuttingPart); }
    // A part of any other type is refused before its tag is written.
    void Visit(const qnToolPartDefinition<double>&) override
    {
        throw qncadcamException(kUnknownToolPartDefinition);
    }

private:
    void Write(const qnToolPartDefinition<double>& part, std::int32_t kind)
    {
        // The tag must go first, because WriteSolidDefinition starts with the solid's units and
        // says nothing about the part's role.
        m_writer->m_basic.WriteInt(kind);
        m_writer->WriteSolidDefinition(part.GetSolidDefinition());
    }

    qnBOTools* m_writer;
};

// Writes one tool record, starting with the type id. Most milling and drilling tools write Begin,
// their own fields, then Base; turning tools start with TurningBase instead and put their own
// fields after it. The field order differs even between similar tools, so check each overload
// rather than assuming a pattern.
class qnBOTools::qnBinTool : public qnToolVisitor
{
public:
    explicit qnBinTool(qnBOTools* writer) : m_writer(writer) {}

    using qnToolVisitor::Visit;

    // For example, a centre drill yields id, units, tip angle, shoulder angle, pilot diameter,
    // pilot length, and then the shared block from Base.
    void Visit(const qnCtrDrill& tool) override
    {
        Begin(bintool::kqnCtrDrill, tool);
        Doubles(
            {tool.GetTipAngle(), tool.GetShoulderAngle(), tool.GetPilotDiameter(), tool.GetPilotLength()});
        Base(tool);
    }
    void Visit(const qnSpotDrill& tool) override { TipAngleTool(bintool::kqnSpotDrill, tool); }
    void Visit(const qnDrill& tool) override { TipAngleTool(bintool::kqnDrill, tool); }
    void Visit(const qnTapRH& tool) override { Tap(bintool::kqnTapRH, tool); }
    void Visit(const qnTapLH& tool) override { Tap(bintool::kqnTapLH, tool); }
    void Visit(const qnReamer& tool) override
    {
        Begin(bintool::kqnReamer, tool);
        // Base comes before the tool's own field here, the reverse of the other overloads that
        // call it. Moving the chamfer ratio up to match them would change the layout.
        Base(tool);
        Double(tool.GetTipChamferRatio());
    }
    void Visit(const qnBoreBar& tool) override
    {
        Begin(bintool::kqnBoreBar, tool);
        Doubles({tool.GetCornerRadius(), tool.GetTaperAngle()});
        Int(tool.GetCornerRadiusType());
        Base(tool);
    }
    void Visit(const qnCntrBore& tool) override { PlainTool(bintool::kqnCntrBore, tool); }
    void Visit(const qnCSink& tool) override
    {
        Begin(bintool::kqnCSink, tool);
        Double(tool.GetCornerRadius());
        Int(tool.GetCornerRadiusType());
        Double(tool.GetTipAngle());
        Base(tool);
    }
    void Visit(const qnEndMill& tool) override { PlainTool(bintool::kqnEndMill, tool); }
    void Visit(const qnSpherMill& tool) override { PlainTool(bintool::kqnSpherMill, tool); }
    void Visit(const qnChamferMill& tool) override
    {
        Begin(bintool::kqnChamferMill, tool);
        // The radius type directly follows the radius here, while the face mill writes radius,
        // outside diameter and taper angle before the type. The two records can't share a helper
        // as they stand.
        Double(tool.GetCornerRadius());
        Int(tool.GetCornerRadiusType());
        Doubles({tool.GetTaperAngle(), tool.GetOutsideDiameter()});
        Base(tool);
    }
    void Visit(const qnFaceMill& tool) override
    {
        Begin(bintool::kqnFaceMill, tool);
        Doubles({tool.GetCornerRadius(), tool.GetOutsideDiameter(), tool.GetTaperAngle()});
        Int(tool.GetCornerRadiusType());
        Base(tool);
    }
    void Visit(const qnSlotMill& tool) override
    {
        Begin(bintool::kqnSlotMill, tool);
        Double(tool.GetCornerRadius());
        Int(tool.GetCornerRadiusType());
        Base(tool);
    }
    void Visit(const qnRadMill& tool) override { CornerTool(bintool::kqnRadMill, tool); }
    void Visit(const qnDoveMill& tool) override { TaperedTool(bintool::kqnDoveMill, tool); }
    void Visit(const qnTaperMill& tool) override { TaperedTool(bintool::kqnTaperMill, tool); }
    void Visit(const qnLolMill& tool) override
    {
        Begin(bintool::kqnLolMill, tool);
        Double(tool.GetOutsideDiameter());
        Base(tool);
    }
    void Visit(const qnBullMill& tool) override { CornerTool(bintool::kqnBullMill, tool); }
    void Visit(const qnBarrelMill& tool) override
    {
        Begin(bintool::kqnBarrelMill, tool);
        Doubles({tool.GetUpperDiameter(), tool.GetCornerRadius(), tool.GetProfileRadius()});
        Base(tool);
    }
    void Visit(const qnConvexTipMill& tool) override
    {
        Begin(bintool::kqnConvexTipMill, tool);
        Doubles({tool.GetCornerRadius(), tool.GetConvexTipRadius(), tool.GetFlatnessRadius()});
        Base(tool);
    }
    void Visit(const qnBarrelAdvancedMill& tool) override
    {
        Begin(bintool::kqnBarrelAdvancedMill, tool);
        Doubles({tool.GetProfileRadius(), tool.GetCornerRadius(), tool.GetReferenceDiameter(),
                 tool.GetUpperDiameter()});
        Int(tool.GetCornerRadiusType());
        Doubles({tool.GetAxialDistance(), tool.GetRadialDistance()});
        // Each of these three definitions carries its own units, type and value, so their units
        // are independent of the tool units written by Begin.
        Definition(tool.GetFluteHeightDefinition());
        Definition(tool.GetAxialPositionDefinition());
        Definition(tool.GetRadialPositionDefinition());
        Base(tool);
    }
    void Visit(const qnGenericRevolvedTool& tool) override
    {
        Begin(bintool::kqnGenericRevolvedTool, tool);
        const qnToolShaft::PartList& parts = tool.GetShaft().GetParts();
        // Shaft parts vary in number and role, so a count goes first and each part is written with
        // its role tag. The arbor and holder have fixed places after them and go out as bare
        // solids. With two shaft parts the sequence is 2, tagged part, tagged part, arbor solid,
        // holder solid.
        Size(parts.size());
        for (const qnToolShaft::PartPointer& part : parts)
            m_writer->WriteToolPart(*part);
        Solid(tool.GetArbor());
        Solid(tool.GetHolder());
    }

    void Visit(const qnTriangleTurningTool& tool) override
    {
        TurningBase(bintool::kqnTriangleTurningTool, tool);
        // These are the same three fields, in the same order, that PolygonInsert writes for the
        // square, pentagonal, octagonal and hexagonal inserts.
        Doubles({tool.GetClearanceAngle(), tool.GetCornerRadius(), tool.GetInscribedCircleDiameter()});
    }
    void Visit(const qnDiamondTurningTool& tool) override
    {
        TurningBase(bintool::kqnDiamondTurningTool, tool);
        Doubles({tool.GetClearanceAngle(), tool.GetCornerRadius(), tool.GetInscribedCircleDiameter(),
                 tool.GetFormAngle()});
    }
    void Visit(const qnParallelogramTurningTool& tool) override
    {
        TurningBase(bintool::kqnParallelogramTurningTool, tool);
        Doubles({tool.GetClearanceAngle(), tool.GetCornerRadius(), tool.GetFormAngle(), tool.GetWidth(),
                 tool.GetCuttingEdgeDistance()});
    }
    void Visit(const qnSquareTurningTool& tool) override
    {
        PolygonInsert(bintool::kqnSquareTurningTool, tool);
    }
    void Visit(const qnPentagonalTurningTool& tool) override
    {
        PolygonInsert(bintool::kqnPentagonalTurningTool, tool);
    }
    void Visit(const qnOctagonalTurningTool& tool) override
    {
        PolygonInsert(bintool::kqnOctagonalTurningTool, tool);
    }
    void Visit(const qnHexagonalTurningTool& tool) override
    {
        PolygonInsert(bintool::kqnHexagonalTurningTool, tool);
    }
    void Visit(const qnRoundTurningTool& tool) override
    {
        TurningBase(bintool::kqnRoundTurningTool, tool);
        Doubles({tool.GetClearanceAngle(), tool.GetDiameter()});
    }
    void Visit(const qnGrooveTurningTool& tool) override
    {
        TurningBase(bintool::kqnGrooveTurningTool, tool);
        Int(tool.GetGrooveType());
        Doubles({tool.GetCornerRadius(), tool.GetASize(), tool.GetBSize(), tool.GetCSize(), tool.GetDSize(),
                 tool.GetAngleE()});
    }
    void Visit(const qnGenericExtrudedTool& tool) override
    {
        Begin(bintool::kqnGenericExtrudedTool, tool);
        // The three solids have no role tags; position alone marks them as cutting part, arbor and
        // holder. The arbor precedes the holder, as in Base.
        Solid(tool.GetCuttingPart());
        Solid(tool.GetArbor());
        Solid(tool.GetHolder());
    }
    void Visit(const qnWireTool& tool) override
    {
        Begin(bintool::kqnWireTool, tool);
        // Diameter and length are written with WriteFloat, not WriteDouble as in the other tools,
        // so reading them back takes the matching float calls.
        Basic().WriteFloat(tool.GetWireDiameter());
        Basic().WriteFloat(tool.GetWireLength());
        Basic().WriteBool(tool.IsWire());
    }
    void Visit(const qnGenericSawingTool& tool) override
    {
        Begin(bintool::kqnGenericSawingTool, tool);
        Double(tool.GetBladeThickness());
        Solid(tool.GetHolder());
    }
    void Visit(const qnChainSawTool& tool) override
    {
        Begin(bintool::kqnChainSawTool, tool);
        Double(tool.GetCornerRadius());
        Int(tool.GetBladeTipMode());
        Int(tool.GetBladeLengthMode());
        Doubles({tool.GetBladeWidth(), tool.GetBladeThickness(), tool.GetBladeLength(),
                 tool.GetStraightBladeLength(), tool.GetBladeUpperWidth()});
        Solid(tool.GetHolder());
    }
    void Visit(const qnGenericTool& tool) override
    {
        Begin(bintool::kqnGenericTool, tool);
        // The lists are written in the order second, first, fourth, third. Both loops below walk
        // this same array, which keeps the counts in step with the contents.
        const qnGenericTool::PartsList* lists[] = {&tool.GetSecondPartsList(), &tool.GetFirstPartsList(),
                                                   &tool.GetFourthPartsList(), &tool.GetThirdPartsList()};
        // All four counts go out before any element. With sizes 1, 2, 0 and 1 in array order, the
        // stream holds 1, 2, 0, 1 and then four elements: one from the second list, two from the
        // first and one from the third.
        for (const qnGenericTool::PartsList* list : lists)
            Size(list->size());
        for (const qnGenericTool::PartsList* list : lists)
            for (const qnGenericTool::PartElement& element : *list)
            {
                // Each element is its solid followed by the values of m, with no count for those
                // values. Both pointers in the pair are dereferenced, so neither may be null.
                Solid(*element.first);
                for (double value : element.second->m)
                    Double(value);
            }
    }
    void Visit(const qnOpticDiamondTool& tool) override
    {
        Begin(bintool::kqnOpticDiamondTool, tool);
        Doubles({tool.GetNoseRadius(), tool.GetNoseHalfAngle()});
        Int(tool.GetFrameMode());
        Doubles({tool.GetClearanceAngle(), tool.GetRakeAngle()});
        Int(tool.GetSecondaryMode());
        Doubles({tool.GetHeight(), tool.GetWidth(), tool.GetDepth()});
        // The holder precedes the arbor here, the opposite of Base and the generic tools.
        Solid(tool.GetHolder());
        Solid(tool.GetArbor());
    }
    // Fallback for a tool type with no overload of its own. It throws before an id is written.
    void Visit(const qnTool&) override { throw qncadcamException(kUnknownToolType); }

private:
    misc::qnBOBasicTypes& Basic() { return m_writer->m_basic; }
    void Int(std::int32_t value) { Basic().WriteInt(value); }
    void Double(double value) { Basic().WriteDouble(value); }
    // Values are written in the order they appear in the braces, with no count, so the argument
    // order at each call site is part of the format.
    void Doubles(std::initializer_list<double> values)
    {
        for (double value : values)
            Double(value);
    }
    void Size(std::uint64_t count) { Basic().WriteUInt64(count); }
    // Writes the part's solid without the role tag that WriteToolPart adds. It suits parts whose
    // role follows from their place in the record.
    void Solid(const qnToolPartDefinition<double>& part)
    {
        m_writer->WriteSolidDefinition(part.GetSolidDefinition());
    }
    void Begin(std::int32_t id, const qnTool& tool)
    {
        Int(id);
        Int(static_cast<std::int32_t>(tool.GetUnits()));
    }
    template <typename D> void Definition(const D& definition)
    {
        Int(static_cast<std::int32_t>(definition.GetUnits()));
        Int(definition.GetType());
        Double(definition.GetValue());
    }
    // Shared block for typed revolved tools: three dimensions, arbor, holder, then the shoulder.
    // The shoulder data has its own units value, which is written just before the two lengths it
    // goes with.
    void Base(const qnTypedRevolvedTool& tool)
    {
        Doubles({tool.GetToolDiameter(), tool.GetFluteLength(), tool.GetShoulderLength()});
        Solid(tool.GetArbor());
        Solid(tool.GetHolder());
        const qnTypedRevolvedTool::qnShoulderDefinitionExtender& shoulder =
            tool.GetShoulderDefinitionExtender();
        Int(static_cast<std::int32_t>(shoulder.GetUnits()));
        Doubles({shoulder.GetShoulderDiameter(), shoulder.GetShoulderBaseLength()});
    }
    void PlainTool(std::int32_t id, const qnTypedRevolvedTool& tool)
    {
        Begin(id, tool);
        Base(tool);
    }
    template <typename Tool> void TipAngleTool(std::int32_t id, const Tool& tool)
    {
        Begin(id, tool);
        Double(tool.GetTipAngle());
        Base(tool);
    }
    template <typename Tool> void CornerTool(std::int32_t id, const Tool& tool)
    {
        Begin(id, tool);
        Double(tool.GetCornerRadius());
        Base(tool);
    }
    // Right-hand and left-hand taps have the same layout, so the id is what distinguishes them in
    // the stream.
    template <typename Tool> void Tap(std::int32_t id, const Tool& tool)
    {
        Begin(id, tool);
        Double(tool.GetCornerRadius());
        Int(tool.GetCornerRadiusType());
        Double(tool.GetTipAngle());
        Int(tool.GetThreadsNumber());
        Base(tool);
    }
    template <typename Tool> void TaperedTool(std::int32_t id, const Tool& tool)
    {
        Begin(id, tool);
        Doubles({tool.GetCornerRadius(), tool.GetTaperAngle()});
        Int(tool.GetCornerRadiusType());
        Base(tool);
    }
    // The current turning record has no units field: the tool takes its holder's.
    void TurningBase(std::int32_t id, const qnTypedExtrudedTool& tool)
    {
        // Begin is not used, so thickness comes straight after the id with no units value between
        // them. The first units in the record are those at the start of the holder's solid.
        Int(id);
        Double(tool.GetThickness());
        Solid(tool.GetHolder());
    }
    template <typename Tool> void PolygonInsert(std::int32_t id, const Tool& tool)
    {
        TurningBase(id, tool);
        Doubles({tool.GetClearanceAngle(), tool.GetCornerRadius(), tool.GetInscribedCircleDiameter()});
    }

    qnBOTools* m_writer;
};

// The basic writer and the helper share one stream and one compact mode, so their output
// interleaves in call order. The write methods dereference the stream pointer when they return, so
// it must be non-null and outlive this object.
qnBOTools::qnBOTools(misc::qnBinOutputStream* stream, std::int32_t compactMode, qnMeshIdCounters* meshIds)
    : m_stream(stream), m_basic(stream, compactMode), m_helper(stream, compactMode, meshIds)
{
}

// Returns the stream so that calls can be chained. An exception from a visitor passes through to
// the caller, and values already written are not rolled back.
misc::qnBinOutputStream& qnBOTools::WriteTool(const qnTool& tool)
{
    qnBinTool visitor(this);
    tool.AcceptVisitor(visitor);
    return *m_stream;
}

// Also called from the tool and part visitors in the middle of a record. Each call makes a fresh
// visitor on the same writer, so nesting needs no state to be saved or restored.
misc::qnBinOutputStream& qnBOTools::WriteSolidDefinition(const qnSolidDefinition<double>& solid)
{
    qnBinSolidDefinition visitor(this);
    solid.AcceptVisitor(visitor);
    return *m_stream;
}

// Writes the role tag plus the solid. Within a tool record this is used for the shaft parts of a
// generic revolved tool.
misc::qnBinOutputStream& qnBOTools::WriteToolPart(const qnToolPartDefinition<double>& part)
{
    qnBinToolPartDefinition visitor(this);
    part.AcceptVisitor(visitor);
    return *m_stream;
}
} // namespace cadcam
