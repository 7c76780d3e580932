// A chunk of the project file's extension trailer that this program does not interpret: kept
// with its dataset (or the project) and written back unchanged on the next save.
#pragma once

#include <cstdint>
#include <vector>

struct ExtensionChunk {
    uint32_t tag = 0;  // four ASCII characters, the first in the lowest byte
    std::vector<uint8_t> payload;
    // The fingerprint of the dataset's element tables when the chunk was read (0: not read
    // from a file). Not stored.
    uint64_t elements = 0;

    // A lowercase fourth tag character marks a chunk that stays valid whatever happens to the
    // element tables; an uppercase one a chunk that describes them as they were (per-wire
    // values, say), which a program that does not know it must not carry over an edit.
    bool SafeToCopy() const { return ((tag >> 24) & 0x20) != 0; }
    bool operator==(const ExtensionChunk& o) const { return tag == o.tag && payload == o.payload; }
};
