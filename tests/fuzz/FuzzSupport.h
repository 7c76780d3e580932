// What the fuzz targets share: the property check that turns a broken promise into a crash
// the fuzzer (or the corpus replay) reports, and the libFuzzer entry points.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Writes the broken property to stderr and aborts, so both libFuzzer and the replay see a
// failure with a stack trace instead of a quiet wrong answer.
[[noreturn]] void FuzzFail(const char* property, const char* file, int line);

#define FUZZ_CHECK(cond)                                  \
    do {                                                  \
        if (!(cond)) FuzzFail(#cond, __FILE__, __LINE__); \
    } while (0)
