// The batch runner's files as scripts meet them: every file option writing to standard output
// ("-"), to a FIFO and to a full device in place, and hostile inputs (counts that would size
// huge lists, endless and oversized files, too many datasets for the memory) refused with a
// clear message instead of ending the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BatchTestSupport.h"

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

}  // namespace
