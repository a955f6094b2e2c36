#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnBufferedInputStream.h>
#include <misc/qnCompressedFileStream.h>
#include <misc/qnException.h>
#include <misc/qnStdStreams.h>
#include <misc/qnmiscException.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBinCadcamTypes.h>
#include <moves/qnBinTools.h>
#include <tools/qnTool.h>
#include <mesh/qnTMesh.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace ArdevalUtil
{
namespace
{
constexpr char kMarker[4] = {'Q', 'N', 'V', 'L'};

// The plain log file: every failed write is reported.
class PlainFile final : public misc::qnBinOutputStream
{
public:
    explicit PlainFile(const misc::qnstring& fileName) : m_file(misc::OpenFileForName(fileName, "wb"))
    {
        if (m_file == nullptr)
            throw misc::qnException(0, L"File open failed!");
        // The snapshot at the head goes out in large writes: written in the
        // default 4 KB pieces, a file that replaced an older one costs its
        // file system several times as much to close. Records still leave
        // at every flush.
        std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
    }
    ~PlainFile() override
    {
        if (m_file != nullptr)
            std::fclose(m_file);
    }
    void Write(const std::uint8_t* buffer, const std::uint64_t& length) override
    {
        if (m_file == nullptr || std::fwrite(buffer, 1, static_cast<std::size_t>(length), m_file) != length)
            Fail();
    }
    void Flush() override
    {
        if (m_file == nullptr || std::fflush(m_file) != 0)
            Fail();
    }
    void Close()
    {
        std::FILE* file = m_file;
        m_file = nullptr;
        if (file == nullptr || std::fclose(file) != 0)
            Fail();
    }

private:
    [[noreturn]] static void Fail()
    {
        throw misc::qnException(0, L"ArdevalUtil::qnvBinOutputStream::qnvStdBinOfstream::Write: File write failed");
    }
    // Lives until the file is closed, in the destructor's body at the latest.
    std::vector<char> m_buffer = std::vector<char>(std::size_t(1) << 20);
    std::FILE* m_file;
};

// Counts the content bytes delivered, for the replay's positions. The
// readers take a few bytes at a time (one value each); they are served from
// a block read ahead, so each costs a copy out of the block (without a call
// for the basic-type reader), not a walk down the decompressing streams. A
// failure of the source while reading ahead reaches the reader only once it
// wants bytes past those delivered before it.
class CountedInput final : public misc::qnBufferedInputStream
{
public:
    // Unbuffered for a source that refuses a read longer than what it holds.
    CountedInput(misc::qnBinInputStream& source, bool buffered)
        : m_source(source), m_block(buffered ? kBlock : 0)
    {
    }
    void Read(std::uint8_t* buffer, std::uint64_t& length) override
    {
        if (m_block.empty())
        {
            PassThrough(buffer, length);
            return;
        }
        if (ReadWhole(buffer, length))
            return;
        const std::uint64_t wanted = length;
        std::uint64_t delivered = 0;
        while (delivered < wanted)
        {
            if (m_next < m_end)
            {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(wanted - delivered, Buffered()));
                std::memcpy(buffer + delivered, m_next, n);
                m_next += n;
                delivered += n;
                continue;
            }
            // A short read of the source ends the read that reaches its end, as it did unbuffered.
            if (m_sourceShort)
            {
                m_sourceShort = false;
                if (delivered > 0)
                    break;
            }
            if (m_failure)
            {
                length = delivered;
                std::exception_ptr failure = m_failure;
                m_failure = nullptr;
                std::rethrow_exception(failure);
            }
            // Big reads go straight to the caller's buffer.
            const bool direct = wanted - delivered >= kBlock;
            std::uint8_t* target = direct ? buffer + delivered : m_block.data();
            std::uint64_t got = direct ? wanted - delivered : kBlock;
            const std::uint64_t asked = got;
            try
            {
                m_source.Read(target, got);
            }
            catch (...)
            {
                // A failed read may still have delivered a part.
                got = got < asked ? got : 0;
                m_failure = std::current_exception();
            }
            m_taken += got;
            if (direct)
                delivered += got;
            else
            {
                m_next = m_block.data();
                m_end = m_next + got;
            }
            // Nothing from the source, and no failure: its end.
            if (got == 0 && !m_failure)
                break;
            m_sourceShort = got < asked && !m_failure;
        }
        length = delivered;
    }
    std::uint64_t GetRemainingBytes() override
    {
        const std::uint64_t source = m_source.GetRemainingBytes();
        return source == kUnknownRemaining ? source : source + Buffered();
    }
    std::uint64_t Count() const { return m_taken - Buffered(); }

private:
    std::uint64_t Buffered() const { return static_cast<std::uint64_t>(m_end - m_next); }
    void PassThrough(std::uint8_t* buffer, std::uint64_t& length)
    {
        const std::uint64_t wanted = length;
        try
        {
            m_source.Read(buffer, length);
        }
        catch (...)
        {
            // A failed read may still have delivered a part.
            if (length < wanted)
                m_taken += length;
            throw;
        }
        m_taken += length;
    }

    static constexpr std::size_t kBlock = std::size_t(1) << 16;
    misc::qnBinInputStream& m_source;
    std::vector<std::uint8_t> m_block;
    std::exception_ptr m_failure;
    bool m_sourceShort = false;
    // Bytes taken from the source: delivered, or waiting in the block.
    std::uint64_t m_taken = 0;
};

std::string FirstBytes(const misc::qnstring& fileName, std::size_t count)
{
    std::FILE* file = misc::OpenFileForName(fileName, "rb");
    if (file == nullptr)
        return std::string();
    std::string head(count, '\0');
    head.resize(std::fread(&head[0], 1, count, file));
    std::fclose(file);
    return head;
}

void ReadExactly(misc::qnBinInputStream& stream, std::uint8_t* buffer, std::uint64_t length)
{
    std::uint64_t done = 0;
    while (done < length)
    {
        std::uint64_t part = length - done;
        stream.Read(buffer + done, part);
        if (part == 0)
            throw misc::qnException(0, L"Binary marker not found while deserializing ardeval binary file");
        done += part;
    }
}
} // namespace

bool IsZlibFile(const misc::qnstring& fileName) { return FirstBytes(fileName, 4) == "ZLIB"; }

bool IsBzip2File(const misc::qnstring& fileName) { return FirstBytes(fileName, 5) == "BZIP2"; }

qnvBinOutputStream::qnvBinOutputStream(const misc::qnstring& fileName, bool compressed)
{
    if (compressed)
    {
        std::FILE* file = misc::OpenFileForName(fileName, "wb");
        if (file == nullptr)
            throw misc::qnException(0, L"File open failed!");
        if (std::fwrite("BZIP2", 1, 5, file) != 5 || std::fflush(file) != 0)
        {
            std::fclose(file);
            throw misc::qnException(0, L"File open failed!");
        }
        // The log's compression runs beside the engine's calls.
        m_stream = std::make_unique<pack::qnCompressedOutputFileStream>(
            file, pack::qnCompressedOutputFileStream::PackBzip2, true);
    }
    else
        m_stream = std::make_unique<PlainFile>(fileName);
    m_basic = std::make_unique<misc::qnBOBasicTypes>(m_stream.get(), 0);
    m_cadcam = std::make_unique<cadcam::qnBOCadcamTypes>(m_stream.get(), 0);
    m_stream->Write(reinterpret_cast<const std::uint8_t*>(kMarker), 4);
    m_basic->WriteInt(kLogVersion);
    m_basic->WriteBool(true);
    m_basic->WriteBool(true);
}

qnvBinOutputStream::~qnvBinOutputStream() = default;

void qnvBinOutputStream::WriteToolPosition(const MATH::Frame<float>& frame)
{
    m_basic->WriteDouble(double(frame.position.x));
    m_basic->WriteDouble(double(frame.position.y));
    m_basic->WriteDouble(double(frame.position.z));
    m_basic->WriteFloat(frame.orientation.w);
    m_basic->WriteFloat(frame.orientation.x);
    m_basic->WriteFloat(frame.orientation.y);
    m_basic->WriteFloat(frame.orientation.z);
}

void qnvBinOutputStream::WriteTool(const misc::qnAutoPointer<cadcam::qnTool>& tool)
{
    const std::uint8_t present = tool.IsNull() ? 0 : 1;
    m_basic->WriteUChar(present);
    if (present == 0)
        return;
    m_cadcam->WriteInt(static_cast<std::int32_t>(tool->GetUnits()));
    m_cadcam->WriteTool(*tool);
}

void qnvBinOutputStream::WriteMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
{
    m_cadcam->GetHelper().WriteMesh(mesh);
}

void qnvBinOutputStream::Drain()
{
    if (auto* packed = dynamic_cast<pack::qnCompressedOutputFileStream*>(m_stream.get()))
        packed->Drain();
}

void qnvBinOutputStream::Close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (auto* packed = dynamic_cast<pack::qnCompressedOutputFileStream*>(m_stream.get()))
        packed->Close();
    else
        static_cast<PlainFile&>(*m_stream).Close();
}

qnvBinInputStream::qnvBinInputStream(const misc::qnstring& fileName)
{
    if (IsZlibFile(fileName) || IsBzip2File(fileName))
        // Decompressed beside the reader's parsing, as the writer compresses.
        m_stream = std::make_unique<pack::qnCompressedInputFileStream>(fileName, true);
    else
        m_stream = std::make_unique<misc::qnStdInputStream>(fileName);
    // The inflated zlib block refuses reads past its end, so it is read as asked.
    const auto* packed = dynamic_cast<const pack::qnCompressedInputFileStream*>(m_stream.get());
    m_counted = std::make_unique<CountedInput>(*m_stream, packed == nullptr || !packed->IsZlib());
    std::uint8_t marker[4];
    ReadExactly(*m_counted, marker, 4);
    if (std::memcmp(marker, kMarker, 4) != 0)
        throw misc::qnException(0, L"Binary marker not found while deserializing ardeval binary file");
    std::uint8_t version[4];
    ReadExactly(*m_counted, version, 4);
    std::memcpy(&m_version, version, 4);
    if (m_version < kOldestLogVersion || m_version > kLogVersion)
        throw misc::qnException(
            0, L"QNVELMOR binary log file version doesn't match logger supported versions.\nVersion read: " +
                   std::to_wstring(m_version) + L", version known: " + std::to_wstring(kOldestLogVersion) +
                   L" to " + std::to_wstring(kLogVersion) + L". Cannot process this file.");
    std::uint8_t flags[2] = {1, 1};
    if (m_version >= 429 && m_version <= 436)
        ReadExactly(*m_counted, flags + 1, 1);
    else
        ReadExactly(*m_counted, flags, 2);
    m_wideChars = flags[0] != 0;
    m_sizes64 = flags[1] != 0;
    m_basic = std::make_unique<misc::qnBIBasicTypes>(m_counted.get(), false, m_wideChars, m_sizes64);
}

qnvBinInputStream::~qnvBinInputStream() = default;

std::uint64_t qnvBinInputStream::GetContentPosition() const
{
    return static_cast<const CountedInput&>(*m_counted).Count();
}

MATH::Frame<float> qnvBinInputStream::ReadToolPosition()
{
    // The 40 bytes in one read (the log's values are never compact): three
    // little-endian doubles, four floats; a short one fails as a value would.
    std::uint8_t bytes[40];
    std::uint64_t got = sizeof bytes;
    m_counted->Read(bytes, got);
    if (got != sizeof bytes)
        throw qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
    double p[3] = {};
    std::memcpy(p, bytes, sizeof p);
    float q[4] = {};
    std::memcpy(q, bytes + sizeof p, sizeof q);
    return MATH::Frame<float>(cadcam::qnTPoint3d<float>(float(p[0]), float(p[1]), float(p[2])),
                              MATH::Quaternion<float>(q[0], q[1], q[2], q[3]));
}

cadcam::qnBICadcamTypes2& qnvBinInputStream::Cadcam()
{
    if (!m_cadcam)
    {
        m_lostData = std::make_unique<std::vector<cadcam::qnLostDataNote>>();
        m_cadcam = std::make_unique<cadcam::qnBICadcamTypes2>(m_counted.get(), static_cast<std::uint32_t>(m_version),
                                                              false, m_lostData.get(), m_wideChars, m_sizes64);
    }
    return *m_cadcam;
}

misc::qnAutoPointer<cadcam::qnTMesh<float>> qnvBinInputStream::ReadMesh()
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    if (m_version >= 789)
    {
        Cadcam().GetHelper().ReadMesh(mesh);
        return mesh;
    }
    std::int32_t units = 0;
    m_basic->ReadInt(units);
    cadcam::qnTMesh<double> wide(static_cast<cadcam::qnTMesh<double>::Units>(units));
    Cadcam().GetHelper().ReadMeshContents(wide);
    mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(wide.GetUnits()));
    auto& points = mesh->GetPoints();
    points.reserve(wide.GetPoints().size());
    for (const auto& p : wide.GetPoints())
        points.emplace_back(float(p.x), float(p.y), float(p.z));
    auto& triangles = mesh->GetTriangles();
    triangles.reserve(wide.GetTriangles().size());
    for (const auto& t : wide.GetTriangles())
        triangles.emplace_back(t.indices[0], t.indices[1], t.indices[2],
                               cadcam::qnTPoint3d<float>(float(t.normal.x), float(t.normal.y), float(t.normal.z)));
    return mesh;
}

misc::qnAutoPointer<cadcam::qnTool> qnvBinInputStream::ReadTool()
{
    Cadcam();
    std::int32_t units = 0;
    if (m_version <= 600)
    {
        m_basic->ReadInt(units);
        if (units == 0)
            return misc::qnAutoPointer<cadcam::qnTool>();
    }
    else
    {
        std::uint8_t present = 0;
        m_basic->ReadUChar(present);
        if (present == 0)
            return misc::qnAutoPointer<cadcam::qnTool>();
        m_basic->ReadInt(units);
    }
    cadcam::qnTool* read = nullptr;
    m_cadcam->ReadTool(read, units);
    return misc::qnAutoPointer<cadcam::qnTool>(read);
}
} // namespace ArdevalUtil
