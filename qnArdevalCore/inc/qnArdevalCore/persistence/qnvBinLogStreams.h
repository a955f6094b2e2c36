#pragma once
// The binary log container shared by the call log and the engine's small
// state files: a plain file, or the five bytes "BZIP2", an 8-byte count of
// content bytes (0 while open) and one bzip2 stream; a "ZLIB" block file is
// read too. The content starts with the header "QNVL", the int32 version
// (882 written, 222 to 882 read), the wide-character flag and the 64-bit-size
// flag (versions 429 to 436 carry only the latter, wide characters implied).
// Values go through the basic-type writer and reader without compact mode;
// a tool argument is the byte 0 for none, else the byte 1, the tool's units
// and the binary tool record (in logs of version 600 or less the int32 0 for
// none). A tool position is 40 bytes: the position as three doubles, then
// the orientation's w, x, y, z as floats. Counts read from a log are checked against the remaining input by
// the reader before anything is allocated.
#include <qnArdevalMath/Quaternion.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnBinStream.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cadcam
{
class qnTool;
template <typename T> class qnTMesh;
class qnBOCadcamTypes;
class qnBICadcamTypes2;
struct qnLostDataNote;
} // namespace cadcam

namespace misc
{
class qnBOBasicTypes;
class qnBIBasicTypes;
} // namespace misc

namespace ArdevalUtil
{
constexpr std::int32_t kLogVersion = 882;
constexpr std::int32_t kOldestLogVersion = 222;

// The file's first bytes are "ZLIB" / "BZIP2"; false when it cannot be read.
// The one probe of the engine's file opener and of the log reader.
bool IsZlibFile(const misc::qnstring& fileName);
bool IsBzip2File(const misc::qnstring& fileName);

class qnvBinOutputStream
{
public:
    // Creates the file (refused with "File open failed!") and writes the header.
    qnvBinOutputStream(const misc::qnstring& fileName, bool compressed);
    ~qnvBinOutputStream();
    qnvBinOutputStream(const qnvBinOutputStream&) = delete;
    qnvBinOutputStream& operator=(const qnvBinOutputStream&) = delete;

    misc::qnBOBasicTypes& Basic() { return *m_basic; }
    // The file stream itself: snapshots and whole staged records go here.
    misc::qnBinOutputStream& Raw() { return *m_stream; }
    void Flush() { m_stream->Flush(); }
    // Returns once the compressor has taken every byte written so far, so a
    // caller's later calls do not share the machine with its earlier work;
    // nothing to do for the plain form.
    void Drain();
    void WriteToolPosition(const MATH::Frame<float>& frame);
    void WriteTool(const misc::qnAutoPointer<cadcam::qnTool>& tool);
    // A mesh argument by id: 0 for none; a mesh written before, or one equal
    // to it in content, as its id alone; else a new id and the whole mesh.
    void WriteMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh);
    // Finishes the file; throws when it could not be written whole.
    void Close();

private:
    std::unique_ptr<misc::qnBinOutputStream> m_stream;
    std::unique_ptr<misc::qnBOBasicTypes> m_basic;
    std::unique_ptr<cadcam::qnBOCadcamTypes> m_cadcam;
    bool m_closed = false;
};

class qnvBinInputStream
{
public:
    // Opens the file by its first bytes and reads and checks the header:
    // "Binary marker not found while deserializing ardeval binary file", or
    // the version text naming the version read and the range known.
    explicit qnvBinInputStream(const misc::qnstring& fileName);
    ~qnvBinInputStream();
    qnvBinInputStream(const qnvBinInputStream&) = delete;
    qnvBinInputStream& operator=(const qnvBinInputStream&) = delete;

    std::int32_t GetVersion() const { return m_version; }
    bool GetWideChars() const { return m_wideChars; }
    bool GetSizes64() const { return m_sizes64; }
    misc::qnBIBasicTypes& Basic() { return *m_basic; }
    // The content stream (after the compressed framing), counted.
    misc::qnBinInputStream& Raw() { return *m_counted; }
    // Content bytes read so far, the header included.
    std::uint64_t GetContentPosition() const;
    // misc::qnBinInputStream::kUnknownRemaining for a compressed file.
    std::uint64_t GetRemainingBytes() { return m_counted->GetRemainingBytes(); }
    misc::qnAutoPointer<cadcam::qnTool> ReadTool();
    MATH::Frame<float> ReadToolPosition();
    // A mesh argument: by id from version 789 on (one object per id), before
    // that the int32 unit and a double mesh in full, narrowed to float.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> ReadMesh();

private:
    cadcam::qnBICadcamTypes2& Cadcam();
    std::unique_ptr<misc::qnBinInputStream> m_stream;
    std::unique_ptr<misc::qnBinInputStream> m_counted;
    std::unique_ptr<misc::qnBIBasicTypes> m_basic;
    std::unique_ptr<std::vector<cadcam::qnLostDataNote>> m_lostData;
    std::unique_ptr<cadcam::qnBICadcamTypes2> m_cadcam;
    std::int32_t m_version = 0;
    bool m_wideChars = true;
    bool m_sizes64 = true;
};
} // namespace ArdevalUtil
