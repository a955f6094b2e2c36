#include <qnvDecimatorTestParameters.h>

namespace ArdevalMeshTesting
{
std::ostream& operator<<(std::ostream& stream, const qnDecimatorParameters& parameters)
{
    return stream << parameters.fileName.GetFullPath().ToStdString() << " with tolerance "
                  << parameters.tolerance;
}

std::vector<qnDecimatorParameters> MakeDecimatorParameters(const std::vector<misc::qnstring>& files,
                                                           const std::vector<float>& tolerances,
                                                           const std::vector<std::int32_t>& budgets)
{
    std::vector<qnDecimatorParameters> parameters;
    for (const float tolerance : tolerances)
        for (const misc::qnstring& file : files)
        {
            qnDecimatorParameters p;
            p.fileName = qnFileName(file);
            p.tolerance = tolerance;
            p.numberOfTriangles = 0;
            p.mode = Size;
            parameters.push_back(p);
        }
    for (const std::int32_t budget : budgets)
        for (const misc::qnstring& file : files)
        {
            qnDecimatorParameters p;
            p.fileName = qnFileName(file);
            p.tolerance = 0;
            p.numberOfTriangles = budget;
            p.mode = MeshSize;
            parameters.push_back(p);
        }
    return parameters;
}

const wchar_t* DecimationModeLogText(std::int32_t mode)
{
    switch (mode)
    {
    case Old:
        return L"old\t";
    case Speed:
        return L"speed\t";
    case Size:
        return L"size\t";
    case MeshSize:
        return L"meshSize\t";
    default:
        return L"none\t";
    }
}

const wchar_t* DecimationModeSuffix(std::int32_t mode)
{
    switch (mode)
    {
    case Old:
        return L"_old";
    case Speed:
        return L"_speed";
    case Size:
        return L"_size";
    case MeshSize:
        return L"_meshsize";
    default:
        return L"";
    }
}

qnFileName DecimatorOutputFileName(const qnDecimatorParameters& parameters)
{
    qnFileName name = parameters.fileName;
    if (parameters.mode == MeshSize)
    {
        name.AppendToName(misc::qnstring(L"_meshsize") + misc::IntToString(parameters.numberOfTriangles));
    }
    else
    {
        name.AppendToName(misc::qnstring(L"_output_tol") + misc::FloatToString(parameters.tolerance, 0));
    }
    name.AppendToName(misc::qnstring(DecimationModeSuffix(parameters.mode)));
    name.AppendToFolder(misc::qnstring(L"/output"));
    return name;
}
} // namespace ArdevalMeshTesting
