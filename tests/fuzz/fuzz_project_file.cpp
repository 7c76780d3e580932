// The project-file reader on arbitrary bytes. Besides not crashing it must keep two promises:
// a refused file leaves the caller's list alone, and whatever it accepts saves and reopens to
// the very same bytes (the writer drops unsound results, the reader rounds complex parts to
// single precision, and neither may drift once applied).
//
// A mutated trailer almost never keeps its CRC, so the chunk decoders behind it would see only
// the seeds' own chunks: the input's last trailer (from its last magic to the end) gets its CRC
// made right before it is read. A wrong CRC is refused before any chunk is looked at, which the
// unit tests of the trailer show.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "io/ProjectFile.h"
#include "io/ProjectTrailer.h"

namespace {

void RepairTrailerCrc(std::vector<uint8_t>& bytes) {
    const auto magic = std::find_end(bytes.begin(), bytes.end(), kTrailerMagic,
                                     kTrailerMagic + sizeof kTrailerMagic);
    if (magic == bytes.end()) return;
    const size_t start = static_cast<size_t>(magic - bytes.begin());
    // Magic, version and count before the CRC, as the reader's first check asks.
    if (bytes.size() - start < sizeof kTrailerMagic + 12) return;
    const uint32_t crc = Crc32(bytes.data() + start, bytes.size() - start - 4);
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    RepairTrailerCrc(input);
    // A one-dataset list allocated at its final size: a growth step of a dataset array builds
    // eleven default datasets, which would dominate the cost of a small input.
    mxDatasetArray list;
    list.mx_alloc(1);
    list.capacity = 1;
    list.size = 1;
    list.At(0).name = "untouched";
    std::vector<ExtensionChunk> projectChunks;
    if (!DecodeProject(input.data(), input.size(), list, projectChunks)) {
        FUZZ_CHECK(list.size == 1 && list.At(0).name == "untouched");
        FUZZ_CHECK(projectChunks.empty());
        return 0;
    }
    FUZZ_CHECK(list.size >= 1);
    const int32_t count = list.size;

    Project project;
    project.datasets = std::move(list);
    project.extensionChunks = std::move(projectChunks);
    const std::vector<uint8_t> once = EncodeProject(project);
    mxDatasetArray reread;
    std::vector<ExtensionChunk> rereadChunks;
    FUZZ_CHECK(DecodeProject(once.data(), once.size(), reread, rereadChunks));
    FUZZ_CHECK(reread.size == count);
    project.datasets = std::move(reread);
    project.extensionChunks = std::move(rereadChunks);
    FUZZ_CHECK(EncodeProject(project) == once);
    return 0;
}
