/*
 * Tests the settings object that is shared by the whole process: its table of keys, the reading of
 * the ini file, and its life from the first registered handler to the last release. Without a
 * registered handler, readers get a built-in default object. The first registration reads the
 * file, later ones only count, and Reload or Recreate read again and take the new values only if
 * the whole reading succeeds. Tests therefore write the file before they register, and start
 * captures before the call whose lines they want.
 */
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <filesystem>
#include <cmath>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace diagnostics_engine_settings_test
{
using Ardeval::qnvEngineDebug;
using settingstest::CountingHandler;
using settingstest::DebugCapture;
using settingstest::SettingsTest;

namespace
{
// Every key of the settings table with its section, in reading order: the
// checks loop over it rather than expanding one check per key (which made
// this file the slowest to compile by far).
struct TableKey
{
    const char* key;
    // True for the section Turning, false for DebugEngine. The key alone is not enough, since one
    // name occurs in both.
    bool turning;
};

// The table macros call their argument once per setting with kind, member, key and default. Only
// the key is used here, and the choice of macro supplies the section.
#define QNV_TEST_KEY(kind, member, key, def) {key, false},
#define QNV_TEST_KEY_TURNING(kind, member, key, def) {key, true},
// clang-format off
const TableKey kTableKeys[] = {
    QNV_SETTINGS_LOG_SWITCHES(QNV_TEST_KEY)
    QNV_SETTINGS_DEBUGENGINE_HEAD(QNV_TEST_KEY)
    QNV_SETTINGS_TURNING(QNV_TEST_KEY_TURNING)
    QNV_SETTINGS_DEBUGENGINE_TAIL(QNV_TEST_KEY)
};
// clang-format on
#undef QNV_TEST_KEY
#undef QNV_TEST_KEY_TURNING

// The names of all settings whose value differs from their default.
std::set<std::string> ChangedSettings(const qnvEngineDebug& s)
{
    // In the order of kTableKeys.
#define QNV_TEST_CHANGED(kind, member, key, def) s.m_##member.IsChanged(),
// The Turning members sit in a nested object, hence a macro of their own.
#define QNV_TEST_CHANGED_TURNING(kind, member, key, def) s.m_turning.m_##member.IsChanged(),
    // clang-format off
    const bool isChanged[] = {
        QNV_SETTINGS_LOG_SWITCHES(QNV_TEST_CHANGED)
        QNV_SETTINGS_DEBUGENGINE_HEAD(QNV_TEST_CHANGED)
        QNV_SETTINGS_TURNING(QNV_TEST_CHANGED_TURNING)
        QNV_SETTINGS_DEBUGENGINE_TAIL(QNV_TEST_CHANGED)
    };
    // clang-format on
#undef QNV_TEST_CHANGED
#undef QNV_TEST_CHANGED_TURNING
    // Flags and keys are paired by index, so both lists must expand the table parts in the same
    // order. The assertion notices a different count, but not a different order.
    static_assert(std::size(isChanged) == std::size(kTableKeys), "one flag per key");
    std::set<std::string> changed;
    for (std::size_t i = 0; i < std::size(kTableKeys); ++i)
    {
        if (isChanged[i])
        {
            const std::string key = kTableKeys[i].key;
            // The prefix keeps the two DrawTracePolygon settings apart in the result.
            changed.insert(kTableKeys[i].turning ? "Turning." + key : key);
        }
    }
    return changed;
}

std::string Narrow(const std::wstring& text) { return misc::WideToAnsi(text); }
} // namespace

// Insertion into a set reports a name that is already there, so a key entered twice within one
// section is named in the failure. The same key in both sections is allowed.
TEST(EngineSettingsTable, HoldsEveryKeyOnceAndNamesTheSectionsApart)
{
    std::set<std::string> debugEngine, turning;
    int total = 0, trailingBlank = 0;
    for (const TableKey& k : kTableKeys)
    {
        ++total;
        if (k.turning)
        {
            EXPECT_TRUE(turning.insert(k.key).second) << k.key;
        }
        else
        {
            EXPECT_TRUE(debugEngine.insert(k.key).second) << k.key;
            // Some keys end in a blank within the table itself. They are counted because such a
            // blank is easily lost when the table is edited.
            trailingBlank += std::string(k.key).back() == ' ' ? 1 : 0;
        }
    }
    // 340 keys of DebugEngine and 9 of Turning make 349. A new setting has to raise these numbers.
    EXPECT_EQ(349, total);
    EXPECT_EQ(340u, debugEngine.size());
    EXPECT_EQ(9u, turning.size());
    EXPECT_EQ(7, trailingBlank);
    std::set<std::string> names(debugEngine);
    names.insert(turning.begin(), turning.end());
    EXPECT_EQ(348u, names.size()); // DrawTracePolygon in both sections
}

TEST_F(SettingsTest, WithoutSingletonReadersGetTheBuiltInDefaults)
{
    const qnvEngineDebug* s = Settings();
    ASSERT_NE(nullptr, s);
    EXPECT_TRUE(s->IsDefaults());
    // Asking again must give the same object, not a new set of defaults for each call.
    EXPECT_EQ(s, Settings());
    EXPECT_FALSE(s->HasLogStream());
    EXPECT_TRUE(ChangedSettings(*s).empty());
    // Stored as the single-precision 0.94 widened to double.
    EXPECT_EQ(double(0.94f), s->m_WeakUCDetectionValue.value);
}

TEST_F(SettingsTest, MissingFileGivesTheDefaultsThroughTheirTexts)
{
    CountingHandler handler;
    Register(&handler);
    const qnvEngineDebug* s = Settings();
    // Registering creates a real settings object even though there is no ini file. Its values have
    // gone through text and back, unlike those of the built-in defaults.
    ASSERT_FALSE(s->IsDefaults());

    EXPECT_EQ(131072, s->m_MoveCachePageSize.value);
    EXPECT_EQ(50000, s->m_ParallelSolidMovePacketSize.value);
    EXPECT_EQ(100, s->m_MaxNumberOfGougesToReport.value);
    EXPECT_TRUE(s->m_Heal.value);
    EXPECT_FALSE(s->m_ShowDebugMessages.value);
    EXPECT_EQ(L"NC", s->m_NCLogFileType.value);
    EXPECT_EQ(L"ArdevalLog", s->m_NCLogFileNameRoot.value);
    EXPECT_EQ(L".", s->m_LogMeshLocation.value);
    EXPECT_EQ(0.0001f, s->m_RotationalFailingNails.value);
    // A value this large is printed with all its digits by "%f", so it comes back as the same
    // float; FLT_MAX below does as well.
    EXPECT_EQ(3e38f, s->m_CollisionTolerance.value);
    EXPECT_EQ(3e38f, s->m_CollisionMeshSafetyDist.value);
    EXPECT_EQ(0xFF0000, s->m_turning.m_DebugPolyColor.value);
    EXPECT_EQ(0xFF, s->m_turning.m_DebugNailsColor.value);
    EXPECT_EQ(-FLT_MAX, s->m_DisplayMinX.value);
    EXPECT_EQ(FLT_MAX, s->m_DisplayMaxZ.value);
    EXPECT_EQ(INT_MIN, s->m_DrawMove.value);
    EXPECT_EQ(INT_MAX, s->m_SubVolumeSize.value);
    EXPECT_EQ(-1, s->m_EnableFPE.value);
    EXPECT_EQ(Ardeval::qnvSettingVector3f(1, 0, 0), s->m_EccentricDir.value);
    EXPECT_EQ(Ardeval::qnvSettingVector3i(-1, -1, -1), s->m_SelectRefined.value);
    EXPECT_EQ(qnvEngineDebug::GetProgramFolder(), s->m_LogFilesLocation.value);
    EXPECT_FALSE(s->m_LogFilesLocation.value.empty());
    // Without a slash at the end, because a separator is added when file names are joined to the
    // folder.
    EXPECT_NE(L'/', s->m_LogFilesLocation.value.back());

    // Only the default that does not survive its "%f" text counts as changed.
    EXPECT_EQ(std::set<std::string>{"WeakUCDetectionValue"}, ChangedSettings(*s));
    // The default is 0.94f widened, 0.9399999976158142. "%f" writes it as 0.940000, which reads
    // back as the double 0.94, a different number.
    EXPECT_EQ(0.94, s->m_WeakUCDetectionValue.value);
    EXPECT_EQ(double(0.94f), s->m_WeakUCDetectionValue.defaultValue);
}

TEST_F(SettingsTest, WrittenFileIsReadBackForEveryKind)
{
    // Longer than the 2000 characters that are kept of a string value.
    const std::string longText(2500, 'x');
    // Section, keys and blanks are varied on purpose: "[debugengine]" and "movecachepagesize"
    // differ from the table in case, and some keys have blanks before or after the equals sign.
    // DrawTracePolygon gets different values in the two sections, so a mix-up would show.
    WriteIni("; a comment line\n"
             "[debugengine]\n"
             "ShowNormals=TRUE\n"
             "ShowMeshNormals = True\n"
             "NormalizedNormals=1\n"
             "WireFrame=yes\n"
             "Heal=0\n"
             "HealNew=\n"
             "movecachepagesize=4096\n"
             "MaxRefineFactor=12abc\n"
             "DrawMove=-7\n"
             "EdgesThreshold=0.25\n"
             "CollisionTolerance=3e38\n"
             "WeakUCDetectionValue=0.1234567\n"
             "EccentricPos=1.5 2 -3\n"
             "EccentricDir=7\n"
             "SelectRefined=4 5 6\n"
             "LogMeshLocation=  some folder/with blanks  \n"
             "RefinedMoves=" + longText + "\n"
             "ShowZoomBox=1\n"
             "CollisionMeshSafetyDist = 2.5\n"
             "DumpNailSegmentsToTriangleLines =3\n"
             "DrawTracePolygon=1\n"
             "[Turning]\n"
             "DebugPolyColor=00FF00\n"
             "DebugNailsColor=ff\n"
             "MeshTransparency=0.75\n"
             "DrawTracePolygon=0\n"
             "LogMesh=1\n");
    CountingHandler handler;
    Register(&handler);
    const qnvEngineDebug* s = Settings();

    struct Case
    {
        const char* what;
        // Evaluated in the loop below and not while the table is built, so each failure carries
        // its own description. The lambdas refer to s, which must stay the current object until
        // then.
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"bool TRUE", [&] { return s->m_ShowNormals.value; }},
        {"bool True", [&] { return s->m_ShowMeshNormals.value; }},
        {"bool 1", [&] { return s->m_NormalizedNormals.value; }},
        {"bool yes is false", [&] { return !s->m_WireFrame.value; }},
        {"bool 0 is false", [&] { return !s->m_Heal.value; }},
        {"bool empty is false", [&] { return !s->m_HealNew.value; }},
        {"section and key without regard to case", [&] { return s->m_MoveCachePageSize.value == 4096; }},
        {"int with text behind it", [&] { return s->m_MaxRefineFactor.value == 12; }},
        {"negative int", [&] { return s->m_DrawMove.value == -7; }},
        {"float", [&] { return s->m_EdgesThreshold.value == 0.25f; }},
        {"float not set", [&] { return s->m_CollisionTolerance.value == 3e38f && !s->m_CollisionTolerance.IsChanged(); }},
        {"double", [&] { return s->m_WeakUCDetectionValue.value == 0.1234567; }},
        {"3 floats", [&] { return s->m_EccentricPos.value == Ardeval::qnvSettingVector3f(1.5f, 2.0f, -3.0f); }},
        {"3 floats, one given", [&] { return s->m_EccentricDir.value == Ardeval::qnvSettingVector3f(7.0f, 0.0f, 0.0f); }},
        {"3 ints", [&] { return s->m_SelectRefined.value == Ardeval::qnvSettingVector3i(4, 5, 6); }},
        {"string trimmed", [&] { return s->m_LogMeshLocation.value == L"some folder/with blanks"; }},
        {"string cut to 2000", [&] { return s->m_RefinedMoves.value == misc::qnstring(longText.substr(0, 2000)); }},
        {"key ending in a blank", [&] { return s->m_ShowZoomBox.value; }},
        {"float key ending in a blank", [&] { return s->m_CollisionMeshSafetyDist.value == 2.5f; }},
        {"int key ending in a blank", [&] { return s->m_DumpNailSegmentsToTriangleLines.value == 3; }},
        {"hexadecimal colour", [&] { return s->m_turning.m_DebugPolyColor.value == 0x00FF00; }},
        {"hexadecimal lower case", [&] { return s->m_turning.m_DebugNailsColor.value == 0xFF; }},
        {"Turning double", [&] { return s->m_turning.m_MeshTransparency.value == 0.75; }},
        {"Turning bool", [&] { return s->m_turning.m_LogMesh.value; }},
        {"DrawTracePolygon of DebugEngine", [&] { return s->m_DrawTracePolygon.value; }},
        {"DrawTracePolygon of Turning", [&] { return !s->m_turning.m_DrawTracePolygon.value; }},
        {"key of another section not read", [&] { return s->m_turning.m_FailFast.value == false; }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
    // The colour text is hexadecimal: 00FF00 is 255 * 256 = 65280.
    EXPECT_EQ(65280, s->m_turning.m_DebugPolyColor.value);
}

TEST_F(SettingsTest, TurningSectionLeadsTheObjectAndReadsApartFromDebugEngine)
{
    // One ini text with the values expected after reading it. The fields not under test in a row
    // hold their defaults.
    struct Case
    {
        const char* what;
        std::string ini;
        bool nailsOn;
        int polyColor;
        bool turningTrace;
        bool engineTrace;
    };
    const Case cases[] = {
        {"no file", "", false, 0xFF0000, false, false},
        {"no section Turning", "[DebugEngine]\nLogMesh=1\n", false, 0xFF0000, false, false},
        {"1", "[Turning]\nTurnDebugNailsOn=1\n", true, 0xFF0000, false, false},
        {"true", "[Turning]\nTurnDebugNailsOn=true\n", true, 0xFF0000, false, false},
        {"TRUE", "[Turning]\nTurnDebugNailsOn=TRUE\n", true, 0xFF0000, false, false},
        {"yes", "[Turning]\nTurnDebugNailsOn=yes\n", false, 0xFF0000, false, false},
        {"FF", "[Turning]\nDebugPolyColor=FF\n", false, 255, false, false},
        {"trace of Turning only", "[Turning]\nDrawTracePolygon=1\n", false, 0xFF0000, true, false},
        {"trace of DebugEngine only", "[DebugEngine]\nDrawTracePolygon=1\n", false, 0xFF0000, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // An empty text means no file at all, which works because the end of each round removes
        // the file.
        if (!c.ini.empty())
            WriteIni(c.ini);
        CountingHandler handler;
        Register(&handler);
        const qnvEngineDebug* s = Settings();
        const qnvEngineDebug::TurningSettings& t = s->m_turning;
        EXPECT_EQ(c.nailsOn, t.m_TurnDebugNailsOn.value);
        EXPECT_EQ(c.polyColor, t.m_DebugPolyColor.value);
        EXPECT_EQ(c.turningTrace, t.m_DrawTracePolygon.value);
        EXPECT_EQ(c.engineTrace, s->m_DrawTracePolygon.value);
        // Without a Turning section the other members must have their defaults as well. One of
        // these rows sets LogMesh=1 under DebugEngine, which must not reach the Turning member of
        // that name.
        if (c.ini.find("[Turning]") == std::string::npos)
        {
            EXPECT_FALSE(t.m_LogMesh.value || t.m_LogPoly.value || t.m_FailFast.value || t.m_TurnDebugPolyOn.value);
            EXPECT_EQ(0.0, t.m_MeshTransparency.value);
            EXPECT_EQ(255, t.m_DebugNailsColor.value);
        }
        // This is the only handler, so its release destroys the object, and the next round's
        // Register reads the new file.
        Release(&handler);
        std::filesystem::remove(m_iniPath);
    }

    // The nine members lead the object in this order, "DrawTracePolygon" last.
    const qnvEngineDebug* s = Settings();
    const qnvEngineDebug::TurningSettings& t = s->m_turning;
    // The last entry is a member outside the nested object, which has to come after all nine.
    const void* order[] = {&t.m_LogMesh,          &t.m_LogPoly,         &t.m_FailFast,
                           &t.m_TurnDebugNailsOn, &t.m_TurnDebugPolyOn, &t.m_MeshTransparency,
                           &t.m_DebugNailsColor,  &t.m_DebugPolyColor,  &t.m_DrawTracePolygon,
                           &s->m_ShowDebugMessages};
    // std::less orders any two pointers, while the plain operator promises nothing for pointers
    // into different objects.
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_TRUE(std::less<const void*>()(order[i], order[i + 1])) << i;
    EXPECT_TRUE(std::less<const void*>()(&t, &s->m_DrawTracePolygon));
}

TEST_F(SettingsTest, FloatDefaultsSurviveSixDecimalsOnly)
{
    // Each value goes through "%f" and back when its key is missing.
    CountingHandler handler;
    // No ini file has been written, so every key is missing and every default takes the way
    // through its text.
    Register(&handler);
    const qnvEngineDebug* s = Settings();
    // Six decimals are enough here: 0.000100 reads back as the same float, as does 0.015000.
    EXPECT_EQ(0.0001f, s->m_RotationalFailingNails.value);
    EXPECT_EQ(0.015f, s->m_PullDownMeshNormalZCountAsVerticalThresshold.value);
    EXPECT_EQ(-1.0f, s->m_GeneralMeshToolTolerance.value);
    EXPECT_FALSE(s->m_MaxMemoryLoad.IsChanged());
    // The stored default keeps the widened float and only the value is rounded by the text, so
    // this setting counts as changed although nobody set it.
    EXPECT_EQ(0.9399999976158142, s->m_WeakUCDetectionValue.defaultValue);
    EXPECT_EQ(0.94, s->m_WeakUCDetectionValue.value);
    EXPECT_TRUE(s->m_WeakUCDetectionValue.IsChanged());
}

// One faulty ini line and the exact message that reading it must throw. The line may contain a
// line break and so open another section.
struct SyntaxErrorCase
{
    const char* line;
    const char* message;
};

class SettingsSyntaxErrorTest : public SettingsTest, public ::testing::WithParamInterface<SyntaxErrorCase>
{
};

// When the very first reading fails, the registration must leave no trace: the usage count stays
// at 0 and readers go on with the defaults.
TEST_P(SettingsSyntaxErrorTest, FailedFirstReadingCreatesNoSingleton)
{
    WriteIni(std::string("[DebugEngine]\n") + GetParam().line + "\n");
    CountingHandler handler;
    try
    {
        qnvEngineDebug::CreateInstance(&handler);
        // Entered only after CreateInstance has returned, so a handler whose registration threw is
        // not listed as registered.
        m_registered.push_back(&handler);
        FAIL() << "no exception for " << GetParam().line;
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::qnstring(GetParam().message), e.GetMessage());
    }
    EXPECT_EQ(0, qnvEngineDebug::GetUsageCount());
    EXPECT_TRUE(Settings()->IsDefaults());
}

// An empty value is an error for numbers, while an empty bool simply reads as false. A number also
// needs a digit at its start: "12abc" is read as 12, but "abc" is refused. The message for the
// colour says 'int' although its text is hexadecimal.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsSyntaxErrorTest,
    ::testing::Values(SyntaxErrorCase{"MaxRefineFactor=abc", "Error parsing ini file, incorrect syntax for 'int'"},
                      SyntaxErrorCase{"MaxRefineFactor=", "Error parsing ini file, incorrect syntax for 'int'"},
                      SyntaxErrorCase{"EdgesThreshold=x1", "Error parsing ini file, incorrect syntax for 'double'"},
                      SyntaxErrorCase{"PolygonOffsetUnits=", "Error parsing ini file, incorrect syntax for 'double'"},
                      SyntaxErrorCase{"[Turning]\nDebugPolyColor=red", "Error parsing ini file, incorrect syntax for 'int'"}));

TEST_F(SettingsTest, SecondRegistrationDoesNotReadAndLastReleaseDestroys)
{
    WriteIni("[DebugEngine]\nGroupSize=1\n");
    CountingHandler first, second, third;
    Register(&first);
    EXPECT_EQ(1, Settings()->m_GroupSize.value);

    WriteIni("[DebugEngine]\nGroupSize=2\n");
    // The object exists already, so this only raises the count. The new value 2 stays unread in
    // the file.
    Register(&second);
    EXPECT_EQ(1, Settings()->m_GroupSize.value);
    EXPECT_EQ(2, qnvEngineDebug::GetUsageCount());

    Release(&first);
    EXPECT_FALSE(Settings()->IsDefaults());
    // The object outlives the handler that created it, as the second one is still registered.
    EXPECT_EQ(1, Settings()->m_GroupSize.value);
    Release(&second);
    EXPECT_TRUE(Settings()->IsDefaults());
    // 10 is the built-in default, which shows that neither file value is left after the last
    // release.
    EXPECT_EQ(10, Settings()->m_GroupSize.value);

    // The count has been back at 0, so this registration creates the object anew and now finds the
    // 2.
    Register(&third);
    EXPECT_EQ(2, Settings()->m_GroupSize.value);
    // None of creating, joining and releasing calls a handler.
    EXPECT_EQ(0, first.Calls() + second.Calls() + third.Calls());
}

TEST_F(SettingsTest, ReleaseWithoutSingletonDoesNotThrow)
{
    CountingHandler handler;
    EXPECT_NO_THROW(qnvEngineDebug::ReleaseInstance(&handler));
    EXPECT_EQ(0, qnvEngineDebug::GetUsageCount());
    // The count does not go below zero: the next registration creates again.
    WriteIni("[DebugEngine]\nGroupSize=3\n");
    // Had the release above taken the count to -1, this registration would bring it to 0 and not
    // to 1.
    Register(&handler);
    EXPECT_EQ(3, Settings()->m_GroupSize.value);
}

TEST_F(SettingsTest, RecreateKeepsHandlersAndCountWithoutNotifying)
{
    CountingHandler a, b;
    Register(&a);
    Register(&b);
    // A second file beside the usual one. Recreate takes the path as its argument, and the new
    // object reports that path as its own.
    const std::string other = m_folder.File("Other.ini");
    settingstest::WriteFile(other, "[DebugEngine]\nGroupSize=5\n");
    qnvEngineDebug::RecreateInstance(misc::qnstring(other));
    EXPECT_EQ(5, Settings()->m_GroupSize.value);
    EXPECT_EQ(misc::qnstring(other), Settings()->GetSettingsFilePath());
    EXPECT_EQ(2, qnvEngineDebug::GetUsageCount());
    EXPECT_EQ(0, a.Calls() + b.Calls());
    // Both registrations were carried over to the new object, so one release is not enough to
    // destroy it.
    Release(&a);
    EXPECT_FALSE(Settings()->IsDefaults());
    Release(&b);
    EXPECT_TRUE(Settings()->IsDefaults());
}

TEST_F(SettingsTest, FailedRecreateLeavesTheOldSettingsInPlace)
{
    WriteIni("[DebugEngine]\nGroupSize=4\n");
    CountingHandler handler;
    Register(&handler);
    const qnvEngineDebug* before = Settings();
    const std::string bad = m_folder.File("Bad.ini");
    // The file also holds a good value, so that a partly applied reading would show up as
    // GroupSize 6.
    settingstest::WriteFile(bad, "[DebugEngine]\nGroupSize=6\nMaxRefineFactor=oops\n");
    EXPECT_THROW(qnvEngineDebug::RecreateInstance(misc::qnstring(bad)), misc::qnException);
    // The very same object must still be in place, not a copy with equal values, because readers
    // may hold its address.
    EXPECT_EQ(before, Settings());
    EXPECT_EQ(4, Settings()->m_GroupSize.value);
    EXPECT_EQ(1, qnvEngineDebug::GetUsageCount());
    // Releasing afterwards is as usual.
    Release(&handler);
    EXPECT_TRUE(Settings()->IsDefaults());
}

// Recreating needs a registered handler. Without one it throws and does not create an object on
// the side, so the defaults are still in force afterwards.
TEST_F(SettingsTest, RecreateWithoutSingletonThrowsNullPointer)
{
    try
    {
        qnvEngineDebug::RecreateInstance(misc::qnstring(m_iniPath));
        FAIL();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::qnstring(L"Accessing QN_NULL pointer"), e.GetMessage());
    }
    EXPECT_TRUE(Settings()->IsDefaults());
}

TEST_F(SettingsTest, ReloadReadsAgainAndFailedReloadKeepsEverything)
{
    WriteIni("[DebugEngine]\nGroupSize=1\nLogMeshLocation=first\n");
    CountingHandler handler;
    Register(&handler);
    // Reading an unchanged file again is allowed and must not throw.
    EXPECT_NO_THROW(qnvEngineDebug::ReloadInstance());

    WriteIni("[DebugEngine]\nGroupSize=2\nLogMeshLocation=second\n");
    qnvEngineDebug::ReloadInstance();
    EXPECT_EQ(2, Settings()->m_GroupSize.value);
    EXPECT_EQ(L"second", Settings()->m_LogMeshLocation.value);

    // A bad value after good ones: none of the new values is taken.
    WriteIni("[DebugEngine]\nGroupSize=3\nLogMeshLocation=third\nMaxUndercutSplitting=bad\n");
    // Kept to show that the failed reload neither replaces the object nor changes it.
    const qnvEngineDebug* before = Settings();
    EXPECT_THROW(qnvEngineDebug::ReloadInstance(), misc::qnException);
    EXPECT_EQ(before, Settings());
    EXPECT_EQ(2, Settings()->m_GroupSize.value);
    EXPECT_EQ(L"second", Settings()->m_LogMeshLocation.value);
    // Handlers are not told about a reload, whether it succeeds or fails.
    EXPECT_EQ(0, handler.Calls());
}

TEST_F(SettingsTest, ValuesAreLoggedWithShowDebugMessagesAndParsingOnlyOnReRead)
{
    WriteIni("[DebugEngine]\nShowDebugMessages=1\nHeal=0\nEdgesThreshold=0.5\nPolygonOffsetUnits=2\n"
             "GroupSize=7\n[Turning]\nDebugPolyColor=00FF00\n");
    // Starts before Register, because the values are logged during the reading itself.
    DebugCapture capture;
    CountingHandler handler;
    Register(&handler);
    const std::string first = capture.Text();
    const std::string prefix = "VELMOR: qnvEngineDebug.cpp (";
    // The number of decimals depends on the setting: EdgesThreshold is printed with three,
    // PolygonOffsetUnits with five. The colour is read as hexadecimal 00FF00 but logged in decimal
    // as 65280.
    for (const char* line : {"):\t ShowDebugMessages is on\n", "):\t Heal is off\n", "):\t GroupSize = 7\n",
                             "):\t EdgesThreshold = 0.500\n", "):\t PolygonOffsetUnits = 2.00000\n",
                             "):\t DebugPolyColor = 65280\n"})
    {
        EXPECT_NE(std::string::npos, first.find(line)) << line;
    }
    // Position 0 means that no other line comes before the first one of the settings.
    EXPECT_EQ(0u, first.find(prefix));
    // The first reading logs the values but no line about parsing. The reload below, made while
    // ShowDebugMessages is already on, names the file it parses.
    EXPECT_EQ(std::string::npos, first.find("Parsing "));

    capture.Clear();
    qnvEngineDebug::ReloadInstance();
    EXPECT_NE(std::string::npos, capture.Text().find("):\t Parsing " + m_iniPath + "\n"));
}

TEST_F(SettingsTest, SupportFolderOverridesTheLoggingKeys)
{
    const std::string support = m_folder.File("Support");
    std::filesystem::create_directory(support);
    // Every logging key is set against what the support folder demands, so each check below fails
    // if the file's value wins.
    WriteIni("[DebugEngine]\nSupportLog=" + support +
             "\nLogToFile=0\nVlbLogEnabled=0\nLogDurations=0\nShowDebugMessages=0\nLogFilesLocation=/nowhere\n");
    DebugCapture capture;
    CountingHandler handler;
    Register(&handler);
    const qnvEngineDebug* s = Settings();
    EXPECT_NE(std::string::npos, capture.Text().find("):\t Created directory for supportLog=" + support + "\n"));
    EXPECT_EQ(misc::qnstring(support), s->m_LogFilesLocation.value);
    EXPECT_TRUE(s->m_LogToFile.value);
    EXPECT_TRUE(s->m_VlbLogEnabled.value);
    // This key is not in the file at all; the support folder alone switches it on.
    EXPECT_TRUE(s->m_NCLogEnabled.value);
    EXPECT_TRUE(s->m_LogDurations.value);
    EXPECT_TRUE(s->m_ShowDebugMessages.value);
    ASSERT_TRUE(s->HasLogStream());
    // Found at position 0, so the log file lies directly in the support folder and not in
    // /nowhere.
    EXPECT_EQ(0u, Narrow(s->GetLogFileName()).find(support + "/ArdevalLog_"));

    // Every reading with the support folder starts a new log file.
    const misc::qnstring firstLog = s->GetLogFileName();
    qnvEngineDebug::ReloadInstance();
    EXPECT_TRUE(Settings()->HasLogStream());
    EXPECT_NE(firstLog, Settings()->GetLogFileName());
}

TEST_F(SettingsTest, SupportFolderIsMadePrivate)
{
    const std::string support = m_folder.File("NewSupport");
    WriteIni("[DebugEngine]\nSupportLog=" + support + "\n");
    // Fixes the mask for the test: with 022 a folder made with mode 0777 would end up as 0755, so
    // 0700 can only come from the code under test. A stricter mask from outside would hide the
    // difference. The mask belongs to the whole process and is put back right after the reading.
    const mode_t savedMask = ::umask(022);
    CountingHandler handler;
    Register(&handler);
    ::umask(savedMask);
    // The word struct is needed because a function of the same name hides the type.
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(support.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 0777 keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    EXPECT_TRUE(Settings()->HasLogStream());
}

TEST_F(SettingsTest, SupportFolderThatCannotBeMadeIsLoggedAndIgnored)
{
    // The parent folder does not exist, and only the last part of the path would be created.
    const std::string support = m_folder.File("missing/Support");
    WriteIni("[DebugEngine]\nSupportLog=" + support + "\nGroupSize=9\n");
    DebugCapture capture;
    CountingHandler handler;
    Register(&handler);
    const std::string text = capture.Text();
    EXPECT_NE(std::string::npos, text.find("):\t Could not create directory for supportLog=" + support + "\n"));
    EXPECT_NE(std::string::npos, text.find("No such file or directory"));
    // The overrides are applied only if the folder could be made. Here the logging keys keep their
    // defaults, and the rest of the file is read as usual, down to GroupSize.
    EXPECT_FALSE(Settings()->m_LogToFile.value);
    EXPECT_EQ(qnvEngineDebug::GetProgramFolder(), Settings()->m_LogFilesLocation.value);
    EXPECT_EQ(9, Settings()->m_GroupSize.value);
}

TEST_F(SettingsTest, ReaderNeverSeesAHalfReadSettingsObject)
{
    // Each file pairs a group number with a text of its own length and letter: 1 with 300 times
    // "a", 2 with 40 times "b". Any mixture of the two readings breaks the pairing.
    const std::string a = "[DebugEngine]\nGroupSize=1\nLogMeshLocation=" + std::string(300, 'a') + "\n";
    const std::string b = "[DebugEngine]\nGroupSize=2\nLogMeshLocation=" + std::string(40, 'b') + "\n";
    WriteIni(a);
    CountingHandler handler;
    Register(&handler);

    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
    {
        readers.emplace_back([&] {
            while (!stop.load())
            {
                // The pointer is fetched once per round and used for both values. Fetching it
                // again for the second value could pair an old location with a new group, which is
                // no mistake of the settings. The test relies on the object staying readable while
                // a reload takes place.
                const qnvEngineDebug* s = qnvEngineDebug::GetInstance();
                const misc::qnstring location = s->m_LogMeshLocation.value;
                const int group = s->m_GroupSize.value;
                const bool consistent = (group == 1 && location.size() == 300 && location[0] == L'a') ||
                                        (group == 2 && location.size() == 40 && location[0] == L'b');
                if (!consistent)
                    ++mismatches;
                ++reads;
            }
        });
    }
    for (int i = 0; i < 60; ++i)
    {
        // The round starts with b because a is loaded already, so each of the 60 reloads changes
        // both values. Only this thread writes the file; the readers use the object alone.
        WriteIni(i % 2 == 0 ? b : a);
        qnvEngineDebug::ReloadInstance();
    }
    // The readers loop until this is set, so it has to come before the joins, which would
    // otherwise wait for ever.
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, mismatches.load());
    // Without a single read the check for mismatches would pass without having tested anything.
    EXPECT_GT(reads.load(), 0);
}
} // namespace diagnostics_engine_settings_test
