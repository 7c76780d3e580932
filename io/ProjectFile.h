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
// The bytes of one dataset's block in that layout (results included when they are saved),
// found from its counts without writing it: what a save of the dataset takes in memory.
uint64_t EncodedDatasetBytes(const Dataset& dataset);

// Parses a whole file image into a list of datasets (direction lists rebuilt). Fails, without
// touching out, on any rule the format breaks.
bool DecodeProject(const uint8_t* bytes, size_t size, mxDatasetArray& out);
// The same with the extension trailer after the last dataset (ProjectTrailer.h): its chunks go
// into the datasets and projectChunks. A damaged trailer fails the whole file.
bool DecodeProject(const uint8_t* bytes, size_t size, mxDatasetArray& out,
                   std::vector<ExtensionChunk>& projectChunks);

// Why a project could not be opened. The format's one message covers a file that cannot be
// read and every rule it breaks; the others say what the user can do about them.
enum class ReadFailure {
    None,
    Unreadable,   // "Invalid File Format!": it cannot be opened or read
    Format,       // "Invalid File Format!"
    TooLarge,     // "Cannot open file... <path>: a project read from a pipe or a device may
                  // hold at most 1.0 GB."
    OutOfMemory,  // "Cannot open file... <path>: not enough memory to open the project: its N
                  // dataset(s) need about X, and this process can have Y (...)."
};
struct ProjectReadResult {
    bool ok = false;
    ReadFailure failure = ReadFailure::None;
    std::string message;  // empty when ok
};
extern const char* const kInvalidProjectFileMessage;  // "Invalid File Format!"

// The most this program reads as a project from a pipe, a terminal or a device. A regular
// file is bounded by its own size.
constexpr size_t kMaxStreamedProjectBytes = size_t{1} << 30;

// DecodeProject with the reason of a failure, for a given memory budget (bytes; memoryText
// says where it comes from, for the message): a file whose datasets would take more, by an
// estimate from its counts made before anything is allocated, is refused as OutOfMemory, and
// so is one whose reading runs out of memory after all.
ProjectReadResult DecodeProjectWithin(const uint8_t* bytes, size_t size, double memoryBytes,
                                      mxDatasetArray& out,
                                      std::vector<ExtensionChunk>& projectChunks,
                                      const std::string& memoryText = std::string());
// The same within what this process can have (checked only for files that need much).
ProjectReadResult DecodeProjectReporting(const uint8_t* bytes, size_t size, mxDatasetArray& out,
                                         std::vector<ExtensionChunk>& projectChunks);

// Atomic save through WriteFileAtomically (AtomicFile.h): a symbolic link at path is followed
// and kept, a replaced file keeps its mode, and a failed save leaves the previous file
// untouched with the message "Cannot write file <path>: <reason>" (a device or FIFO at path is
// written in place instead). A document too large for the memory left fails with the reason
// of ENOMEM and writes nothing.
WriteResult WriteProject(const Project& project, const std::string& path);

// Reads path into the document; true on success. On false the document is unchanged.
bool ReadProject(Project& project, const std::string& path);
// The same with the reason of a failure. The file is read in pieces and measured by its counts
// as it comes, so a file that breaks a rule early, claims more than it holds, or announces
// more datasets than the memory holds is refused before the rest of it is read: /dev/zero
// (a dataset count of 0) after four bytes, a stream of any length after at most
// kMaxStreamedProjectBytes.
ProjectReadResult ReadProjectFile(Project& project, const std::string& path);
