// The modal dialog of the ten simulation options of one dataset. "OK" checks all ten entries
// first; the first invalid one is reported and nothing is stored, otherwise the options are
// stored together with the values derived from them.
#pragma once

#include <wx/dialog.h>

#include "gui/SimulationOptionsText.h"

class Dataset;
class Prompter;
class wxTextCtrl;

class TheDatasetSimulationOptionsDialog : public wxDialog {
public:
    TheDatasetSimulationOptionsDialog(wxWindow* parent, Dataset& dataset, Prompter& prompter);

    wxTextCtrl* entries[kOptionRowCount] = {};

private:
    void OnOk(wxCommandEvent& event);
    void OnDefault(wxCommandEvent& event);

    Dataset& dataset_;
    Prompter& prompter_;
    wxString strings_[kOptionRowCount];

    wxDECLARE_EVENT_TABLE();
};
