#include "solver/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "model/NumberText.h"

namespace {

double PageBytes() {
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? static_cast<double>(pageSize) : 4096.0;
}

double PhysicalBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages <= 0) return HUGE_VAL;
    return static_cast<double>(pages) * PageBytes();
}

// MemAvailable of /proc/meminfo: what can be allocated without swapping.
double MachineAvailableBytes() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kib = 0;
    std::string unit;
    while (in >> key >> kib) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return kib * 1024.0;
    }
    return PhysicalBytes();
}

// The memory limit of the control group (cgroup v2) minus its use; infinite without a limit.
double ControlGroupAvailableBytes() {
    std::ifstream self("/proc/self/cgroup");
    std::string line, path;
    while (std::getline(self, line))
        if (line.rfind("0::", 0) == 0) path = line.substr(3);
    if (path.empty()) return HUGE_VAL;
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    std::ifstream maxFile(dir + "/memory.max"), currentFile(dir + "/memory.current");
    std::string maxText;
    double current = 0;
    if (!(maxFile >> maxText) || maxText == "max" || !(currentFile >> current)) return HUGE_VAL;
    double limit = 0;
    if (!ParseDoubleExact(maxText, limit)) return HUGE_VAL;
    return std::max(0.0, limit - current);
}

// Size of the address space the process has mapped now.
double MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0;
    if (!(statm >> pages)) return 0;
    return pages * PageBytes();
}

}  // namespace

MemoryBudget ProcessMemoryBudget() {
    MemoryBudget b;
    b.availableBytes = std::min(MachineAvailableBytes(), ControlGroupAvailableBytes());
    b.addressSpaceBytes = HUGE_VAL;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        b.addressSpaceLimited = true;
        b.addressSpaceBytes = std::max(0.0, static_cast<double>(limit.rlim_cur) - MappedBytes());
    }
    return b;
}

std::string MemoryBudget::Describe() const {
    std::string text = "available memory " + FormatBytes(availableBytes);
    if (addressSpaceLimited) text += ", address-space limit leaves " + FormatBytes(addressSpaceBytes);
    if (sharedBy > 1) text += FormatC(", the share of one of %d solves at once", sharedBy);
    return text;
}

MemoryBudget MemoryBudget::Share(int n) const {
    MemoryBudget share = *this;
    if (n <= 1) return share;
    share.availableBytes = availableBytes / n;
    share.addressSpaceBytes = addressSpaceBytes / n;
    share.sharedBy = sharedBy * n;
    return share;
}

std::string FormatBytes(double bytes) {
    constexpr double kMB = 1024.0 * 1024, kGB = kMB * 1024, kTB = kGB * 1024;
    // Beyond a petabyte the request is absurd anyway; keep the figure short.
    if (bytes >= kTB * 1024) return FormatC("%.3g TB", bytes / kTB);
    if (bytes >= kTB) return FormatC("%.1f TB", bytes / kTB);
    if (bytes >= kGB) return FormatC("%.1f GB", bytes / kGB);
    return FormatC("%.1f MB", bytes / kMB);
}
