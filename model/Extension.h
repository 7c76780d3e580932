// A chunk of the project file's extension trailer that this program does not interpret: kept
// with its dataset (or the project) and written back unchanged on the next save.
#pragma once

#include <cstdint>
#include <vector>

struct ExtensionChunk {
    uint32_t tag = 0;  // four ASCII characters, the first in the lowest byte
    std::vector<uint8_t> payload;
    bool operator==(const ExtensionChunk& o) const { return tag == o.tag && payload == o.payload; }
};
