// Atomic replacement of a file's whole contents, shared by the project save and the geometry
// exports: the new bytes go to a fresh temporary file in the target's directory, are synced to
// disk and renamed over the target, so a reader sees either the old file or the complete new
// one, and a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a failed write stopped: no file could be created beside the target, or one was created
// but could not be completely written and put in place.
enum class WriteFailure { None, Create, Write };

struct WriteResult {
    bool ok = true;
    std::string message;  // why the save failed, fit for a message box (empty when ok)
    WriteFailure failure = WriteFailure::None;
    int error = 0;  // the system's error number of the failure (0 when ok)
};

// Replaces the contents of the file at path by the given bytes.
// - A symbolic link at path is followed to its final target (a relative link target is taken
//   from the link's own directory), and that file is replaced; the links stay. A dangling link
//   creates its target.
// - A replaced regular file keeps its permission bits (and, where allowed, its owner and
//   group); a new file gets 0666 less the process's umask.
// - The temporary has a short name of its own (".orbx-" and random characters), never derived
//   from the target's name, so any valid target name works, files named like the target with
//   a suffix are never touched, and concurrent writers to one path never share a temporary.
// - The file is synced before the rename and the directory after it.
// On failure the temporary is removed, the previous file is untouched and message reads
// "Cannot write file <path>: <reason>".
WriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size);

inline WriteResult WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}
