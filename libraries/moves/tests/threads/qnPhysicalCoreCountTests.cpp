/*
 * Checks the counting of physical cores against throwaway folders that imitate the kernel's CPU
 * topology. A test fills such a folder first and then hands its path to a counter, which should
 * report the distinct pairs of package and core among the online processors. Further tests cover
 * the fallback when the folder is missing and threads that ask the same counter at once.
 */
#include <moves/qnPhysicalCoreCount.h>

#include <misc/qnOmpExceptionCollector.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qn_physical_core_count_tests
{
namespace
{
// A folder shaped like the kernel's CPU topology folder, removed afterwards.
class FakeTopology
{
public:
    FakeTopology()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qncores_XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern names the real folder only after
        // this call.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_root = pattern;
        // The name starts with cpu but carries no number, so a scan of the folder must not take it
        // for a processor.
        MakeFolder("cpufreq");
    }
    ~FakeTopology()
    {
        // With an error_code a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // The cpu number names the folder, so a number used twice overwrites the earlier entry instead
    // of adding one.
    void AddCpu(int cpu, int package, int core, bool online = true)
    {
        const std::string base = "cpu" + std::to_string(cpu);
        MakeFolder(base);
        MakeFolder(base + "/topology");
        Write(base + "/online", online ? "1\n" : "0\n");
        Write(base + "/topology/physical_package_id", std::to_string(package) + "\n");
        Write(base + "/topology/core_id", std::to_string(core) + "\n");
    }
    const std::string& Root() const { return m_root; }

private:
    void MakeFolder(const std::string& relative) { ::mkdir((m_root + "/" + relative).c_str(), 0700); }
    void Write(const std::string& relative, const std::string& text)
    {
        std::ofstream(m_root + "/" + relative) << text;
    }

    std::string m_root;
};

TEST(PhysicalCoreCount, CountsDistinctCoresOfTheTopology)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<int>> cpus; // package, core, online
        std::int64_t expected;
    };
    // In the first case processors 4 to 7 repeat the pairs (0, 0) to (0, 3), so eight entries give
    // 4 cores.
    const Case cases[] = {
        {"4 cores with 8 hardware threads",
         {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 1}},
         4},
        {"two packages with equal core ids", {{0, 0, 1}, {1, 0, 1}}, 2},
        {"an offline processor does not count", {{0, 0, 1}, {0, 1, 0}}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeTopology topology;
        for (std::size_t i = 0; i < c.cpus.size(); ++i)
            topology.AddCpu(static_cast<int>(i), c.cpus[i][0], c.cpus[i][1], c.cpus[i][2] != 0);
        misc::qnPhysicalCoreCounter counter(topology.Root());
        EXPECT_EQ(counter.Get(), c.expected);
    }
}

TEST(PhysicalCoreCount, WithoutATopologyTheOnlineProcessorsCount)
{
    FakeTopology empty;
    misc::qnPhysicalCoreCounter counter(empty.Root() + "/missing");
    EXPECT_EQ(counter.Get(), static_cast<std::int64_t>(misc::GetSystemProcessorCount()));
    // This folder exists but holds only cpufreq, so the bare topology count is 0 and no fallback
    // applies.
    EXPECT_EQ(static_cast<std::int64_t>(misc::CountTopologyCores(empty.Root())), 0);
}

TEST(PhysicalCoreCount, ThreadsAskingAtOnceShareOneDetermination)
{
    FakeTopology topology;
    for (int cpu = 0; cpu < 8; ++cpu)
        topology.AddCpu(cpu, 0, cpu % 4);
    misc::qnPhysicalCoreCounter counter(topology.Root());
    // Each thread writes its own element, so no lock is needed as long as the vector keeps its
    // size; -1 would expose an answer that was not written.
    std::vector<std::int64_t> answers(8, -1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < answers.size(); ++t)
        threads.emplace_back([&, t] { answers[t] = counter.Get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (std::int64_t answer : answers)
        EXPECT_EQ(answer, 4);
    EXPECT_EQ(counter.GetDeterminationCount(), 1);
    EXPECT_EQ(counter.Get(), 4);
    EXPECT_EQ(counter.GetDeterminationCount(), 1);

    // The real machine's count is unknown here, so only a lower bound and a stable answer can be
    // tested.
    const std::int64_t cores = misc::GetPhysicalCoreCount();
    EXPECT_GE(cores, 1);
    EXPECT_EQ(misc::GetPhysicalCoreCount(), cores);
}
} // namespace
} // namespace qn_physical_core_count_tests
