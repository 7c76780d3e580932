// What the fuzz targets share: the property check that turns a broken promise into a crash
// the fuzzer (or the corpus replay) reports, and the libFuzzer entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/GeometryImport.h"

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
