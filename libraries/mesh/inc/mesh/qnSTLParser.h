#pragma once
// The STL parsers and the facet translator they share: the translator turns
// facets into point and triangle arrays, drops degenerate facets, and joins
// coincident vertices when asked.
#include "mesh/qnContainerMesh.h"
#include "mesh/qnSTLParserException.h"
#include "mesh/qnSTLReader.h"

#include <misc/qnAutoPointer.h>
#include <misc/qnBufferedBinaryIFStream.h>

#include <boost/intrusive/set.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace cadcam
{
namespace detail
{
template <typename T> struct qnSTLLimits;
template <> struct qnSTLLimits<float>
{
    static constexpr float fileNormalZero = 1e-6f;
    static constexpr float largest = 3e38f;
};
template <> struct qnSTLLimits<double>
{
    static constexpr double fileNormalZero = 1e-12;
    static constexpr double largest = 1e308;
};

// misc::qnException 3514, as the triangle collector throws it.
[[noreturn]] void ThrowInfinityPoints();

// The vertex merge where the tolerant order is provably the exact one on the
// soup's distinct points (then each point joins the first equal one): numbers
// the soup by first equal point. False, leaving the outputs unspecified, where
// that is not shown; the merge then walks the tolerant order.
bool JoinVerticesExactly(const std::vector<qnTPoint3d<float>>& soup, float tolerance,
                         std::vector<qnTPoint3d<float>>& joined, std::vector<std::uint32_t>& numbers);

inline float ReadFloat32(const unsigned char* bytes)
{
    const std::uint32_t bits =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

inline std::uint32_t ReadUInt32(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}
} // namespace detail

template <typename T> class qnTSTLTranslator
{
public:
    using value_type = T;
    using point_type = qnTPoint3d<T>;
    using triangle_type = qnTTriangle<T, point_type, point_type>;
    using mesh_type = qnContainerMesh<T, point_type, point_type>;
    using PointVector = std::vector<point_type>;
    using TriangleVector = std::vector<triangle_type>;

    // The current facet, filled by the parser before each AddTriangle.
    point_type normal;
    point_type vertex1;
    point_type vertex2;
    point_type vertex3;

    // New empty arrays; the precision is the mesh's.
    void Reset(const mesh_type& mesh)
    {
        m_points = misc::qnAutoPointer<PointVector>(new PointVector());
        m_triangles = misc::qnAutoPointer<TriangleVector>(new TriangleVector());
        m_written = 0;
        const T p = mesh.GetPrecision();
        m_precision[0] = m_precision[1] = m_precision[2] = p;
    }

    // Room for the facets to come; untouched room costs no page.
    void Reserve(std::size_t facets)
    {
        m_triangles->reserve(facets);
        m_points->reserve(3 * facets);
    }

    template <bool UseFileNormals> void AddTriangle()
    {
        const point_type& a = vertex1;
        const point_type& b = vertex2;
        const point_type& c = vertex3;
        point_type n = normal;
        const T zero = detail::qnSTLLimits<T>::fileNormalZero;
        if (!UseFileNormals || (std::fabs(n.x) <= zero && std::fabs(n.y) <= zero && std::fabs(n.z) <= zero))
            n = (b - a).Cross(c - a);
        // Not a number fails as positive infinity does; negative infinity passes.
        const T largest = detail::qnSTLLimits<T>::largest;
        if (!(a.x <= largest && a.y <= largest && a.z <= largest && b.x <= largest && b.y <= largest &&
              b.z <= largest && c.x <= largest && c.y <= largest && c.z <= largest))
            detail::ThrowInfinityPoints();
        if (Coincide(a, b) || Coincide(b, c) || Coincide(c, a))
            return;
        static const T tiny = std::sqrt(std::numeric_limits<T>::min());
        if (std::fabs(n.x) < tiny && std::fabs(n.y) < tiny && std::fabs(n.z) < tiny)
            return;
        PointVector& points = *m_points;
        points.push_back(a);
        points.push_back(b);
        points.push_back(c);
        m_triangles->push_back(triangle_type(m_written, m_written + 1, m_written + 2, n));
        m_written += 3;
    }

    // Hands the arrays to the mesh (through its SetData, the only change to
    // the mesh), after joining coincident vertices when asked.
    template <bool MergeVertices> void CreateMesh(mesh_type& mesh)
    {
        m_points->resize(m_written);
        m_triangles->resize(m_written / 3);
        if (MergeVertices)
            JoinVertices();
        mesh.SetData(m_points, m_triangles);
    }

    std::uint32_t GetWrittenPoints() const { return m_written; }

private:
    struct MergeNode : public boost::intrusive::set_base_hook<boost::intrusive::optimize_size<true>>
    {
        point_type point;
        std::uint32_t index = 0;
    };
    struct NodeLess
    {
        T tolerance;
        bool operator()(const MergeNode& a, const MergeNode& b) const
        {
            return CompareWithTolerance(a.point, b.point, tolerance);
        }
        bool operator()(const point_type& a, const MergeNode& b) const
        {
            return CompareWithTolerance(a, b.point, tolerance);
        }
        bool operator()(const MergeNode& a, const point_type& b) const
        {
            return CompareWithTolerance(a.point, b, tolerance);
        }
    };

    bool Coincide(const point_type& p, const point_type& q) const
    {
        return std::fabs(p.x - q.x) < m_precision[0] && std::fabs(p.y - q.y) < m_precision[1] &&
               std::fabs(p.z - q.z) < m_precision[2];
    }

    void JoinVertices()
    {
        using Set = boost::intrusive::set<MergeNode, boost::intrusive::compare<NodeLess>,
                                          boost::intrusive::constant_time_size<false>>;
        const PointVector& soup = *m_points;
        misc::qnAutoPointer<PointVector> joined(new PointVector());
        if constexpr (std::is_same<T, float>::value)
        {
            std::vector<std::uint32_t> numbers;
            if (detail::JoinVerticesExactly(soup, m_precision[0], *joined, numbers))
            {
                for (triangle_type& t : *m_triangles)
                    for (std::uint32_t& corner : t.indices)
                        corner = numbers[corner];
                m_points = joined;
                return;
            }
            joined->clear();
        }
        joined->reserve(soup.size() / 4 + 16);
        qnBumpArena arena((soup.size() + soup.size() / 2 + 1) * sizeof(MergeNode));
        NodeLess less{m_precision[0]};
        Set set(less);
        for (triangle_type& t : *m_triangles)
        {
            for (std::uint32_t& corner : t.indices)
            {
                const point_type& p = soup[corner];
                typename Set::insert_commit_data commit;
                const auto found = set.insert_check(p, less, commit);
                if (!found.second)
                {
                    corner = found.first->index;
                    continue;
                }
                MergeNode* node = new (arena.Allocate(sizeof(MergeNode))) MergeNode();
                node->point = p;
                node->index = static_cast<std::uint32_t>(joined->size());
                joined->push_back(p);
                set.insert_commit(*node, commit);
                corner = node->index;
            }
        }
        // Nodes live in the arena: the set lets go of them without freeing.
        set.clear();
        m_points = joined;
    }

    misc::qnAutoPointer<PointVector> m_points;
    misc::qnAutoPointer<TriangleVector> m_triangles;
    std::uint32_t m_written = 0;
    T m_precision[3] = {T(0), T(0), T(0)};
};

// The binary parser: parses in its constructor.
template <typename Translator, typename Stream, bool UseFileNormals, bool MergeVertices> class ParseSTLStream
{
public:
    using mesh_type = typename Translator::mesh_type;
    using value_type = typename Translator::value_type;

    ParseSTLStream(Stream& stream, mesh_type& mesh, STLHeaderColor& color)
    {
        m_translator.Reset(mesh);
        unsigned char header[84];
        if (stream.Read(header, 84) != 84)
            throw qnSTLParserException(2148);
        ScanSTLHeaderColor(header, color);
        const std::uint32_t count = detail::ReadUInt32(header + 80);
        if (count == 0)
            throw qnSTLParserException(3511);
        // The count sizes the arrays: it must be backed by the file's bytes.
        if (stream.GetFileSize() < 84 + 50 * static_cast<std::uint64_t>(count))
            throw qnSTLParserException(2148);
        m_translator.Reserve(count);

        constexpr std::uint32_t kChunk = 2048;
        std::vector<unsigned char> buffer(50 * kChunk);
        std::uint32_t left = count;
        while (left > 0)
        {
            const std::uint32_t records = left < kChunk ? left : kChunk;
            const std::uint64_t bytes = 50 * static_cast<std::uint64_t>(records);
            if (stream.Read(buffer.data(), bytes) != bytes)
                throw qnSTLParserException(2148);
            for (std::uint32_t r = 0; r < records; ++r)
            {
                const unsigned char* record = buffer.data() + 50 * r;
                ReadPoint(record, m_translator.normal);
                ReadPoint(record + 12, m_translator.vertex1);
                ReadPoint(record + 24, m_translator.vertex2);
                ReadPoint(record + 36, m_translator.vertex3);
                m_translator.template AddTriangle<UseFileNormals>();
            }
            left -= records;
        }
        m_translator.template CreateMesh<MergeVertices>(mesh);
    }
    virtual ~ParseSTLStream() = default;
    ParseSTLStream(const ParseSTLStream&) = delete;
    ParseSTLStream& operator=(const ParseSTLStream&) = delete;

protected:
    struct NoParse
    {
    };
    // For the ASCII parser: the translator only, reset for the mesh.
    ParseSTLStream(mesh_type& mesh, NoParse) { m_translator.Reset(mesh); }

    static void ReadPoint(const unsigned char* bytes, typename Translator::point_type& p)
    {
        p.x = static_cast<value_type>(detail::ReadFloat32(bytes));
        p.y = static_cast<value_type>(detail::ReadFloat32(bytes + 4));
        p.z = static_cast<value_type>(detail::ReadFloat32(bytes + 8));
    }

    Translator m_translator;
};

// Runs the parser the file test chose, for the options given.
void ParseSTLFileStream(misc::qnBufferedBinaryIFStream& stream, qnContainerMeshF& mesh, STLHeaderColor& color,
                        bool useFileNormals, bool mergeVertices, bool binary);
void ParseSTLFileStream(misc::qnBufferedBinaryIFStream& stream, qnContainerMeshD& mesh, STLHeaderColor& color,
                        bool useFileNormals, bool mergeVertices, bool binary);
} // namespace cadcam
