#pragma once
// A response table: response classes numbered 0, 1, 2, ... as they are
// generated, the class of each object, and a list of responses for every
// pair of classes, prepared when classes and responses are registered so a
// lookup is two map searches and one array access. The list of (a, b) holds,
// in registration order, the default responses and those of classes a and b
// registered before the later class was generated, then every default, class
// or pair response concerning the pair registered since. A list's kind is the
// largest kind among its entries, 0 when empty; entries of kind 0 are never
// stored; removal takes the first entry with the callback from each list it
// would have been added to. Class numbers the table did not generate are
// ignored. Objects without a class are never tested.
#include "collision/api/ResponseApi.h"
#include "collision/complex/ComplexQueries.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct DT_PairEncounter;

struct DT_ResponseEntry
{
    DT_ResponseFn callback;
    std::int32_t kind;
    void* clientData;
};

class DT_ResponseList
{
public:
    std::int32_t GetKind() const { return m_kind; }
    const std::vector<DT_ResponseEntry>& GetEntries() const { return m_entries; }

    void Add(const DT_ResponseEntry& entry);
    void Remove(DT_ResponseFn callback);
    // The entries in order until one answers nonzero; the last answer, 0 when
    // the list is empty.
    int Call(void* a, void* b, const DT_ContactData& data) const;

private:
    std::vector<DT_ResponseEntry> m_entries;
    std::int32_t m_kind = 0;
};

// A struct, as the C interface declares it.
struct DT_RespTable
{
public:
    DT_RespTable() = default;
    // Forgets its objects' classes.
    ~DT_RespTable();
    DT_RespTable(const DT_RespTable&) = delete;
    DT_RespTable& operator=(const DT_RespTable&) = delete;

    // The responses of a pair, the empty list when either has no class; writes
    // both objects' classes into their response-class fields.
    const DT_ResponseList& Find(DT_PlacedObject& a, DT_PlacedObject& b) const;

    std::uint32_t GenResponseClass();
    std::uint32_t GetClassCount() const { return m_classCount; }
    void SetResponseClass(DT_PlacedObject& object, std::uint32_t responseClass);
    void ClearResponseClass(DT_PlacedObject& object);
    // What a dying object calls.
    void Forget(DT_PlacedObject& object) { m_classes.erase(&object); }

    void AddDefaultResponse(const DT_ResponseEntry& entry);
    void RemoveDefaultResponse(DT_ResponseFn callback);
    void AddClassResponse(std::uint32_t responseClass, const DT_ResponseEntry& entry);
    void RemoveClassResponse(std::uint32_t responseClass, DT_ResponseFn callback);
    void AddPairResponse(std::uint32_t class1, std::uint32_t class2, const DT_ResponseEntry& entry);
    void RemovePairResponse(std::uint32_t class1, std::uint32_t class2, DT_ResponseFn callback);

private:
    DT_ResponseList& PairList(std::uint32_t a, std::uint32_t b);
    // Every list a class response of class k goes to.
    template <typename Action> void ForClassLists(std::uint32_t k, Action action);

    std::map<DT_PlacedObject*, std::uint32_t> m_classes;
    std::uint32_t m_classCount = 0;
    // Row i holds the lists of (i, j), j <= i.
    std::vector<std::unique_ptr<DT_ResponseList[]>> m_rows;
    std::vector<DT_ResponseList> m_classLists;
    DT_ResponseList m_defaultList;
};

// The reporter of one exact test: counts the contacts and hands each to the
// pair's list, the smaller class first (between equal classes the
// encounter's second object first), its point and part index with it.
class DT_ContactReporter final : public DT_PartReporter
{
public:
    DT_ContactReporter(const DT_PairEncounter& encounter, const DT_ResponseList& list)
        : m_encounter(encounter), m_list(list)
    {
    }

    int Report(DT_Index indexA, DT_Index indexB, const DT_Vec3& pointA, const DT_Vec3& pointB) override;
    int GetCount() const { return m_count; }

private:
    const DT_PairEncounter& m_encounter;
    const DT_ResponseList& m_list;
    int m_count = 0;
};
