#include "io/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

const char* const kStandardOutputPath = "/proc/self/fd/1";

namespace {

// The kernel's own limit on links followed while resolving one path (Linux: 40).
constexpr int kMaxLinkHops = 40;

// Short and fixed, so that the temporary's name length does not depend on the target's.
constexpr char kTemporaryPrefix[] = ".orbx-";
constexpr int kTemporaryRandomChars = 10;
constexpr int kTemporaryAttempts = 100;

WriteResult Failure(const std::string& path, WriteFailure failure, int err) {
    WriteResult r;
    r.ok = false;
    r.failure = failure;
    r.error = err;
    r.message = "Cannot write file " + path + ": " + std::strerror(err);
    return r;
}

// The directory part of a path as the kernel sees it: "." for a bare name, "/" for a name
// directly under the root.
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string Join(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

bool ReadLink(const std::string& link, std::string& target, int& err) {
    // Links in /proc report a size of 0, so the buffer grows until the text fits.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), &buffer[0], buffer.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            target.assign(buffer, 0, static_cast<size_t>(n));
            return true;
        }
        buffer.resize(2 * buffer.size());
    }
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Whether the canonical directory is the descriptor table of a process, /proc/<pid>/fd or
// /proc/<pid>/task/<tid>/fd, and if so of which process.
bool IsDescriptorDirectory(const std::string& dir, long& pid) {
    static const char kProc[] = "/proc/";
    if (dir.compare(0, sizeof kProc - 1, kProc) != 0) return false;
    const size_t start = sizeof kProc - 1, slash = dir.find('/', start);
    if (slash == std::string::npos || !AllDigits(dir, start, slash)) return false;
    const std::string rest = dir.substr(slash);
    static const char kTask[] = "/task/";
    bool table = rest == "/fd";
    if (!table && rest.compare(0, sizeof kTask - 1, kTask) == 0) {
        const size_t tid = sizeof kTask - 1, end = rest.find('/', tid);
        table = end != std::string::npos && AllDigits(rest, tid, end) && rest.substr(end) == "/fd";
    }
    if (!table) return false;
    pid = std::strtol(dir.c_str() + start, nullptr, 10);
    return true;
}

// Where a write to path goes: path itself, or the end of the chain of symbolic links that
// starts there (the end need not exist), with the kind of write it gets. The links of a
// process's descriptor table are not followed: their text names a pipe, a socket or a file as
// it was opened ("pipe:[4242]", a deleted file's old name), not a path to write to.
struct Resolved {
    std::string target;
    WriteTarget kind = WriteTarget::Replace;
    int descriptor = -1;  // with WriteTarget::Descriptor
};

bool Resolve(const std::string& path, Resolved& out, int& err) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            // Missing or unreachable: the creation of the temporary reports why.
            out.target = current;
            out.kind = WriteTarget::Replace;
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            out.target = current;
            out.kind = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? WriteTarget::Replace
                                                                  : WriteTarget::Stream;
            return true;
        }
        char canonical[PATH_MAX];
        long pid = 0;
        const std::string name = current.substr(current.find_last_of('/') + 1);
        if (::realpath(DirectoryOf(current).c_str(), canonical) &&
            IsDescriptorDirectory(canonical, pid) && AllDigits(name, 0, name.size())) {
            out.target = current;
            if (pid == static_cast<long>(::getpid())) {
                out.kind = WriteTarget::Descriptor;
                out.descriptor = static_cast<int>(std::strtol(name.c_str(), nullptr, 10));
            } else {
                // Another process's descriptor: opened again through its link, as a stream.
                out.kind = WriteTarget::Stream;
            }
            return true;
        }
        std::string target;
        if (!ReadLink(current, target, err)) return false;
        current = !target.empty() && target[0] == '/' ? target : Join(DirectoryOf(current), target);
    }
    err = ELOOP;
    return false;
}

std::string RandomName() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{
            device(), device(),
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()),
            static_cast<unsigned>(::getpid())};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string name = kTemporaryPrefix;
    for (int i = 0; i < kTemporaryRandomChars; ++i) name += kAlphabet[pick(generator)];
    return name;
}

// A new, empty file in directory that no one else has open. Created with 0666 so that the
// kernel applies the umask (and any default ACL) exactly as for a file the user creates; a
// replaced file's mode is put on it afterwards.
int CreateTemporary(const std::string& directory, std::string& temporary, int& err) {
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = Join(directory, RandomName());
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        err = errno;
        if (err != EEXIST) return -1;
    }
    return -1;
}

// The replacement takes over the old file's owner, group and mode. Changing the owner is
// refused to an ordinary user and the group may be refused too; the file then keeps the ones
// it was created with. The mode is set last, since a change of owner clears the set-id bits.
void TakeOverAttributes(int fd, const struct stat& old) {
    struct stat mine;
    if (::fstat(fd, &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
            ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Keeps the owner and group it was created with.
        }
    }
    (void)::fchmod(fd, old.st_mode & 07777);
}

bool WriteAll(int fd, const uint8_t* p, size_t n, int& err) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Makes the rename itself durable; a directory that cannot be synced is not an error.
void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A write to a pipe whose reader has gone raises SIGPIPE, which ends the process unless it
// is handled: the desktop's and the batch runner's are not. While a stream is written the
// signal is blocked on the writing thread (the kernel sends it to the thread that wrote), the
// write fails with EPIPE instead, and a signal it raised is taken off the thread before the
// mask is restored.
class ScopedNoBrokenPipeSignal {
public:
    ScopedNoBrokenPipeSignal() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~ScopedNoBrokenPipeSignal() {
        sigset_t pending;
        if (!wasPending_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            (void)sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    ScopedNoBrokenPipeSignal(const ScopedNoBrokenPipeSignal&) = delete;
    ScopedNoBrokenPipeSignal& operator=(const ScopedNoBrokenPipeSignal&) = delete;

private:
    sigset_t pipe_, saved_;
    bool wasPending_ = false;
};

WriteResult WriteToDescriptor(const std::string& path, int fd, const uint8_t* data, size_t size) {
    // What the process has printed through the C library goes first.
    if (fd == 1) std::fflush(stdout);
    if (fd == 2) std::fflush(stderr);
    int err = 0;
    ScopedNoBrokenPipeSignal noSignal;
    if (!WriteAll(fd, data, size, err)) return Failure(path, WriteFailure::Write, err);
    return WriteResult();
}

WriteResult WriteToStream(const std::string& path, const std::string& target, const uint8_t* data,
                          size_t size) {
    struct stat st;
    // A regular file is reached this way only through another process's descriptor link.
    const int truncate = ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? O_TRUNC : 0;
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | truncate);
    if (fd < 0) return Failure(path, WriteFailure::Create, errno);
    int err = 0;
    bool ok = false;
    {
        ScopedNoBrokenPipeSignal noSignal;
        ok = WriteAll(fd, data, size, err);
    }
    if (::close(fd) != 0 && ok && errno != EINTR) {
        ok = false;
        err = errno;
    }
    if (!ok) return Failure(path, WriteFailure::Write, err);
    return WriteResult();
}

}  // namespace

WriteTarget ClassifyWriteTarget(const std::string& path) {
    Resolved r;
    int err = 0;
    if (path.empty() || !Resolve(path, r, err)) return WriteTarget::Replace;
    return r.kind;
}

WriteResult WriteFileAtomically(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty()) return Failure(path, WriteFailure::Create, ENOENT);
    int err = 0;
    Resolved resolved;
    if (!Resolve(path, resolved, err)) return Failure(path, WriteFailure::Create, err);
    if (resolved.kind == WriteTarget::Descriptor)
        return WriteToDescriptor(path, resolved.descriptor, data, size);
    if (resolved.kind == WriteTarget::Stream)
        return WriteToStream(path, resolved.target, data, size);
    const std::string& target = resolved.target;

    // Beside the target, so that the rename stays on one file system.
    const std::string directory = DirectoryOf(target);
    std::string temporary;
    const int fd = CreateTemporary(directory, temporary, err);
    if (fd < 0) return Failure(path, WriteFailure::Create, err);

    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) TakeOverAttributes(fd, old);

    bool ok = WriteAll(fd, data, size, err);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return Failure(path, WriteFailure::Write, err);
    }
    SyncDirectory(directory);
    return WriteResult();
}
