// Cache files: blocks of archived moves, appended, read whole, deleted with
// their cache.
//
// Stand-in records: the trace and move records inside a block are written
// field by field through the archive's basic values (a 16-bit kind, -1 for
// none, then the fields in order) instead of boost's pointer format of the
// persistence layer. The files are private to the process, so only this
// reader ever sees them.
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnStdStreams.h>
#include <misc/qnmiscException.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBoostArchives.h>
#include <platform/Files.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace
{
constexpr std::int32_t kMoveClassVersion = 3;
constexpr std::uint32_t kCacheMarks = qnvToolMove::kUsedMark | qnvToolMove::kKeptMark;

enum TraceKind : short
{
    kNoTrace = -1,
    kGeneralLinear = 0,
    kGrindingThread = 1,
    kRevolvedLinear = 2,
    kTwoPointHelix = 3,
    kSweepHelix = 4,
    kThread = 5,
};

void SavePoint(misc::qnBOBoostArchive& ar, const qnvToolTrace::Point& p)
{
    ar.save(p.x);
    ar.save(p.y);
    ar.save(p.z);
}

qnvToolTrace::Point LoadPoint(misc::qnBIBoostArchive& ar)
{
    qnvToolTrace::Point p;
    ar.load(p.x);
    ar.load(p.y);
    ar.load(p.z);
    return p;
}

void SaveFrame(misc::qnBOBoostArchive& ar, const qnvToolTrace::Frame& f)
{
    SavePoint(ar, f.position);
    ar.save(f.orientation.w);
    ar.save(f.orientation.x);
    ar.save(f.orientation.y);
    ar.save(f.orientation.z);
}

qnvToolTrace::Frame LoadFrame(misc::qnBIBoostArchive& ar)
{
    qnvToolTrace::Frame f;
    f.position = LoadPoint(ar);
    ar.load(f.orientation.w);
    ar.load(f.orientation.x);
    ar.load(f.orientation.y);
    ar.load(f.orientation.z);
    return f;
}

// Writes the kind and the fields of a trace.
class TraceWriter final : public qnvToolTraceVisitor
{
public:
    explicit TraceWriter(misc::qnBOBoostArchive& ar) : m_ar(ar) {}

    void Visit(const qnvGrindingThreadToolTrace& t) override
    {
        Kind(kGrindingThread);
        SaveFrame(m_ar, t.GetStartFrame());
        SaveFrame(m_ar, t.GetEndFrame());
        m_ar.save(static_cast<int>(t.GetTurningRotaryAxis()));
    }
    void Visit(const qnvSweepHelixToolTrace& t) override
    {
        Kind(kSweepHelix);
        SaveFrame(m_ar, t.GetStartFrame());
        SavePoint(m_ar, t.GetCenter());
        SavePoint(m_ar, t.GetNormal());
        m_ar.save(t.GetSweepAngle());
        m_ar.save(t.GetHeightChange());
        m_ar.save(t.GetRadiusChange());
    }
    void Visit(const qnvTwoPointHelixToolTrace& t) override
    {
        Kind(kTwoPointHelix);
        SaveFrame(m_ar, t.GetStartFrame());
        SaveFrame(m_ar, t.GetEndFrame());
        SavePoint(m_ar, t.GetCenter());
        SavePoint(m_ar, t.GetNormal());
    }
    void Visit(const qnvThreadToolTrace& t) override
    {
        Kind(kThread);
        SaveFrame(m_ar, t.GetStoredStartFrame());
        SaveFrame(m_ar, t.GetFarFrame());
        m_ar.save(t.GetPitch());
        m_ar.save(t.GetOffset());
        m_ar.save(static_cast<int>(t.GetTurningAxis()));
        m_ar.save(t.IsNotAHelix());
    }
    void Visit(const qnvRevolvedLinearToolTrace& t) override
    {
        Kind(kRevolvedLinear);
        SavePoint(m_ar, t.GetStoredStartPosition());
        SavePoint(m_ar, t.GetStoredStartDirection());
        SavePoint(m_ar, t.GetStoredEndPosition());
        SavePoint(m_ar, t.GetStoredEndDirection());
    }
    void Visit(const qnvGeneralLinearToolTrace& t) override
    {
        Kind(kGeneralLinear);
        SaveFrame(m_ar, t.GetStartFrame());
        SaveFrame(m_ar, t.GetEndFrame());
    }
    void Visit(const qnvToolTrace&) override
    {
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::MoveCache::WriteMoveBlock", L"Unknown tool trace kind."));
    }

private:
    void Kind(short kind) { m_ar.save(kind); }
    misc::qnBOBoostArchive& m_ar;
};

std::unique_ptr<qnvToolTrace> LoadTrace(misc::qnBIBoostArchive& ar)
{
    short kind = kNoTrace;
    ar.load(kind);
    switch (kind)
    {
    case kNoTrace:
        return nullptr;
    case kGeneralLinear:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        return std::make_unique<qnvGeneralLinearToolTrace>(start, LoadFrame(ar));
    }
    case kGrindingThread:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Frame end = LoadFrame(ar);
        int axis = 0;
        ar.load(axis);
        return std::make_unique<qnvGrindingThreadToolTrace>(start, end, axis);
    }
    case kRevolvedLinear:
    {
        const qnvToolTrace::Point a = LoadPoint(ar), b = LoadPoint(ar), c = LoadPoint(ar), d = LoadPoint(ar);
        return std::make_unique<qnvRevolvedLinearToolTrace>(a, b, c, d);
    }
    case kTwoPointHelix:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Frame end = LoadFrame(ar);
        const qnvToolTrace::Point center = LoadPoint(ar), normal = LoadPoint(ar);
        return std::make_unique<qnvTwoPointHelixToolTrace>(start, end, center, normal);
    }
    case kSweepHelix:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Point center = LoadPoint(ar), normal = LoadPoint(ar);
        float sweep = 0, height = 0, radius = 0;
        ar.load(sweep);
        ar.load(height);
        ar.load(radius);
        return std::make_unique<qnvSweepHelixToolTrace>(start, sweep, center, normal, height, radius);
    }
    case kThread:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Frame far = LoadFrame(ar);
        float pitch = 0, offset = 0;
        int axis = 0;
        bool notAHelix = false;
        ar.load(pitch);
        ar.load(offset);
        ar.load(axis);
        ar.load(notAHelix);
        return std::make_unique<qnvThreadToolTrace>(start, far, pitch, offset, axis, notAHelix);
    }
    default:
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::MoveCache::ReadMoveBlocks",
                                                          L"Unknown tool trace kind in a cache file."));
    }
}

// Descriptions as UTF-16 units behind a 64-bit count.
void SaveWide(misc::qnBOBoostArchive& ar, const misc::qnstring& text)
{
    std::vector<unsigned short> units;
    units.reserve(text.size());
    for (wchar_t c : text)
    {
        const auto code = static_cast<std::uint32_t>(c);
        if (code >= 0x10000u && code <= 0x10FFFFu)
        {
            units.push_back(static_cast<unsigned short>(0xD800u + ((code - 0x10000u) >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00u + ((code - 0x10000u) & 0x3FFu)));
        }
        else
            units.push_back(static_cast<unsigned short>(code));
    }
    ar.save(static_cast<unsigned long long>(units.size()));
    for (unsigned short u : units)
        ar.save(u);
}

misc::qnstring LoadWide(misc::qnBIBoostArchive& ar)
{
    unsigned long long count = 0;
    ar.load(count);
    std::wstring text;
    for (unsigned long long i = 0; i < count; ++i)
    {
        unsigned short u = 0;
        ar.load(u);
        if (u >= 0xD800u && u < 0xDC00u && i + 1 < count)
        {
            unsigned short low = 0;
            ar.load(low);
            ++i;
            text.push_back(static_cast<wchar_t>(0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u)));
        }
        else
            text.push_back(static_cast<wchar_t>(u));
    }
    return misc::qnstring(text);
}

void SaveMove(misc::qnBOBoostArchive& ar, const qnvToolMove* move)
{
    if (move == nullptr)
    {
        ar.save(static_cast<short>(-1));
        return;
    }
    ar.save(static_cast<short>(0));
    ar.save(static_cast<int>(kMoveClassVersion));
    if (const qnvToolTrace* trace = move->GetTrace())
    {
        TraceWriter writer(ar);
        trace->Accept(writer);
    }
    else
        ar.save(static_cast<short>(kNoTrace));
    const qnvAdditionalMoveParameters& p = move->GetParameters();
    ar.save(static_cast<int>(p.sequenceNumber));
    ar.save(p.moveId);
    SaveWide(ar, p.text);
    ar.save(static_cast<unsigned long long>(p.toolIdx));
    ar.save(static_cast<int>(p.operationId));
    ar.save(p.rapid);
    ar.save(static_cast<int>(move->GetFlags() & ~kCacheMarks));
}

qnvToolMoveRef LoadMove(misc::qnBIBoostArchive& ar)
{
    short classId = -1;
    ar.load(classId);
    if (classId == -1)
        return qnvToolMoveRef();
    int version = 0;
    ar.load(version);
    std::unique_ptr<qnvToolTrace> trace = LoadTrace(ar);
    qnvAdditionalMoveParameters p;
    int sequence = 0, operation = 0;
    unsigned long long tool = 0;
    ar.load(sequence);
    ar.load(p.moveId);
    p.text = LoadWide(ar);
    ar.load(tool);
    ar.load(operation);
    ar.load(p.rapid);
    p.sequenceNumber = sequence;
    p.toolIdx = static_cast<std::int64_t>(tool);
    p.operationId = operation;
    std::int32_t state = 1;
    if (version >= 3)
        ar.load(state);
    else if (version == 2)
    {
        int stored = 0;
        ar.load(stored);
        state = stored >= -1 && stored <= 1 ? stored + 1 : 0;
    }
    qnvToolMove* move =
        trace ? new qnvToolMove(*trace, p, static_cast<std::uint32_t>(state)) : new qnvToolMove();
    if (!trace)
    {
        move->GetParameters() = p;
        move->SetFlags(static_cast<std::uint32_t>(state));
    }
    return qnvToolMoveRef(move);
}

bool IsEndOfData(const misc::qnException& e)
{
    return e.GetCode() == 10012 || e.GetCode() == 2018;
}

// A file read through a 1 MiB buffer.
class BufferedFileInput final : public misc::qnBinInputStream
{
public:
    explicit BufferedFileInput(const misc::qnstring& fileName) : m_file(fileName), m_buffer(1u << 20) {}

    void Read(std::uint8_t* buffer, std::uint64_t& length) override
    {
        std::uint64_t copied = 0;
        while (copied < length)
        {
            if (m_position == m_filled && !Refill())
                break;
            const std::uint64_t n = std::min<std::uint64_t>(length - copied, m_filled - m_position);
            std::memcpy(buffer + copied, m_buffer.data() + m_position, n);
            m_position += n;
            copied += n;
        }
        if (copied == 0 && length != 0)
            throw qnmiscException(10012);
        length = copied;
    }

private:
    bool Refill()
    {
        if (m_atEnd)
            return false;
        std::uint64_t n = m_buffer.size();
        try
        {
            m_file.Read(m_buffer.data(), n);
        }
        catch (const misc::qnException& e)
        {
            if (!IsEndOfData(e))
                throw;
            n = 0;
        }
        m_atEnd = n < m_buffer.size();
        m_position = 0;
        m_filled = n;
        return n > 0;
    }

    misc::qnStdInputStream m_file;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_position = 0;
    std::uint64_t m_filled = 0;
    bool m_atEnd = false;
};
} // namespace

misc::qnstring MoveCache::NewTempFileName()
{
    misc::qnstring folder;
    if (const qnvEngineDebug* settings = qnvEngineDebug::GetInstance())
        folder = settings->m_MoveCacheTempFolder.value;
    if (folder.empty())
        folder = misc::qnFileSystem::GetTempFolder(0);
    // Exclusive creation: a name taken meanwhile, or planted, is never opened.
    const misc::qnstring name = misc::qnFileSystem::CreateThreadTaggedFile(folder, misc::qnstring(L".tmp"),
                                                                           misc::qnstring(L"qnArdevalCache"));
    if (!misc::qnFileSystem::FileExists(name))
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::MoveCache::NewTempFileName",
                                      misc::qnstring(L"Cannot create the cache file ") + name));
    return name;
}

void MoveCache::WriteMoveBlock(misc::qnBinOutputStream& stream, const MoveRefs& moves)
{
    misc::qnBOBoostArchive ar(&stream);
    ar.save(static_cast<int>(moves.size()));
    for (const qnvToolMoveRef& move : moves)
        SaveMove(ar, move.Get());
}

void MoveCache::ReadMoveFile(const misc::qnstring& fileName, MoveRefs& moves)
{
    BufferedFileInput input(fileName);
    ReadMoveBlocks(input, moves);
}

void MoveCache::ReadMoveBlocks(misc::qnBinInputStream& stream, MoveRefs& moves)
{
    for (;;)
    {
        int count = 0;
        std::unique_ptr<misc::qnBIBoostArchive> ar;
        try
        {
            ar = std::make_unique<misc::qnBIBoostArchive>(&stream);
            ar->load(count);
        }
        catch (const misc::qnException& e)
        {
            if (IsEndOfData(e))
                return;
            throw;
        }
        if (count < 0)
            throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::MoveCache::ReadMoveBlocks",
                                                              L"Negative move count in a cache file."));
        // The count is what the file says, not what it holds: reserve a few
        // kilobytes' worth at most and let the list grow as moves arrive.
        moves.reserve(moves.size() + static_cast<std::size_t>(misc::BoundedReservation(
                                         static_cast<std::uint64_t>(count), sizeof(qnvToolMoveRef))));
        for (int i = 0; i < count; ++i)
            moves.push_back(LoadMove(*ar));
    }
}
} // namespace Ardeval
