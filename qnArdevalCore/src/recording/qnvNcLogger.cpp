#include <qnArdevalCore/recording/qnvNcLogger.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalUtil/qnvNcLoggerUtil.h>

#include <cadcam/qn2dContour.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <platform/Paths.h>
#include <tools/qnTool.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Ardeval
{
namespace
{
namespace lines = ArdevalUtil::qnvNcLoggerUtil;

// Shared by every engine of the process.
std::mutex& NcLogMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::uint64_t& FileCounter()
{
    static std::uint64_t counter = 0;
    return counter;
}

bool PathTaken(const misc::qnstring& path)
{
    struct stat status;
    return ::lstat(platform::NativePath(path).c_str(), &status) == 0;
}

misc::qnstring JoinPath(const misc::qnstring& folder, const misc::qnstring& name)
{
    if (folder.empty())
        return name;
    const wchar_t last = folder.back();
    if (last == L'/' || last == L'\\')
        return misc::qnstring(folder + name);
    return misc::qnstring(folder + L"/" + name);
}

// The UTF-16LE bytes of a text, line ends as CR LF; false for a character
// UTF-16 cannot carry or the end-of-file mark, as the text file streams.
bool AppendUtf16(const std::wstring& text, std::string& bytes)
{
    bytes.reserve(bytes.size() + 2 * text.size() + 16);
    const auto unit = [&bytes](std::uint32_t u)
    {
        bytes.push_back(static_cast<char>(u & 0xFFu));
        bytes.push_back(static_cast<char>((u >> 8) & 0xFFu));
    };
    for (const wchar_t c : text)
    {
        const std::uint32_t code = static_cast<std::uint32_t>(c);
        if (code == 0x0Au)
        {
            unit(0x0Du);
            unit(0x0Au);
        }
        else if (code == 0x1Au || code > 0x10FFFFu)
            return false;
        else if (code <= 0xFFFFu)
            unit(code);
        else
        {
            const std::uint32_t v = code - 0x10000u;
            unit(0xD800u + (v >> 10));
            unit(0xDC00u + (v & 0x3FFu));
        }
    }
    return true;
}

// Appends the bytes in one write, the byte-order mark first into an empty
// file; the file is closed before it returns.
bool AppendToFile(const misc::qnstring& path, std::string& bytes)
{
    const int fd = ::open(platform::NativePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = ::fstat(fd, &status) == 0;
    if (ok && status.st_size == 0)
        bytes.insert(0, "\xFF\xFE", 2);
    std::size_t done = 0;
    while (ok && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}
} // namespace

// The locked access of a writing operation: the mutex, then the
// operation's text composed in memory and appended to the file in one
// write when the operation ends, however it ends.
class qnvNcLogger::Access
{
public:
    explicit Access(qnvNcLogger& logger) : m_logger(logger), m_lock(NcLogMutex())
    {
        if (!logger.m_enabled.load())
            return;
        if (!logger.m_created)
            logger.CreateLogFile();
        m_active = true;
        logger.m_text.str(std::wstring());
        logger.m_text.clear();
    }
    ~Access()
    {
        if (!m_active)
            return;
        std::string& bytes = m_logger.m_bytes;
        bytes.clear();
        const bool converted = AppendUtf16(m_logger.m_text.str(), bytes);
        if (!converted || !AppendToFile(m_logger.m_fileName, bytes))
            m_logger.ReportFailure(m_logger.m_fileName);
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    // False once logging stopped on another thread while this one waited.
    bool Active() const { return m_active; }
    std::wostream& Out() { return m_logger.m_text; }

private:
    qnvNcLogger& m_logger;
    std::lock_guard<std::mutex> m_lock;
    bool m_active = false;
};

class qnvNcLogger::ToolTraceDispatcher final : public qnvToolTraceVisitor
{
public:
    ToolTraceDispatcher(std::wostream& out, const Frame& last, bool rapid) : m_out(out), m_last(last), m_rapid(rapid)
    {
    }
    void Visit(const qnvGrindingThreadToolTrace& trace) override
    {
        lines::GrindingThread_Serialize(m_out, trace.GetStartFrame(), trace.GetEndFrame(), m_last);
    }
    void Visit(const qnvSweepHelixToolTrace& trace) override
    {
        lines::ArcCut_Serialize(m_out, trace.GetStartFrame(), trace.GetSweepAngle(), trace.GetHeightChange(),
                                trace.GetRadiusChange(), m_last, trace.GetCenter(), trace.GetNormal(), m_rapid);
    }
    void Visit(const qnvTwoPointHelixToolTrace& trace) override
    {
        lines::ArcCC_Serialize(m_out, trace.GetStartFrame(), trace.GetEndFrame(), m_last, trace.GetCenter(),
                               trace.GetNormal(), m_rapid);
    }
    void Visit(const qnvThreadToolTrace& trace) override
    {
        lines::Thread_Serialize(m_out, trace.GetStartFrame(), trace.GetEndFrame(), m_last, trace.GetPitch(),
                                trace.GetOffset(), m_rapid);
    }
    void Visit(const qnvRevolvedLinearToolTrace& trace) override
    {
        const qnvGeneralLinearToolTrace general(trace.GetStartFrame(), trace.GetEndFrame());
        Visit(general);
    }
    void Visit(const qnvGeneralLinearToolTrace& trace) override
    {
        lines::LinearCut_Serialize(m_out, trace.GetStartFrame(), trace.GetEndFrame(), m_last, m_rapid);
    }
    void Visit(const qnvToolTrace&) override
    {
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvNcLogger::Cut::ToolTraceDispatcher::Visit",
                                                          misc::qnstring(L"Unknown tooltrace type!")));
    }

private:
    std::wostream& m_out;
    const Frame m_last;
    const bool m_rapid;
};

qnvNcLogger::qnvNcLogger() : m_fileNamer(new ArdevalUtil::qnvNcFileNamer(misc::qnstring()))
{
    m_text.imbue(std::locale::classic());
    m_text.precision(8);
}

qnvNcLogger::~qnvNcLogger() = default;

void qnvNcLogger::StartFromSettings()
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool wanted = settings->m_NCLogEnabled.value;
    const misc::qnstring folder = settings->GetLogDirectory();
    std::lock_guard<std::mutex> lock(NcLogMutex());
    const bool folderChanged = folder != m_folder;
    m_folder = folder;
    const bool enabled = m_enabled.load();
    if (!(wanted && enabled && folderChanged))
    {
        if (wanted == enabled)
            return;
        if (!wanted)
        {
            StopLocked();
            return;
        }
    }
    StopLocked();
    OpenLocked(NextFreePath(), false);
}

void qnvNcLogger::Restart()
{
    Stop();
    StartFromSettings();
}

void qnvNcLogger::Open(const misc::qnstring& path)
{
    std::lock_guard<std::mutex> lock(NcLogMutex());
    OpenLocked(path, true);
}

void qnvNcLogger::Stop()
{
    std::lock_guard<std::mutex> lock(NcLogMutex());
    StopLocked();
}

void qnvNcLogger::StopLocked()
{
    m_fileName.clear();
    m_enabled.store(false);
}

misc::qnstring qnvNcLogger::GetFileName() const
{
    std::lock_guard<std::mutex> lock(NcLogMutex());
    return m_fileName;
}

misc::qnstring qnvNcLogger::NextFreePath() const
{
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const misc::qnstring extension(settings->m_NCLogFileType.value == L"CL" ? L".cl" : L".nc");
    for (;;)
    {
        std::wstring name = settings->m_NCLogFileNameRoot.value;
        name += L"_";
        name += std::to_wstring(FileCounter()++);
        name += extension;
        const misc::qnstring path = JoinPath(m_folder, misc::qnstring(name));
        if (!PathTaken(path))
            return path;
    }
}

void qnvNcLogger::OpenLocked(const misc::qnstring& path, bool deleteExisting)
{
    m_fileName = path;
    m_enabled.store(true);
    m_created = false;
    m_failureReported = false;
    if (deleteExisting && PathTaken(path))
    {
        QNV_DEBUG_LINE(L"Deleting file " << path);
        // A file that stays is this log's own from now on: appended to.
        m_created = !misc::qnFileSystem::FileDelete(path);
    }
    QNV_DEBUG_LINE(L"Start nc logging to " << path);
    m_fileNamer.reset(new ArdevalUtil::qnvNcFileNamer(path));
    m_lastFrame = Frame(cadcam::qnTPoint3d<float>(-3e38f, -3e38f, -3e38f), MATH::Quaternion<float>(1, 0, 0, 0));
}

void qnvNcLogger::CreateLogFile()
{
    for (;;)
    {
        // 0666 under the umask: the log is the user's file, like the STL dumps.
        const int fd = ::open(platform::NativePath(m_fileName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            ::close(fd);
            m_created = true;
            return;
        }
        if (errno != EEXIST)
            return; // the stream's open fails too and reports it
        // Another process took the name since it was chosen: never share its file.
        OpenLocked(NextFreePath(), false);
    }
}

void qnvNcLogger::ReportFailure(const misc::qnstring& path)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    QNV_LOG_LINE(L"NC log write failed: " << path);
}

template <typename T>
misc::qnstring qnvNcLogger::Dump(const misc::qnstring& suffix, const cadcam::qnTMesh<T>& mesh)
{
    const misc::qnstring name = m_fileNamer->MakeFileName(suffix, misc::qnstring(L"stl"));
    try
    {
        return ArdevalUtil::qnvNcMeshFileCache::GetInstance().GetMeshFileName(name, mesh);
    }
    catch (const misc::qnException&)
    {
        // The line still names the dump; the user learns of the loss once.
        ReportFailure(name);
        return name;
    }
}

void qnvNcLogger::WriteTool(std::wostream& out, std::size_t index)
{
    lines::Tool_Serialize(out, *m_tools[index].first,
                          [this](const cadcam::qnTMesh<double>& mesh)
                          { return Dump(misc::qnstring(L"_meshSolid_"), mesh); });
}

void qnvNcLogger::SetLoggedTool(std::uint64_t index)
{
    std::lock_guard<std::mutex> lock(NcLogMutex());
    m_currentTool = index;
}

void qnvNcLogger::SetTool(const ToolList& tools)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (!access.Active())
        return;
    m_tools = tools;
    m_currentTool = 0;
    m_lastLoggedTool = ~std::uint64_t(0);
    const std::int32_t logged = qnvEngineDebug::GetInstance()->m_LoggedTool.value;
    std::wostream& out = access.Out();
    for (std::size_t i = 0; i < m_tools.size(); ++i)
    {
        if (logged >= 0 && i != static_cast<std::size_t>(logged))
            continue;
        {
            std::lock_guard<std::mutex> lock(lines::WriterMutex());
            out << L"\n# SetTool " << m_tools[i].second << L" " << lines::ToolClassName(*m_tools[i].first) << L"\n";
        }
        WriteTool(out, i);
        m_lastLoggedTool = i;
    }
}

namespace
{
class StockWriter final : public qnvInitStockGeometryVisitor
{
public:
    StockWriter(std::wostream& out, const std::function<misc::qnstring(const cadcam::qnTMesh<float>&)>& dump)
        : m_out(out), m_dump(dump)
    {
    }
    void Visit(const qnvInitStockRevolved& geometry) override
    {
        lines::StockProfile_Serialize(m_out, geometry.GetTurningAxis(), geometry.GetContour());
    }
    void Visit(const qnvInitStockOffsettedMesh&) override
    {
        std::lock_guard<std::mutex> lock(lines::WriterMutex());
        m_out << L" # Warning offset mesh stock not logged yet!\n";
    }
    void Visit(const qnvInitStockMesh& geometry) override
    {
        if (!geometry.GetMesh())
            return;
        const misc::qnstring path = m_dump(*geometry.GetMesh());
        const cadcam::qn3dBoundingBox<float> box = geometry.GetMesh()->GetBoundingBox();
        if (box.IsInitialized())
        {
            {
                std::lock_guard<std::mutex> lock(lines::WriterMutex());
                m_out << L"# ";
            }
            lines::Stock_Serialize(m_out, box.GetMin(), box.GetMax());
        }
        lines::StockFile_Serialize(m_out, path);
    }
    void Visit(const qnvInitStockCylinder& geometry) override
    {
        lines::StockCylinder_Serialize(m_out, geometry.GetHeight(), geometry.GetRadius(), geometry.GetBasePoint(),
                                       geometry.GetAxis());
    }
    void Visit(const qnvInitStockCube& geometry) override
    {
        lines::Stock_Serialize(m_out, geometry.GetFirstCorner(), geometry.GetSecondCorner());
    }
    void Visit(const qnvInitStockGeometry&) override {}

private:
    std::wostream& m_out;
    const std::function<misc::qnstring(const cadcam::qnTMesh<float>&)>& m_dump;
};
} // namespace

void qnvNcLogger::SetStock(const qnvInitStockGeometry& geometry)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (!access.Active())
        return;
    const std::function<misc::qnstring(const cadcam::qnTMesh<float>&)> dump =
        [this](const cadcam::qnTMesh<float>& mesh) { return Dump(misc::qnstring(L"_stock_"), mesh); };
    StockWriter writer(access.Out(), dump);
    geometry.Accept(writer);
}

void qnvNcLogger::SetTargets(const MeshPointer& mesh, float gougeTolerance, float excessTolerance,
                             const float* colour)
{
    if (!m_enabled.load() || !mesh)
        return;
    Access access(*this);
    if (!access.Active())
        return;
    const misc::qnstring path = Dump(misc::qnstring(L"_target_"), *mesh);
    const float rgba[4] = {colour[0], colour[1], colour[2], colour[3]};
    lines::TargetFile_Serialize(access.Out(), path, gougeTolerance, excessTolerance, rgba);
}

void qnvNcLogger::AddCollisionMesh(const MeshPointer& mesh)
{
    if (!mesh)
        return;
    Access access(*this);
    if (!access.Active())
        return;
    lines::AddCollisionMesh_Serialize(access.Out(), Dump(misc::qnstring(L"_colmesh_"), *mesh));
}

void qnvNcLogger::SetCollisionMeshSafety(float distance)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (access.Active())
        lines::CollisionMeshSafety_Serialize(access.Out(), distance);
}

void qnvNcLogger::MoveCollisionMesh(const Frame& frame)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (access.Active())
        lines::MoveCollisionMesh_Serialize(access.Out(), frame);
}

void qnvNcLogger::Combine(const Mesh& mesh)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (access.Active())
        lines::CombineFile_Serialize(access.Out(), Dump(misc::qnstring(L"_combine_"), mesh));
}

void qnvNcLogger::Subtract(const Mesh& mesh)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (access.Active())
        lines::SubtractFile_Serialize(access.Out(), Dump(misc::qnstring(L"_subtract_"), mesh));
}

void qnvNcLogger::SetTurningSpindleMode(std::int32_t mode)
{
    if (!m_enabled.load())
        return;
    Access access(*this);
    if (access.Active())
        lines::TurningSpindleMode_Serialize(access.Out(), mode);
}

void qnvNcLogger::Cut(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& move)
{
    if (!m_enabled.load())
        return;
    qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const std::int32_t logged = settings->m_LoggedTool.value;
    Access access(*this);
    if (!access.Active())
        return;
    if (logged >= 0 && m_currentTool != static_cast<std::uint64_t>(logged))
        return;
    std::wostream& out = access.Out();
    if (m_currentTool != m_lastLoggedTool)
    {
        m_lastLoggedTool = m_currentTool;
        const bool valid = m_currentTool < m_tools.size();
        const bool define = valid && settings->m_LogMultitool.value;
        {
            std::lock_guard<std::mutex> lock(lines::WriterMutex());
            if (define)
                out << L"# virtual set tool " << m_tools[m_currentTool].second << L" for multitool support\n"
                    << L"# WARNING: can be very slow\n";
            else if (valid)
                out << L"# WARNING: Multitool detected! Please use LoggedTool=" << m_currentTool
                    << L" or LogMultitool=1 to log this cut properly!\n";
            else
                // No line break: the move comment continues this line.
                out << L"# WARNING: invalid tool index in nc logging, cut tries to use an unlogged tool!";
        }
        if (define)
            WriteTool(out, static_cast<std::size_t>(m_currentTool));
    }
    {
        std::lock_guard<std::mutex> lock(lines::WriterMutex());
        out << L"# " << move.sequenceNumber << L", id: " << move.moveId << L":\n";
    }
    ToolTraceDispatcher dispatcher(out, m_lastFrame, move.rapid);
    trace.Accept(dispatcher);
    m_lastFrame = trace.GetEndFrame();
}
} // namespace Ardeval
