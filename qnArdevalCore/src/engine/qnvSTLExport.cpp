#include <qnArdevalCore/engine/qnvSTLExport.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>
#include <platform/Paths.h>

#include <cmath>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the format is little-endian, written as the host's bytes");

namespace Ardeval
{
namespace
{
constexpr long kCountOffset = 80;

[[noreturn]] void ThrowFileError(const char* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// (b - a) x (c - a)
void Cross(const float a[3], const float b[3], const float c[3], float out[3])
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = u[1] * v[2] - u[2] * v[1];
    out[1] = u[2] * v[0] - u[0] * v[2];
    out[2] = u[0] * v[1] - u[1] * v[0];
}

float SquaredLength(const float c[3])
{
    return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
}
} // namespace

qnvSTLExport::qnvSTLExport(const misc::qnstring& fileName)
{
    m_file = std::fopen(platform::NativePath(fileName).c_str(), "wb");
    if (m_file == nullptr)
        ThrowFileError("Failed to open file");
    char header[kHeaderSize + 4];
    std::memset(header, ' ', kHeaderSize);
    std::memcpy(header, kHeaderText, std::strlen(kHeaderText));
    std::memset(header + kHeaderSize, 0, 4);
    if (std::fwrite(header, 1, sizeof(header), m_file) != sizeof(header))
    {
        std::fclose(m_file);
        m_file = nullptr;
        ThrowFileError("File write failed");
    }
}

qnvSTLExport::~qnvSTLExport()
{
    if (const char* failure = Finish())
        QNV_LOG_LINE(failure);
}

void qnvSTLExport::SetScale(float x, float y, float z)
{
    m_scale[0] = x;
    m_scale[1] = y;
    m_scale[2] = z;
}

void qnvSTLExport::SetOffset(float x, float y, float z)
{
    m_offset[0] = x;
    m_offset[1] = y;
    m_offset[2] = z;
}

bool qnvSTLExport::AddTriangle(const Point& p0, const Point& p1, const Point& p2)
{
    const float a[3] = {p0.x, p0.y, p0.z};
    const float b[3] = {p1.x, p1.y, p1.z};
    const float c[3] = {p2.x, p2.y, p2.z};
    // (p2 - p1) x (p0 - p1); a NaN sum is not zero and keeps the triangle.
    float n[3];
    Cross(b, c, a, n);
    if (SquaredLength(n) == 0.0f)
        return false;
    return WriteFacet(p0, p1, p2);
}

bool qnvSTLExport::WriteFacet(const Point& p0, const Point& p1, const Point& p2)
{
    if (m_file == nullptr)
        ThrowFileError("File write failed");
    // Normal, then the three transformed corners: one 48-byte write.
    float record[12];
    const Point* corners[3] = {&p0, &p1, &p2};
    for (int k = 0; k < 3; ++k)
    {
        record[3 + 3 * k] = corners[k]->x * m_scale[0] + m_offset[0];
        record[4 + 3 * k] = corners[k]->y * m_scale[1] + m_offset[1];
        record[5 + 3 * k] = corners[k]->z * m_scale[2] + m_offset[2];
    }
    const float* q0 = record + 3;
    const float* q1 = record + 6;
    const float* q2 = record + 9;
    float check[3];
    Cross(q1, q2, q0, check);
    if (SquaredLength(check) == 0.0f)
        return false;
    Cross(q0, q1, q2, record);
    const float length = static_cast<float>(std::sqrt(static_cast<double>(SquaredLength(record))));
    record[0] /= length;
    record[1] /= length;
    record[2] /= length;
    static const unsigned char attribute[2] = {0, 0};
    if (std::fwrite(record, 1, sizeof(record), m_file) != sizeof(record) ||
        std::fwrite(attribute, 1, sizeof(attribute), m_file) != sizeof(attribute))
        ThrowFileError("File write failed");
    ++m_count;
    return true;
}

void qnvSTLExport::Close()
{
    if (const char* failure = Finish())
        ThrowFileError(failure);
}

const char* qnvSTLExport::Finish() noexcept
{
    if (m_file == nullptr)
        return nullptr;
    const char* failure = nullptr;
    if (std::fseek(m_file, kCountOffset, SEEK_SET) != 0)
        failure = "File seek failed";
    else
    {
        unsigned char count[4];
        std::memcpy(count, &m_count, sizeof(count));
        if (std::fwrite(count, 1, sizeof(count), m_file) != sizeof(count))
            failure = "File write failed";
    }
    // The buffered facets reach the file only here: a failed flush or close
    // loses them.
    if (std::fflush(m_file) != 0 && failure == nullptr)
        failure = "File write failed";
    if (std::fclose(m_file) != 0 && failure == nullptr)
        failure = "File write failed";
    m_file = nullptr;
    return failure;
}
} // namespace Ardeval
