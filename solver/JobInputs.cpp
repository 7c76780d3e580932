// The copies a job takes of the document's inputs.
#include "solver/JobInputs.h"

Dataset InputsOf(const Dataset& source) {
    Dataset d;
    d.nodes = source.nodes;
    d.wires = source.wires;
    d.generators = source.generators;
    d.loads = source.loads;
    d.networks = source.networks;
    d.name = source.name;
    d.options = source.options;
    d.incidentFields = source.incidentFields;
    d.fieldRequests = source.fieldRequests;
    d.exposure = source.exposure;
    return d;
}

Project JobOf(const Project& document, const mxIntArray& datasetIndices) {
    Project job;
    job.referenceImpedance = document.referenceImpedance;
    for (int32_t i = 0; i < datasetIndices.size; ++i)
        job.AppendDataset(InputsOf(document.DatasetAt(datasetIndices.At(i))));
    return job;
}
