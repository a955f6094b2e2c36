#pragma once
// The engine's settings singleton: every tunable switch, tolerance, thread
// count, debug option and log setting, read from "ArdevalEngine.ini" beside
// the program.
//
// Reading a setting is a pointer test and a field access:
//     if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value) ...
// Re-reading never writes into the object other threads read: it reads into a
// copy and publishes the copy atomically, so a reader sees one consistent set
// of values (old or new) and string settings are never rewritten under it.
// Published objects stay alive until the last handler is released.
#include <qnArdevalCore/diagnostics/qnvEngineSettingsTable.h>
#include <qnArdevalMath/qnvVector.h>

#include <misc/qnstring.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <string>

namespace Ardeval
{
class qnvEngineParamsHandler;

using qnvSettingVector3f = math::TVector3<float>;
using qnvSettingVector3i = math::TVector3<int>;

// One setting: the value readers use and the built-in default it started from.
template <typename T> struct qnvSetting
{
    T value;
    T defaultValue;

    explicit qnvSetting(const T& builtIn) : value(builtIn), defaultValue(builtIn) {}

    bool IsChanged() const { return !(value == defaultValue); }
    operator const T&() const { return value; }
};

namespace settingkind
{
using Bool = bool;
using Int = int;
using Hex = int;
using Float = float;
using Double = double;
using Vector3f = qnvSettingVector3f;
using Vector3i = qnvSettingVector3i;
using String = misc::qnstring;
} // namespace settingkind

#define QNV_V3F(x, y, z) ::Ardeval::qnvSettingVector3f(x, y, z)
#define QNV_V3I(x, y, z) ::Ardeval::qnvSettingVector3i(x, y, z)

class qnvEngineDebug
{
public:
#define QNV_DECLARE_SETTING(kind, member, key, def) qnvSetting<settingkind::kind> m_##member{def};

    // Section "Turning".
    struct TurningSettings
    {
        QNV_SETTINGS_TURNING(QNV_DECLARE_SETTING)
    };
    TurningSettings m_turning;

    // Section "DebugEngine".
    QNV_SETTINGS_LOG_SWITCHES(QNV_DECLARE_SETTING)
    QNV_SETTINGS_DEBUGENGINE_HEAD(QNV_DECLARE_SETTING)
    QNV_SETTINGS_DEBUGENGINE_TAIL(QNV_DECLARE_SETTING)

#undef QNV_DECLARE_SETTING

    // Selects the sweep-distance triangulator of the nail-neighbour
    // triangulation. No key of the settings file sets it; a re-read keeps it.
    bool m_UseSweepDistDCELTriangulator = false;

    // The settings singleton, or the built-in defaults while none exists.
    // Never null; takes no lock.
    static qnvEngineDebug* GetInstance() noexcept
    {
        qnvEngineDebug* current = s_current.load(std::memory_order_acquire);
        return current != nullptr ? current : GetDefaults();
    }

    // Registers a handler; the first registration creates the singleton and
    // reads the settings file. A failed reading throws and registers nothing.
    static void CreateInstance(qnvEngineParamsHandler* handler);
    // Unregisters a handler; the last one destroys the singleton. Waits for a
    // running change notification to end, so callers must not hold locks that
    // a handler's ParamsChanged takes. Never throws.
    static void ReleaseInstance(qnvEngineParamsHandler* handler) noexcept;
    // Replaces the singleton by one read from another file, keeping the
    // handlers and the usage count. The old singleton stays when the new file
    // cannot be read. Throws "Accessing QN_NULL pointer" without a singleton.
    static void RecreateInstance(const misc::qnstring& settingsFilePath);
    // Reads the singleton's file again and restarts its watcher; nothing
    // without a singleton.
    static void ReloadInstance();

    // The file a new singleton reads: "ArdevalEngine.ini" beside the program,
    // unless a test has pointed it elsewhere (an empty path restores that).
    static misc::qnstring GetDefaultSettingsFilePath();
    static void SetDefaultSettingsFilePath(const misc::qnstring& path);
    static misc::qnstring GetProgramFolder();

    // The number of registered handlers.
    static int GetUsageCount();

    // Writes a composed log line, timed, to the singleton's log file. Returns
    // false (writing nothing) while no log file is open.
    static bool WriteTimedLine(const std::wstring& line);
    // Whether this object's log file is open.
    bool HasLogStream() const;
    // The log file's name; empty while none is open.
    misc::qnstring GetLogFileName() const;

    void Reload();
    // A copy of LogFilesLocation.
    misc::qnstring GetLogDirectory() const { return m_LogFilesLocation.value; }
    const misc::qnstring& GetSettingsFilePath() const { return m_settingsFilePath; }
    // Whether this object is the built-in defaults (no file read, no log).
    bool IsDefaults() const { return m_internal == nullptr; }

    // Whether every setting has the same value as in the other object.
    bool SameValues(const qnvEngineDebug& other) const;

    class qnvEngineDebugInternal;

    ~qnvEngineDebug();
    qnvEngineDebug(const qnvEngineDebug&) = delete;
    qnvEngineDebug& operator=(const qnvEngineDebug&) = delete;

private:
    friend class qnvEngineDebugInternal;

    // The built-in defaults, bound to no file.
    qnvEngineDebug();
    // A copy of the values that will be read into and then published.
    qnvEngineDebug(const qnvEngineDebug& other, qnvEngineDebugInternal* internal);

    static qnvEngineDebug* GetDefaults() noexcept;
    static misc::qnstring ProgramFolderDefault();

    // Reads the whole file into this object's values; throws misc::qnException
    // on an int, float or double text that does not scan.
    void ReadSettings(const misc::qnstring& settingsFilePath);

    void ReadBool(bool& value, const wchar_t* key, bool def);
    void ReadInt(int& value, const wchar_t* key, int def, bool hexadecimal = false);
    void ReadHex(int& value, const wchar_t* key, int def) { ReadInt(value, key, def, true); }
    void ReadFloat(float& value, const wchar_t* key, float def);
    void ReadDouble(double& value, const wchar_t* key, double def);
    void ReadVector3f(qnvSettingVector3f& value, const wchar_t* key, const qnvSettingVector3f& def);
    void ReadVector3i(qnvSettingVector3i& value, const wchar_t* key, const qnvSettingVector3i& def);
    void ReadString(misc::qnstring& value, const wchar_t* key, const misc::qnstring& def);

    bool ReadBoolValue(const wchar_t* key, bool def) const;
    int ReadIntValue(const wchar_t* key, int def, bool hexadecimal) const;
    double ReadDoubleValue(const wchar_t* key, double def) const;
    misc::qnstring ReadText(const wchar_t* key, const misc::qnstring& def) const;

    // Steps of the reading that the support folder decides.
    bool ReadSupportLog();

    misc::qnstring m_sectionName;
    misc::qnstring m_settingsFilePath;
    qnvEngineDebugInternal* m_internal = nullptr;

    static std::atomic<qnvEngineDebug*> s_current;
};

// Notified by the settings file watcher; re-reads the settings it refers to
// and tells their handlers.
class qnvFileChangeHandler
{
public:
    explicit qnvFileChangeHandler(qnvEngineDebug::qnvEngineDebugInternal& settings) : m_settings(settings) {}
    virtual ~qnvFileChangeHandler() = default;
    virtual void On_FileModified(const misc::qnstring& path);

private:
    void NotifyAfterFileChange(const misc::qnstring& path);

    qnvEngineDebug::qnvEngineDebugInternal& m_settings;
};
} // namespace Ardeval
