// The modal dialog of the current dataset's incident field: its kind (none, a linear or a
// right- or left-hand elliptic plane wave, an elementary current) and its values. "OK" reads
// every entry (locale-free numbers) and checks the field as a run would; the first problem is
// reported and nothing is stored, otherwise the dataset's first incident field is replaced
// (kind "None" removes them all; fields after the first, set by a script, are kept).
#pragma once

#include <wx/dialog.h>

class Dataset;
class Prompter;
class wxChoice;
class wxTextCtrl;

class TheIncidentFieldDialog : public wxDialog {
public:
    static constexpr int kEntryCount = 15;
    TheIncidentFieldDialog(wxWindow* parent, Dataset& dataset, Prompter& prompter);

    // 0: none, 1 to 3: linear, right-hand and left-hand elliptic plane wave, 4: elementary
    // current.
    wxChoice* kindChoice = nullptr;
    // Theta, phi, polarisation, axial ratio, amplitude, theta count, phi count, theta step, phi
    // step; x, y, z, elevation, azimuth, moment.
    wxTextCtrl* entries[kEntryCount] = {};

private:
    void OnOk(wxCommandEvent& event);
    void OnKind(wxCommandEvent& event);
    void EnableEntries();

    Dataset& dataset_;
    Prompter& prompter_;

    wxDECLARE_EVENT_TABLE();
};
