// The fatal contract stop of the checked arrays: programming errors only.
#pragma once

// Writes "Something went wrong...\n" and the contract text to stderr, then exits with status 1.
// Inside an mxContractBoundary (model/mxContract.h), and always in the shared-library build,
// it throws mxContractError instead.
[[noreturn]] void mxFatal(const char* contract);
