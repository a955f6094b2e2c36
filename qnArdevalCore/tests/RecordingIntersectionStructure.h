#pragma once
// A structure kind for InterleavedIntersectionStructures tests: every
// operation is written to its owner's log as "<operation> <count>/<number>",
// its intersector cache is a list of labels, and Finish answers what the
// owner says for that division.
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <map>
#include <string>
#include <vector>

namespace stocktest
{
struct RecordingOwner
{
    std::vector<std::string> log;
    // Finish answers true for the divisions listed (count/number).
    std::vector<std::string> changing;
};

class RecordingIntersectionStructure
{
public:
    RecordingIntersectionStructure(RecordingOwner& owner, const Ardeval::FieldInterleaving& interleaving)
        : m_owner(owner), m_name(std::to_string(interleaving.divisionCount) + "/" +
                                 std::to_string(interleaving.divisionNumber)),
          interleaving(interleaving)
    {
        m_owner.log.push_back("create " + m_name);
    }
    ~RecordingIntersectionStructure() { m_owner.log.push_back("delete " + m_name); }

    bool Finish()
    {
        m_owner.log.push_back("finish " + m_name);
        for (const std::string& c : m_owner.changing)
        {
            if (c == m_name)
                return true;
        }
        return false;
    }
    void Clear() { m_owner.log.push_back("clear " + m_name); }
    void CopyIntersectorCacheFrom(const RecordingIntersectionStructure& other)
    {
        m_owner.log.push_back("copy " + other.m_name + " -> " + m_name);
        cache.insert(cache.end(), other.cache.begin(), other.cache.end());
    }
    void ClearIntersectorCache()
    {
        m_owner.log.push_back("clear cache " + m_name);
        cache.clear();
    }

    const std::string& Name() const { return m_name; }

private:
    RecordingOwner& m_owner;
    std::string m_name;

public:
    Ardeval::FieldInterleaving interleaving;
    std::vector<std::string> cache;
};
} // namespace stocktest
