/*
 * Reads from the simulation list the geometry of a single move that a wall renderer needs: end
 * points, arc centre and tool reach. SetSubVolume narrows the cached local move list to one part
 * of the stock, Read fetches moves through it, and Release drops it. Read builds an unrestricted
 * list when none is held, so the other two calls are optional. The simulation list is kept by
 * pointer and must outlive the reader.
 */
#include <qnArdevalCore/rendering/qnvWallMoveReader.h>

#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/meshcut/qnvStockSubVolume.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>

namespace Ardeval
{
qnvWallMoveReader::qnvWallMoveReader(qnvSimulationList& list)
    : m_list(&list), m_reader(new qnvLocalMoveList(list.moveList))
{
}

qnvWallMoveReader::~qnvWallMoveReader() = default;

std::int32_t qnvWallMoveReader::GetMoveCount() const
{
    return m_list->moveList.GetMoveCount();
}

void qnvWallMoveReader::SetSubVolume(const qnvFieldWorkpiece& stock, const qnvStockSubVolume& record)
{
    // The nails' own span: a move that cut one swept its position, so it is
    // filed under a cache sub-volume this box meets.
    const auto& s = stock.GetXYScalings();
    const qnvMoveList::Region& field = stock.GetFieldBox();
    // Grid indices become positions through origin and spacing: with origin 10, spacing 0.5 and
    // indices 4 to 8, the box runs from 12 to 14. In z it takes the full height of the field.
    const qnvMoveList::Region region(
        qnvFieldWorkpiece::Point(s[0].origin + float(record.minI) * s[0].spacing,
                                 s[1].origin + float(record.minJ) * s[1].spacing, field.min.z),
        qnvFieldWorkpiece::Point(s[0].origin + float(record.maxI) * s[0].spacing,
                                 s[1].origin + float(record.maxJ) * s[1].spacing, field.max.z));
    // The old local list goes before the new one is built, so the two never exist together. Should
    // the construction throw, m_reader stays null and Read falls back to the whole list.
    m_reader.reset();
    m_reader.reset(new qnvLocalMoveList(m_list->moveList, region));
}

void qnvWallMoveReader::Release() noexcept
{
    m_reader.reset();
}

// Returns false, with out untouched, when the move cannot be fetched or has no trace. A null flute
// element raises an exception outside the try block, which reaches the caller after out has been
// partly written.
bool qnvWallMoveReader::Read(std::int32_t move, qnvHeightFieldWallMove& out)
{
    const qnvToolMove* found = nullptr;
    if (m_reader == nullptr)
        m_reader.reset(new qnvLocalMoveList(m_list->moveList));
    try
    {
        found = &m_reader->GetMoveCached(m_list->moveList.ConvertToMoveIndex(move));
    }
    catch (const misc::qnException&)
    {
        return false;
    }
    const qnvToolTrace* trace = found->GetTrace();
    if (trace == nullptr)
        return false;
    const qnvToolTrace::Frame start = trace->GetStartFrame(), end = trace->GetEndFrame();
    out.start[0] = start.position.x;
    out.start[1] = start.position.y;
    out.start[2] = start.position.z;
    out.end[0] = end.position.x;
    out.end[1] = end.position.y;
    out.end[2] = end.position.z;
    ArcCutChecker checker;
    trace->Accept(checker);
    out.isArc = checker.isArc;
    // The centre stays zero for a trace that is not a helix, so stale values from an earlier move
    // do not remain in out.
    out.centre[0] = out.centre[1] = out.centre[2] = 0.0f;
    if (const auto* helix = dynamic_cast<const qnvHelixToolTrace*>(trace))
    {
        out.centre[0] = helix->GetCenter().x;
        out.centre[1] = helix->GetCenter().y;
        out.centre[2] = helix->GetCenter().z;
    }
    // Ends as the largest diameter among the flute elements that have profile data: 6 and 10 give
    // 10. It stays 0 for a tool that is not revolved or has no such data.
    out.reach = 0.0f;
    const qnvTool& tool = m_list->tools.GetToolEntryOfMove(found->GetParameters());
    if (qnGenericToolHelper::IsRevolvedTool(tool.GetTool()))
    {
        for (const qnvToolElementPointer& element : tool.GetFluteElements())
        {
            if (element.IsNull())
                misc::ThrowNullPointerAccess();
            const std::uint64_t key = element->GetElementId();
            if (m_list->additionalToolData.HasToolElementProfileData(key))
                out.reach =
                    std::max(out.reach, m_list->additionalToolData.GetToolElementProfileData(key).GetDiameter());
        }
    }
    return true;
}
} // namespace Ardeval
