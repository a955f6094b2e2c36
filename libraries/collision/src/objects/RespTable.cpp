/*
 * Decides which callbacks run when two objects meet, and runs them. Each pair of classes has its
 * own list in a triangular table, with the higher class as row and the lower as column, already
 * merged from default, class and pair entries, so a lookup is plain indexing. ExactTest fetches
 * the list, runs the test that the list's kind asks for, and hands over a reporter that turns
 * contacts into callback calls. The fetch also writes the classes into both objects, and it must
 * come first because the reporter orders its arguments by them.
 */
#include "collision/objects/RespTable.h"

#include "collision/objects/ObjectScene.h"
#include "collision/objects/PlacedObject.h"

#include <algorithm>

namespace
{
// The answer for pairs without classes.
const DT_ResponseList kNoResponses;
} // namespace

// The kind of a list is the largest kind among its entries, so a single test serves them all.
void DT_ResponseList::Add(const DT_ResponseEntry& entry)
{
    m_entries.push_back(entry);
    m_kind = std::max(m_kind, entry.kind);
}

// Drops the first entry with this callback; further entries with the same one stay. An unknown
// callback changes nothing.
void DT_ResponseList::Remove(DT_ResponseFn callback)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const DT_ResponseEntry& e) { return e.callback == callback; });
    if (it == m_entries.end())
        return;
    m_entries.erase(it);
    // A maximum cannot be taken back, so it is worked out again from the remaining entries.
    m_kind = 0;
    for (const DT_ResponseEntry& e : m_entries)
        m_kind = std::max(m_kind, e.kind);
}

// Calls the entries in the order they were added until one returns non-zero, and passes that value
// on. An empty list gives 0.
int DT_ResponseList::Call(void* a, void* b, const DT_ContactData& data) const
{
    int result = 0;
    for (const DT_ResponseEntry& e : m_entries)
        if ((result = e.callback(e.clientData, a, b, &data)) != 0)
            break;
    return result;
}

DT_RespTable::~DT_RespTable()
{
    for (const auto& entry : m_classes)
        entry.first->RemoveTable(this);
}

// Both objects need a class in this table. If one has none, the classes stored in the objects stay
// as they were.
const DT_ResponseList& DT_RespTable::Find(DT_PlacedObject& a, DT_PlacedObject& b) const
{
    const auto ia = m_classes.find(&a);
    const auto ib = m_classes.find(&b);
    if (ia == m_classes.end() || ib == m_classes.end())
        return kNoResponses;
    a.SetResponseClass(ia->second);
    b.SetResponseClass(ib->second);
    // Classes 2 and 5, in either order, lead to row 5, column 2.
    const std::uint32_t hi = std::max(ia->second, ib->second);
    const std::uint32_t lo = std::min(ia->second, ib->second);
    return m_rows[hi][lo];
}

// Row c holds c + 1 lists, one for each class up to c itself. Default entries and those of the
// older classes are copied in, so responses added earlier also hold against the new class.
std::uint32_t DT_RespTable::GenResponseClass()
{
    const std::uint32_t c = m_classCount++;
    std::unique_ptr<DT_ResponseList[]> row(new DT_ResponseList[c + 1]);
    // Must precede the loop, which reads the class lists up to and including c.
    m_classLists.emplace_back();
    for (std::uint32_t j = 0; j <= c; ++j)
    {
        for (const DT_ResponseEntry& e : m_defaultList.GetEntries())
            row[j].Add(e);
        for (const DT_ResponseEntry& e : m_classLists[j].GetEntries())
            row[j].Add(e);
    }
    m_rows.push_back(std::move(row));
    return c;
}

void DT_RespTable::SetResponseClass(DT_PlacedObject& object, std::uint32_t responseClass)
{
    if (responseClass >= m_classCount)
        return;
    // An insert leaves an existing entry alone, so the object is linked to the table once and a
    // later call only changes its class.
    const auto inserted = m_classes.insert({&object, responseClass});
    if (inserted.second)
        object.AddTable(this);
    else
        inserted.first->second = responseClass;
}

void DT_RespTable::ClearResponseClass(DT_PlacedObject& object)
{
    if (m_classes.erase(&object) != 0)
        object.RemoveTable(this);
}

DT_ResponseList& DT_RespTable::PairList(std::uint32_t a, std::uint32_t b)
{
    return m_rows[std::max(a, b)][std::min(a, b)];
}

// Applies the action to the class's own list and once to each pair list involving k: along row k
// before the diagonal, then down column k from it. For k = 1 of three classes that is [1][0],
// [1][1], [2][1].
template <typename Action> void DT_RespTable::ForClassLists(std::uint32_t k, Action action)
{
    action(m_classLists[k]);
    for (std::uint32_t j = 0; j < k; ++j)
        action(m_rows[k][j]);
    for (std::uint32_t i = k; i < m_classCount; ++i)
        action(m_rows[i][k]);
}

// The pair lists hold copies, so the entry goes into each of them as well as into the default
// list, which feeds classes made later.
void DT_RespTable::AddDefaultResponse(const DT_ResponseEntry& entry)
{
    if (entry.kind == NoTest)
        return;
    m_defaultList.Add(entry);
    for (std::uint32_t i = 0; i < m_classCount; ++i)
        for (std::uint32_t j = 0; j <= i; ++j)
            m_rows[i][j].Add(entry);
}

void DT_RespTable::RemoveDefaultResponse(DT_ResponseFn callback)
{
    m_defaultList.Remove(callback);
    for (std::uint32_t i = 0; i < m_classCount; ++i)
        for (std::uint32_t j = 0; j <= i; ++j)
            m_rows[i][j].Remove(callback);
}

void DT_RespTable::AddClassResponse(std::uint32_t responseClass, const DT_ResponseEntry& entry)
{
    if (entry.kind == NoTest || responseClass >= m_classCount)
        return;
    ForClassLists(responseClass, [&](DT_ResponseList& list) { list.Add(entry); });
}

void DT_RespTable::RemoveClassResponse(std::uint32_t responseClass, DT_ResponseFn callback)
{
    if (responseClass >= m_classCount)
        return;
    ForClassLists(responseClass, [&](DT_ResponseList& list) { list.Remove(callback); });
}

void DT_RespTable::AddPairResponse(std::uint32_t class1, std::uint32_t class2, const DT_ResponseEntry& entry)
{
    if (entry.kind == NoTest || class1 >= m_classCount || class2 >= m_classCount)
        return;
    PairList(class1, class2).Add(entry);
}

void DT_RespTable::RemovePairResponse(std::uint32_t class1, std::uint32_t class2, DT_ResponseFn callback)
{
    if (class1 >= m_classCount || class2 >= m_classCount)
        return;
    PairList(class1, class2).Remove(callback);
}

// The object with the lower class goes first; with equal classes it is the second object. Points
// and indices are swapped along with the objects. For classes 4 and 1 the callback gets the second
// object and pointB first.
int DT_ContactReporter::Report(DT_Index indexA, DT_Index indexB, const DT_Vec3& pointA, const DT_Vec3& pointB)
{
    ++m_count;
    const DT_PlacedObject& first = *m_encounter.first;
    const DT_PlacedObject& second = *m_encounter.second;
    if (first.GetResponseClass() < second.GetResponseClass())
    {
        const DT_ContactData data{pointA, pointB, std::int32_t(indexA), std::int32_t(indexB)};
        return m_list.Call(first.GetClientObject(), second.GetClientObject(), data);
    }
    const DT_ContactData data{pointB, pointA, std::int32_t(indexB), std::int32_t(indexA)};
    return m_list.Call(second.GetClientObject(), first.GetClientObject(), data);
}

int DT_PairEncounter::ExactTest(const DT_RespTable& table, int& count) const
{
    const DT_ResponseList& list = table.Find(*first, *second);
    DT_ContactReporter reporter(*this, list);
    int result = 0;
    switch (list.GetKind())
    {
    case Intersect:
        result = DT_PlacedObject::Intersect(*first, *second, separatingAxis, reporter);
        break;
    case CommonPoint:
        result = DT_PlacedObject::CommonPoint(*first, *second, separatingAxis, reporter);
        break;
    case PenetrationDepth:
        result = DT_PlacedObject::PenetrationDepth(*first, *second, separatingAxis, reporter);
        break;
    default:
        break;
    }
    // Adds to the caller's running count instead of replacing it.
    count += reporter.GetCount();
    return result;
}
