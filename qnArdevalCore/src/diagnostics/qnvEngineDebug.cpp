#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvEngineParamsHandler.h>
#include <qnArdevalCore/diagnostics/qnvSettingsNotification.h>

#include <qnArdevalUtil/qnvLogFileStream.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnFileWatcher.h>
#include <misc/qnNullPointer.h>

#include <platform/CodePage.h>
#include <platform/Files.h>
#include <platform/Paths.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <iomanip>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace Ardeval
{
std::atomic<qnvEngineDebug*> qnvEngineDebug::s_current{nullptr};

namespace
{
const wchar_t* const kSettingsFileName = L"ArdevalEngine.ini";
const wchar_t* const kDebugEngineSection = L"DebugEngine";
const wchar_t* const kTurningSection = L"Turning";
const char* const kLogFilePrefix = "ArdevalLog_";
const char* const kLogFileExtension = ".txt";

// The private-profile buffer: 2000 characters and the terminator.
constexpr std::uint32_t kIniBufferSize = 2001;
constexpr std::uint32_t kWatchPeriodMilliseconds = 50;
constexpr int kLogFileNameAttempts = 64;

// IEEE narrowing, without the undefined behaviour of an out-of-range cast.
float NarrowToFloat(double value)
{
    // Half an ulp above FLT_MAX: from here on the nearest float is infinity.
    const double overflowBound = 3.4028235677973366e38;
    if (std::isfinite(value) && std::fabs(value) >= overflowBound)
        return std::copysign(HUGE_VALF, static_cast<float>(value > 0 ? 1 : -1));
    return static_cast<float>(value);
}

misc::qnstring TrimKey(const wchar_t* key)
{
    std::wstring text(key);
    while (!text.empty() && text.back() == L' ')
        text.pop_back();
    return misc::qnstring(std::move(text));
}

// The watcher's message box: a line on stderr and in the log, never a dialog.
void ShowWarning(const std::wstring& text)
{
    const std::string narrow = platform::WideToUtf8(L"Exception: " + text + L"\n");
    std::fwrite(narrow.data(), 1, narrow.size(), stderr);
    std::fflush(stderr);
    QNV_LOG_LINE(text);
}
} // namespace

// ---------------------------------------------------------------------------
// The full settings object: everything the published values share.

class qnvEngineDebug::qnvEngineDebugInternal
{
public:
    class FileWatcher;

    // What a watcher restart leaves to do once the settings mutex is free:
    // start the new watcher and stop the old one. Neither may happen under
    // the mutex, which a running watcher's notification waits for.
    struct WatcherChange
    {
        std::weak_ptr<FileWatcher> toStart;
        std::shared_ptr<FileWatcher> retired;
    };

    // Builds the first values from the built-in defaults, reads the file and
    // creates the watcher, to be started by ApplyWatcherChange with
    // TakeWatcherChange. The caller holds the settings mutex.
    explicit qnvEngineDebugInternal(const misc::qnstring& settingsFilePath);
    ~qnvEngineDebugInternal();

    qnvEngineDebug* Current() const { return m_generations.back().get(); }
    bool Owns(const qnvEngineDebug* values) const;
    bool IsPublished() const { return m_published; }
    bool IsDetached() const { return m_detached; }

    // Settings mutex held for all of these.
    void Publish();
    void Detach();
    // Reads the file into a copy of the current values and publishes it when
    // anything changed; the current values stay when the reading fails.
    void Reread(const misc::qnstring& settingsFilePath);
    // Replaces the watcher by a new one when IniWatcher is on.
    WatcherChange StartIniWatcher(const misc::qnstring& settingsFilePath);
    WatcherChange Reload();
    WatcherChange TakeWatcherChange() { return std::move(m_constructionChange); }
    // A replaced object keeps only its published values, which readers on
    // other threads may still hold: its watcher and log file go. Not under
    // the settings mutex.
    void Retire();

    bool WriteTimed(const std::wstring& line);
    void DropLogStream();
    void OpenLogFile(qnvEngineDebug& settings);
    bool HasLogStream() const;
    misc::qnstring GetLogFileName() const;

    qnvEngineParamsHandlerCollection m_handlers;

private:
    double GetElapsedSeconds() const;

    misc::qnstring m_constructionPath;
    bool m_published = false;
    bool m_detached = false;
    std::vector<std::unique_ptr<qnvEngineDebug>> m_generations;
    std::shared_ptr<FileWatcher> m_watcher;
    WatcherChange m_constructionChange;
    qnvFileChangeHandler m_changeHandler;

    mutable std::mutex m_logMutex;
    std::unique_ptr<ArdevalUtil::qnvLogFileStream> m_logStream;
    misc::qnstring m_logFileName;
    std::optional<std::chrono::steady_clock::time_point> m_logClockStart;
};

namespace
{
using Internal = qnvEngineDebug::qnvEngineDebugInternal;
// The watcher whose notification runs on this thread.
thread_local const Internal::FileWatcher* t_activeWatcher = nullptr;
// While handlers are notified, watchers are neither started nor stopped on
// that thread (another watcher's thread may be waiting for the notification
// to end); the changes are collected here and applied afterwards.
thread_local std::vector<Internal::WatcherChange>* t_deferredChanges = nullptr;
} // namespace

class qnvEngineDebug::qnvEngineDebugInternal::FileWatcher : public misc::qnFileWatcher
{
public:
    FileWatcher(const misc::qnstring& path, std::uint32_t periodMilliseconds, qnvFileChangeHandler* handler)
        : misc::qnFileWatcher(path, periodMilliseconds), m_handler(handler)
    {
    }
    ~FileWatcher() override { Stop(); }

    void OnFileCreated(const misc::qnstring& fileName) override { Notify(fileName); }
    void OnFileDeleted(const misc::qnstring& fileName) override { Notify(fileName); }
    void OnFileChanged(const misc::qnstring& fileName) override { Notify(fileName); }

    // A retired watcher calls nobody any more; it only waits to be stopped.
    void Retire() { m_retired.store(true); }
    bool IsRetired() const { return m_retired.load(); }

private:
    void Notify(const misc::qnstring& fileName)
    {
        if (m_retired.load())
            return;
        const FileWatcher* previous = t_activeWatcher;
        t_activeWatcher = this;
        m_handler->On_FileModified(fileName);
        t_activeWatcher = previous;
    }

    qnvFileChangeHandler* m_handler;
    std::atomic<bool> m_retired{false};
};

namespace
{
struct SettingsGlobals
{
    // Guards the singleton, the usage count, the handler collections and
    // every reading of the file.
    std::mutex settingsMutex;
    // Held while handlers are notified, so a handler is never released while
    // it is being called.
    std::recursive_mutex notifyMutex;

    std::mutex pathMutex;
    misc::qnstring settingsPathOverride;

    // Retired watchers that wait for a thread allowed to stop them.
    std::mutex orphanMutex;
    std::vector<std::shared_ptr<Internal::FileWatcher>> orphans;

    std::int32_t usage = 0;
    std::unique_ptr<Internal> singleton;
    // Objects replaced by another settings file, kept until the last
    // handler is released.
    std::vector<std::unique_ptr<Internal>> retired;
};

SettingsGlobals& Globals()
{
    static SettingsGlobals globals;
    return globals;
}

// Stops and deletes a watcher; never called with the settings mutex held,
// since the watcher may be waiting for it. Watcher threads stop no watcher
// (two of them could wait for each other, and none can stop itself): there
// the watcher is kept, retired, and stopped by the next call from another
// thread or at exit.
void DisposeWatcher(std::shared_ptr<Internal::FileWatcher> watcher)
{
    if (t_deferredChanges != nullptr)
    {
        if (watcher)
        {
            watcher->Retire();
            Internal::WatcherChange later;
            later.retired = std::move(watcher);
            t_deferredChanges->push_back(std::move(later));
        }
        return;
    }
    SettingsGlobals& g = Globals();
    std::vector<std::shared_ptr<Internal::FileWatcher>> stoppable;
    {
        std::lock_guard<std::mutex> lock(g.orphanMutex);
        if (watcher)
        {
            watcher->Retire();
            g.orphans.push_back(std::move(watcher));
        }
        if (t_activeWatcher == nullptr)
            stoppable.swap(g.orphans);
    }
    stoppable.clear();
}

void ApplyWatcherChange(Internal::WatcherChange change)
{
    if (t_deferredChanges != nullptr)
    {
        t_deferredChanges->push_back(std::move(change));
        return;
    }
    // A watcher retired meanwhile (its settings released or reloaded again)
    // is not started.
    if (std::shared_ptr<Internal::FileWatcher> watcher = change.toStart.lock())
    {
        if (!watcher->IsRetired())
            watcher->Start();
    }
    DisposeWatcher(std::move(change.retired));
}
} // namespace

void qnvEngineDebug::qnvEngineDebugInternal::Retire()
{
    DisposeWatcher(std::move(m_watcher));
    DropLogStream();
}

qnvEngineDebug::qnvEngineDebugInternal::qnvEngineDebugInternal(const misc::qnstring& settingsFilePath)
    : m_constructionPath(settingsFilePath), m_changeHandler(*this)
{
    std::unique_ptr<qnvEngineDebug> first(new qnvEngineDebug());
    first->m_internal = this;
    m_generations.push_back(std::move(first));
    Current()->ReadSettings(settingsFilePath);
    m_constructionChange = StartIniWatcher(settingsFilePath);
}

qnvEngineDebug::qnvEngineDebugInternal::~qnvEngineDebugInternal()
{
    {
        std::lock_guard<std::mutex> lock(Globals().settingsMutex);
        Detach();
    }
    DisposeWatcher(std::move(m_watcher));
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_logStream.reset();
}

bool qnvEngineDebug::qnvEngineDebugInternal::Owns(const qnvEngineDebug* values) const
{
    for (const std::unique_ptr<qnvEngineDebug>& generation : m_generations)
    {
        if (generation.get() == values)
            return true;
    }
    return false;
}

void qnvEngineDebug::qnvEngineDebugInternal::Publish()
{
    m_published = true;
    s_current.store(Current(), std::memory_order_release);
}

void qnvEngineDebug::qnvEngineDebugInternal::Detach()
{
    m_detached = true;
    if (m_watcher)
        m_watcher->Retire();
    if (Owns(s_current.load(std::memory_order_acquire)))
        s_current.store(GetDefaults(), std::memory_order_release);
}

void qnvEngineDebug::qnvEngineDebugInternal::Reread(const misc::qnstring& settingsFilePath)
{
    std::unique_ptr<qnvEngineDebug> next(new qnvEngineDebug(*Current(), this));
    next->ReadSettings(settingsFilePath);
    // Unchanged values are not published again: published objects live as
    // long as this object, and engines reload on every reset.
    if (next->SameValues(*Current()) && next->m_settingsFilePath == Current()->m_settingsFilePath)
        return;
    m_generations.push_back(std::move(next));
    if (m_published && !m_detached)
        s_current.store(Current(), std::memory_order_release);
}

qnvEngineDebug::qnvEngineDebugInternal::WatcherChange
qnvEngineDebug::qnvEngineDebugInternal::StartIniWatcher(const misc::qnstring& settingsFilePath)
{
    WatcherChange change;
    change.retired = std::move(m_watcher);
    if (change.retired)
        change.retired->Retire();
    if (Current()->m_IniWatcher.value)
    {
        m_watcher = std::make_shared<FileWatcher>(settingsFilePath, kWatchPeriodMilliseconds, &m_changeHandler);
        change.toStart = m_watcher;
        QNV_LOG_LINE(L" qnvEngineDebug: Monitoring " << settingsFilePath);
    }
    return change;
}

qnvEngineDebug::qnvEngineDebugInternal::WatcherChange qnvEngineDebug::qnvEngineDebugInternal::Reload()
{
    Reread(m_constructionPath);
    return StartIniWatcher(m_constructionPath);
}

double qnvEngineDebug::qnvEngineDebugInternal::GetElapsedSeconds() const
{
    if (!m_logClockStart)
        return 0.0;
    const auto elapsed = std::chrono::steady_clock::now() - *m_logClockStart;
    const long long milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    return static_cast<double>(milliseconds) / 1000.0;
}

bool qnvEngineDebug::qnvEngineDebugInternal::WriteTimed(const std::wstring& line)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    if (!m_logStream)
        return false;
    std::wostream& stream = *m_logStream;
    const std::ios_base::fmtflags flags = stream.flags();
    const std::streamsize precision = stream.precision();
    const std::streamsize width = stream.width();
    stream << std::fixed << std::setprecision(2) << std::setw(8) << GetElapsedSeconds() << L" s - " << line << L'\n';
    stream.flush();
    stream.flags(flags);
    stream.precision(precision);
    stream.width(width);
    return true;
}

void qnvEngineDebug::qnvEngineDebugInternal::DropLogStream()
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_logStream.reset();
    m_logFileName.clear();
}

bool qnvEngineDebug::qnvEngineDebugInternal::HasLogStream() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_logStream != nullptr;
}

misc::qnstring qnvEngineDebug::qnvEngineDebugInternal::GetLogFileName() const
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    return m_logFileName;
}

void qnvEngineDebug::qnvEngineDebugInternal::OpenLogFile(qnvEngineDebug& settings)
{
    std::wstring failure;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        if (!settings.m_LogToFile.value)
        {
            m_logStream.reset();
            m_logFileName.clear();
            return;
        }
        if (m_logStream)
            return;
        misc::qnstring name;
        try
        {
            for (int attempt = 0; attempt < kLogFileNameAttempts; ++attempt)
            {
                name = misc::qnFileSystem::BuildThreadTaggedFileName(settings.m_LogFilesLocation.value,
                                                                     misc::qnstring(kLogFileExtension),
                                                                     misc::qnstring(kLogFilePrefix));
                m_logClockStart = std::chrono::steady_clock::now();
                std::unique_ptr<ArdevalUtil::qnvLogFileStream> stream(new ArdevalUtil::qnvLogFileStream());
                const int error = stream->CreateNew(platform::NativePath(name));
                if (error == 0)
                {
                    m_logStream = std::move(stream);
                    m_logFileName = name;
                    return;
                }
                // Taken meanwhile by another process: the next name is free.
                if (error != EEXIST)
                    break;
            }
        }
        catch (...)
        {
        }
        settings.m_LogToFile.value = false;
        failure = L"Could not open log file " + name + L"! Logging redirected to debugview.exe!";
    }
    // Outside the log mutex: the line goes to the thread's log stream.
    QNV_LOG_LINE(failure);
}

// ---------------------------------------------------------------------------
// The values.

qnvEngineDebug::qnvEngineDebug() : m_sectionName(kDebugEngineSection) {}

qnvEngineDebug::qnvEngineDebug(const qnvEngineDebug& other, qnvEngineDebugInternal* internal)
    : m_turning(other.m_turning),
#define QNV_COPY_SETTING(kind, member, key, def) m_##member(other.m_##member),
      QNV_SETTINGS_LOG_SWITCHES(QNV_COPY_SETTING) QNV_SETTINGS_DEBUGENGINE_HEAD(QNV_COPY_SETTING)
          QNV_SETTINGS_DEBUGENGINE_TAIL(QNV_COPY_SETTING)
#undef QNV_COPY_SETTING
              m_UseSweepDistDCELTriangulator(other.m_UseSweepDistDCELTriangulator),
      m_sectionName(other.m_sectionName),
      m_settingsFilePath(other.m_settingsFilePath), m_internal(internal)
{
}

qnvEngineDebug::~qnvEngineDebug() = default;

bool qnvEngineDebug::SameValues(const qnvEngineDebug& other) const
{
#define QNV_SAME_SETTING(kind, member, key, def)                                                              \
    if (!(m_##member.value == other.m_##member.value))                                                         \
        return false;
#define QNV_SAME_TURNING_SETTING(kind, member, key, def)                                                      \
    if (!(m_turning.m_##member.value == other.m_turning.m_##member.value))                                     \
        return false;
    QNV_SETTINGS_TURNING(QNV_SAME_TURNING_SETTING)
    QNV_SETTINGS_LOG_SWITCHES(QNV_SAME_SETTING)
    QNV_SETTINGS_DEBUGENGINE_HEAD(QNV_SAME_SETTING)
    QNV_SETTINGS_DEBUGENGINE_TAIL(QNV_SAME_SETTING)
#undef QNV_SAME_SETTING
#undef QNV_SAME_TURNING_SETTING
    return true;
}

qnvEngineDebug* qnvEngineDebug::GetDefaults() noexcept
{
    // Never destroyed: readers in other objects' exit-time destructors still
    // find it. Once built it is what GetInstance finds while no singleton
    // exists, so that path is one load as well.
    static qnvEngineDebug* const defaults = [] {
        qnvEngineDebug* built = new qnvEngineDebug();
        qnvEngineDebug* expected = nullptr;
        s_current.compare_exchange_strong(expected, built, std::memory_order_acq_rel);
        return built;
    }();
    return defaults;
}

misc::qnstring qnvEngineDebug::GetProgramFolder()
{
    static const misc::qnstring folder = [] {
        std::string text = platform::ProgramFolder();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return misc::qnstring(platform::Utf8ToWide(text.c_str(), -1));
    }();
    return folder;
}

misc::qnstring qnvEngineDebug::ProgramFolderDefault() { return GetProgramFolder(); }

misc::qnstring qnvEngineDebug::GetDefaultSettingsFilePath()
{
    SettingsGlobals& g = Globals();
    {
        std::lock_guard<std::mutex> lock(g.pathMutex);
        if (!g.settingsPathOverride.empty())
            return g.settingsPathOverride;
    }
    const misc::qnstring folder = GetProgramFolder();
    if (folder.empty())
        return misc::qnstring(kSettingsFileName);
    return folder + L"/" + kSettingsFileName;
}

void qnvEngineDebug::SetDefaultSettingsFilePath(const misc::qnstring& path)
{
    SettingsGlobals& g = Globals();
    std::lock_guard<std::mutex> lock(g.pathMutex);
    g.settingsPathOverride = path;
}

// ---------------------------------------------------------------------------
// Singleton management.

void qnvEngineDebug::CreateInstance(qnvEngineParamsHandler* handler)
{
    SettingsGlobals& g = Globals();
    std::unique_ptr<Internal> replaced;
    Internal::WatcherChange change;
    {
        std::lock_guard<std::mutex> lock(g.settingsMutex);
        if (g.usage <= 0 || !g.singleton)
        {
            std::unique_ptr<Internal> fresh(new Internal(GetDefaultSettingsFilePath()));
            change = fresh->TakeWatcherChange();
            replaced = std::move(g.singleton);
            g.singleton = std::move(fresh);
            g.singleton->Publish();
            if (replaced)
                replaced->Detach();
            g.usage = 0;
        }
        g.singleton->m_handlers.Insert(handler);
        ++g.usage;
    }
    // Watchers are started and stopped outside the mutex they may wait for.
    replaced.reset();
    ApplyWatcherChange(std::move(change));
}

void qnvEngineDebug::ReleaseInstance(qnvEngineParamsHandler* handler) noexcept
{
    try
    {
        SettingsGlobals& g = Globals();
        std::unique_ptr<Internal> released;
        std::vector<std::unique_ptr<Internal>> retired;
        {
            std::lock_guard<std::recursive_mutex> notifyLock(g.notifyMutex);
            std::lock_guard<std::mutex> lock(g.settingsMutex);
            if (g.usage > 0)
                --g.usage;
            if (g.singleton)
            {
                g.singleton->m_handlers.Remove(handler);
                if (g.usage <= 0)
                {
                    g.singleton->Detach();
                    released = std::move(g.singleton);
                }
            }
            if (g.usage <= 0)
                retired.swap(g.retired);
        }
        released.reset();
        retired.clear();
    }
    catch (...)
    {
        // Called from engine destructors.
    }
}

void qnvEngineDebug::RecreateInstance(const misc::qnstring& settingsFilePath)
{
    SettingsGlobals& g = Globals();
    std::unique_ptr<Internal> old;
    Internal::WatcherChange change;
    {
        std::lock_guard<std::mutex> lock(g.settingsMutex);
        if (!g.singleton)
            misc::ThrowNullPointerAccess();
        // Built and read before anything is replaced: a file that cannot be
        // read leaves the current singleton in place.
        std::unique_ptr<Internal> fresh(new Internal(settingsFilePath));
        change = fresh->TakeWatcherChange();
        fresh->m_handlers = g.singleton->m_handlers;
        old = std::move(g.singleton);
        g.singleton = std::move(fresh);
        g.singleton->Publish();
        old->Detach();
    }
    // Another thread may still read the values it published.
    old->Retire();
    {
        std::lock_guard<std::mutex> lock(g.settingsMutex);
        g.retired.push_back(std::move(old));
    }
    ApplyWatcherChange(std::move(change));
}

void NotifySettingsHandlers()
{
    SettingsGlobals& g = Globals();
    // Held like a watcher's notification: no handler is released meanwhile.
    std::lock_guard<std::recursive_mutex> notifyLock(g.notifyMutex);
    std::vector<qnvEngineParamsHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(g.settingsMutex);
        if (!g.singleton)
            return;
        handlers = g.singleton->m_handlers.Members();
    }
    for (qnvEngineParamsHandler* handler : handlers)
        handler->ParamsChanged();
}

void qnvEngineDebug::ReloadInstance()
{
    SettingsGlobals& g = Globals();
    Internal::WatcherChange change;
    {
        std::lock_guard<std::mutex> lock(g.settingsMutex);
        if (!g.singleton)
            return;
        change = g.singleton->Reload();
    }
    ApplyWatcherChange(std::move(change));
}

void qnvEngineDebug::Reload()
{
    if (m_internal == nullptr)
        return;
    Internal::WatcherChange change;
    {
        std::lock_guard<std::mutex> lock(Globals().settingsMutex);
        if (m_internal->IsDetached())
            return;
        change = m_internal->Reload();
    }
    ApplyWatcherChange(std::move(change));
}

int qnvEngineDebug::GetUsageCount()
{
    SettingsGlobals& g = Globals();
    std::lock_guard<std::mutex> lock(g.settingsMutex);
    return g.usage;
}

bool qnvEngineDebug::WriteTimedLine(const std::wstring& line)
{
    qnvEngineDebug* current = GetInstance();
    if (current->m_internal == nullptr)
        return false;
    return current->m_internal->WriteTimed(line);
}

bool qnvEngineDebug::HasLogStream() const { return m_internal != nullptr && m_internal->HasLogStream(); }

misc::qnstring qnvEngineDebug::GetLogFileName() const
{
    return m_internal != nullptr ? m_internal->GetLogFileName() : misc::qnstring();
}

// ---------------------------------------------------------------------------
// Reading.

void qnvEngineDebug::ReadSettings(const misc::qnstring& settingsFilePath)
{
    m_settingsFilePath = settingsFilePath;
    m_sectionName = kDebugEngineSection;

    ReadBool(m_ShowDebugMessages.value, L"ShowDebugMessages", m_ShowDebugMessages.defaultValue);
    const bool supportLog = ReadSupportLog();

    // Only a re-read of the singleton says so; a new object is not one yet.
    if (m_internal != nullptr && m_internal->IsPublished() && GetInstance()->m_ShowDebugMessages.value)
        QNV_LOG_LINE(L"Parsing " << settingsFilePath);

    if (!supportLog)
    {
        ReadString(m_LogFilesLocation.value, L"LogFilesLocation", m_LogFilesLocation.defaultValue);
        ReadBool(m_VlbLogEnabled.value, L"VlbLogEnabled", m_VlbLogEnabled.defaultValue);
        ReadBool(m_NCLogEnabled.value, L"NCLogEnabled", m_NCLogEnabled.defaultValue);
        ReadBool(m_LogToFile.value, L"LogToFile", m_LogToFile.defaultValue);
        ReadBool(m_LogDurations.value, L"LogDurations", m_LogDurations.defaultValue);
    }
    if (m_internal != nullptr)
        m_internal->OpenLogFile(*this);

#define QNV_READ_SETTING(kind, member, key, def) Read##kind(m_##member.value, L##key, m_##member.defaultValue);
#define QNV_READ_TURNING_SETTING(kind, member, key, def)                                                      \
    Read##kind(m_turning.m_##member.value, L##key, m_turning.m_##member.defaultValue);

    QNV_SETTINGS_DEBUGENGINE_HEAD(QNV_READ_SETTING)
    m_sectionName = kTurningSection;
    QNV_SETTINGS_TURNING(QNV_READ_TURNING_SETTING)
    m_sectionName = kDebugEngineSection;
    QNV_SETTINGS_DEBUGENGINE_TAIL(QNV_READ_SETTING)

#undef QNV_READ_SETTING
#undef QNV_READ_TURNING_SETTING
}

bool qnvEngineDebug::ReadSupportLog()
{
    const misc::qnstring previous = m_SupportLog.value;
    ReadString(m_SupportLog.value, L"SupportLog", m_SupportLog.defaultValue);
    if (m_SupportLog.value != previous && m_internal != nullptr)
        m_internal->DropLogStream();
    if (m_SupportLog.value == m_SupportLog.defaultValue)
        return false;

    // Every reading with a support folder starts a new log file there.
    if (m_internal != nullptr)
        m_internal->DropLogStream();
    const misc::qnstring folder = m_SupportLog.value;
    const std::string nativeFolder = platform::NativePath(folder);
    struct stat status;
    // The support folder collects logs and recordings of the user's work: private.
    if (::stat(nativeFolder.c_str(), &status) != 0 && ::mkdir(nativeFolder.c_str(), 0700) != 0)
    {
        const int error = errno;
        QNV_LOG_LINE(L"Could not create directory for supportLog=" << folder);
        QNV_LOG_LINE(misc::AnsiToWide(std::strerror(error)));
        return false;
    }
    QNV_LOG_LINE(L"Created directory for supportLog=" << folder);
    m_LogFilesLocation.value = folder;
    m_VlbLogEnabled.value = true;
    m_NCLogEnabled.value = true;
    m_ShowDebugMessages.value = true;
    m_LogToFile.value = true;
    m_LogDurations.value = true;
    return true;
}

misc::qnstring qnvEngineDebug::ReadText(const wchar_t* key, const misc::qnstring& def) const
{
    // Keys are trimmed in the file, so the names that end with a blank are
    // looked up without it.
    return misc::ReadIniString(m_sectionName, TrimKey(key), def, m_settingsFilePath, kIniBufferSize);
}

bool qnvEngineDebug::ReadBoolValue(const wchar_t* key, bool def) const
{
    std::wstring text = ReadText(key, misc::qnstring(def ? L"true" : L"false"));
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text == L"true" || text == L"1";
}

int qnvEngineDebug::ReadIntValue(const wchar_t* key, int def, bool hexadecimal) const
{
    misc::qnstring defText;
    if (hexadecimal)
    {
        wchar_t buffer[16];
        std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%X", static_cast<unsigned int>(def));
        defText = buffer;
    }
    else
    {
        defText = misc::IntToString(def);
    }
    const misc::qnstring text = ReadText(key, defText);
    if (hexadecimal)
    {
        unsigned int value = 0;
        if (std::swscanf(text.c_str(), L"%X", &value) == 1)
            return static_cast<int>(value);
    }
    else
    {
        int value = 0;
        if (std::swscanf(text.c_str(), L"%d", &value) == 1)
            return value;
    }
    throw misc::qnException(0, misc::qnstring(L"Error parsing ini file, incorrect syntax for 'int'"));
}

double qnvEngineDebug::ReadDoubleValue(const wchar_t* key, double def) const
{
    // The default travels through its "%f" text: six decimals survive.
    const misc::qnstring text = ReadText(key, misc::DoubleToString(def));
    double value = 0.0;
    if (std::swscanf(text.c_str(), L"%lf", &value) == 1)
        return value;
    throw misc::qnException(0, misc::qnstring(L"Error parsing ini file, incorrect syntax for 'double'"));
}

void qnvEngineDebug::ReadBool(bool& value, const wchar_t* key, bool def)
{
    value = ReadBoolValue(key, def);
    if (m_ShowDebugMessages.value)
        QNV_LOG_LINE(key << (value ? L" is on" : L" is off"));
}

void qnvEngineDebug::ReadInt(int& value, const wchar_t* key, int def, bool hexadecimal)
{
    value = ReadIntValue(key, def, hexadecimal);
    if (m_ShowDebugMessages.value)
        QNV_LOG_LINE(key << L" = " << value);
}

void qnvEngineDebug::ReadFloat(float& value, const wchar_t* key, float def)
{
    value = NarrowToFloat(ReadDoubleValue(key, static_cast<double>(def)));
    if (m_ShowDebugMessages.value)
        QNV_LOG_LINE(key << L" = " << std::fixed << std::setprecision(3) << value);
}

void qnvEngineDebug::ReadDouble(double& value, const wchar_t* key, double def)
{
    value = ReadDoubleValue(key, def);
    if (m_ShowDebugMessages.value)
        QNV_LOG_LINE(key << L" = " << std::fixed << std::setprecision(5) << value);
}

void qnvEngineDebug::ReadVector3f(qnvSettingVector3f& value, const wchar_t* key, const qnvSettingVector3f& def)
{
    const misc::qnstring defText = misc::DoubleToString(def.x) + L" " + misc::DoubleToString(def.y) + L" " +
                                   misc::DoubleToString(def.z);
    const std::string text = misc::WideToAnsi(ReadText(key, defText));
    // Components the text does not give keep their defaults.
    qnvSettingVector3f read = def;
    std::sscanf(text.c_str(), "%f %f %f", &read.x, &read.y, &read.z);
    value = read;
}

void qnvEngineDebug::ReadVector3i(qnvSettingVector3i& value, const wchar_t* key, const qnvSettingVector3i& def)
{
    const misc::qnstring defText =
        misc::IntToString(def.x) + L" " + misc::IntToString(def.y) + L" " + misc::IntToString(def.z);
    const std::string text = misc::WideToAnsi(ReadText(key, defText));
    qnvSettingVector3i read = def;
    std::sscanf(text.c_str(), "%d %d %d", &read.x, &read.y, &read.z);
    value = read;
}

void qnvEngineDebug::ReadString(misc::qnstring& value, const wchar_t* key, const misc::qnstring& def)
{
    value = ReadText(key, def);
}

// ---------------------------------------------------------------------------
// The watcher's notification.

void qnvFileChangeHandler::On_FileModified(const misc::qnstring& path)
{
    std::vector<Internal::WatcherChange> deferred;
    std::vector<Internal::WatcherChange>* const outer = t_deferredChanges;
    t_deferredChanges = &deferred;
    NotifyAfterFileChange(path);
    t_deferredChanges = outer;
    for (Internal::WatcherChange& change : deferred)
        ApplyWatcherChange(std::move(change));
}

void qnvFileChangeHandler::NotifyAfterFileChange(const misc::qnstring& path)
{
    SettingsGlobals& g = Globals();
    try
    {
        std::unique_lock<std::recursive_mutex> notifyLock(g.notifyMutex);
        std::vector<qnvEngineParamsHandler*> handlers;
        {
            std::lock_guard<std::mutex> lock(g.settingsMutex);
            if (m_settings.IsDetached() || (t_activeWatcher != nullptr && t_activeWatcher->IsRetired()))
                return;
            m_settings.Reread(path);
            handlers = m_settings.m_handlers.Members();
        }
        // A handler may release the last engine and with it this object:
        // nothing of it is touched from here on.
        for (qnvEngineParamsHandler* handler : handlers)
            handler->ParamsChanged();
    }
    catch (const misc::qnException& e)
    {
        ShowWarning(L"Exception raised in qnvFileChangeHandler::On_FileModified: " + e.GetFullMessage());
    }
    catch (...)
    {
        ShowWarning(L"Unknown exception raised in qnvDirectoryChangeHandler::On_FileModified");
    }
}
} // namespace Ardeval
