#include "model/mxFatal.h"

#include <cstdio>
#include <cstdlib>

void mxFatal(const char* contract) {
    std::fputs("Something went wrong...\n", stderr);
    std::fputs(contract, stderr);
    std::fflush(stderr);
    std::exit(1);
}
