// The core as a host links it: the shared library solves, and a contract stop inside it is an
// exception the host can catch, never the end of the host process.
#include <gtest/gtest.h>

#include "model/Project.h"
#include "model/mxContract.h"
#include "solver/Solve.h"

namespace {

TEST(SharedLibrary, SolvesTheDefaultDipole) {
    const Dataset d = MakeDefaultDipoleDataset();
    SolveControl control;
    control.threads = 2;
    const SolveResult r = Solve(InputOf(d, 50), control);
    ASSERT_EQ(r.status, SolveStatus::Completed) << r.error;
    // The default dipole's reference figure, 84.0493 + j43.1723 Ohm.
    EXPECT_NEAR(r.results.inputImpedance.At(0).re, 84.0493, 5e-4);
    EXPECT_NEAR(r.results.inputImpedance.At(0).im, 43.1723, 5e-4);
}

TEST(SharedLibrary, AContractStopThrowsEvenOutsideASolve) {
    mxIntArray a;
    a.Resize(2, 7);
    EXPECT_FALSE(mxContractBoundaryActive());
    EXPECT_THROW(a.At(2), mxContractError);
    EXPECT_EQ(a.At(1), 7);  // the array is untouched
}

}  // namespace
