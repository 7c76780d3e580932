// What a worker-thread job copies of the document when it is made: the datasets' inputs, not
// their results (possibly a large factorised matrix), so the job never reads the document
// while the GUI thread edits it.
#pragma once

#include "model/Project.h"
#include "model/mxArray.h"

// The elements, name and options of a dataset.
Dataset InputsOf(const Dataset& source);

// A project of the inputs of the listed datasets of the document (valid positions), at
// positions 0, 1, ... in the order listed, with the document's reference impedance.
Project JobOf(const Project& document, const mxIntArray& datasetIndices);
