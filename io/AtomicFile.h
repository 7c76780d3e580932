// Writing a file's whole contents, shared by the project save, the geometry and pattern
// exports and the sweep outputs. A regular file (or a new one) is replaced atomically: the new
// bytes go to a fresh temporary file in the target's directory, are synced to disk and renamed
// over the target, so a reader sees either the old file or the complete new one, and a failed
// write leaves the old file as it was. Anything else that exists at the path (a device, a FIFO,
// a terminal, a socket, a descriptor of this process named as /proc/self/fd/N or /dev/stdout)
// is written in place as a stream and never replaced.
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

// How a write to a path goes.
enum class WriteTarget {
    Replace,     // a regular file, a new file or a directory (refused by the rename)
    Stream,      // a device, FIFO or socket: opened for writing, written, closed
    Descriptor,  // one of this process's open descriptors (/proc/self/fd/N, /dev/fd/N,
                 // /dev/stdout): written at its own position, whatever it refers to
};

// The path a writer takes as this process's standard output: written at the output's position
// (after whatever was printed to it so far), never replaced. The batch runner gives it for "-".
extern const char* const kStandardOutputPath;

// Which kind of write the path gets, following its links as WriteFileAtomically does; a path
// that cannot be resolved is Replace (the write then reports why).
WriteTarget ClassifyWriteTarget(const std::string& path);

// Writes the given bytes as the whole contents of the file at path.
// - A symbolic link at path is followed to its final target (a relative link target is taken
//   from the link's own directory), and that file is replaced; the links stay. A dangling link
//   creates its target.
// - A regular file with several hard links: the path followed gets the new contents as a new
//   file; the file's other names keep the previous contents (they no longer share the file).
// - A target that exists and is not a regular file or a directory (a device, a FIFO, a
//   socket) is opened for writing and written in place: nothing is created beside it or
//   renamed over it, the bytes go to the device or to the FIFO's reader (opening a FIFO waits
//   for one), and an error of any write (ENOSPC on a full device, EPIPE on a closed pipe) fails
//   the write. A link into /proc/<this process>/fd (/dev/stdout, /dev/fd/N, /proc/self/fd/N)
//   is written through the process's own descriptor N at its position, so what this process
//   prints to standard output before and after stays in order around it.
// - A replaced regular file keeps its permission bits (and, where allowed, its owner and
//   group); a new file gets 0666 less the process's umask.
// - The temporary has a short name of its own (".orbx-" and random characters), never derived
//   from the target's name, so any valid target name works, files named like the target with
//   a suffix are never touched, and concurrent writers to one path never share a temporary.
// - The file is synced before the rename and the directory after it.
// On failure the temporary is removed, the previous file is untouched and message reads
// "Cannot write file <path>: <reason>" (for a stream: the bytes before the failure were
// written).
WriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size);

inline WriteResult WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}
