#include "model/mxFatal.h"

#include <cstdio>
#include <cstdlib>

#include "model/mxContract.h"

void mxFatal(const char* contract) {
#ifndef ORBELIX_LIBRARY_BUILD
    if (!mxContractBoundaryActive()) {
        std::fputs("Something went wrong...\n", stderr);
        std::fputs(contract, stderr);
        std::fflush(stderr);
        std::exit(1);
    }
#endif
    throw mxContractError(std::string("Something went wrong... ") + contract);
}
