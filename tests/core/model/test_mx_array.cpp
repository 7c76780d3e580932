// The checked arrays: growth rules, the operations the stages build on, and the fatal stop.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/Dataset.h"
#include "model/Project.h"
#include "model/mxArray.h"

namespace {

// Wraps a braced list so that a test can call a method on a temporary array. The list constructor
// leaves ten spare places: three values give a capacity of 13.
mxIntArray Ints(std::initializer_list<int32_t> v) { return mxIntArray(v); }

// Copies the first size elements, not the whole capacity, so that one comparison checks both the
// length and the contents. It reads the block directly, without the range check of At.
std::vector<double> Values(const mxDoubleArray& a) {
    return std::vector<double>(a.data, a.data + a.size);
}
std::vector<int32_t> Values(const mxIntArray& a) {
    return std::vector<int32_t>(a.data, a.data + a.size);
}

TEST(mxArrayBase, ConstructionStartsEmptyWithoutABlock) {
    mxDoubleArray a;
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.data, nullptr);
}

TEST(mxArrayBase, SetSizeGrowthRule) {
    mxIntArray a;
    a.SetSize(5);
    EXPECT_EQ(a.capacity, 15);  // n + 10
    // Values from 100 up cannot be mistaken for a zeroed element or for a bare index when survival
    // is checked below.
    for (int i = 0; i < 5; ++i) a.At(i) = 100 + i;

    struct Case {
        const char* name;
        int32_t n;
        bool reallocates;
        int32_t capacityAfter;
    };
    // Starting each time from size 5, capacity 15: n <= capacity - 2 = 13 stays in the block.
    const std::vector<Case> cases = {
        {"shrink to 0 keeps the block", 0, false, 15},
        {"shrink keeps the block", 3, false, 15},
        {"capacity - 2 keeps the block", 13, false, 15},
        {"capacity - 1 reallocates to n + 10", 14, true, 24},
        {"beyond the capacity", 40, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mxIntArray b = a;  // copy: capacity 15 again
        // The copy already has size 5, and 5 <= 13, so this call must leave its block alone.
        b.SetSize(5);
        ASSERT_EQ(b.capacity, 15);
        // Comparing addresses shows whether the block itself was replaced. For n = 14 it has to
        // be, although 14 elements would fit in 15 places: 14 > 13, and the new capacity is 14 +
        // 10 = 24.
        const int32_t* before = b.data;
        b.SetSize(c.n);
        EXPECT_EQ(b.size, c.n);
        EXPECT_EQ(b.capacity, c.capacityAfter);
        EXPECT_EQ(b.data != before, c.reallocates);
        // The first min(old size, n) elements survive.
        for (int32_t i = 0; i < std::min(5, c.n); ++i) EXPECT_EQ(b.At(i), 100 + i);
    }
}

TEST(mxArrayBase, SetSizeZeroThenRegrowKeepsTheOldContents) {
    mxIntArray a = Ints({1, 2, 3});
    const int32_t capacity = a.capacity;
    // Size 0 moves only the end of the array. The block is neither freed nor cleared, so a caller
    // that regrows within the capacity sees old values and must write zeros itself if it needs
    // them.
    a.SetSize(0);
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(a.capacity, capacity);
    EXPECT_NE(a.data, nullptr);
    a.SetSize(3);  // no reallocation: the block still holds what it held
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 2, 3}));
}

TEST(mxArrayBase, AppendGrowthRule) {
    mxDoubleArray a;
    a.Append(1.5);
    EXPECT_EQ(a.size, 1);
    EXPECT_EQ(a.capacity, 11);  // empty array: size + 11
    // Reallocation happens when size > capacity - 3, i.e. at size 9 with capacity 11.
    for (int i = 1; i < 9; ++i) a.Append(i);
    EXPECT_EQ(a.size, 9);
    EXPECT_EQ(a.capacity, 11);
    // The previous append began at size 8, not above 11 - 3 = 8, and kept the block. This one
    // begins at size 9 and moves the elements first.
    a.Append(9);
    EXPECT_EQ(a.size, 10);
    EXPECT_EQ(a.capacity, 20);  // 9 + 11
    EXPECT_EQ(a.At(0), 1.5);
    EXPECT_EQ(a.At(9), 9);
    // An element of the array itself can be appended across a reallocation.
    mxDoubleArray b(2.5);
    // The block is replaced three times on the way, at sizes 9, 18 and 27 (capacities 20, 29 and
    // 38). Each time the appended value comes from the block being replaced, so it has to be read
    // before that block is given up.
    for (int i = 0; i < 30; ++i) b.Append(b.At(0));
    EXPECT_EQ(b.size, 31);
    EXPECT_EQ(b.At(30), 2.5);
}

TEST(mxArrayBase, AppendAllConcatAndTimes) {
    mxIntArray a = Ints({1, 2, 3});
    ASSERT_EQ(a.capacity, 13);
    mxIntArray big;
    big.MakeRange(10, 19, 1);
    a.AppendAll(big);  // 3 + 10 > 13 - 2: capacity becomes 3 + 10 + 10
    EXPECT_EQ(a.size, 13);
    EXPECT_EQ(a.capacity, 23);
    EXPECT_EQ(a.At(3), 10);
    EXPECT_EQ(a.At(12), 19);
    // 13 + 13 = 26 exceeds 23 - 2, so the source moves to a new block during its own append. The
    // number of elements to copy must be the 13 from before the call, not the growing size.
    a.AppendAll(a);  // itself
    EXPECT_EQ(a.size, 26);
    EXPECT_EQ(a.At(25), 19);

    const mxIntArray c = mxIntArray::Concat(Ints({1, 2}), Ints({3}));
    EXPECT_EQ(Values(c), (std::vector<int32_t>{1, 2, 3}));

    const mxIntArray t = Ints({4, 5}).Times(3);
    EXPECT_EQ(Values(t), (std::vector<int32_t>{4, 5, 4, 5, 4, 5}));
    // The operator gives the same repetition as Times, but stops with a contract text of its own,
    // as the death test below shows.
    EXPECT_EQ(Values(Ints({7}) * 4), (std::vector<int32_t>{7, 7, 7, 7}));
    EXPECT_EQ(Values(Ints({4, 5}).Times(1)), (std::vector<int32_t>{4, 5}));
}

TEST(mxArrayBase, MakeRange) {
    struct Case {
        const char* name;
        double start, end, step;
        int32_t count;
        double first, last;
    };
    const std::vector<Case> cases = {
        {"3D ring of step 5", 0, 355, 5, 72, 0, 355},
        {"descending", 175, 5, -5, 35, 175, 5},
        {"step not dividing the span is truncated", 0, 180, 7, 26, 0, 175},
        {"single element", 3, 3, 1, 1, 3, 3},
        {"empty: end one step before start", 0, -1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mxDoubleArray a;
        // The count is (end - start) / step cut to a whole number, plus 1. For 0 to 180 by 7 that
        // is 25 + 1 = 26, so the last element is 175 and the end is not reached. For 0 to -1 by 1
        // it is -1 + 1 = 0.
        a.MakeRange(c.start, c.end, c.step);
        ASSERT_EQ(a.size, c.count);
        if (c.count > 0) {
            EXPECT_EQ(a.At(0), c.first);
            EXPECT_EQ(a.At(c.count - 1), c.last);
            // The starts, steps and products here are whole numbers, exact in a double, so plain
            // equality is enough.
            for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(a.At(i), c.start + c.step * i);
        }
    }
    // Integers use integer division: (10 - 1) / 4 + 1 = 3 elements.
    mxIntArray i;
    i.MakeRange(1, 10, 4);
    EXPECT_EQ(Values(i), (std::vector<int32_t>{1, 5, 9}));
    // A range that fits the block reuses it; a longer one reallocates to count + 10.
    mxDoubleArray r;
    r.MakeRange(0, 9, 1);
    EXPECT_EQ(r.capacity, 20);
    r.MakeRange(0, 4, 1);
    EXPECT_EQ(r.capacity, 20);
    r.MakeRange(0, 29, 1);
    EXPECT_EQ(r.capacity, 40);
}

TEST(mxArrayBase, RemoveGetPartSumMaxFillDivide) {
    mxIntArray a = Ints({1, 2, 3, 4, 5});
    const int32_t capacity = a.capacity;
    a.Remove(1);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 3, 4, 5}));
    EXPECT_EQ(a.capacity, capacity);
    // Index 3 is now the last of four elements, the case in which nothing has to move down.
    a.Remove(3);
    EXPECT_EQ(Values(a), (std::vector<int32_t>{1, 3, 4}));

    const mxIntArray s = Ints({10, 11, 12, 13, 14});
    // Both bounds are inclusive, so 1 to 3 gives three elements.
    EXPECT_EQ(Values(s.GetPart(1, 3)), (std::vector<int32_t>{11, 12, 13}));
    EXPECT_EQ(Values(s.GetPart(4, 4)), (std::vector<int32_t>{14}));
    // An end one below the start gives an empty part, but both indices must still lie inside the
    // array.
    EXPECT_EQ(s.GetPart(3, 2).size, 0);

    // Sums of odd and even lengths (the remainder after the paired partial sums).
    EXPECT_EQ(Ints({7}).Sum(), 7);
    EXPECT_EQ(Ints({1, 2, 3, 4}).Sum(), 10);
    EXPECT_EQ(Ints({1, 2, 3, 4, 5}).Sum(), 15);
    const mxComplexArray z = {mxComplex(1, 2), mxComplex(3, -1), mxComplex(0.5, 0.5)};
    EXPECT_EQ(z.Sum(), mxComplex(4.5, 1.5));

    const mxDoubleArray d = {-3.0, 7.5, 2.0, 7.25};
    EXPECT_EQ(d.Max(), 7.5);
    // With negative values only, a maximum that started from zero would give 0 here.
    EXPECT_EQ(mxDoubleArray{-4.0}.Max(), -4.0);

    mxDoubleArray f = {1.0, 2.0, 3.0};
    // The first argument is a count from the start, not an index, so the third element keeps its
    // value.
    f.Fill(2, 9.0);
    EXPECT_EQ(Values(f), (std::vector<double>{9.0, 9.0, 3.0}));
    f /= 4.0;
    EXPECT_EQ(Values(f), (std::vector<double>{2.25, 2.25, 0.75}));
}

TEST(mxArrayBase, CopiesGetSizePlusTenAndAreIndependent) {
    mxDoubleArray a;
    a.SetSize(40);
    // Shrinking leaves the capacity at 50, far from the 3 + 10 = 13 that a fresh block for three
    // elements would get. Without this gap the copies below could not show which rule they follow.
    a.SetSize(3);
    a.Fill(3, 1.0);
    ASSERT_EQ(a.capacity, 50);
    mxDoubleArray b(a);
    EXPECT_EQ(b.size, 3);
    EXPECT_EQ(b.capacity, 13);
    EXPECT_NE(b.data, a.data);
    b.At(0) = 2.0;
    EXPECT_EQ(a.At(0), 1.0);
    mxDoubleArray c;
    // Assignment sizes the block like the copy constructor does. Only CopyKeepingCapacity carries
    // the source's 50 over.
    c = a;
    EXPECT_EQ(c.capacity, 13);
    EXPECT_EQ(Values(c), Values(a));
    mxDoubleArray keep;
    keep.CopyKeepingCapacity(a);
    EXPECT_EQ(keep.capacity, 50);
    EXPECT_EQ(Values(keep), Values(a));
}

TEST(mxArrayBase, SingleValueAndFloatConstructors) {
    const mxDoubleArray one(2.5);
    EXPECT_EQ(one.size, 1);
    EXPECT_EQ(one.capacity, 11);
    EXPECT_EQ(one.At(0), 2.5);

    // The first argument is the number of values that follow. They are passed as doubles and
    // stored rounded to single precision, hence the comparison with float constants.
    const mxFloatArray f(3, 0.1, 1.0 / 3.0, 2.0);
    EXPECT_EQ(f.size, 3);
    EXPECT_EQ(f.capacity, 13);
    EXPECT_EQ(f.At(0), 0.1f);
    EXPECT_EQ(f.At(1), 1.0f / 3.0f);
    EXPECT_EQ(f.At(2), 2.0f);
}

TEST(mxArrayBase, FreshElementsOfRecordsAreZero) {
    mxComplexArray z;
    z.SetSize(4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(z.At(i), mxComplex(0, 0));
    mxNodeArray n;
    n.SetSize(2);
    EXPECT_EQ(n.At(1).x, 0.0);
    EXPECT_FALSE(n.At(1).zInWavelengths);
    mxLoadArray l;
    l.SetSize(1);
    EXPECT_EQ(l.At(0).wire, 0);
    EXPECT_EQ(l.At(0).capacitance, 0.0);
}

TEST(mxArrayBase, MxAllocReplacesTheBlockOnly) {
    mxIntArray a = Ints({1, 2, 3});
    // Size and capacity go on describing the old block: they say 3 and 13 while 100 places were
    // requested. The test therefore reads no element after this call.
    a.mx_alloc(100);
    EXPECT_EQ(a.size, 3);
    EXPECT_EQ(a.capacity, 13);
    a.mx_alloc(0);
    EXPECT_EQ(a.data, nullptr);
}

// Every broken contract ends the process with status 1 and exactly this text on stderr.
TEST(mxArrayBaseDeathTest, BrokenContractsStopTheProgram) {
    // In this style each death check starts the test program again and runs this test up to the
    // matching check, instead of carrying on from a bare fork. The table is thus rebuilt in every
    // child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        // The call is stored, not made, so that the contract breaks only inside the child process
        // and not while the table is built.
        std::function<void()> action;
        const char* contract;
    };
    // Several rows sit just past a limit. GetPart(0, 3) on three elements fails because its end is
    // inclusive, and MakeRange(0, -10, 1) gives a count of -10 + 1 = -9, whereas a count of 0 is
    // allowed.
    const std::vector<Case> cases = {
        {"At(-1)", [] { Ints({1, 2}).At(-1); }, "mxArrayBase::At : k>=0 & k<size"},
        {"At(size)", [] { Ints({1, 2}).At(2); }, "mxArrayBase::At : k>=0 & k<size"},
        {"At on an empty array", [] { mxDoubleArray().At(0); },
         "mxArrayBase::At : k>=0 & k<size"},
        {"element of a shrunk array", [] {
             // The block still holds the 2 at index 1, but At checks against the size and not
             // against the capacity.
             mxIntArray a = Ints({1, 2, 3});
             a.SetSize(1);
             a.At(1);
         },
         "mxArrayBase::At : k>=0 & k<size"},
        {"Remove(size)", [] { Ints({1, 2}).Remove(2); }, "mxArrayBase::Remove : k>=0 & k<size"},
        {"Times(0)", [] { Ints({1}).Times(0); }, "mxArrayBase::Times : k>0"},
        {"operator* by 0", [] { (void)(Ints({1}) * 0); }, "mxArrayBase::operator* : k>0"},
        {"Sum of an empty array", [] { mxIntArray().Sum(); }, "mxArrayBase::Sum : size>0"},
        {"Max of an empty array", [] { mxDoubleArray().Max(); }, "mxArrayBase::Max : size>0"},
        {"GetPart(0, size)", [] { Ints({1, 2, 3}).GetPart(0, 3); },
         "mxArrayBase::GetPart : k>=0 & k<size & l>=0 & l<size"},
        {"SetSize(-1)", [] { mxIntArray().SetSize(-1); }, "mxArrayBase::SetSize : n>=0"},
        {"mx_alloc(-1)", [] { mxIntArray().mx_alloc(-1); }, "mx_alloc : size>=0"},
        {"MakeRange with a negative count", [] { mxDoubleArray().MakeRange(0, -10, 1); },
         "mxArrayBase::MakeRange : sz>=0"},
        {"mxFloatArray of 0 values", [] { mxFloatArray f(0); },
         "mxFloatArray::mxFloatArray(...) : sz>0"},
        {"dataset out of range", [] {
             // A new project has no dataset at index 1. The stop carries the text of the array's
             // own check.
             Project p;
             p.ResetToNew();
             p.DatasetAt(1);
         },
         "mxArrayBase::At : k>=0 & k<size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Anchored and with every regex metacharacter of the contract escaped: the text must
        // be exactly the two lines, with no newline after the contract.
        std::string pattern = "^Something went wrong\\.\\.\\.\n";
        // For example, "operator* : k>0" becomes "operator\* : k>0"; unescaped, the star would
        // repeat the r before it.
        for (const char* p = c.contract; *p; ++p) {
            if (std::string("\\^$.|?*+()[]{}").find(*p) != std::string::npos) pattern += '\\';
            pattern += *p;
        }
        pattern += "$";
        // The action must end the child with status 1. The parent process lives on and takes the
        // next case.
        EXPECT_EXIT(c.action(), ::testing::ExitedWithCode(1), pattern);
    }
}

}  // namespace
