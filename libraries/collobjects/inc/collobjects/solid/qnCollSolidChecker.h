#pragma once
// The checker on the collision library: every leaf of both sides in one
// scene of its own, each with its own response class, and an intersection
// response for every pair of leaves from different sides only. A level's
// margin is set on every leaf before a test, so at margin m the sides touch
// when they are no farther apart than 2m. Levels are kept largest first;
// Check starts from the previous answer and ends at the last (smallest
// margin) level at which the sides touch. A leaf shared with another checker
// shares its margin.
#include "collobjects/objects/qnCollChecker.h"

#include <collision/api/ResponseApi.h>

#include <list>
#include <vector>

namespace solid
{
class qnCollSolidChecker : public collision::qnCollChecker<double>
{
public:
    // Empty sides or leaves throw "Accessing QN_NULL pointer"; every leaf
    // must be a solid object.
    qnCollSolidChecker(const ObjectPointer& first, const ObjectPointer& second,
                       const std::vector<double>& levels);
    ~qnCollSolidChecker() override;
    qnCollSolidChecker(const qnCollSolidChecker&) = delete;
    qnCollSolidChecker& operator=(const qnCollSolidChecker&) = delete;

    bool Check() override;
    // 3.0000000054977558e38 and no point written with an empty side.
    double GetClosestPoints(double point1[3], double point2[3]) override;
    int GetLevel() override { return m_level; }
    bool IsLastLevel() override { return m_level + 1 == static_cast<int>(m_levels.size()); }

private:
    struct Member
    {
        ObjectPointer leaf;
        DT_ObjectHandle handle;
        std::uint32_t responseClass;
    };
    struct ResponseData
    {
        qnCollSolidChecker* checker;
        int kind;
    };

    static int Respond(void* clientData, void* object1, void* object2, const DT_ContactData* data);
    void Collect(const ObjectPointer& side, std::list<Member>& members);
    bool TestAt(std::size_t level);

    DT_SceneHandle m_scene = nullptr;
    DT_RespTableHandle m_table = nullptr;
    std::list<Member> m_firstMembers;
    std::list<Member> m_secondMembers;
    std::vector<double> m_levels;
    int m_level = 0;
    bool m_hit = false;
    ResponseData m_response;
};

misc::qnAutoPointer<collision::qnCollChecker<double>>
CreateSolidChecker(const collision::qnCollObject<double>::ObjectPointer& first,
                   const collision::qnCollObject<double>::ObjectPointer& second,
                   const std::vector<double>& levels);
} // namespace solid
