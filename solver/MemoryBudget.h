// How much memory this process can still have: what the machine has available, the memory
// limit of its control group, and the address-space limit when one is set.
#pragma once

#include <string>

struct MemoryBudget {
    double availableBytes = 0;     // memory the machine (or the control group) can still give
    double addressSpaceBytes = 0;  // left below the address-space limit; infinite without one
    bool addressSpaceLimited = false;

    double Limit() const { return availableBytes < addressSpaceBytes ? availableBytes : addressSpaceBytes; }
    // "available memory 20.3 GB" or "available memory 20.3 GB, address-space limit leaves 250.0 MB"
    std::string Describe() const;
};

MemoryBudget ProcessMemoryBudget();

// A byte count for messages: "124.0 MB", "1.5 GB", "3.2 TB".
std::string FormatBytes(double bytes);
