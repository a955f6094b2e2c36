#pragma once
// The stocks of the nail-neighbour triangulation bench
// (bench/NailNeighbourTriangulatorBench.cpp) and its table of best times,
// shared with the peer binary that adds OpenVDB's volumeToMesh on the same
// stocks (bench/peers/NailNeighbourPeersBench.cpp).
#include <map>
#include <memory>
#include <string>

namespace Ardeval
{
class qnvEngine;
class qnvExtFieldWorkpiece;
} // namespace Ardeval

namespace nailneighbourbench
{
// 0: S, 1: L; the engine is cut on first use and reset by the last case.
std::unique_ptr<Ardeval::qnvEngine>& Engine(int which);
Ardeval::qnvExtFieldWorkpiece& Stock(int which);
const char* Name(int which);
// The fastest time of each case and stock, for the ratios.
std::map<std::string, double>& Best();
void Record(const std::string& key, double seconds);
} // namespace nailneighbourbench
