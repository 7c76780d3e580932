// What a job on a worker thread copies of the document when it is made: the datasets' inputs
// (elements, name, options), not their results (possibly a large factorised matrix), so that
// the job never reads the document while its host edits it.
#pragma once

#include "model/Project.h"
#include "model/mxArray.h"

// The elements, name and options of a dataset.
Dataset InputsOf(const Dataset& source);

// A project of the inputs of the listed datasets of the document (valid positions), at
// positions 0, 1, ... in the order listed, with the document's reference impedance.
Project JobOf(const Project& document, const mxIntArray& datasetIndices);
