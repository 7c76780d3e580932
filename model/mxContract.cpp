#include "model/mxContract.h"

namespace {
thread_local int t_boundaryDepth = 0;
}

mxContractBoundary::mxContractBoundary() { ++t_boundaryDepth; }
mxContractBoundary::~mxContractBoundary() { --t_boundaryDepth; }
bool mxContractBoundaryActive() { return t_boundaryDepth > 0; }
