// The batch runner's files as scripts meet them: every file option writing to standard output
// ("-"), to a FIFO and to a full device in place, and hostile inputs (counts that would size
// huge lists, endless and oversized files, too many datasets for the memory) refused with a
// clear message instead of ending the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BatchTestSupport.h"
#include "io/ProjectFile.h"
#include "io/ProjectTrailer.h"

namespace {

// A scratch folder of this test, removed with what it holds.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = ::testing::TempDir() + "orbelix_files_XXXXXX";
        if (::mkdtemp(&pattern[0])) path_ = pattern;
    }
    ~ScratchFolder() {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

// Each file option once with a file and once with "-": standard output then begins with
// exactly the file's bytes, and goes on with what the runner prints there anyway (the report).
TEST(BatchFiles, DashWritesEveryFileOptionToStandardOutput) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    struct Case {
        const char* name;
        std::string before, option, after;  // the command line around "OPTION FILE"
    };
    const std::vector<Case> cases = {
        {"project save", "--no-run", "--save", ""},
        {"project save after a run", "", "--save", ""},
        {"tagged geometry", "--no-run", "--export-geometry", ""},
        {"TORVALEN geometry", "--no-run", "--export-torvalen", ""},
        {"NEC-2 deck", "--no-run", "--export-nec", ""},
        {"pattern CSV", "", "--pattern-csv", ""},
        {"sweep CSV", "--sweep 290:310:3", "--csv", ""},
        {"sweep Touchstone", "--sweep 290:310:3", "--touchstone", ""},
        {"sweep with its project saved", "--sweep 290:310:3", "--save", "--json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "out.s1p";
        const Outcome toFile = RunBatch(c.before + " " + c.option + " " + file + " " + c.after);
        ASSERT_EQ(toFile.status, 0) << toFile.err;
        const std::string written = Slurp(file);
        ASSERT_FALSE(written.empty());
        const Outcome toStdout = RunBatch(c.before + " " + c.option + " - " + c.after);
        ASSERT_EQ(toStdout.status, 0) << toStdout.err;
        // The bytes, then the report the run prints anyway. A saved project's bytes are the
        // same document's; the sweep's log has its times, the files none.
        EXPECT_TRUE(toStdout.out.compare(0, written.size(), written) == 0)
            << toStdout.out.substr(0, 200);
        EXPECT_EQ(toStdout.out.substr(written.size()), toFile.out);
        std::remove(file.c_str());
    }
}

// A FIFO given as --csv receives the table and stays a FIFO; a full device fails the save with
// its reason and exit status 1, and stays the device.
TEST(BatchFiles, FifosAndDevicesAreWrittenInPlace) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string csv = dir / "table.csv", fifo = dir / "table.fifo";
    ASSERT_EQ(RunBatch("--sweep 290:310:3 --csv " + csv).status, 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::string received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const Outcome o = RunBatch("--sweep 290:310:3 --csv " + fifo);
    reader.join();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(received, Slurp(csv));
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // A node of the full device of our own where the system lets us make one, else the
    // system's (the io tests show first that such a path is written in place).
    std::string full = dir / "full";
    if (::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) full = "/dev/full";
    for (const char* option : {"--save", "--export-nec", "--pattern-csv"}) {
        SCOPED_TRACE(option);
        const Outcome refused = RunBatch(std::string(option) + " " + full);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(std::string("Cannot write file") +
                                   (std::string(option) == "--export-nec" ? "... " : " ") + full +
                                   ": No space left on device\n"),
                  std::string::npos)
            << refused.err;
        ASSERT_EQ(::lstat(full.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

// ---- hostile inputs ----

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Feeds a FIFO with a pattern over and over until its reader closes it (or 256 MB have gone),
// like an endless device behind a pipe. SIGPIPE is blocked on the feeding thread: the broken
// pipe is an EPIPE that ends the loop.
class EndlessFifo {
public:
    EndlessFifo(const std::string& path, std::string pattern) : path_(path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        thread_ = std::thread([this, pattern] { Feed(pattern); });
    }
    ~EndlessFifo() {
        stop_ = true;
        thread_.join();
    }

private:
    void Feed(std::string pattern) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        // Opening for writing without a reader fails with ENXIO: wait for the runner to open it.
        int fd = -1;
        while (fd < 0 && !stop_) {
            fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        while (pattern.size() < 65536) pattern += pattern;
        for (size_t sent = 0; sent < (size_t{256} << 20) && !stop_; sent += pattern.size())
            if (::write(fd, pattern.data(), pattern.size()) < 0) break;
        ::close(fd);
    }
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The saved sweep of the default dipole with the count or the list length of its stored
// definition (SWPD) replaced, its trailer's CRC made right again.
std::string StoredSweepWith(const std::string& saved, size_t field, uint32_t value) {
    std::string b = saved;
    const size_t tag = b.find("SWPD");
    EXPECT_NE(tag, std::string::npos);
    // Tag, dataset and length, then start and stop (binary64 each), the count, the list length.
    const size_t at = tag + 12 + 16 + field;
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i));
    const size_t magic = b.rfind(std::string(kTrailerMagic, sizeof kTrailerMagic));
    const uint32_t crc =
        Crc32(reinterpret_cast<const uint8_t*>(b.data()) + magic, b.size() - magic - 4);
    for (int i = 0; i < 4; ++i)
        b[b.size() - 4 + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
    return b;
}

// Every hostile input of one table ends in its refusal, with the status and the message the
// case names, never in an abort: counts read from a file that would size huge lists, endless
// and oversized inputs, more datasets than the memory holds. The table runs each input through
// the command lines that read it.
TEST(BatchFiles, HostileInputsAreRefusedWithAClearMessage) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string sweepFile = dir / "sweep.orbx";
    ASSERT_EQ(RunBatch("--sweep 290:310:3 --save " + sweepFile).status, 0);
    const std::string sweep = Slurp(sweepFile);
    constexpr size_t kCount = 0, kListed = 4;

    struct Case {
        std::string name;
        // Makes the input in the folder and returns its path (and, for a FIFO, its feeder).
        std::function<std::string(std::unique_ptr<EndlessFifo>& feeder)> make;
        std::vector<std::string> commands;  // each with {} for the input's path
        int status;
        std::string message;  // how stderr begins; {} stands for the input's path
    };
    auto file = [&](const std::string& name, const std::string& bytes) {
        return [&dir, name, bytes](std::unique_ptr<EndlessFifo>&) {
            WriteBytes(dir / name, bytes);
            return dir / name;
        };
    };
    auto fifo = [&](const std::string& name, const std::string& pattern) {
        return [&dir, name, pattern](std::unique_ptr<EndlessFifo>& feeder) {
            feeder = std::make_unique<EndlessFifo>(dir / name, pattern);
            return dir / name;
        };
    };
    auto device = [](const std::string& path) {
        return [path](std::unique_ptr<EndlessFifo>&) { return path; };
    };
    const std::vector<std::string> projectCommands = {"{} --sweep", "{} --no-run --export-nec -",
                                                      "{} --json"};
    const std::string invalid = "Invalid File Format!\n";
    const std::string tooLong =
        "Cannot open file... {}: the file holds more than 64.0 MB, more than a geometry text can "
        "hold.\n";
    const std::string noMemory =
        "orbelix-batch: Cannot open file... {}: not enough memory to open the project: its ";
    std::string manyDatasets = std::string("\x20\x4e\x00\x00", 4);  // 20000
    {
        const std::string plain = Slurp(dir / "sweep.orbx").substr(4, 267);
        for (int k = 0; k < 20000; ++k) manyDatasets += plain;
    }
    const std::vector<Case> cases = {
        {"stored sweep of 10^9 points",
         file("count.orbx", StoredSweepWith(sweep, kCount, 1000000000)), projectCommands, 3,
         invalid},
        {"stored sweep of 2^31 - 1 points",
         file("max.orbx", StoredSweepWith(sweep, kCount, 0x7FFFFFFF)), projectCommands, 3, invalid},
        {"stored sweep count with a NaN's upper half",
         file("nan.orbx", StoredSweepWith(sweep, kCount, 0x7FF80000)), projectCommands, 3, invalid},
        {"stored sweep count with an infinity's upper half",
         file("inf.orbx", StoredSweepWith(sweep, kCount, 0x7FF00000)), projectCommands, 3, invalid},
        {"stored sweep listing 100001 frequencies",
         file("listed.orbx", StoredSweepWith(sweep, kListed, 100001)), projectCommands, 3, invalid},
        {"/dev/zero as a project", device("/dev/zero"), projectCommands, 3, invalid},
        {"endless zeros through a FIFO as a project",
         fifo("zeros.fifo", std::string(1, '\0')),
         {"{} --no-run"},
         3,
         invalid},
        {"endless text through a FIFO as a project: 172034625 datasets announced",
         fifo("text.fifo", "A\n"),
         {"{} --no-run"},
         3,
         noMemory + "172034625 dataset(s) need"},
        {"a regular file announcing more than it holds",
         file("short.orbx", std::string(4096, '\1')),
         {"{} --no-run"},
         3,
         invalid},
        {"20000 datasets under a 1 GB address space",
         file("many.orbx", manyDatasets),
         {"ULIMIT {} --no-run"},
         3,
         noMemory + "20000 dataset(s) need"},
        {"/dev/zero as a NEC-2 deck", device("/dev/zero"), {"--import nec {}"}, 3, tooLong},
        {"/dev/zero as a TORVALEN text", device("/dev/zero"), {"--import torvalen {}"}, 3, tooLong},
        {"endless zeros through a FIFO as tagged geometry",
         fifo("geometry.fifo", "ND 1 0 0 0 0 0 0\n"),
         {"--import orbelix {}"},
         3,
         tooLong},
        {"a 65 MB NEC-2 deck",
         file("huge.nec", std::string(65 << 20, ' ')),
         {"--import nec {}"},
         3,
         tooLong},
    };
    auto fill = [](std::string text, const std::string& path) {
        for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}"))
            text.replace(at, 2, path);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& command : c.commands) {
            SCOPED_TRACE(command);
            const bool limited = command.rfind("ULIMIT ", 0) == 0;
            if (limited && kUnderAddressSanitizer) continue;  // no start under a limit there
            std::unique_ptr<EndlessFifo> feeder;
            const std::string input = c.make(feeder);
            std::string line = fill(command, input);
            Outcome o;
            if (limited)
                o = RunCommand("bash -c 'ulimit -v 1000000; exec " +
                               std::string(ORBELIX_BATCH_EXE) + " " + line.substr(7) + "'");
            else
                o = RunBatch(line);
            feeder.reset();
            if (input.rfind(dir / "", 0) == 0) std::remove(input.c_str());
            EXPECT_EQ(o.status, c.status) << o.err;
            EXPECT_EQ(o.err.rfind(fill(c.message, input), 0), 0u) << o.err;
            EXPECT_EQ(o.out, "");
        }
    }
}

}  // namespace
