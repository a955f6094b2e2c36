/*
 * Picks the approximation for a tool by double dispatch: a visited revolved tool is wrapped in the
 * approximation of its kind, built with the two stored tolerances, and kept in m_result. Sawing,
 * extruded and plain tools land in empty overloads, which leave m_result as it was. The
 * approximations build their profiles while being constructed, so an exception from there passes
 * out of Visit before m_result is assigned.
 */
#include "toolapprox/qnRevolvedToolApproximationCreator.h"

#include "toolapprox/qnToolApproximations.h"

#include <tools/qnWireTool.h>

#include <memory>

namespace cadcam
{
namespace
{
// A laser is cut like an end mill of its diameter whose flutes and shoulder
// reach its length; the approximation owns the substitute tool. The tool is
// a base so that it exists before the approximation is built on it.
struct SubstituteEndMill
{
    // Holder and arbor are defined from the units alone; only the diameter and the length come
    // from the laser.
    explicit SubstituteEndMill(const qnWireTool& wire)
        : tool(new qnEndMill(wire.GetWireDiameter(), qnHolderDefinition<double>(wire.GetUnits()),
                             wire.GetWireLength(), wire.GetWireLength(),
                             qnArborDefinition<double>(wire.GetUnits()), wire.GetUnits()))
    {
    }

    std::unique_ptr<qnEndMill> tool;
};

// Bases are destroyed in reverse order, so the substitute tool also outlives the approximation
// built on it.
class LaserApproximation : private SubstituteEndMill, public qnEndMillApproximation<double>
{
public:
    // Bases are initialized in the order of the class head, not of this list; swapping them there
    // would dereference tool before it is set.
    LaserApproximation(const qnWireTool& wire, double chordTolerance, double profileTolerance)
        : SubstituteEndMill(wire), qnEndMillApproximation<double>(*tool, chordTolerance, profileTolerance)
    {
    }
};
} // namespace

qnRevolvedToolApproximationCreator<double>::qnRevolvedToolApproximationCreator(double chordTolerance,
                                                                               double profileTolerance)
    : m_chordTolerance(chordTolerance), m_profileTolerance(profileTolerance)
{
}

qnRevolvedToolApproximationCreator<double>::~qnRevolvedToolApproximationCreator() = default;

void qnRevolvedToolApproximationCreator<double>::Visit(const qnChainSawTool&) {}
void qnRevolvedToolApproximationCreator<double>::Visit(const qnGenericSawingTool&) {}
void qnRevolvedToolApproximationCreator<double>::Visit(const qnGenericExtrudedTool&) {}
void qnRevolvedToolApproximationCreator<double>::Visit(const qnTool&) {}

void qnRevolvedToolApproximationCreator<double>::Visit(const qnWireTool& tool)
{
    // A real wire gets no approximation and leaves m_result untouched; only the laser form of the
    // tool is handled.
    if (!tool.IsWire())
        m_result = ApproximationPointer(new LaserApproximation(tool, m_chordTolerance, m_profileTolerance));
}

void qnRevolvedToolApproximationCreator<double>::Visit(const qnGenericRevolvedTool& tool)
{
    m_result = ApproximationPointer(
        new qnGenericRevolvedApproximation<double>(tool, m_chordTolerance, m_profileTolerance));
}

// Expands to one Visit for each pair in the list of kinds, so a kind added to that list gets its
// overload here.
#define QN_DEFINE_TYPED_VISIT(Tool, Approximation)                                                           \
    void qnRevolvedToolApproximationCreator<double>::Visit(const Tool& tool)                                 \
    {                                                                                                        \
        m_result =                                                                                           \
            ApproximationPointer(new Approximation<double>(tool, m_chordTolerance, m_profileTolerance));     \
    }
QN_TYPED_REVOLVED_TOOL_KINDS(QN_DEFINE_TYPED_VISIT)
#undef QN_DEFINE_TYPED_VISIT
} // namespace cadcam
