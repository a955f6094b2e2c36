// The text parameter file and the simulation files beside it, as real CR LF
// files on disk: the keys and the order they are applied in (through a
// recording target), the refusals, and whole simulations loaded through the
// engine with their ".wp", ".target" and ".mov" files, damaged side files
// leaving the engine as it was.
#include "SettingsTestSupport.h"
#include "DiagnosticsTestSupport.h"
#include "ScopedSettingSupport.h"
#include "StockElementsTestSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/persistence/qnParameterFile.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBinBasicTypes.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace engine_parameter_file_test
{
using Ardeval::qnvEngine;
using enginecuttest::At;
using persistencetest::Bytes;
using persistencetest::MessageOf;
using P3 = cadcam::qnTPoint3d<float>;

// The file as a text editor of the engine's platform writes it.
void WriteText(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    // Each line, the last included, ends in CR LF, so the bytes passed on never stop in the middle
    // of a line. An empty list gives an empty file.
    for (const std::string& line : lines)
        text += line + "\r\n";
    persistencetest::WriteFile(path, Bytes(text.begin(), text.end()));
}

std::vector<std::string> WithHead(const std::vector<std::string>& keys)
{
    std::vector<std::string> lines = {"[ArdevalParameter]", "Version=1.10"};
    lines.insert(lines.end(), keys.begin(), keys.end());
    return lines;
}

// Writes a scheme as text in item order, one "(value: r g b)" per entry, so that a whole scheme is
// compared in one check. A scheme without entries gives "".
std::string Entries(qnDravikArdevalColorScheme& scheme)
{
    std::ostringstream out;
    for (int i = 0; i < scheme.GetItemCount(); ++i)
    {
        float v = 0, r = 0, g = 0, b = 0;
        scheme.GetItemData(i, v, r, g, b);
        out << "(" << v << ": " << r << " " << g << " " << b << ")";
    }
    return out.str();
}

// Every call a parameter file makes, in order, with its schemes kept.
class RecordingTarget final : public Ardeval::qnvParameterFileTarget
{
public:
    void SetPrecision(float p) override { Note("precision " + Text(p)); }
    void SetWorkpieceShown(bool s) override { Note(std::string("workpiece ") + (s ? "shown" : "hidden")); }
    void SetTargetsShown(bool s) override { Note(std::string("targets ") + (s ? "shown" : "hidden")); }
    void SetToolShown(bool s) override { Note(std::string("tool ") + (s ? "shown" : "hidden")); }
    void SetDrawMode(std::int32_t mode) override { Note("draw mode " + std::to_string(mode)); }
    void SetMeshColor(float r, float g, float b, float a) override
    {
        Note("mesh colour " + Text(r) + " " + Text(g) + " " + Text(b) + " " + Text(a));
    }
    // The map makes an empty scheme at the first request for a number. Its elements do not move
    // when others are added, so a pointer handed out earlier stays valid while the remaining
    // schemes are filled.
    qnDravikArdevalColorScheme* GetColorScheme(std::int32_t scheme) override
    {
        Note("scheme " + std::to_string(scheme));
        return &schemes[scheme];
    }
    // Not noted in `calls`: the lists the tests compare hold only what the file changes, not what
    // is asked of the target.
    std::int32_t GetDataModel() override { return dataModel; }
    // Only notes the call. `dataModel` keeps the value the test gave it, so a target can be asked
    // again and still answer with its starting model.
    void ForceDataModel(std::int32_t model) override { Note("data model " + std::to_string(model)); }

    std::vector<std::string> calls;
    std::map<std::int32_t, Ardeval::qnvColorScheme> schemes;
    // The model the target claims to have. It decides whether a file's model leads to a
    // ForceDataModel call: a file that names this same model makes none.
    std::int32_t dataModel = 1;

private:
    // Default stream format, six significant digits at most: a colour part of 51 / 255 reads "0.2"
    // and a full one "1". The expected texts in the tests depend on this format.
    static std::string Text(float v)
    {
        std::ostringstream out;
        out << v;
        return out.str();
    }
    void Note(const std::string& call) { calls.push_back(call); }
};

class ParameterFile : public enginecuttest::CutEngineTest
{
protected:
    // The base class sets up first, then every test starts with an engine in place. A test that
    // needs one without traces of earlier steps calls MakeEngine again.
    void SetUp() override
    {
        enginecuttest::CutEngineTest::SetUp();
        MakeEngine();
    }
    // Reads the lines through a real file and applies them to a fresh target, so no call of an
    // earlier use is left in the result. Only the calls come back; a test that looks at the scheme
    // entries has to keep a target of its own.
    std::vector<std::string> Applied(const std::vector<std::string>& lines, std::int32_t dataModel = 1)
    {
        WriteText(folder.File("p.ini"), lines);
        RecordingTarget target;
        target.dataModel = dataModel;
        Ardeval::ApplyParameterFile(target, Ardeval::ReadParameterFile(folder.WFile("p.ini")));
        return target.calls;
    }
    // Only reads the file and never applies it, so a message found here was raised before any
    // target was involved. A file that is accepted gives an empty text, as the version test uses
    // it.
    std::wstring Refusal(const std::vector<std::string>& lines)
    {
        WriteText(folder.File("p.ini"), lines);
        return MessageOf([&] { Ardeval::ReadParameterFile(folder.WFile("p.ini")); });
    }
    // The call of `calls` that starts with `prefix`, or "" when none does.
    static std::string CallOf(const std::vector<std::string>& calls, const std::string& prefix)
    {
        // Returns the first match only. A caller therefore passes a prefix that no other kind of
        // call shares, such as "data" for "data model 3".
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                return call;
        return std::string();
    }

    // gtest makes a new fixture for each test, so each has its own folder object. Within a test
    // the helpers write "p.ini" again and again, and the last text counts.
    persistencetest::Folder folder;
};

// The first line must be the section header to the letter: a blank before or after it or one more
// character turns the file down. CR LF, LF or the plain end of the file may close the line.
TEST_F(ParameterFile, TheFirstLineDecides)
{
    const struct
    {
        std::string text;
        bool isParameterFile;
    } cases[] = {
        {"[ArdevalParameter]\r\nVersion=1.10\r\n", true},
        {"[ArdevalParameter]\nVersion=1.10\n", true},
        {"[ArdevalParameter]", true},
        {"[ArdevalParameter] \r\nVersion=1.10\r\n", false},
        {"[ArdevalParameters]\r\n", false},
        {" [ArdevalParameter]\r\n", false},
        {"ZLIB\x01\x02", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        persistencetest::WriteFile(folder.File("f.ini"), Bytes(c.text.begin(), c.text.end()));
        EXPECT_EQ(Ardeval::IsParameterFile(folder.WFile("f.ini")), c.isParameterFile);
    }
    // A file that does not exist is answered with false, not with an exception.
    EXPECT_FALSE(Ardeval::IsParameterFile(folder.WFile("none.ini")));

    // With the blank the binary reader takes the file, and refuses it as its own.
    WriteText(folder.File("blank.ini"), {"[ArdevalParameter] ", "Version=1.10", "Precision=3.5"});
    // The text holds a good version and precision, so only the blank after the bracket can send it
    // the other way. The message must differ from the text reader's "Wrong Version." to show that
    // this reader never had the file.
    const std::wstring binary = MessageOf([&] { engine->LoadParameters(folder.WFile("blank.ini")); });
    EXPECT_FALSE(binary.empty());
    EXPECT_NE(binary, L"Wrong Version.");
    EXPECT_EQ(engine->GetParameters()->precision, kSpacing);
    // The same keys without the blank: now the text reader takes the file and the precision
    // arrives.
    WriteText(folder.File("good.ini"), {"[ArdevalParameter]", "Version=1.10", "Precision=3.5"});
    engine->LoadParameters(folder.WFile("good.ini"));
    EXPECT_EQ(engine->GetParameters()->precision, 3.5f);
}

TEST_F(ParameterFile, VersionsAndMissingFiles)
{
    EXPECT_EQ(MessageOf([&] { Ardeval::ReadParameterFile(folder.WFile("none.ini")); }),
              L"Ardeval parameters file does not exist!");
    // The version is compared as text, not as a number: "1.1" and "1.100" equal 1.10 in value and
    // are still refused. The last case has no version key at all and gets the same message.
    for (const char* version : {"Version=1.1", "Version=1.100", "Version=", "Version=1.10.0", "Precision=1"})
    {
        SCOPED_TRACE(version);
        EXPECT_EQ(Refusal({"[ArdevalParameter]", version}), L"Wrong Version.");
    }
    // Key names match without regard to case, and blanks around the key and the value are dropped.
    EXPECT_EQ(Refusal({"[ArdevalParameter]", "version = 1.10 "}), L"") << "the INI reader's key rules";
    EXPECT_EQ(Refusal({"[Other]", "Version=1.10"}), L"Wrong Version.") << "only the section of the file's name";
}

TEST_F(ParameterFile, KeysAreAppliedInTheFilesOrder)
{
    // The keys stand in the reverse of the order in which they take effect, so a reader that
    // applied them line by line would fail the comparison below.
    const std::vector<std::string> all = Applied(WithHead({
        "WorkPieceRepresentation=QNV_FM_DEXELBLOCK",
        "ChunksColorCount=1",
        "ChunksColorNo 0=0,7,0,0,1",
        "MeshColor=255,0,0,255",
        "WorkpieceDrawMode=WDM_CHUNKS",
        "ShowTool=true",
        "ShowTarget=yes",
        "ShowWorkpiece=FALSE",
        "Precision=0.5",
    }));
    // Precision comes first and the data model last, wherever their lines stand. Scheme 13 follows
    // directly on scheme 1, and every scheme is asked for, though the file has keys for just one.
    // "FALSE" and "yes" count as no valid flag text: the workpiece stays shown and the targets
    // hidden.
    EXPECT_EQ(all, (std::vector<std::string>{"precision 0.5", "workpiece shown", "targets hidden", "tool shown",
                                             "draw mode 7", "mesh colour 1 0 0 1", "scheme 1", "scheme 13",
                                             "scheme 2", "scheme 3", "scheme 4", "scheme 5", "scheme 6",
                                             "scheme 7", "data model 3"}));
    // Defaults of a file with the version only.
    EXPECT_EQ(Applied(WithHead({})),
              (std::vector<std::string>{"precision 1", "workpiece shown", "targets hidden", "tool hidden",
                                        "draw mode 2", "mesh colour 0.431373 0.658824 1 1", "scheme 1",
                                        "scheme 13", "scheme 2", "scheme 3", "scheme 4", "scheme 5", "scheme 6",
                                        "scheme 7"}));
    // Empty texts leave their settings alone; the draw mode and the colour take their fall-backs.
    const std::vector<std::string> empty =
        Applied(WithHead({"Precision=", "ShowWorkpiece=", "ShowTarget=", "ShowTool=", "WorkpieceDrawMode=",
                          "MeshColor=", "WorkPieceRepresentation="}));
    // With the precision and the three flags skipped, the draw mode moves up to the first call.
    // The colour 0.43 0.66 of an empty text is not the 0.431373 0.658824 of a missing key, so the
    // two cases must stay apart in the reader.
    EXPECT_EQ(std::vector<std::string>(empty.begin(), empty.begin() + 2),
              (std::vector<std::string>{"draw mode 2", "mesh colour 0.43 0.66 1 1"}));
    EXPECT_EQ(CallOf(empty, "data model"), "");
}

// Each case adds one key to an otherwise bare file. Flag texts are case-sensitive and work in
// opposite senses: the workpiece is hidden only by "false", while targets and tool are shown only
// by "true". An unknown draw mode falls back to 2, and an unknown representation makes no call.
TEST_F(ParameterFile, FlagsDrawModesModelsAndTheMeshColour)
{
    const struct
    {
        std::string key;
        std::string prefix;
        std::string call;
    } cases[] = {
        {"ShowWorkpiece=false", "workpiece", "workpiece hidden"},
        {"ShowWorkpiece=FALSE", "workpiece", "workpiece shown"},
        {"ShowTarget=true", "targets", "targets shown"},
        {"ShowTarget=yes", "targets", "targets hidden"},
        {"ShowTool=True", "tool", "tool hidden"},
        {"WorkpieceDrawMode=WDM_CHUNKS", "draw", "draw mode 7"},
        {"WorkpieceDrawMode=wdm_chunks", "draw", "draw mode 2"},
        {"WorkpieceDrawMode=WDM_DEVIATION_OFFSETED", "draw", "draw mode 13"},
        {"WorkpieceDrawMode=WDM_WDM_TEXTURE_PLUS_COLLISIONS", "draw", "draw mode 9"},
        {"WorkpieceDrawMode=WDM_SOLID", "draw", "draw mode 0"},
        {"MeshColor=255,0,0,255", "mesh", "mesh colour 1 0 0 1"},
        {"MeshColor=\"0\",51,255,0", "mesh", "mesh colour 0 0.2 1 0"},
        {"MeshColor=,,0,51,,255,0", "mesh", "mesh colour 0 0.2 1 0"},
        {"WorkPieceRepresentation=QNV_FM_FIELD", "data", "data model 1"},
        {"WorkPieceRepresentation=QNV_FM_EXTFIELD", "data", "data model 2"},
        {"WorkPieceRepresentation=qnv_fm_extfield", "data", ""},
    };
    // The target starts with model 3 here, so models 1 and 2 are both a change and must be called.
    // In the mesh colours quotes are stripped and empty pieces skipped: ",,0,51,,255,0" leaves 0,
    // 51, 255, 0, which divided by 255 gives 0 0.2 1 0.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CallOf(Applied(WithHead({c.key}), 3), c.prefix), c.call);
    }
    EXPECT_EQ(CallOf(Applied(WithHead({"WorkPieceRepresentation=QNV_FM_DEXELBLOCK"}), 3), "data"), "")
        << "already data model 3";
    // The same key against a target with model 1 is a change, so the call is made.
    EXPECT_EQ(CallOf(Applied(WithHead({"WorkPieceRepresentation=QNV_FM_DEXELBLOCK"}), 1), "data"), "data model 3");

    // The pieces are counted before the colour is accepted: three are refused here and five below,
    // as exactly four are needed.
    EXPECT_EQ(Refusal(WithHead({"MeshColor=255,0,0"})),
              L"Unexpected number of color-values while deserializing MeshColor!");
    EXPECT_EQ(Refusal(WithHead({"MeshColor=255,0,0,255,1"})),
              L"Unexpected number of color-values while deserializing MeshColor!");
    // Four pieces pass the count, and then "red" fails the conversion, which has a message of its
    // own.
    EXPECT_EQ(Refusal(WithHead({"MeshColor=255,red,0,255"})),
              L"MeshColor corrupt in simulation file. Conversion from string to value failed");
    // One key belongs to the parameter reader and the other to the separate move number reader.
    // Both run in the same try block, so it is enough that one of them throws.
    for (const char* number : {"Precision=fine", "MoveNumber=x"})
    {
        WriteText(folder.File("n.ini"), WithHead({number}));
        try
        {
            Ardeval::ReadParameterFile(folder.WFile("n.ini"));
            Ardeval::ReadParameterFileMoveNumber(folder.WFile("n.ini"));
            // Reached only when neither reader threw. Without this line a bad number that was
            // quietly accepted would pass the test.
            ADD_FAILURE() << number << " was read";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(error.GetCode(), 2579) << number;
        }
    }
    // A nail spacing the engine itself refuses.
    for (const char* precision : {"Precision=0", "Precision=-1", "Precision=nan"})
        EXPECT_EQ(Refusal(WithHead({precision})),
                  L"Ardeval::qnvEngine::SetPrecision: Precision must be finite and greater than 0!")
            << precision;
}

TEST_F(ParameterFile, ColourSchemes)
{
    // A target of its own instead of Applied, since the entries are read from its schemes after
    // the calls.
    RecordingTarget target;
    WriteText(folder.File("s.ini"),
              WithHead({"DeviationColorCount=2", "DeviationColorNo 0=0, 0.5, 1, 0, 0", "ToolColorCount=3",
                        "ToolColorNo 0=1,0.1,0.2,0.6,0.4", "ToolColorNo 1=", "ToolColorNo 2=\"2\",3,0,1,0",
                        "Deviation offsetedColorCount=-4", "OperationColorCount=0"}));
    // An entry put in beforehand. Were schemes only added to, it would still be there after the
    // file is applied.
    target.schemes[3].Add(9, 0, 0, 0);
    Ardeval::ApplyParameterFile(target, Ardeval::ReadParameterFile(folder.WFile("s.ini")));
    // The count of 2 rules, not the number of lines: entry 0 comes from its line as value 0.5 with
    // colour 1 0 0, and entry 1, which has no line, becomes value 1 in red.
    EXPECT_EQ(Entries(target.schemes[1]), "(0.5: 1 0 0)(1: 1 0 0)");
    // An entry whose text is empty gets the same filling as a missing one, (1: 1 0 0). Of the five
    // numbers in a line the first does not show up in the scheme: "1,0.1,0.2,0.6,0.4" gives value
    // 0.1 and colour 0.2 0.6 0.4.
    EXPECT_EQ(Entries(target.schemes[2]), "(0.1: 0.2 0.6 0.4)(1: 1 0 0)(3: 0 1 0)");
    EXPECT_EQ(Entries(target.schemes[13]), "") << "a negative count reads no entry";
    EXPECT_EQ(Entries(target.schemes[3]), "") << "the scheme is emptied first";

    // Four numbers where an entry needs five.
    EXPECT_EQ(Refusal(WithHead({"ToolColorCount=1", "ToolColorNo 0=1,0.1,0.2,0.3"})),
              L"Unexpected number of color-values while deserializing ToolColor!");
    EXPECT_EQ(Refusal(WithHead({"ChunksColorCount=1", "ChunksColorNo 0=1,0.1,x,0.3,0"})),
              L"ToolColor corrupt in simulation file. Conversion from string to value failed");
    // A count far beyond what the file can hold is refused as such. Since missing entries are
    // otherwise filled in, a reader without this limit would go on to make two billion of them.
    EXPECT_EQ(Refusal(WithHead({"HeightCHangeColorCount=2000000000"})),
              L"ToolColor corrupt in simulation file. colour count exceeds the file");
    WriteText(folder.File("c.ini"), WithHead({"ToolPathColorCount=many"}));
    try
    {
        Ardeval::ReadParameterFile(folder.WFile("c.ini"));
        ADD_FAILURE() << "a count that is no number";
    }
    catch (const misc::qnException& error)
    {
        // The same code as for a precision that is no number, so callers can treat both alike.
        EXPECT_EQ(error.GetCode(), 2579);
    }

    // A scheme the file has no keys for: the debug line, nothing touched.
    settingstest::ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    // Must be in place before the two calls below, whose debug lines it collects.
    settingstest::DebugCapture capture;
    Ardeval::qnvParameterFileScheme scheme;
    // Neither 8 nor 0 has keys in a parameter file. The reader answers false and the loader
    // returns without an exception; each writes one debug line, hence the two equal texts
    // expected.
    EXPECT_FALSE(Ardeval::ReadParameterFileColorScheme(8, folder.WFile("s.ini"), scheme));
    Ardeval::LoadColorSchemeFromParameterFile(*engine, 0, folder.WFile("s.ini"));
    EXPECT_EQ(diagtest::DebugLineTexts(capture.Text()),
              (std::vector<std::string>{"SaveColorScheme: Not valid color scheme",
                                        "SaveColorScheme: Not valid color scheme"}));
    // "s.ini" is still the file from the start of the test, as the refusals were written to other
    // names. Loading one scheme into the real engine gives the same two entries as the recording
    // target got.
    Ardeval::LoadColorSchemeFromParameterFile(*engine, 1, folder.WFile("s.ini"));
    EXPECT_EQ(Entries(*engine->GetColorScheme(1)), "(0.5: 1 0 0)(1: 1 0 0)");
}

TEST_F(ParameterFile, TheEngineTakesTheFileOrNothingOfIt)
{
    // A reference to the engine's own scheme, not a copy: the checks after each load read its
    // current entries through it.
    qnDravikArdevalColorScheme& deviation = *engine->GetColorScheme(1);
    const std::string schemeBefore = Entries(deviation);
    const std::vector<std::string> good =
        WithHead({"Precision=0.5", "ShowWorkpiece=false", "ShowTarget=true", "ShowTool=true",
                  "WorkpieceDrawMode=WDM_DEVIATION", "MeshColor=255,0,0,255", "DeviationColorCount=1",
                  "DeviationColorNo 0=0,0.25,0,1,0", "WorkPieceRepresentation=QNV_FM_DEXELBLOCK"});
    // Differs from the good file in one line only. All its other values differ from the engine's
    // present state, so any of them taken over before the refusal would show in the checks below.
    std::vector<std::string> refused = good;
    // Guards the index: if a key is added to or moved in `good`, the test stops here instead of
    // spoiling some other line.
    ASSERT_EQ(refused[7], "MeshColor=255,0,0,255");
    refused[7] = "MeshColor=255,0,0";
    WriteText(folder.File("refused.ini"), refused);
    float r = 0, g = 0, b = 0, a = 0;
    engine->GetMeshColor(r, g, b, a);
    EXPECT_EQ(MessageOf([&] { engine->LoadParameters(folder.WFile("refused.ini")); }),
              L"Unexpected number of color-values while deserializing MeshColor!");
    // Also bound to the live parameters. The same `p` shows the old values after the refused files
    // and the new ones after the good file.
    const Ardeval::qnvParameters& p = *engine->GetParameters();
    EXPECT_EQ(p.precision, kSpacing);
    EXPECT_TRUE(p.workpieceShown);
    EXPECT_FALSE(p.targetsShown);
    EXPECT_FALSE(p.toolShown);
    EXPECT_EQ(p.dataModel, 1);
    EXPECT_EQ(Entries(deviation), schemeBefore);
    float r2 = 0, g2 = 0, b2 = 0, a2 = 0;
    engine->GetMeshColor(r2, g2, b2, a2);
    EXPECT_EQ(std::vector<float>({r, g, b, a}), std::vector<float>({r2, g2, b2, a2}));

    // A draw mode the engine refuses (no cut history) refuses the whole file.
    std::vector<std::string> history = good;
    ASSERT_EQ(history[6], "WorkpieceDrawMode=WDM_DEVIATION");
    // This text is valid and is read without complaint. The refusal comes from the engine's
    // SetDrawMode, so it falls in the applying step, after the precision and the workpiece flag
    // have had their turn. Both must be back at their old values afterwards.
    history[6] = "WorkpieceDrawMode=WDM_OPERATION";
    WriteText(folder.File("history.ini"), history);
    engine->SetNoCutHistory(true);
    EXPECT_EQ(MessageOf([&] { engine->LoadParameters(folder.WFile("history.ini")); }),
              L"This feature is not enabled without cut history. \t\t\t\t   Please call SetNoCutHistory(false) or "
              L"try to avoid this feature! \t\t\t\t   Problem occured while calling: Ardeval::qnvEngine::SetDrawMode");
    EXPECT_EQ(p.precision, kSpacing);
    EXPECT_TRUE(p.workpieceShown);
    // Cut history is switched on again so that the good file meets the engine in its usual state.
    engine->SetNoCutHistory(false);

    WriteText(folder.File("good.ini"), good);
    engine->LoadParameters(folder.WFile("good.ini"));
    EXPECT_EQ(p.precision, 0.5f);
    EXPECT_FALSE(p.workpieceShown);
    EXPECT_TRUE(p.targetsShown);
    EXPECT_TRUE(p.toolShown);
    EXPECT_EQ(p.dataModel, 3);
    EXPECT_EQ(engine->GetDrawMode(), 1);
    // The file's single entry replaces the entries the scheme had before; it is not added to them.
    EXPECT_EQ(Entries(deviation), "(0.25: 0 1 0)");
    engine->GetMeshColor(r2, g2, b2, a2);
    EXPECT_EQ(std::vector<float>({1, 0, 0, 1}), std::vector<float>({r2, g2, b2, a2}));
}

// The older simulation form: a parameter file with its side files.
class ParameterFileSimulation : public ParameterFile
{
protected:
    // The nail spacing of the written stock. The twin that counts the nails and the stream itself
    // must both use it, or the nail count would not fit the data.
    static constexpr float kOlderPrecision = 1.0f;

    // A 3-axis stock in the older stream, inside a log container: world box
    // (1, 1, 0) to (5, 4, 5), every nail at height 0.5 + its index / 100.
    void WriteStockFile(const std::string& name, bool compressed)
    {
        // The flag selects whether the container is packed; the stock stream inside is the same
        // either way. The writer is closed here, before any test opens the file.
        ArdevalUtil::qnvBinOutputStream out(folder.WFile(name), compressed);
        WriteOlderStock(out.Basic());
        out.Close();
    }
    // The fields have no names in the stream, so their order and widths are the format: swapping
    // two writes or changing a type shifts everything after them.
    void WriteOlderStock(misc::qnBOBasicTypes& w)
    {
        const P3 origin(1, 1, 0), size(4, 3, 5);
        Ardeval::qnvFieldWorkpiece twin;
        // A throwaway stock with the same size, box and spacing, made only to learn how many nails
        // the grid has. Its own heights are not used.
        twin.InitializeFromGeometry(Ardeval::qnvInitStockCube(P3(0, 0, 0), size), 0.0f,
                                    Ardeval::qnvWorkpiece::Box(origin, origin + size), kOlderPrecision,
                                    Ardeval::qnvWorkpiece::Box());
        // Each factor is widened before the multiplication, so the product is formed in 64 bits,
        // the width in which the count is written. It is kept in the fixture because
        // ExpectedHeights needs it later.
        nails = std::uint64_t(twin.GetNailCountX()) * std::uint64_t(twin.GetNailCountY());
        const auto point = [&](const P3& p)
        {
            w.WriteFloat(p.x);
            w.WriteFloat(p.y);
            w.WriteFloat(p.z);
        };
        w.WriteWString(L"Ardeval field-workpiece ");
        point(P3(0, 0, 0));
        point(size);
        w.WriteFloat(kOlderPrecision);
        point(size);
        point(origin);
        w.WriteUInt64(nails);
        for (std::uint64_t e = 0; e < nails; ++e)
        {
            // A different height per nail: nail 0 gets 0.5 and nail 7 gets 0.57. Nails read in the
            // wrong order or shifted by one are noticed, which equal heights would hide.
            w.WriteFloat(0.5f + float(e) / 100.0f);
            point(P3(0, 0, 1));
            w.WriteInt(-1);
            w.WriteUChar(1);
            w.WriteFloat(0.0f);
        }
    }
    void WriteTargetFile(const std::string& name)
    {
        using P3d = cadcam::qnTPoint3d<double>;
        ArdevalUtil::qnvBinOutputStream out(folder.WFile(name), true);
        out.WriteMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>>(
            new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(2, 2, 1), P3d(4, 3, 3), 1))));
        out.Close();
    }
    // Moves of another engine, four of them still buffered.
    void WriteMoveFile(const std::string& name)
    {
        // A separate engine, so the moves reach the engine under test through the file alone.
        auto source = std::make_unique<qnvEngine>();
        source->SetPrecision(0.5f);
        source->SetStockCube(P3(0, 0, 0), P3(kSize, kSize, kTop), enginetest::kNone, enginetest::kNoneMax);
        source->SetTool(enginetooltest::EndMill(), 3);
        source->Cut(At(5, 5, 12), At(5, 5, 8));
        source->Cut(At(5, 5, 8), At(15, 5, 8));
        // These cuts are never simulated here, so the file holds a list whose player has not
        // reached the end. That lets a test tell a restored player position from one simply set to
        // the last move.
        for (int i = 0; i < 4; ++i)
            source->BufferedCut(At(5, 6.0f + float(i), 7), At(15, 6.0f + float(i), 7));
        // Count and position are taken from the source just before it is written; the tests
        // compare the loaded engine with them.
        moveCount = source->GetSimulationList()->GetMoveCount();
        nextMove = source->GetSimulationPlayer()->nextMoveToSimulate;
        source->SerializeSimulatedMoveList(folder.WFile(name));
    }
    // All files share the base name "sim", by which the loader finds them beside the parameter
    // file. With `target` false none is written, but one left from an earlier call is not removed.
    void WriteSimulation(const std::vector<std::string>& keys, bool target = true)
    {
        WriteText(folder.File("sim.ini"), WithHead(keys));
        WriteStockFile("sim.wp", true);
        if (target)
            WriteTargetFile("sim.target");
        WriteMoveFile("sim.mov");
    }
    std::vector<float> Heights()
    {
        std::vector<float> heights;
        // A stock that is no field gives an empty list. As the written stock has nails, the
        // comparison with ExpectedHeights then fails instead of a null pointer being used.
        auto* field = dynamic_cast<Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
        if (field == nullptr)
            return heights;
        // Row by row with x running fastest, the order in which the nails stand in the stream.
        for (int j = 0; j < field->GetNailCountY(); ++j)
            for (int i = 0; i < field->GetNailCountX(); ++i)
                heights.push_back(field->GetNail(i, j).height);
        return heights;
    }
    // Valid only after a stock has been written, as `nails` is 0 until then. The formula is the
    // writer's own, so the floats can be compared for exact equality.
    std::vector<float> ExpectedHeights() const
    {
        std::vector<float> heights;
        for (std::uint64_t e = 0; e < nails; ++e)
            heights.push_back(0.5f + float(e) / 100.0f);
        return heights;
    }
    // The saved simulation as bytes, used as a fingerprint of the engine. The bytes are copied out
    // because the stream ends with this call.
    Bytes Snapshot()
    {
        misc::qnMemoryIOStream stream;
        engine->SaveSimulation(stream);
        return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
    }

    std::uint64_t nails = 0;
    std::uint64_t moveCount = 0;
    std::uint64_t nextMove = 0;
};

TEST_F(ParameterFileSimulation, LoadsTheStockTheTargetAndTheMovesBesideIt)
{
    // The precision 0.75 differs from the stock's own spacing of 1 on purpose: the nails must
    // still come out as stored, while the parameter takes the file's value.
    WriteSimulation({"Precision=0.75", "MoveNumber=42.5", "ShowTarget=true"});
    engine->LoadSimulation(folder.WFile("sim.ini"));
    EXPECT_EQ(Heights(), ExpectedHeights()) << "the older stock, nail by nail";
    EXPECT_EQ(engine->GetParameters()->precision, 0.75f);
    EXPECT_TRUE(engine->GetParameters()->targetsShown);
    EXPECT_EQ(engine->GetTargets(), 1);
    EXPECT_EQ(engine->GetSimulationList()->GetMoveCount(), moveCount);
    EXPECT_EQ(engine->GetSimulationPlayer()->nextMoveToSimulate, nextMove);
    // The move number is read as a fraction and ends up as the current move id.
    EXPECT_EQ(engine->GetCutState().moveAttributes.moveId, 42.5f);
    EXPECT_EQ(engine->GetSimulationList()->tools.GetCount(), 1u);

    // The stock file read plain too; no ".target": no target.
    WriteStockFile("sim.wp", false);
    // The target file of the first load has to go, since WriteStockFile replaces only the stock. A
    // failed removal ends the test here.
    ASSERT_EQ(std::remove(folder.File("sim.target").c_str()), 0);
    // A fresh engine, so that neither the stock nor the target of the first load can satisfy the
    // checks that follow.
    MakeEngine();
    engine->LoadSimulation(folder.WFile("sim.ini"));
    EXPECT_EQ(Heights(), ExpectedHeights());
    EXPECT_EQ(engine->GetTargets(), 0);
}

// A stock section of archive version 438 or older holds the older stock stream.
TEST_F(ParameterFileSimulation, AnOlderStockSectionIsTheOlderStockStream)
{
    misc::qnMemoryIOStream stream;
    // The version follows the four letters with its low byte first: 0x01B6 is 438, the last
    // version whose stock section is in the older form.
    const std::uint8_t head[] = {'Q', 'N', 'V', 'L', 0xB6, 0x01, 0, 0, 1};
    stream.Write(head, sizeof head);
    // Writes on from the stream's current position, so the stock follows the head without a gap.
    misc::qnBOBasicTypes w(&stream, 0);
    WriteOlderStock(w);
    stream.SetPosition(0);
    engine->DeserializeCurrentStock(stream);
    EXPECT_EQ(Heights(), ExpectedHeights());
    // The reader must use up exactly what was written. A field read too narrow or a nail too few
    // would leave bytes behind.
    EXPECT_EQ(stream.GetRemainingBytes(), 0u);
}

TEST_F(ParameterFileSimulation, TheMoveNumberDecidesWhetherTheMovesAreRead)
{
    // Missing: the default "0" reads the move file.
    WriteSimulation({}, false);
    engine->LoadSimulation(folder.WFile("sim.ini"));
    EXPECT_EQ(engine->GetSimulationList()->GetMoveCount(), moveCount);
    EXPECT_EQ(engine->GetCutState().moveAttributes.moveId, 0.0f);

    // Empty: no move file is opened, even a damaged one; the engine's list stays.
    MakeEngine();
    engine->Cut(At(2, 2, 12), At(2, 2, 9));
    // The engine's own count, taken after its cut and before the load, is what must still be there
    // afterwards.
    const std::uint64_t own = engine->GetSimulationList()->GetMoveCount();
    WriteText(folder.File("sim.ini"), WithHead({"MoveNumber="}));
    // Opening this file would fail the load, so a load that succeeds shows that it was left alone.
    persistencetest::WriteFile(folder.File("sim.mov"), {'Z', 'L', 'I', 'B', 1, 2, 3});
    engine->LoadSimulation(folder.WFile("sim.ini"));
    EXPECT_EQ(engine->GetSimulationList()->GetMoveCount(), own);
    // The stock is still replaced by the one on disk: the empty move number holds back the moves
    // only.
    EXPECT_EQ(Heights(), ExpectedHeights());
}

TEST_F(ParameterFileSimulation, DamagedFilesLeaveTheEngineAsItWas)
{
    WriteSimulation({"Precision=0.75", "MoveNumber=3", "ShowTool=true"});
    // The engine gets a cut and a target of its own, so there is something to lose if a failed
    // load drops or replaces it.
    engine->Cut(At(2, 2, 12), At(2, 2, 9));
    engine->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(
                          cadcam::qnTPoint3d<double>(1, 1, 1), cadcam::qnTPoint3d<double>(3, 3, 3), 1))),
                      false);
    // Every failed load below is compared with this one state. Whatever an earlier failure left
    // behind would therefore also show up in the later checks.
    const Bytes before = Snapshot();
    const std::vector<stockelements::Element> stockBefore = stockelements::Elements(*engine);
    const float precisionBefore = engine->GetParameters()->precision;
    const auto expectUnchanged = [&](const char* what)
    {
        SCOPED_TRACE(what);
        // Called on the spot, it hands back the caught exception as a value. If the load goes
        // through, it returns one with code -1 instead, so the checks below report the failure in
        // the ordinary way.
        const misc::qnException error = [&]
        {
            try
            {
                engine->LoadSimulation(folder.WFile("sim.ini"));
            }
            catch (const misc::qnException& e)
            {
                return e;
            }
            return misc::qnException(-1, L"<no exception>");
        }();
        // LoadSimulation reports every one of these failures with the same outer code and message.
        // The cause is kept in the chain, which is why that must not be empty.
        EXPECT_EQ(error.GetCode(), 10008);
        EXPECT_EQ(error.GetMessage(), L"Unknown error.");
        EXPECT_FALSE(error.GetChain().empty());
        EXPECT_EQ(engine->GetParameters()->precision, precisionBefore);
        EXPECT_FALSE(engine->GetParameters()->toolShown);
        EXPECT_EQ(stockelements::Elements(*engine), stockBefore);
        EXPECT_EQ(engine->GetTargets(), 1);
        EXPECT_EQ(Snapshot(), before);
    };
    const Bytes moves = persistencetest::ReadFile(folder.File("sim.mov"));
    // Half of a good file: it begins correctly and breaks off later, so the error comes after
    // reading has started.
    persistencetest::WriteFile(folder.File("sim.mov"), Bytes(moves.begin(), moves.begin() + moves.size() / 2));
    expectUnchanged("a damaged move file");
    // Each file is made whole before the next one is damaged, so that every case has a single
    // cause.
    persistencetest::WriteFile(folder.File("sim.mov"), moves);

    const Bytes stock = persistencetest::ReadFile(folder.File("sim.wp"));
    persistencetest::WriteFile(folder.File("sim.wp"), Bytes(stock.begin(), stock.begin() + stock.size() / 2));
    expectUnchanged("a damaged stock file");
    // A missing stock file is an error, unlike a missing target file, which just means that there
    // is no target.
    ASSERT_EQ(std::remove(folder.File("sim.wp").c_str()), 0);
    expectUnchanged("no stock file");
    WriteStockFile("sim.wp", true);

    persistencetest::WriteFile(folder.File("sim.target"), {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1, 1, 5});
    expectUnchanged("a damaged target file");
    WriteTargetFile("sim.target");

    // All side files are whole again, and the three colour numbers alone stop the load. The
    // precision and the tool flag standing before them must not get through.
    WriteText(folder.File("sim.ini"), WithHead({"Precision=0.75", "ShowTool=true", "MeshColor=1,2,3"}));
    expectUnchanged("a parameter file refused at its mesh colour");

    // Whole again: it loads.
    WriteText(folder.File("sim.ini"), WithHead({"Precision=0.75", "MoveNumber=3", "ShowTool=true"}));
    // The same engine, after all the refusals, loads the repaired set, so the failed attempts have
    // left nothing that blocks a later load.
    engine->LoadSimulation(folder.WFile("sim.ini"));
    EXPECT_EQ(Heights(), ExpectedHeights());
}
} // namespace engine_parameter_file_test
