/*
 * Translates the concrete type of a tool into a numeric id, a family and a flag telling typed
 * tools from generic ones. The finder is a visitor that writes these through three pointers
 * supplied by its creator. qnToolTypeInfo points it at its own members and runs it once in the
 * constructor, after which the getters just read; IsWireTool uses local variables instead.
 */
#include "tools/qnToolTypeInfo.h"

#include "tools/qnWireTool.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace
{
// Binary type ids.
enum : int
{
    kWireId = 41,
    kLaserWireId = 44
};
} // namespace

qnToolFinder::~qnToolFinder() = default;

// Writes all three values together, so they always describe the same tool. The pointers must be
// valid, as they are not tested.
void qnToolFinder::Set(int typeId, int family, int typed)
{
    *m_typeId = typeId;
    *m_family = family;
    *m_typed = typed;
}

void qnToolFinder::Visit(const qnOpticDiamondTool&)
{
    // Ids are unique within this class and follow no order by family: this one is 47, while 46
    // belongs to a revolved mill.
    Set(47, OpticDiamondFamily, 1);
}
void qnToolFinder::Visit(const qnGenericTool&)
{
    // A last argument of 0 marks a generic tool, one not described by a fixed shape type.
    Set(45, GenericFamily, 0);
}
void qnToolFinder::Visit(const qnDiamondTurningTool&)
{
    Set(23, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnGrooveTurningTool&)
{
    Set(31, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnHexagonalTurningTool&)
{
    Set(29, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnOctagonalTurningTool&)
{
    Set(28, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnRoundTurningTool&)
{
    Set(27, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnPentagonalTurningTool&)
{
    Set(26, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnSquareTurningTool&)
{
    Set(25, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnParallelogramTurningTool&)
{
    Set(24, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnTriangleTurningTool&)
{
    Set(22, ExtrudedFamily, 1);
}
void qnToolFinder::Visit(const qnChainSawTool&)
{
    Set(43, SawingFamily, 1);
}
void qnToolFinder::Visit(const qnGenericSawingTool&)
{
    // Shares its family with the chain saw, so only the id and the typed flag tell them apart.
    Set(42, SawingFamily, 0);
}
void qnToolFinder::Visit(const qnWireTool& tool)
{
    // The one case where the type alone is not enough: a single class covers two ids, 41 when
    // IsWire() is true and 44 otherwise.
    Set(tool.IsWire() ? kWireId : kLaserWireId, WireFamily, 1);
}
void qnToolFinder::Visit(const qnGenericExtrudedTool&)
{
    Set(40, ExtrudedFamily, 0);
}
void qnToolFinder::Visit(const qnGenericRevolvedTool&)
{
    // The generic member of the revolved family; the mills, drills, taps and boring tools below
    // are typed.
    Set(30, RevolvedFamily, 0);
}
void qnToolFinder::Visit(const qnConvexTipMill&)
{
    Set(21, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnBarrelAdvancedMill&)
{
    // Has its own id, separate from the 20 of qnBarrelMill.
    Set(46, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnBarrelMill&)
{
    Set(20, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnTapRH&)
{
    Set(4, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnTapLH&)
{
    Set(5, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnTaperMill&)
{
    Set(17, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnSpotDrill&)
{
    Set(2, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnSpherMill&)
{
    Set(11, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnSlotMill&)
{
    Set(14, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnReamer&)
{
    Set(6, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnRadMill&)
{
    Set(15, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnLolMill&)
{
    Set(18, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnFaceMill&)
{
    Set(13, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnEndMill&)
{
    Set(10, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnDrill&)
{
    Set(3, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnDoveMill&)
{
    Set(16, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnCtrDrill&)
{
    Set(1, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnCSink&)
{
    Set(9, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnCntrBore&)
{
    Set(8, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnChamferMill&)
{
    Set(12, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnBullMill&)
{
    Set(19, RevolvedFamily, 1);
}
void qnToolFinder::Visit(const qnBoreBar&)
{
    Set(7, RevolvedFamily, 1);
}

void qnToolFinder::Visit(const qnTool&)
{
    // Reached when a tool is presented only as its base class; throwing leaves the three targets
    // unwritten.
    throw misc::qnException(0, "Unable to visit abstract class");
}

qnToolTypeInfo::qnToolTypeInfo(const qnTool& tool)
    : m_finder(new qnToolFinder(&m_typeId, &m_family, &m_typed))
{
    // The finder holds the addresses of this object's own members, so they are filled in place
    // during this call.
    tool.AcceptVisitor(*m_finder);
    // Set only after the visit has returned, so it implies that the three values were written.
    m_set = true;
}

qnToolTypeInfo::~qnToolTypeInfo() = default;

void qnToolTypeInfo::CheckSet() const
{
    // Stops a getter from handing out values that no visit has written.
    if (!m_set)
        throw misc::qnException(0, "No tool provided yet.");
}

int qnToolTypeInfo::GetToolFamily() const
{
    CheckSet();
    return m_family;
}

// Returns the flag as an int: 1 for a typed tool, 0 for a generic one.
int qnToolTypeInfo::IsTyped() const
{
    CheckSet();
    return m_typed;
}

int qnToolTypeInfo::GetTypeId() const
{
    CheckSet();
    return m_typeId;
}

bool IsWireTool(const qnTool& tool)
{
    int typeId = 0;
    int family = 0;
    int typed = 0;
    qnToolFinder finder(&typeId, &family, &typed);
    tool.AcceptVisitor(finder);
    // Comparing the family instead of the id covers both 41 and 44.
    return family == WireFamily;
}
} // namespace cadcam
