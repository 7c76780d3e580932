// Running the batch runner from a test: its exit status and what it wrote on stdout and stderr.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// A build with the address sanitizer reserves terabytes of address space, so its programs do
// not start under an address-space limit (ulimit -v): tests of such limits skip there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A file name in the test's temporary folder, unique to this process.
inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + "orbelix_batch_" + std::to_string(::getpid()) + "_" + name;
}

// Runs a shell command with stdout and stderr captured.
inline Outcome RunCommand(const std::string& command) {
    const std::string out = TempPath("stdout"), err = TempPath("stderr");
    Outcome o;
    const int raw = std::system((command + " >" + out + " 2>" + err).c_str());
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = Slurp(out);
    o.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return o;
}

// The batch runner of this build with the given arguments.
inline Outcome RunBatch(const std::string& args) {
    return RunCommand(std::string(ORBELIX_BATCH_EXE) + " " + args);
}
