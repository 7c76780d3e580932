// The project-file reader on arbitrary bytes. Besides not crashing it must keep two promises:
// a refused file leaves the caller's list alone, and whatever it accepts saves and reopens to
// the very same bytes (the writer drops unsound results, the reader rounds complex parts to
// single precision, and neither may drift once applied).
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "io/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A one-dataset list allocated at its final size: a growth step of a dataset array builds
    // eleven default datasets, which would dominate the cost of a small input.
    mxDatasetArray list;
    list.mx_alloc(1);
    list.capacity = 1;
    list.size = 1;
    list.At(0).name = "untouched";
    if (!DecodeProject(data, size, list)) {
        FUZZ_CHECK(list.size == 1 && list.At(0).name == "untouched");
        return 0;
    }
    FUZZ_CHECK(list.size >= 1);
    const int32_t count = list.size;

    Project project;
    project.datasets = std::move(list);
    const std::vector<uint8_t> once = EncodeProject(project);
    mxDatasetArray reread;
    FUZZ_CHECK(DecodeProject(once.data(), once.size(), reread));
    FUZZ_CHECK(reread.size == count);
    project.datasets = std::move(reread);
    FUZZ_CHECK(EncodeProject(project) == once);
    return 0;
}
