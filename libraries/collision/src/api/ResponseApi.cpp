/*
 * Registers collision callbacks in a response table and runs them for pairs of objects. Callbacks
 * are attached as defaults, to a class or to a pair of classes; DT_Test then hands the table to
 * the encounters of a scene, while DT_CallResponse runs the responses of one given pair on contact
 * data the caller supplies. Null tables, scenes and objects are tolerated. The closest pair query
 * stands apart and needs neither a table nor a scene.
 */
#include "collision/api/ResponseApi.h"

#include "collision/objects/ObjectScene.h"
#include "collision/objects/PlacedObject.h"
#include "collision/objects/RespTable.h"

#include <cfloat>
#include <cmath>

namespace
{
DT_ResponseEntry Entry(DT_ResponseFn response, DT_ResponseKind kind, void* client_data)
{
    return {response, static_cast<std::int32_t>(kind), client_data};
}
} // namespace

DT_RespTableHandle DT_CreateRespTable(void)
{
    return new DT_RespTable();
}

void DT_DestroyRespTable(DT_RespTableHandle table)
{
    delete table;
}

// A null table yields 0.
DT_ResponseClass DT_GenResponseClass(DT_RespTableHandle table)
{
    return table != nullptr ? table->GenResponseClass() : 0;
}

void DT_SetResponseClass(DT_RespTableHandle table, DT_ObjectHandle object, DT_ResponseClass response_class)
{
    if (table != nullptr && object != nullptr)
        table->SetResponseClass(*object, response_class);
}

void DT_ClearResponseClass(DT_RespTableHandle table, DT_ObjectHandle object)
{
    if (table != nullptr && object != nullptr)
        table->ClearResponseClass(*object);
}

// A null response is dropped here instead of being stored; the class and pair versions do the
// same.
void DT_AddDefaultResponse(DT_RespTableHandle table, DT_ResponseFn response, DT_ResponseKind kind,
                           void* client_data)
{
    if (table != nullptr && response != nullptr)
        table->AddDefaultResponse(Entry(response, kind, client_data));
}

void DT_RemoveDefaultResponse(DT_RespTableHandle table, DT_ResponseFn response)
{
    if (table != nullptr)
        table->RemoveDefaultResponse(response);
}

void DT_AddClassResponse(DT_RespTableHandle table, DT_ResponseClass response_class, DT_ResponseFn response,
                         DT_ResponseKind kind, void* client_data)
{
    if (table != nullptr && response != nullptr)
        table->AddClassResponse(response_class, Entry(response, kind, client_data));
}

void DT_RemoveClassResponse(DT_RespTableHandle table, DT_ResponseClass response_class, DT_ResponseFn response)
{
    if (table != nullptr)
        table->RemoveClassResponse(response_class, response);
}

void DT_AddPairResponse(DT_RespTableHandle table, DT_ResponseClass response_class1,
                        DT_ResponseClass response_class2, DT_ResponseFn response, DT_ResponseKind kind,
                        void* client_data)
{
    if (table != nullptr && response != nullptr)
        table->AddPairResponse(response_class1, response_class2, Entry(response, kind, client_data));
}

void DT_RemovePairResponse(DT_RespTableHandle table, DT_ResponseClass response_class1,
                           DT_ResponseClass response_class2, DT_ResponseFn response)
{
    if (table != nullptr)
        table->RemovePairResponse(response_class1, response_class2, response);
}

// No geometry is tested here: data goes to the responses as given. A result of 0 can also mean a
// null argument or a pair whose list is of kind NoTest.
int DT_CallResponse(DT_RespTableHandle table, DT_ObjectHandle object1, DT_ObjectHandle object2,
                    const DT_ContactData* data)
{
    if (table == nullptr || object1 == nullptr || object2 == nullptr || data == nullptr)
        return 0;
    const DT_ResponseList& list = table->Find(*object1, *object2);
    if (list.GetKind() == NoTest)
        return 0;
    return list.Call(object1->GetClientObject(), object2->GetClientObject(), *data);
}

int DT_Test(DT_SceneHandle scene, DT_RespTableHandle table)
{
    if (scene == nullptr || table == nullptr)
        return 0;
    int count = 0;
    // Read once before the loop, so a response that switches early-out during the test affects the
    // next DT_Test, not this one.
    const bool earlyOut = (scene->GetFlags() & DT_ObjectScene::kEarlyOut) != 0;
    // count is passed along by reference, while the return value only decides whether to stop.
    // With early-out on and five encounters, a nonzero return from the second leaves the last
    // three untested.
    for (const DT_PairEncounter& encounter : scene->GetEncounters())
        if (encounter.ExactTest(*table, count) != 0 && earlyOut)
            break;
    return count;
}

// Sets this one bit and keeps the other flags. The setting belongs to the scene, so it holds for
// whichever table is tested against it.
void DT_EnableEarlyOut(DT_SceneHandle scene)
{
    if (scene != nullptr)
        scene->SetFlags(scene->GetFlags() | DT_ObjectScene::kEarlyOut);
}

void DT_DisableEarlyOut(DT_SceneHandle scene)
{
    if (scene != nullptr)
        scene->SetFlags(scene->GetFlags() & ~DT_ObjectScene::kEarlyOut);
}

// Works on squared distances and takes the root at the end. With max_distance 3 the limit is 9: a
// squared distance of 4 fills both points and returns 2. A result above the limit leaves the
// points untouched, so compare the return value with max_distance before reading them.
DT_Scalar DT_GetClosestPair(DT_ObjectHandle object1, DT_ObjectHandle object2, DT_Scalar max_distance,
                            DT_Vector3 point1, DT_Vector3 point2)
{
    if (object1 == nullptr || object2 == nullptr)
        return std::sqrt(DBL_MAX);
    const double max2 = max_distance * max_distance;
    DT_Vec3 p1;
    DT_Vec3 p2;
    const double d2 = DT_PlacedObject::ClosestPoints(*object1, *object2, max2, p1, p2);
    // The second test matters for a huge max_distance: 1e200 squared overflows to infinity, and
    // DBL_MAX would then pass the first test although it stands for no pair.
    if (d2 <= max2 && d2 != DBL_MAX)
    {
        p1.CopyTo(point1);
        p2.CopyTo(point2);
    }
    return std::sqrt(d2);
}
