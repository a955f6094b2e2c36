/*
 * Stores pairs of tool and index in one binary file and reads them back. The layout is a leading
 * record code, a system information string, a 64-bit entry count, then an index and a tool per
 * entry, so writer and reader must keep the same order. Changing a tool reads the stored list,
 * merges in memory and writes a complete new file.
 */
#include <qnArdevalCore/engine/qnArdevalToolState.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvSystemInformation.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>
#include <tools/qnTool.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Ardeval
{
namespace
{
constexpr std::int32_t kSystemRecord = 241;

bool Exists(const misc::qnstring& fileName)
{
    struct stat info;
    return ::stat(fileName.ToStdString().c_str(), &info) == 0;
}

std::wstring Indices(const qnArdevalToolState::Entries& entries)
{
    std::wostringstream out;
    for (const auto& entry : entries)
        out << entry.second << L", ";
    return out.str();
}
} // namespace

void qnArdevalToolState::SerializeTools(const Entries& entries)
{
    // Written beside the old file, which stays whole until the new one is complete.
    static std::atomic<unsigned> counter{0};
    // The process id separates processes and the counter separates calls within one, for example
    // "tools.bin.new-4711-0". Staying in the same directory lets the later rename work within one
    // file system.
    const misc::qnstring temporary = m_fileName + misc::qnstring(L".new-") +
                                     misc::qnstring(std::to_wstring(::getpid())) + misc::qnstring(L"-") +
                                     misc::qnstring(std::to_wstring(counter++));
    try
    {
        ArdevalUtil::qnvBinOutputStream out(temporary, true);
        out.Basic().WriteInt(kSystemRecord);
        out.Basic().WriteWString(GetSystemInformationString());
        {
            std::lock_guard<std::mutex> lock(m_lock);
            out.Basic().WriteUInt64(static_cast<std::uint64_t>(entries.size()));
            for (const Entry& entry : entries)
            {
                out.Basic().WriteInt(entry.second);
                out.WriteTool(entry.first);
            }
        }
        // Closed inside the try block, so an exception from closing also removes the temporary,
        // and before the rename, so a file still being written is not put in place.
        out.Close();
    }
    catch (...)
    {
        std::remove(temporary.ToStdString().c_str());
        throw;
    }
    if (std::rename(temporary.ToStdString().c_str(), m_fileName.ToStdString().c_str()) != 0)
    {
        std::remove(temporary.ToStdString().c_str());
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnArdevalToolState::SerializeTools",
                                                          misc::qnstring(L"the file could not be replaced")));
    }
    QNV_DEBUG_LINE(L"SerializeTools [" << Indices(entries) << L"]");
}

qnArdevalToolState::Entries qnArdevalToolState::DeserializeTools()
{
    Entries entries;
    // A file that does not exist yet counts as an empty list, which lets the first SetTool create
    // it.
    if (!Exists(m_fileName))
        return entries;
    ArdevalUtil::qnvBinInputStream in(m_fileName);
    std::int32_t code = 0;
    in.Basic().ReadInt(code);
    if (code != kSystemRecord)
        QNV_DEBUG_LINE(L"qnArdevalToolState::DeserializeTools expected system string " << kSystemRecord
                                                                                      << L" but got " << code);
    std::wstring system;
    in.Basic().ReadWString(system);
    std::uint64_t count = 0;
    in.Basic().ReadUInt64(count);
    // Every entry takes at least five bytes; entries are read one by one.
    const std::uint64_t left = in.GetRemainingBytes();
    // With 52 bytes left, 10 entries are accepted and 11 throw. The check is skipped when the
    // stream cannot tell its remaining size.
    if (left != misc::qnBinInputStream::kUnknownRemaining && count > left / 5)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnArdevalToolState::DeserializeTools",
                                                          misc::qnstring(L"entry count exceeds the file")));
    for (std::uint64_t i = 0; i < count; ++i)
    {
        std::int32_t index = 0;
        in.Basic().ReadInt(index);
        misc::qnAutoPointer<cadcam::qnTool> tool = in.ReadTool();
        entries.emplace_back(tool, index);
    }
    QNV_DEBUG_LINE(L"DeserializeTools [" << Indices(entries) << L"]");
    return entries;
}

void qnArdevalToolState::SetTools(const Entries& entries)
{
    // Stored entries whose index is given again are dropped and the given ones go to the end:
    // stored 1, 2, 3 with given 2, 5 becomes 1, 3, 2, 5. Entries within the given list are not
    // compared with each other.
    Entries stored = DeserializeTools();
    Entries kept;
    for (const Entry& old : stored)
    {
        bool replaced = false;
        for (const Entry& given : entries)
            replaced = replaced || given.second == old.second;
        if (!replaced)
            kept.push_back(old);
    }
    kept.insert(kept.end(), entries.begin(), entries.end());
    SerializeTools(kept);
}

void qnArdevalToolState::SetTool(const misc::qnAutoPointer<cadcam::qnTool>& tool, std::int32_t index)
{
    SetTools(Entries(1, Entry(tool, index)));
}
} // namespace Ardeval
