// The binary project file: every dataset with its options and, when simulated, its results.
// No header or version: a dataset count, then one block per dataset (little-endian int32,
// 10-byte big-endian IEEE extended reals, length-prefixed texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/AtomicFile.h"
#include "model/Project.h"

// File-type filter of the file dialogs.
extern const char* const kProjectFileWildcard;

// The bytes of the whole document: the datasets in the fixed layout, then the extension
// trailer when anything needs one. A dataset whose stored results no longer match its element
// tables is written as not simulated.
std::vector<uint8_t> EncodeProject(const Project& project);

// Parses a whole file image into a list of datasets (direction lists rebuilt). Fails, without
// touching out, on any rule the format breaks.
bool DecodeProject(const uint8_t* bytes, size_t size, mxDatasetArray& out);
// The same with the extension trailer after the last dataset (ProjectTrailer.h): its chunks go
// into the datasets and projectChunks. A damaged trailer fails the whole file.
bool DecodeProject(const uint8_t* bytes, size_t size, mxDatasetArray& out,
                   std::vector<ExtensionChunk>& projectChunks);

// Atomic save through WriteFileAtomically (AtomicFile.h): a symbolic link at path is followed
// and kept, a replaced file keeps its mode, and a failed save leaves the previous file
// untouched with the message "Cannot write file <path>: <reason>".
WriteResult WriteProject(const Project& project, const std::string& path);

// Reads path into the document; true on success. On false the document is unchanged.
bool ReadProject(Project& project, const std::string& path);
