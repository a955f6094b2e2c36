#pragma once
// A section of an archive's progress wrapper: begun with its size and share
// when the archive has a wrapper, advanced one unit per Step, ended on every
// way out.
#include <moves/qnSerializationProgress.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>

namespace Ardeval
{
template <class Archive> class qnProgressSection
{
public:
    qnProgressSection(Archive& archive, std::uint64_t size, std::uint64_t share)
        : m_wrapper(archive.GetProgressWrapper())
    {
        if (m_wrapper)
            m_wrapper->BeginSection(size, share);
    }
    ~qnProgressSection()
    {
        if (m_wrapper && m_wrapper->IsInSection())
            m_wrapper->EndSection();
    }
    qnProgressSection(const qnProgressSection&) = delete;
    qnProgressSection& operator=(const qnProgressSection&) = delete;
    void Step()
    {
        if (m_wrapper)
            m_wrapper->Advance(1);
    }

private:
    boost::shared_ptr<misc::SerializationProgress::qnMultiSectionProgressWrapper> m_wrapper;
};
} // namespace Ardeval
