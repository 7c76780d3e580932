// The fatal contract stop of the checked arrays: programming errors only.
#pragma once

// Writes "Something went wrong...\n" and the contract text to stderr, then exits with status 1.
[[noreturn]] void mxFatal(const char* contract);
