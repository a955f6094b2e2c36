/*
 * Reads the display settings of an INI-style text into a plain settings record and then hands that
 * record to the engine. Reading and applying are separate steps: the version, the precision and
 * the colour texts are checked while the record is filled, so a refused file leaves the engine as
 * it was. Applying goes through an abstract target, and a small adapter turns its calls into
 * engine calls. A single colour scheme can be read and applied alone through the same helpers. The
 * move number has its own reader and is not part of the settings record.
 */
#include <qnArdevalCore/persistence/qnParameterFile.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnStringTokenizer.h>

#include <cmath>

namespace Ardeval
{
namespace
{
const wchar_t* const kParameterSection = L"ArdevalParameter";
// The private-profile buffer: 255 characters and the terminator.
constexpr std::uint32_t kIniBuffer = 256;

// Callers pass the text they want for an absent key and handle an empty result separately, mostly
// by leaving the setting unset.
misc::qnstring ReadKey(const misc::qnstring& fileName, const misc::qnstring& key, const wchar_t* defaultText)
{
    return misc::ReadIniString(kParameterSection, key, defaultText, fileName, kIniBuffer);
}

struct ParameterFileDrawModeName
{
    const wchar_t* name;
    std::int32_t mode;
};

// The numbers are not positions (13 follows 9), so the table is searched by name. The names are
// matched against the text in the files; changing a spelling changes which files are understood.
const ParameterFileDrawModeName kDrawModes[] = {
    {L"WDM_SOLID", 0},
    {L"WDM_DEVIATION", 1},
    {L"WDM_TOOL", 2},
    {L"WDM_OPERATION", 3},
    {L"WDM_TOOL_PATH_SEGMENT_LENGTH", 4},
    {L"WDM_HEIGHT_CHANGE", 5},
    {L"WDM_ORIENTATION_CHANGE", 6},
    {L"WDM_CHUNKS", 7},
    {L"WDM_TEXTURE", 8},
    {L"WDM_WDM_TEXTURE_PLUS_COLLISIONS", 9},
    {L"WDM_DEVIATION_OFFSETED", 13},
};

// Keys are built from the prefix: scheme 2 reads "ToolColorCount", then "ToolColorNo 0",
// "ToolColorNo 1" and so on. Draw modes 0, 8 and 9 have no scheme here.
struct ParameterFileSchemePrefix
{
    std::int32_t number;
    const wchar_t* prefix;
};

// In the order the schemes are read.
const ParameterFileSchemePrefix kSchemes[] = {
    {1, L"Deviation"},   {13, L"Deviation offseted"}, {2, L"Tool"},   {3, L"Operation"},
    {4, L"ToolPath"},    {5, L"HeightCHange"},        {6, L"OrientationChange"}, {7, L"Chunks"},
};

// Callers must check the size before indexing: a scheme colour needs exactly 5 fields, the mesh
// colour exactly 4.
std::vector<misc::qnstring> Fields(const misc::qnstring& text)
{
    misc::qnStringTokenizer tokenizer(L",", L"\"", 1);
    tokenizer.Tokenize(text);
    std::vector<misc::qnstring> fields;
    for (std::uint64_t i = 0; i < tokenizer.GetTokenCount(); ++i)
        fields.push_back(tokenizer.GetToken(i));
    return fields;
}

// A parse failure as the colour texts report it: the prefix and the cause.
template <class F> void ParseOrRefuse(const wchar_t* prefix, const F& parse)
{
    // Only misc::qnException is rewrapped; anything else the parse throws passes through
    // unchanged.
    try
    {
        parse();
    }
    catch (const misc::qnException& error)
    {
        throw misc::qnException(0, misc::qnstring(prefix) + error.GetMessage());
    }
}

// Empty text gives no value, and the matching setter is then skipped. Any other text that is not
// the word means the opposite: with the word "false" a text of "0" gives true, with the word
// "true" a text of "yes" gives false.
std::optional<bool> Flag(const misc::qnstring& text, const wchar_t* word, bool whenWord)
{
    if (text.empty())
        return std::nullopt;
    return text == word ? whenWord : !whenWord;
}

// Holds a reference, so the engine must outlive it; the functions below create it as a local for a
// single call. Precision and the shown flags are written straight into the parameter object, the
// other settings go through engine methods.
class EngineParameterFileTarget final : public qnvParameterFileTarget
{
public:
    explicit EngineParameterFileTarget(qnvEngineInterface& engine) : m_engine(engine) {}
    void SetPrecision(float precision) override { m_engine.GetParameters()->precision = precision; }
    void SetWorkpieceShown(bool shown) override { m_engine.GetParameters()->workpieceShown = shown; }
    void SetTargetsShown(bool shown) override { m_engine.GetParameters()->targetsShown = shown; }
    void SetToolShown(bool shown) override { m_engine.GetParameters()->toolShown = shown; }
    void SetDrawMode(std::int32_t mode) override { m_engine.SetDrawMode(mode); }
    void SetMeshColor(float red, float green, float blue, float alpha) override
    {
        m_engine.SetMeshColor(red, green, blue, alpha);
    }
    qnDravikArdevalColorScheme* GetColorScheme(std::int32_t scheme) override
    {
        return m_engine.GetColorScheme(scheme);
    }
    std::int32_t GetDataModel() override { return m_engine.GetParameters()->dataModel; }
    void ForceDataModel(std::int32_t model) override { m_engine.ForceDataModel(model); }

private:
    qnvEngineInterface& m_engine;
};
} // namespace

// An empty or unknown name gives 2, the number of WDM_TOOL. A file without the key therefore sets
// that mode instead of leaving the current one.
std::int32_t ParameterFileDrawMode(const misc::qnstring& name)
{
    for (const ParameterFileDrawModeName& entry : kDrawModes)
        if (name == entry.name)
            return entry.mode;
    return 2;
}

// For a number without a prefix it returns false and leaves out untouched. Otherwise out is
// overwritten; when an entry is refused with an exception, out holds the entries read before it.
bool ReadParameterFileColorScheme(std::int32_t scheme, const misc::qnstring& fileName, qnvParameterFileScheme& out)
{
    const wchar_t* prefix = nullptr;
    for (const ParameterFileSchemePrefix& entry : kSchemes)
        if (entry.number == scheme)
            prefix = entry.prefix;
    if (prefix == nullptr)
    {
        QNV_DEBUG_LINE(L"SaveColorScheme: Not valid color scheme");
        return false;
    }
    out.number = scheme;
    out.entries.clear();
    // A count of zero or less yields a scheme without entries, and applying that one empties the
    // engine's scheme.
    std::int32_t count = 0;
    misc::StringToInt(ReadKey(fileName, misc::qnstring(prefix) + L"ColorCount", L"0"), count);
    // Every entry beyond the file's own text would be a default one read by a
    // whole scan of the file: a count the file cannot hold is corrupt.
    if (count > 0 && static_cast<std::int64_t>(count) > misc::GetFileSize(fileName))
        throw misc::qnException(0, L"ToolColor corrupt in simulation file. colour count exceeds the file");
    for (std::int32_t i = 0; i < count; ++i)
    {
        // Compared as a whole text and not split: it has four numbers and would fail the test for
        // five fields below.
        static const wchar_t* const kMissing = L"1,1,0,0";
        const misc::qnstring text =
            ReadKey(fileName, misc::qnstring(prefix) + L"ColorNo " + misc::IntToString(i), kMissing);
        // A missing or empty entry is the default one: value 1, red.
        qnvParameterFileColorEntry entry;
        if (!text.empty() && text != kMissing)
        {
            const std::vector<misc::qnstring> fields = Fields(text);
            if (fields.size() != 5)
                throw misc::qnException(0, L"Unexpected number of color-values while deserializing ToolColor!");
            ParseOrRefuse(L"ToolColor corrupt in simulation file. ",
                          [&]
                          {
                              // The first field is parsed but its number is dropped; the key's
                              // number decides the order. Example: "0,0.5,1,0,0" gives value 0.5
                              // with red 1, green 0 and blue 0.
                              std::int32_t unused = 0;
                              misc::StringToInt(fields[0], unused);
                              misc::StringToFloat(fields[1], entry.value);
                              misc::StringToFloat(fields[2], entry.red);
                              misc::StringToFloat(fields[3], entry.green);
                              misc::StringToFloat(fields[4], entry.blue);
                          });
        }
        out.entries.push_back(entry);
    }
    return true;
}

qnvParameterFileSettings ReadParameterFile(const misc::qnstring& fileName)
{
    // Tested before the version, because a missing file would otherwise be reported as a wrong
    // version: the key's default is empty.
    if (misc::GetFileSize(fileName) < 0)
        throw misc::qnException(0, L"Ardeval parameters file does not exist!");
    if (ReadKey(fileName, L"Version", L"") != L"1.10")
        throw misc::qnException(0, L"Wrong Version.");
    qnvParameterFileSettings settings;
    const misc::qnstring precision = ReadKey(fileName, L"Precision", L"1.0");
    if (!precision.empty())
    {
        float value = 0.0f;
        // The negated comparison below also refuses NaN, which is not greater than anything.
        // Infinity passes it and needs the second test.
        misc::StringToFloat(precision, value);
        // The engine's own rule: a stock needs a finite nail spacing.
        if (!(value > 0.0f) || !std::isfinite(value))
            throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvEngine::SetPrecision",
                                                              L"Precision must be finite and greater than 0!"));
        settings.precision = value;
    }
    // The word tested is the opposite of the default, so unrecognised text gives the same result
    // as a missing key: workpiece shown, targets and tool hidden.
    settings.workpieceShown = Flag(ReadKey(fileName, L"ShowWorkpiece", L"true"), L"false", false);
    settings.targetsShown = Flag(ReadKey(fileName, L"ShowTarget", L"false"), L"true", true);
    settings.toolShown = Flag(ReadKey(fileName, L"ShowTool", L"false"), L"true", true);
    settings.drawMode = ParameterFileDrawMode(ReadKey(fileName, L"WorkpieceDrawMode", L""));
    // Stored as integers and scaled by 255: the default becomes about 0.43, 0.66, 1 and 1. An
    // empty text keeps the record's initial colour, which is still applied later.
    const misc::qnstring colour = ReadKey(fileName, L"MeshColor", L"110,168,255,255");
    if (!colour.empty())
    {
        const std::vector<misc::qnstring> fields = Fields(colour);
        if (fields.size() != 4)
            throw misc::qnException(0, L"Unexpected number of color-values while deserializing MeshColor!");
        ParseOrRefuse(L"MeshColor corrupt in simulation file. ",
                      [&]
                      {
                          for (int c = 0; c < 4; ++c)
                          {
                              std::int32_t value = 0;
                              misc::StringToInt(fields[static_cast<std::size_t>(c)], value);
                              settings.meshColor[c] = static_cast<float>(value) / 255.0f;
                          }
                      });
    }
    for (const ParameterFileSchemePrefix& entry : kSchemes)
    {
        qnvParameterFileScheme scheme;
        // The result needs no test, since each number comes from the table that the function
        // searches.
        ReadParameterFileColorScheme(entry.number, fileName, scheme);
        settings.schemes.push_back(std::move(scheme));
    }
    const misc::qnstring model = ReadKey(fileName, L"WorkPieceRepresentation", L"");
    // Any other text assigns nothing here.
    if (model == L"QNV_FM_FIELD")
        settings.dataModel = 1;
    else if (model == L"QNV_FM_EXTFIELD")
        settings.dataModel = 2;
    else if (model == L"QNV_FM_DEXELBLOCK")
        settings.dataModel = 3;
    return settings;
}

// A missing key reads as move 0, while a key with empty text gives no number.
std::optional<float> ReadParameterFileMoveNumber(const misc::qnstring& fileName)
{
    const misc::qnstring text = ReadKey(fileName, L"MoveNumber", L"0");
    if (text.empty())
        return std::nullopt;
    float value = 0.0f;
    misc::StringToFloat(text, value);
    return value;
}

// Replaces the whole scheme: the old colours are cleared and the new ones added in file order. A
// null scheme throws before anything is cleared.
void ApplyParameterFileScheme(qnvParameterFileTarget& target, const qnvParameterFileScheme& scheme)
{
    qnDravikArdevalColorScheme* colours = target.GetColorScheme(scheme.number);
    if (colours == nullptr)
        misc::ThrowNullPointerAccess();
    colours->Clear();
    for (const qnvParameterFileColorEntry& entry : scheme.entries)
        colours->Add(entry.value, entry.red, entry.green, entry.blue);
}

// Unset optional values leave the engine's own, but draw mode, mesh colour and the schemes are
// applied in every case. The data model comes last and is forced only when it differs from the
// current one.
void ApplyParameterFile(qnvParameterFileTarget& target, const qnvParameterFileSettings& settings)
{
    if (settings.precision)
        target.SetPrecision(*settings.precision);
    if (settings.workpieceShown)
        target.SetWorkpieceShown(*settings.workpieceShown);
    if (settings.targetsShown)
        target.SetTargetsShown(*settings.targetsShown);
    if (settings.toolShown)
        target.SetToolShown(*settings.toolShown);
    target.SetDrawMode(settings.drawMode);
    target.SetMeshColor(settings.meshColor[0], settings.meshColor[1], settings.meshColor[2], settings.meshColor[3]);
    for (const qnvParameterFileScheme& scheme : settings.schemes)
        ApplyParameterFileScheme(target, scheme);
    if (settings.dataModel && *settings.dataModel != target.GetDataModel())
        target.ForceDataModel(*settings.dataModel);
}

void ApplyParameterFile(qnvEngineInterface& engine, const qnvParameterFileSettings& settings)
{
    EngineParameterFileTarget target(engine);
    ApplyParameterFile(target, settings);
}

void LoadParametersFromParameterFile(qnvEngineInterface& engine, const misc::qnstring& fileName)
{
    ApplyParameterFile(engine, ReadParameterFile(fileName));
}

// An unknown scheme number returns without an exception and without touching the engine. The
// scheme is read completely before the old colours are cleared, so a corrupt entry leaves them in
// place.
void LoadColorSchemeFromParameterFile(qnvEngineInterface& engine, std::int32_t scheme,
                                      const misc::qnstring& fileName)
{
    qnvParameterFileScheme read;
    if (!ReadParameterFileColorScheme(scheme, fileName, read))
        return;
    EngineParameterFileTarget target(engine);
    ApplyParameterFileScheme(target, read);
}
} // namespace Ardeval
