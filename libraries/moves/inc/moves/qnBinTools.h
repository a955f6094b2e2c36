#pragma once
// The tool record writer and reader of the versioned binary format. Both
// bind to one stream; the reader is made for one file version and refuses
// any outside 3 to 882 with qncadcamException 2335 at construction. A reader
// that repairs an old record appends a lost-data note to the caller's list,
// which must outlive the reader.
//
// The tool records themselves are not built yet: WriteTool and ReadTool
// throw misc::qnException (code 0) saying so.
#include "moves/qnBinBasicTypes.h"
#include "moves/qnBinHelpers.h"

#include <misc/qnstring.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cadcam
{
class qnTool;

// One repair of an old record: key "BinLostData", an empty text and the repair's code.
struct qnLostDataNote
{
    misc::qnstring Key = L"BinLostData";
    std::string Text;
    std::int32_t Code = 0;
};

class qnBOTools
{
public:
    // Meshes of tool solids take their ids from `meshIds` (not owned) when given.
    qnBOTools(misc::qnBinOutputStream* stream, std::int32_t compactMode, qnMeshIdCounters* meshIds = nullptr);
    qnBOTools(const qnBOTools&) = delete;
    qnBOTools& operator=(const qnBOTools&) = delete;

    misc::qnBinOutputStream& WriteTool(const qnTool& tool);

    qnBOHelper& GetHelper() { return m_helper; }

private:
    misc::qnBinOutputStream* m_stream;
    misc::qnBOBasicTypes m_basic;
    qnBOHelper m_helper;
};

class qnBITools
{
public:
    qnBITools(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
              std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64, std::int32_t defaultUnits);
    qnBITools(const qnBITools&) = delete;
    qnBITools& operator=(const qnBITools&) = delete;

    // The newest file version it reads: 882.
    virtual std::uint32_t GetSupportedVersion();
    // On success `tool` receives a new tool that the caller owns.
    virtual misc::qnBinInputStream& ReadTool(qnTool*& tool);
    virtual ~qnBITools();

    // Used by records of files that store no units.
    void SetDefaultUnits(std::int32_t units) { m_defaultUnits = units; }
    std::int32_t GetDefaultUnits() const { return m_defaultUnits; }
    void SetLostDataList(std::vector<qnLostDataNote>* lostData) { m_lostData = lostData; }
    std::vector<qnLostDataNote>* GetLostDataList() const { return m_lostData; }
    std::uint32_t GetFileVersion() const { return m_fileVersion; }
    qnBIHelper& GetHelper() { return m_helper; }

private:
    misc::qnBinInputStream* m_stream;
    misc::qnBIBasicTypes m_basic;
    qnBIHelper m_helper;
    std::uint32_t m_fileVersion;
    std::int32_t m_defaultUnits;
    std::vector<qnLostDataNote>* m_lostData;
};
} // namespace cadcam
