// What the fuzz targets share: the property check that turns a broken promise into a crash
// the fuzzer (or the corpus replay) reports, and the libFuzzer entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/GeometryImport.h"
#include "solver/Run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Writes the broken property to stderr and aborts, so both libFuzzer and the replay see a
// failure with a stack trace instead of a quiet wrong answer.
[[noreturn]] void FuzzFail(const char* property, const char* file, int line);

#define FUZZ_CHECK(cond)                                  \
    do {                                                  \
        if (!(cond)) FuzzFail(#cond, __FILE__, __LINE__); \
    } while (0)

// Imports bytes into a document of one marked dataset, allocated at its final size (a growth
// step of a dataset array builds eleven default datasets, more work than parsing a small
// input). A refused import must carry a message and leave the marked dataset and its storage
// untouched; returns whether the import was accepted.
bool ImportIntoMarkedDocument(Project& project, GeometryFormat format,
                              const std::vector<uint8_t>& bytes);

// What an import accepted saves, opens again and saves again to the very same bytes: the
// project file holds everything an importer may produce.
void CheckSavesAndReopens(const Project& project);

// Keeps the last log line and counts the datasets finished and the jobs ended.
class RunRecorder : public RunObserver {
public:
    void Log(const std::string& line) override { last = line; }
    void SetGaugeRange(int) override {}
    void SetGaugeValue(int) override {}
    void DatasetFinished(int) override { ++finished; }
    void JobEnded() override { ++ended; }
    std::string last;
    int finished = 0, ended = 0;
};

bool Finite(const mxComplex& z);
bool AllFinite(const mxComplexArray& a);

// An error line of the run: "Error! ..." ending in "\nSimulation aborted.\n".
bool IsAbortLine(const std::string& line);
