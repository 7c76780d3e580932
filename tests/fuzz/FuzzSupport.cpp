// The fuzz targets' failure path. Also replaces the checked arrays' fatal stop: in the
// program it exits with status 1, which libFuzzer would take for a normal end of the run, so
// here it aborts instead. The core's own definition lives alone in its object file, and the
// linker takes this one first.
#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "io/ProjectFile.h"
#include "model/mxFatal.h"

void FuzzFail(const char* property, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::fflush(stderr);
    std::abort();
}

void mxFatal(const char* contract) {
    std::fprintf(stderr, "Something went wrong...\n%s\n", contract);
    std::fflush(stderr);
    std::abort();
}

bool ImportIntoMarkedDocument(Project& project, GeometryFormat format,
                              const std::vector<uint8_t>& bytes) {
    project.datasets.mx_alloc(1);
    project.datasets.capacity = 1;
    project.datasets.size = 1;
    project.DatasetAt(0).name = "untouched";
    project.DatasetAt(0).nodes.Append(Node());
    const Dataset* const block = project.datasets.data;
    const ImportResult imported = ImportGeometryIntoProject(project, format, bytes);
    if (!imported.ok) {
        FUZZ_CHECK(!imported.message.empty());
        FUZZ_CHECK(project.datasets.data == block && project.DatasetCount() == 1);
        FUZZ_CHECK(project.DatasetAt(0).name == "untouched" &&
                   project.DatasetAt(0).nodes.size == 1);
        return false;
    }
    FUZZ_CHECK(project.DatasetCount() == 1);
    return true;
}

void CheckSavesAndReopens(const Project& project) {
    const std::vector<uint8_t> once = EncodeProject(project);
    Project reopened;
    FUZZ_CHECK(DecodeProject(once.data(), once.size(), reopened.datasets));
    FUZZ_CHECK(reopened.DatasetCount() == project.DatasetCount());
    FUZZ_CHECK(EncodeProject(reopened) == once);
}

bool Finite(const mxComplex& z) { return std::isfinite(z.re) && std::isfinite(z.im); }

bool AllFinite(const mxComplexArray& a) {
    for (int32_t i = 0; i < a.size; ++i)
        if (!Finite(a.data[i])) return false;
    return true;
}

bool IsAbortLine(const std::string& line) {
    const std::string tail = "\nSimulation aborted.\n";
    return line.find("Error! ") != std::string::npos && line.size() > tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}
