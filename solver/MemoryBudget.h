// How much memory this process can still have: what the machine has available, the memory
// limit of its control group, and the address-space limit when one is set.
#pragma once

#include <string>

struct MemoryBudget {
    double availableBytes = 0;     // memory the machine (or the control group) can still give
    double addressSpaceBytes = 0;  // left below the address-space limit; infinite without one
    bool addressSpaceLimited = false;
    // The budget is one of this many equal shares of the process's, for solves that run at
    // once (the points of a sweep): each counts only its own share, never what the others
    // have already taken of the whole.
    int sharedBy = 1;

    double Limit() const { return availableBytes < addressSpaceBytes ? availableBytes : addressSpaceBytes; }
    // "available memory 20.3 GB" or "available memory 20.3 GB, address-space limit leaves
    // 250.0 MB", then ", the share of one of 3 solves at once" for a share.
    std::string Describe() const;
    // One of n equal shares of this budget.
    MemoryBudget Share(int n) const;
};

MemoryBudget ProcessMemoryBudget();

// A byte count for messages: "124.0 MB", "1.5 GB", "3.2 TB".
std::string FormatBytes(double bytes);
