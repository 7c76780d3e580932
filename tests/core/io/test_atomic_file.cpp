// Atomic file replacement through every entry point that writes a file: the bare helper, the
// project save, the geometry exports and the pattern CSV. One table of directory layouts (new
// and replaced files, links, hard links, long names, look-alike names, failures at each step)
// is run against each writer, and the whole directory tree is compared before and after; then
// concurrent writers to one path; then targets that are no regular file (FIFOs, a terminal, a
// full device, this process's own descriptors), which every writer writes in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "io/AtomicFile.h"
#include "io/GeometryImport.h"
#include "io/PatternCsv.h"
#include "io/ProjectFile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void WriteRaw(const fs::path& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::string ReadRaw(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void SetMode(const fs::path& path, unsigned mode) {
    ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0) << path;
}

// One entry of a directory tree as the user sees it: its kind ('f' file, 'd' directory,
// 'l' symbolic link, '?' other), its permission bits, and the file's bytes or the link's text.
struct Entry {
    char kind = '?';
    unsigned mode = 0;
    std::string content;
};

// Walks the tree by lstat, never following a link (a loop of links is part of one layout).
void AddEntries(const fs::path& root, const fs::path& dir, std::map<std::string, Entry>& tree) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        Entry entry;
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0) continue;
        entry.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            entry.content = fs::read_symlink(e.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
            AddEntries(root, e.path(), tree);
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            entry.content = ReadRaw(e.path());
        }
        tree[e.path().lexically_relative(root).string()] = entry;
    }
}

std::map<std::string, Entry> Snapshot(const fs::path& root) {
    std::map<std::string, Entry> tree;
    AddEntries(root, root, tree);
    return tree;
}

std::vector<std::string> Names(const std::map<std::string, Entry>& tree) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : tree) names.push_back(name);
    return names;
}

// Same names (so no temporary left and nothing removed), and every entry the same.
void ExpectSameTree(const std::map<std::string, Entry>& expected,
                    const std::map<std::string, Entry>& actual) {
    ASSERT_EQ(Names(actual), Names(expected));
    for (const auto& [name, want] : expected) {
        SCOPED_TRACE(name);
        const Entry& got = actual.at(name);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.mode, want.mode) << std::oct << got.mode << " instead of " << want.mode;
        EXPECT_TRUE(got.content == want.content)
            << got.content.size() << " bytes instead of " << want.content.size();
    }
}

// Root passes directory permission checks through CAP_DAC_OVERRIDE. A case that needs a
// directory to refuse a new file clears that capability from the effective set of the calling
// thread while it runs (the permitted set keeps it, so it comes back). No effect otherwise.
class ScopedNoPermissionOverride {
public:
    ScopedNoPermissionOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct cleared[2] = {saved_[0], saved_[1]};
        cleared[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        active_ = ::syscall(SYS_capset, &header_, cleared) == 0;
    }
    ~ScopedNoPermissionOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    ScopedNoPermissionOverride(const ScopedNoPermissionOverride&) = delete;
    ScopedNoPermissionOverride& operator=(const ScopedNoPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// A file size limit makes write() fail with EFBIG part-way through the file; the signal the
// kernel would send first is ignored while the limit holds.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const fs::path& dir) : saved_(fs::current_path()) {
        fs::current_path(dir);
    }
    ~ScopedWorkingDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// ---- the writers ----

struct Outcome {
    bool ok = false;
    std::string message;
};

// An entry point that writes a file, the bytes its variant k leaves in the file, and the
// message it gives when the write fails at a given step with a given system error.
struct Writer {
    std::string name;
    std::function<std::string(int k)> bytes;
    std::function<Outcome(int k, const std::string& path)> write;
    std::function<std::string(WriteFailure, const std::string& path, int err)> message;
};

// A different antenna per writer variant, so every variant's file differs from every other's.
Dataset VariantDataset(int k) {
    Dataset d = MakeDefaultDipoleDataset();
    d.name = "Variant " + std::to_string(k);
    d.nodes.At(0).z = 0.25 + 0.01 * k;
    d.options.frequencyMHz = 300.0 + k;
    return d;
}

Project VariantProject(int k) {
    Project p;
    p.ResetToNew();
    // Names of different lengths give files of different sizes.
    p.DatasetAt(0).name = "Variant " + std::to_string(k) + std::string(static_cast<size_t>(k), '+');
    return p;
}

std::string SaveMessage(WriteFailure, const std::string& path, int err) {
    return "Cannot write file " + path + ": " + std::strerror(err);
}

std::string ExportMessage(WriteFailure step, const std::string& path, int err) {
    return std::string(step == WriteFailure::Create ? "Cannot open file... "
                                                    : "Cannot write file... ") +
           path + ": " + std::strerror(err);
}

std::string ExportedText(GeometryFormat format, int k) {
    const GeometryExportResult e = ExportGeometry(format, VariantDataset(k));
    EXPECT_TRUE(e.ok) << e.message;
    return e.text;
}

Writer GeometryWriter(const std::string& name, GeometryFormat format) {
    return {name, [format](int k) { return ExportedText(format, k); },
            [format](int k, const std::string& path) {
                const Dataset d = VariantDataset(k);
                const FileResult r = ExportGeometryFile(format, d, path);
                return Outcome{r.ok, r.message};
            },
            ExportMessage};
}

// A dataset holding a 3D pattern of its own per variant (the field grows with k), as a run
// leaves it.
Dataset VariantPattern(int k) {
    Dataset d = MakeDefaultDipoleDataset();
    SimulationResults& r = d.results;
    r.realInputPower = 1.0;
    for (int32_t i = 0; i < r.pattern3DTheta.size; ++i) {
        const double e = 0.01 * (k + 1) * (1 + i % 7);
        r.pattern3DE.Append(e);
        r.pattern3DETheta.Append(0.6 * e);
        r.pattern3DEPhi.Append(0.8 * e);
    }
    d.notSimulated = false;
    return d;
}

std::vector<Writer> Writers() {
    std::vector<Writer> writers;
    // Large enough that a write is several pages; each variant has its own size and filler.
    auto raw = [](int k) {
        std::string s(40000 + 977 * static_cast<size_t>(k), static_cast<char>('a' + k));
        s += "end of variant " + std::to_string(k) + "\n";
        return s;
    };
    writers.push_back({"bare helper", raw,
                       [raw](int k, const std::string& path) {
                           const std::string s = raw(k);
                           const WriteResult r = WriteFileAtomically(
                               path, reinterpret_cast<const uint8_t*>(s.data()), s.size());
                           EXPECT_EQ(r.ok, r.failure == WriteFailure::None);
                           EXPECT_EQ(r.ok, r.error == 0);
                           EXPECT_EQ(r.ok, r.message.empty());
                           return Outcome{r.ok, r.message};
                       },
                       SaveMessage});
    writers.push_back({"project save",
                       [](int k) {
                           const Bytes b = EncodeProject(VariantProject(k));
                           return std::string(b.begin(), b.end());
                       },
                       [](int k, const std::string& path) {
                           const Project p = VariantProject(k);
                           const WriteResult r = WriteProject(p, path);
                           return Outcome{r.ok, r.message};
                       },
                       SaveMessage});
    writers.push_back(GeometryWriter("ORBELIX geometry export", GeometryFormat::Orbelix));
    writers.push_back(GeometryWriter("TORVALEN geometry export", GeometryFormat::Torvalen));
    writers.push_back({"pattern CSV export",
                       [](int k) { return PatternCsvText(VariantPattern(k)); },
                       [](int k, const std::string& path) {
                           const WriteResult r = WritePatternCsv(VariantPattern(k), path);
                           return Outcome{r.ok, r.message};
                       },
                       SaveMessage});
    return writers;
}

// ---- the layouts ----

struct Case {
    std::string name;
    // Builds the layout in an empty directory and returns the path handed to the writer.
    std::function<std::string(const fs::path& dir)> prepare;
    // On success: the file (relative to the directory) that must receive the bytes, and its
    // mode afterwards. Every other entry of the tree must be exactly as before.
    std::string written;
    unsigned writtenMode = 0;
    // On failure: the step and the system error the message must name; the tree is unchanged.
    WriteFailure failure = WriteFailure::None;
    int error = 0;
    mode_t umask = 022;
    bool withoutPermissionOverride = false;
    rlim_t fileSizeLimit = 0;
    bool fromInsideTheDirectory = false;  // the path is relative to the working directory
};

Case Succeeds(std::string name, std::function<std::string(const fs::path&)> prepare,
              std::string written, unsigned mode, mode_t umask = 022) {
    Case c;
    c.name = std::move(name);
    c.prepare = std::move(prepare);
    c.written = std::move(written);
    c.writtenMode = mode;
    c.umask = umask;
    return c;
}

Case Fails(std::string name, std::function<std::string(const fs::path&)> prepare,
           WriteFailure failure, int error) {
    Case c;
    c.name = std::move(name);
    c.prepare = std::move(prepare);
    c.failure = failure;
    c.error = error;
    return c;
}

std::string OldFile(const fs::path& path, unsigned mode) {
    WriteRaw(path, "the previous contents of " + path.filename().string() + "\n");
    SetMode(path, mode);
    return path.string();
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back(Succeeds(
        "new file gets 0666 less the umask",
        [](const fs::path& d) { return (d / "antenna.out").string(); }, "antenna.out", 0644));
    cases.push_back(Succeeds(
        "new file under umask 027", [](const fs::path& d) { return (d / "private.out").string(); },
        "private.out", 0640, 027));
    cases.push_back(Succeeds(
        "replaced file keeps mode 600",
        [](const fs::path& d) { return OldFile(d / "antenna.out", 0600); }, "antenna.out", 0600));
    cases.push_back(Succeeds(
        "replaced file keeps group write that the umask would remove",
        [](const fs::path& d) { return OldFile(d / "shared.out", 0664); }, "shared.out", 0664,
        077));
    cases.push_back(Succeeds(
        "symbolic link kept, its target replaced with its mode",
        [](const fs::path& d) {
            fs::create_directory(d / "real");
            OldFile(d / "real" / "target.out", 0640);
            fs::create_symlink("real/target.out", d / "link.out");
            return (d / "link.out").string();
        },
        "real/target.out", 0640));
    cases.push_back(Succeeds(
        "chain of links, each relative target taken from its link's directory",
        [](const fs::path& d) {
            fs::create_directory(d / "a");
            fs::create_directory(d / "b");
            OldFile(d / "b" / "final.out", 0600);
            fs::create_symlink("../b/final.out", d / "a" / "hop.out");
            fs::create_symlink("a/hop.out", d / "start.out");
            return (d / "start.out").string();
        },
        "b/final.out", 0600));
    cases.push_back(Succeeds(
        "link with an absolute target",
        [](const fs::path& d) {
            OldFile(d / "absolute.out", 0444);
            fs::create_symlink(d / "absolute.out", d / "link.out");
            return (d / "link.out").string();
        },
        "absolute.out", 0444));
    cases.push_back(Succeeds(
        "dangling link creates its target",
        [](const fs::path& d) {
            fs::create_directory(d / "later");
            fs::create_symlink("later/made.out", d / "dangling.out");
            return (d / "dangling.out").string();
        },
        "later/made.out", 0644));
    cases.push_back(Succeeds(
        "250-byte file name",
        [](const fs::path& d) { return (d / (std::string(246, 'n') + ".out")).string(); },
        std::string(246, 'n') + ".out", 0644));
    cases.push_back(Succeeds(
        "255-byte file name replaced",
        [](const fs::path& d) { return OldFile(d / (std::string(251, 'm') + ".out"), 0600); },
        std::string(251, 'm') + ".out", 0600));
    cases.push_back(Succeeds(
        "user's files named after the target are untouched",
        [](const fs::path& d) {
            OldFile(d / "notes.txt.tmp", 0644);
            OldFile(d / "notes.txt.tmp.1.0", 0644);
            return OldFile(d / "notes.txt", 0644);
        },
        "notes.txt", 0644));
    {
        Case c = Succeeds(
            "bare name in the working directory, through a relative link",
            [](const fs::path& d) {
                OldFile(d / "here.out", 0600);
                fs::create_symlink("here.out", d / "alias.out");
                return std::string("alias.out");
            },
            "here.out", 0600);
        c.fromInsideTheDirectory = true;
        cases.push_back(c);
    }

    cases.push_back(Succeeds(
        "hard link: the path gets a new file, the other name keeps the previous contents",
        [](const fs::path& d) {
            const std::string path = OldFile(d / "saved.out", 0640);
            fs::create_hard_link(d / "saved.out", d / "other-name.out");
            return path;
        },
        "saved.out", 0640));
    cases.push_back(Fails(
        "missing directory", [](const fs::path& d) { return (d / "missing" / "out.txt").string(); },
        WriteFailure::Create, ENOENT));
    {
        Case c = Fails(
            "unwritable directory",
            [](const fs::path& d) {
                fs::create_directory(d / "locked");
                const std::string path = OldFile(d / "locked" / "old.out", 0644);
                SetMode(d / "locked", 0555);
                return path;
            },
            WriteFailure::Create, EACCES);
        c.withoutPermissionOverride = true;
        cases.push_back(c);
    }
    cases.push_back(Fails(
        "loop of links",
        [](const fs::path& d) {
            fs::create_symlink("loop2", d / "loop1");
            fs::create_symlink("loop1", d / "loop2");
            return (d / "loop1").string();
        },
        WriteFailure::Create, ELOOP));
    cases.push_back(Fails(
        "target is a directory: the rename fails",
        [](const fs::path& d) {
            fs::create_directory(d / "taken.out");
            OldFile(d / "taken.out" / "keep", 0644);
            return (d / "taken.out").string();
        },
        WriteFailure::Write, EISDIR));
    {
        Case c = Fails(
            "write fails part-way (file size limit)",
            [](const fs::path& d) { return OldFile(d / "big.out", 0600); }, WriteFailure::Write,
            EFBIG);
        c.fileSizeLimit = 16;
        cases.push_back(c);
    }
    return cases;
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orbx-atomic-XXXXXX").string();
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Locked directories are opened again so that an ordinary user can remove them.
        for (const auto& [name, entry] : Snapshot(dir_))
            if (entry.kind == 'd') ::chmod((dir_ / name).c_str(), 0755);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(AtomicWrite, EveryWriterOnEveryLayout) {
    const std::vector<Writer> writers = Writers();
    const std::vector<Case> cases = Cases();
    for (size_t w = 0; w < writers.size(); ++w) {
        SCOPED_TRACE(writers[w].name);
        const std::string bytes = writers[w].bytes(0);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.name);
            const fs::path dir = dir_ / (std::to_string(w) + "-" + std::to_string(i));
            fs::create_directory(dir);
            const std::string path = c.prepare(dir);
            std::map<std::string, Entry> expected = Snapshot(dir);

            Outcome out;
            {
                ScopedUmask mask(c.umask);
                std::unique_ptr<ScopedWorkingDirectory> inside;
                if (c.fromInsideTheDirectory)
                    inside = std::make_unique<ScopedWorkingDirectory>(dir);
                std::unique_ptr<ScopedNoPermissionOverride> noOverride;
                if (c.withoutPermissionOverride)
                    noOverride = std::make_unique<ScopedNoPermissionOverride>();
                std::unique_ptr<ScopedFileSizeLimit> limit;
                if (c.fileSizeLimit > 0)
                    limit = std::make_unique<ScopedFileSizeLimit>(c.fileSizeLimit);
                out = writers[w].write(0, path);
            }

            if (c.failure == WriteFailure::None) {
                EXPECT_TRUE(out.ok) << out.message;
                EXPECT_EQ(out.message, "");
                expected[c.written] = Entry{'f', c.writtenMode, bytes};
            } else {
                EXPECT_FALSE(out.ok);
                EXPECT_EQ(out.message, writers[w].message(c.failure, path, c.error));
            }
            ExpectSameTree(expected, Snapshot(dir));
        }
    }
}

// Fifteen writers replace one file at the same time, each with its own complete contents,
// several times over. Every write succeeds, the file ends up equal to exactly one writer's
// contents, and no temporary is left.
TEST_F(AtomicWrite, ConcurrentWritersToOnePathLeaveOneCompleteFile) {
    constexpr int kWriters = 15;
    constexpr int kRounds = 4;
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const fs::path dir = dir_ / writer.name;
        fs::create_directory(dir);
        const std::string path = (dir / "shared.out").string();
        OldFile(path, 0640);

        std::vector<std::string> contents;
        for (int k = 0; k < kWriters; ++k) {
            contents.push_back(writer.bytes(k));
            for (int j = 0; j < k; ++j) ASSERT_NE(contents[j], contents[k]) << j << " and " << k;
        }

        std::atomic<int> waiting{kWriters};
        std::vector<std::vector<Outcome>> outcomes(kWriters);
        std::vector<std::thread> threads;
        for (int k = 0; k < kWriters; ++k) {
            threads.emplace_back([&, k] {
                // All threads start writing together.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                for (int round = 0; round < kRounds; ++round)
                    outcomes[k].push_back(writer.write(k, path));
            });
        }
        for (std::thread& t : threads) t.join();

        for (int k = 0; k < kWriters; ++k)
            for (const Outcome& o : outcomes[k])
                EXPECT_TRUE(o.ok) << "writer " << k << ": " << o.message;
        const std::string final = ReadRaw(path);
        int matches = 0;
        for (const std::string& c : contents) matches += c == final ? 1 : 0;
        EXPECT_EQ(matches, 1) << "the file (" << final.size() << " bytes) is no writer's contents";
        EXPECT_EQ(Names(Snapshot(dir)), std::vector<std::string>{"shared.out"});
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// ---- targets that are no regular file ----

// What a stream target received and what is left at its path afterwards.
struct StreamCase {
    std::string name;
    // Makes the target in the directory and returns the path for the writer. Sets the
    // descriptor the test reads what was written from (-1: nothing to read) and one to close
    // when the case is over (-1: none).
    std::function<std::string(const fs::path& dir, int& readFrom, int& closeAfter)> prepare;
    // The kind of node the path must name afterwards (S_IFIFO, S_IFLNK...; 0: not checked, a
    // descriptor's link is the kernel's).
    mode_t kind = 0;
    WriteTarget target = WriteTarget::Stream;
    int error = 0;  // the failure expected (0: the write succeeds)
    WriteFailure failure = WriteFailure::None;
};

// Reads a descriptor on a thread of its own, so that the writer never waits for room in a pipe,
// until the expected bytes are in, the writer closes it, or nothing comes for two seconds.
class Drain {
public:
    Drain(int fd, size_t expected) : fd_(fd), expected_(expected) {
        if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    std::string Take() {
        if (thread_.joinable()) thread_.join();
        return text_;
    }
    ~Drain() {
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        char buffer[4096];
        while (text_.size() < expected_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0) return;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return;
            text_.append(buffer, static_cast<size_t>(n));
        }
    }
    int fd_;
    size_t expected_;
    std::thread thread_;
    std::string text_;
};

// A FIFO in the folder with its read end open (opened without waiting for a writer, then
// made blocking): the writer's open() finds a reader.
std::string FifoWithReader(const fs::path& path, int& readFrom) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
    readFrom = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(readFrom, 0);
    ::fcntl(readFrom, F_SETFL, 0);
    return path.string();
}

std::vector<StreamCase> StreamCases() {
    std::vector<StreamCase> cases;
    cases.push_back({"FIFO: the reader gets the bytes, the FIFO stays",
                     [](const fs::path& d, int& readFrom, int&) {
                         return FifoWithReader(d / "fifo", readFrom);
                     },
                     S_IFIFO});
    cases.push_back({"link to a FIFO: followed, the link and the FIFO stay",
                     [](const fs::path& d, int& readFrom, int&) {
                         FifoWithReader(d / "fifo", readFrom);
                         fs::create_symlink("fifo", d / "link");
                         return (d / "link").string();
                     },
                     S_IFLNK});
    cases.push_back({"pseudo-terminal: the bytes reach its other side, the device stays",
                     [](const fs::path& d, int& readFrom, int& closeAfter) {
                         int master = -1, slave = -1;
                         char name[256] = {};
                         EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
                         // Raw, so that the line discipline passes the bytes as they are.
                         termios raw{};
                         ::tcgetattr(slave, &raw);
                         ::cfmakeraw(&raw);
                         ::tcsetattr(slave, TCSANOW, &raw);
                         readFrom = master;
                         closeAfter = slave;
                         // The terminal is reached through a link in the scratch folder.
                         fs::create_symlink(name, d / "terminal");
                         return (d / "terminal").string();
                     },
                     S_IFLNK});
    cases.push_back({"this process's pipe as /proc/self/fd/N: written through the descriptor",
                     [](const fs::path&, int& readFrom, int& closeAfter) {
                         int ends[2];
                         EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
                         readFrom = ends[0];
                         closeAfter = ends[1];
                         return "/proc/self/fd/" + std::to_string(ends[1]);
                     },
                     0, WriteTarget::Descriptor});
    cases.push_back({"a link to /dev/fd/N: followed to this process's descriptor",
                     [](const fs::path& d, int& readFrom, int& closeAfter) {
                         int ends[2];
                         EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
                         readFrom = ends[0];
                         closeAfter = ends[1];
                         fs::create_symlink("/dev/fd/" + std::to_string(ends[1]), d / "out");
                         return (d / "out").string();
                     },
                     S_IFLNK, WriteTarget::Descriptor});
    cases.push_back({"a pipe whose reader has gone: EPIPE, and no signal ends the process",
                     [](const fs::path&, int&, int& closeAfter) {
                         int ends[2];
                         EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
                         ::close(ends[0]);
                         closeAfter = ends[1];
                         return "/proc/self/fd/" + std::to_string(ends[1]);
                     },
                     0, WriteTarget::Descriptor, EPIPE, WriteFailure::Write});
    cases.push_back({"a socket cannot be opened: refused, the socket stays",
                     [](const fs::path& d, int&, int& closeAfter) {
                         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         const std::string path = (d / "socket").string();
                         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                         EXPECT_EQ(
                             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                         closeAfter = fd;
                         return path;
                     },
                     S_IFSOCK, WriteTarget::Stream, ENXIO, WriteFailure::Create});
    return cases;
}

struct NodeId {
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
};

NodeId NodeAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return NodeId{};
    return NodeId{st.st_dev, st.st_ino, st.st_mode & S_IFMT};
}

TEST_F(AtomicWrite, EveryWriterWritesStreamsInPlace) {
    const std::vector<Writer> writers = Writers();
    const std::vector<StreamCase> cases = StreamCases();
    for (size_t w = 0; w < writers.size(); ++w) {
        SCOPED_TRACE(writers[w].name);
        const std::string bytes = writers[w].bytes(0);
        for (size_t i = 0; i < cases.size(); ++i) {
            const StreamCase& c = cases[i];
            SCOPED_TRACE(c.name);
            const fs::path dir = dir_ / ("stream-" + std::to_string(w) + "-" + std::to_string(i));
            fs::create_directory(dir);
            int readFrom = -1, closeAfter = -1;
            const std::string path = c.prepare(dir, readFrom, closeAfter);
            const NodeId before = NodeAt(path);
            const std::vector<std::string> names = Names(Snapshot(dir));
            EXPECT_EQ(ClassifyWriteTarget(path), c.target);
            // Guards the tests below: a target taken for a file would be replaced.
            ASSERT_NE(ClassifyWriteTarget(path), WriteTarget::Replace);

            Outcome out;
            std::string received;
            {
                Drain drain(readFrom, bytes.size());
                out = writers[w].write(0, path);
                received = drain.Take();
            }
            if (c.error == 0) {
                EXPECT_TRUE(out.ok) << out.message;
                EXPECT_TRUE(received == bytes)
                    << received.size() << " bytes received instead of " << bytes.size();
            } else {
                EXPECT_FALSE(out.ok);
                EXPECT_EQ(out.message, writers[w].message(c.failure, path, c.error));
            }
            // Nothing was created beside the target, and the target is the node it was.
            EXPECT_EQ(Names(Snapshot(dir)), names);
            const NodeId after = NodeAt(path);
            EXPECT_EQ(after.dev, before.dev);
            EXPECT_EQ(after.ino, before.ino);
            if (c.kind != 0) {
                EXPECT_EQ(after.mode, c.kind);
            }
            if (readFrom >= 0) ::close(readFrom);
            if (closeAfter >= 0) ::close(closeAfter);
        }
    }
}

// A full device fails the write with ENOSPC. The device is a node of its own in the scratch
// folder where the system lets us make one (as root), else the system's /dev/full itself,
// which is only ever written once the path is known to be taken as a stream.
TEST_F(AtomicWrite, AFullDeviceIsAWriteError) {
    std::string path = (dir_ / "full").string();
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0 ||
        ::access(path.c_str(), W_OK) != 0 || ::open(path.c_str(), O_WRONLY | O_CLOEXEC) < 0)
        path = "/dev/full";
    const NodeId before = NodeAt(path);
    ASSERT_EQ(before.mode, static_cast<mode_t>(S_IFCHR));
    ASSERT_EQ(ClassifyWriteTarget(path), WriteTarget::Stream);
    for (const Writer& writer : Writers()) {
        SCOPED_TRACE(writer.name);
        const Outcome out = writer.write(0, path);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.message, writer.message(WriteFailure::Write, path, ENOSPC));
        const NodeId after = NodeAt(path);
        EXPECT_EQ(after.ino, before.ino);
        EXPECT_EQ(after.mode, static_cast<mode_t>(S_IFCHR));
    }
}

// This process's own regular file named by its descriptor gets the bytes at the descriptor's
// position, after what was written through it before, and stays the same file: as the batch
// runner's standard output redirected to a file gets a table and then the report.
TEST_F(AtomicWrite, OwnDescriptorOfARegularFileIsWrittenAtItsPosition) {
    const fs::path file = dir_ / "stdout.txt";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string before = "printed before\n", after = "printed after\n";
    ASSERT_EQ(::write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    const NodeId node = NodeAt(file.string());
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ASSERT_EQ(ClassifyWriteTarget(path), WriteTarget::Descriptor);
    const std::string table = "a,b\n1,2\n";
    const WriteResult r =
        WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(table.data()), table.size());
    EXPECT_TRUE(r.ok) << r.message;
    ASSERT_EQ(::write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    ::close(fd);
    EXPECT_EQ(ReadRaw(file), before + table + after);
    EXPECT_EQ(NodeAt(file.string()).ino, node.ino);
    EXPECT_EQ(Names(Snapshot(dir_)), std::vector<std::string>{"stdout.txt"});
}

}  // namespace
