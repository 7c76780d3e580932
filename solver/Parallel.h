// Thread count of the numeric stages: the machine's (OpenMP default), limited by the
// ORBELIX_THREADS setting. One thread runs every stage on its serial path.
#pragma once

// Reads the setting once and applies it to OpenMP and to the BLAS library.
int StageThreadCount();
// Re-reads the setting (tests change it between runs).
void ResetStageThreadCount();
