#pragma once
// The stock mesh bench's seconds per iteration of each case, kept for the
// ratios printed at exit: the marching-segments GetMesh against the plain
// mesher and volumeToMesh, the render-manager export's speed-up from 1 to 8
// threads and its 8 threads against volumeToMesh's. A ratio whose cases did
// not run (a filter, or the peer binary's absent) is left out.
#include <cstdio>
#include <map>
#include <string>

namespace stockmeshbench
{
class CaseTimes
{
public:
    void Add(const std::string& name, double seconds) { m_seconds[name] = seconds; }
    // A figure printed as it stands (a bound worked out by a case).
    void Note(const std::string& text, double value) { m_notes[text] = value; }
    ~CaseTimes()
    {
        Ratio("model 2 GetMesh / plain mesher 1 thread (goal <= 3)", "model 2 GetMesh", "plain mesher 1");
        Ratio("model 2 GetMesh / volumeToMesh 1 thread (goal < 1)", "model 2 GetMesh", "volumeToMesh 1");
        Ratio("model 2 soup floor / plain mesher 1 thread", "model 2 soup floor", "plain mesher 1");
        Ratio("model 2 GetMesh / soup floor", "model 2 GetMesh", "model 2 soup floor");
        Ratio("model 3 GetMesh speed-up 1 -> 8 threads (goal >= 5)", "model 3 GetMesh 1", "model 3 GetMesh 8");
        Ratio("model 3 GetMesh speed-up 1 -> 4 threads", "model 3 GetMesh 1", "model 3 GetMesh 4");
        Ratio("model 3 GetMesh / volumeToMesh, 8 threads (goal < 1)", "model 3 GetMesh 8", "volumeToMesh 8");
        for (const auto& [text, value] : m_notes)
            std::printf("%s: %.3f\n", text.c_str(), value);
    }

private:
    void Ratio(const char* text, const std::string& a, const std::string& b) const
    {
        const auto x = m_seconds.find(a), y = m_seconds.find(b);
        if (x != m_seconds.end() && y != m_seconds.end() && y->second > 0.0)
            std::printf("%s: %.3f\n", text, x->second / y->second);
    }
    std::map<std::string, double> m_seconds, m_notes;
};

inline CaseTimes& Times()
{
    static CaseTimes times;
    return times;
}
} // namespace stockmeshbench
