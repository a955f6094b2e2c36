#pragma once
// The text parameter file: an INI file whose first line is
// "[ArdevalParameter]", holding display settings of the engine (precision,
// visibility, draw mode, mesh colour, colour schemes, stock data model) and,
// for a simulation, the move number of the ".mov" file beside it. Values
// come from misc::ReadIniString (at most 255 characters, the key's default
// when missing). Every key is read and parsed into one record before
// anything is applied, so a refused file changes no setting.
#include <misc/qnstring.h>

#include <cstdint>
#include <optional>
#include <vector>

class qnDravikArdevalColorScheme;

namespace Ardeval
{
class qnvEngineInterface;

struct qnvParameterFileColorEntry
{
    float value = 1.0f;
    float red = 1.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

struct qnvParameterFileScheme
{
    std::int32_t number = 0;
    std::vector<qnvParameterFileColorEntry> entries;
};

// What a parameter file sets; an empty optional leaves the setting alone.
struct qnvParameterFileSettings
{
    std::optional<float> precision;
    std::optional<bool> workpieceShown;
    std::optional<bool> targetsShown;
    std::optional<bool> toolShown;
    std::int32_t drawMode = 2;
    float meshColor[4] = {0.43f, 0.66f, 1.0f, 1.0f};
    std::vector<qnvParameterFileScheme> schemes;
    std::optional<std::int32_t> dataModel;
};

// The engine operations a parameter file reaches, in the order applied.
class qnvParameterFileTarget
{
public:
    virtual void SetPrecision(float precision) = 0;
    virtual void SetWorkpieceShown(bool shown) = 0;
    virtual void SetTargetsShown(bool shown) = 0;
    virtual void SetToolShown(bool shown) = 0;
    virtual void SetDrawMode(std::int32_t mode) = 0;
    virtual void SetMeshColor(float red, float green, float blue, float alpha) = 0;
    virtual qnDravikArdevalColorScheme* GetColorScheme(std::int32_t scheme) = 0;
    virtual std::int32_t GetDataModel() = 0;
    virtual void ForceDataModel(std::int32_t model) = 0;

protected:
    ~qnvParameterFileTarget() = default;
};

// The draw mode a name selects: the table's names exactly, else 2.
std::int32_t ParameterFileDrawMode(const misc::qnstring& name);

// Every key but "MoveNumber". A missing file is "Ardeval parameters file does
// not exist!", a "Version" other than "1.10" "Wrong Version."; the colour
// texts refuse as the file's own reader does; numbers that do not parse are
// misc error 2579.
qnvParameterFileSettings ReadParameterFile(const misc::qnstring& fileName);
// One colour scheme; false (and the debug line "SaveColorScheme: Not valid
// color scheme") for a number without a key prefix. A count larger than the
// file's size in bytes is refused before any entry is read.
bool ReadParameterFileColorScheme(std::int32_t scheme, const misc::qnstring& fileName,
                                  qnvParameterFileScheme& out);
// "MoveNumber" (default "0"): empty when its text is empty, so no move file is read.
std::optional<float> ReadParameterFileMoveNumber(const misc::qnstring& fileName);

// Version, precision, the three flags, draw mode, mesh colour, the colour
// schemes, the data model (forced only when it differs from the current one).
void ApplyParameterFile(qnvParameterFileTarget& target, const qnvParameterFileSettings& settings);
void ApplyParameterFileScheme(qnvParameterFileTarget& target, const qnvParameterFileScheme& scheme);

void ApplyParameterFile(qnvEngineInterface& engine, const qnvParameterFileSettings& settings);

void LoadParametersFromParameterFile(qnvEngineInterface& engine, const misc::qnstring& fileName);
void LoadColorSchemeFromParameterFile(qnvEngineInterface& engine, std::int32_t scheme,
                                      const misc::qnstring& fileName);
} // namespace Ardeval
