// The open document: the datasets, the viewing options and the reference impedance.
#pragma once

#include <utility>

#include "model/Dataset.h"
#include "model/ViewingOptions.h"

class Project {
public:
    mxDatasetArray datasets;
    ViewingOptions viewingOptions;
    double referenceImpedance = 0.0;  // ohms; 50 after ResetToNew
    // Chunks of the file's extension trailer that belong to the whole document and that this
    // program does not interpret; written back unchanged.
    std::vector<ExtensionChunk> extensionChunks;

    // The default document: one dataset "Dataset" holding a centre-fed half-wave dipole at
    // 300 MHz. Viewing options are left as they are.
    void ResetToNew();

    Dataset& DatasetAt(int32_t k) { return datasets.At(k); }
    const Dataset& DatasetAt(int32_t k) const { return datasets.At(k); }
    int32_t DatasetCount() const { return datasets.size; }
    void AppendDataset(const Dataset& dataset) { datasets.Append(dataset); }
    void RemoveDataset(int32_t k) { datasets.Remove(k); }
    void ReplaceDatasets(const mxDatasetArray& list) { datasets = list; }
    // Takes the list over without copying a dataset (the reader's freshly read list).
    void ReplaceDatasets(mxDatasetArray&& list) { datasets = std::move(list); }
    void ClearDatasets() { datasets = mxDatasetArray(); }
};

// The dataset of the default document (a default dataset with the dipole's elements).
Dataset MakeDefaultDipoleDataset();
