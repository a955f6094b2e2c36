#pragma once
// Points QN_PARAM_STORE_DIR at a fresh folder of the running test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

class ParamStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("QN_PARAM_STORE_DIR");
        m_hadPrevious = previous != nullptr;
        if (m_hadPrevious)
            m_previous = previous;
        const std::filesystem::path base = m_hadPrevious && *previous ? std::filesystem::path(previous) : FallbackBase();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = base / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        UseStore(m_root);
    }

    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
        std::filesystem::remove(m_root.parent_path(), ignored); // only when empty
        if (m_hadPrevious)
            ::setenv("QN_PARAM_STORE_DIR", m_previous.c_str(), 1);
        else
            ::unsetenv("QN_PARAM_STORE_DIR");
    }

    static void UseStore(const std::filesystem::path& folder)
    {
        ::setenv("QN_PARAM_STORE_DIR", folder.c_str(), 1);
    }

    std::filesystem::path Root() const { return m_root; }

private:
    // Run by hand without the test environment: a folder of this process under TMPDIR.
    static std::filesystem::path FallbackBase()
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::filesystem::path dir = tmp != nullptr && *tmp ? std::filesystem::path(tmp) : "/tmp";
        return dir / ("qn-paramstore-" + std::to_string(::getpid()));
    }

    std::filesystem::path m_root;
    std::string m_previous;
    bool m_hadPrevious = false;
};
