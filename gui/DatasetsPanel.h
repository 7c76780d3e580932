// The datasets panel: the list of the document's datasets with their batch-run marks, and the
// Add, Remove, Rename, All and None buttons. The selected item is always the frame's current
// dataset; the marks live only in the list.
#pragma once

#include <wx/panel.h>

#include <vector>

#include "model/mxArray.h"

class TheFrame;
class wxCheckListBox;

class DatasetsPanel : public wxPanel {
public:
    explicit DatasetsPanel(TheFrame& frame);

    // All names in document order, none marked, item 0 selected.
    void Rebuild();
    // After an undo or a redo: the marks and the selected dataset as they were.
    void ShowMarksAndCurrent(const std::vector<bool>& marks, int current);
    // Indices of the marked items, in list order.
    mxIntArray MarkedDatasets() const;
    // While a simulation runs: Add, Remove and Rename are disabled (selection and marks stay).
    void LockEditing(bool locked);

    wxCheckListBox* list = nullptr;

private:
    void OnSelect(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnAll(wxCommandEvent& event);
    void OnNone(wxCommandEvent& event);

    // The panels, the results window and the view after the current dataset changed.
    void ShowCurrentDataset();

    TheFrame& frame_;

    wxDECLARE_EVENT_TABLE();
};
