/*
 * Tests two sides of solid objects against each other at a list of margins and remembers the
 * closest level that hit. Construction flattens each side to its leaves, enters them in a scene of
 * its own and registers a response for each cross pair. Check sets a margin through TestAt and
 * runs the scene test; contacts come back through Respond, which raises m_hit. The level found is
 * kept in m_level and is where the next Check starts. GetClosestPoints asks the library pair by
 * pair and uses neither the levels nor the flag masks.
 */
#include "collobjects/solid/qnCollSolidChecker.h"

#include "collobjects/objects/qnCollObjectsVisitor.h"
#include "collobjects/solid/qnCollSolidObject.h"

#include <collision/api/ObjectApi.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <functional>

namespace solid
{
namespace
{
// Cut-off for the closest-pair queries, and the distance reported when no pair is nearer.
constexpr double kFarAway = static_cast<double>(3e38f);
}

qnCollSolidChecker::qnCollSolidChecker(const ObjectPointer& first, const ObjectPointer& second,
                                       const std::vector<double>& levels)
    : collision::qnCollChecker<double>(first, second), m_levels(levels), m_response{this, 1}
{
    // Check relies on descending order: index 0 is the widest margin, and higher indexes mean
    // closer contact.
    if (!std::is_sorted(m_levels.begin(), m_levels.end(), std::greater<double>()))
        std::sort(m_levels.begin(), m_levels.end(), std::greater<double>());
    m_scene = DT_CreateScene();
    m_table = DT_CreateRespTable();
    // The destructor does not run when a constructor throws, so the table, the scene entries
    // recorded so far and the scene are released here.
    try
    {
        Collect(m_first, m_firstMembers);
        Collect(m_second, m_secondMembers);
    }
    catch (...)
    {
        DT_DestroyRespTable(m_table);
        for (const auto* members : {&m_firstMembers, &m_secondMembers})
            for (const Member& member : *members)
                DT_RemoveObject(m_scene, member.handle);
        DT_DestroyScene(m_scene);
        throw;
    }
    // Pairs are registered across the two sides, not within one: two leaves against three make six
    // pairs. The library is given the address of m_response, which points back to this checker, so
    // the checker must stay where it was built.
    for (const Member& a : m_firstMembers)
        for (const Member& b : m_secondMembers)
            DT_AddPairResponse(m_table, a.responseClass, b.responseClass, &Respond, Intersect, &m_response);
}

void qnCollSolidChecker::Collect(const ObjectPointer& side, std::list<Member>& members)
{
    collision::qnCollObjectsVisitor<double> collector;
    collector.SetCurrentObject(side);
    if (side.IsNull())
        misc::ThrowNullPointerAccess();
    side->AcceptVisitor(collector);
    for (const ObjectPointer& leaf : collector.GetObjects())
    {
        if (leaf.IsNull())
            misc::ThrowNullPointerAccess();
        // A leaf can take part only if it is a solid object that already has its library object;
        // anything else is reported as a null access.
        auto* solid = dynamic_cast<qnCollSolidObject*>(leaf.Get());
        if (solid == nullptr || solid->GetObjectHandle() == nullptr)
            misc::ThrowNullPointerAccess();
        DT_ObjectHandle handle = solid->GetObjectHandle();
        DT_AddObject(m_scene, handle);
        const DT_ResponseClass responseClass = DT_GenResponseClass(m_table);
        // Each leaf gets a response class of its own, which lets the constructor register
        // responses for exact pairs.
        DT_SetResponseClass(m_table, handle, responseClass);
        members.push_back({leaf, handle, responseClass});
    }
}

qnCollSolidChecker::~qnCollSolidChecker()
{
    // The scene is emptied before it is destroyed. The library objects are only taken out of it,
    // since the solids own and destroy them.
    DT_DestroyRespTable(m_table);
    for (const Member& member : m_firstMembers)
        DT_RemoveObject(m_scene, member.handle);
    for (const Member& member : m_secondMembers)
        DT_RemoveObject(m_scene, member.handle);
    DT_DestroyScene(m_scene);
}

int qnCollSolidChecker::Respond(void* clientData, void* object1, void* object2, const DT_ContactData*)
{
    if (clientData == nullptr)
        return 1;
    // The library hands back plain void pointers. The casts below are valid because objects are
    // created with a qnCollObject<double> pointer as their client, and the cast must name that
    // same type.
    qnCollSolidChecker& checker = *static_cast<ResponseData*>(clientData)->checker;
    const auto* first = static_cast<const collision::qnCollObject<double>*>(object1);
    const auto* second = static_cast<const collision::qnCollObject<double>*>(object2);
    // A pair is ignored when either object has a flag in common with its side's mask: flags 6 and
    // mask 4 share bit 4, so that contact doesn't count.
    if ((first != nullptr && (static_cast<std::uint32_t>(first->GetFlags()) & checker.m_firstMask) != 0) ||
        (second != nullptr && (static_cast<std::uint32_t>(second->GetFlags()) & checker.m_secondMask) != 0))
        return 1;
    checker.m_hit = true;
    return 1;
}

bool qnCollSolidChecker::TestAt(std::size_t level)
{
    const double margin = m_levels[level];
    for (const Member& member : m_firstMembers)
        DT_SetMargin(member.handle, margin);
    for (const Member& member : m_secondMembers)
        DT_SetMargin(member.handle, margin);
    // Respond can raise m_hit but not lower it, so it is cleared before each test.
    m_hit = false;
    DT_Test(m_scene, m_table);
    return m_hit;
}

// Returns whether any margin hits and leaves m_level at the last one that did. With margins 5, 2,
// 0 and contact down to 2, the first call tests 0, 1 and 2, misses at 2 and ends at level 1. The
// next call begins at level 1. After a miss everywhere m_level is 0 as well, so the return value
// has to be read first.
bool qnCollSolidChecker::Check()
{
    const int count = static_cast<int>(m_levels.size());
    if (count == 0)
        return false;
    if (m_level >= count)
        m_level = count - 1;
    if (m_level != 0)
    {
        if (!TestAt(static_cast<std::size_t>(m_level)))
        {
            // The remembered level no longer hits, so the objects have moved apart; wider margins
            // are tried one step at a time.
            for (int k = m_level - 1; k >= 0; --k)
                if (TestAt(static_cast<std::size_t>(k)))
                {
                    m_level = k;
                    return true;
                }
            m_level = 0;
            return false;
        }
        // The remembered level has just been confirmed, so the search goes on with the next
        // smaller margin.
        ++m_level;
    }
    while (m_level < count && TestAt(static_cast<std::size_t>(m_level)))
        ++m_level;
    if (m_level == 0)
        return false;
    // The loop ends one past the last hit.
    --m_level;
    return true;
}

double qnCollSolidChecker::GetClosestPoints(double point1[3], double point2[3])
{
    // If no pair comes below the cut-off, point1 and point2 are left untouched. On a tie the first
    // pair found stays.
    double best = kFarAway;
    for (const Member& a : m_firstMembers)
        for (const Member& b : m_secondMembers)
        {
            DT_Vector3 p1;
            DT_Vector3 p2;
            const double d = DT_GetClosestPair(a.handle, b.handle, kFarAway, p1, p2);
            if (d < best)
            {
                best = d;
                std::copy(p1, p1 + 3, point1);
                std::copy(p2, p2 + 3, point2);
            }
        }
    return best;
}

misc::qnAutoPointer<collision::qnCollChecker<double>>
CreateSolidChecker(const collision::qnCollObject<double>::ObjectPointer& first,
                   const collision::qnCollObject<double>::ObjectPointer& second,
                   const std::vector<double>& levels)
{
    return misc::qnAutoPointer<collision::qnCollChecker<double>>(
        new qnCollSolidChecker(first, second, levels));
}
} // namespace solid
