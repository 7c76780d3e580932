// Contract stops that end a computation instead of the process.
//
// A checked array's contract stop is a programming error. The batch runner and the desktop
// program end with it (status 1); inside a solve, and everywhere in the shared-library build,
// it is thrown as mxContractError, so the solve ends as an aborted run and the host survives.
#pragma once

#include <stdexcept>

class mxContractError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// While an object of this class lives on a thread, a contract stop on that thread throws
// mxContractError. Scopes nest.
class mxContractBoundary {
public:
    mxContractBoundary();
    ~mxContractBoundary();
    mxContractBoundary(const mxContractBoundary&) = delete;
    mxContractBoundary& operator=(const mxContractBoundary&) = delete;
};

// True inside a boundary on the calling thread.
bool mxContractBoundaryActive();
