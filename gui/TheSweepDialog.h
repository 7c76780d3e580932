// The Frequency Sweep dialog: a band preset, start, stop and point count or a list of frequencies,
// Z0, whether to keep every point's full patterns, and which datasets to sweep. OK reads the
// fields; a field that does not read is named in a message (through the prompter) and the
// dialog stays open.
#pragma once

#include <wx/dialog.h>

#include "gui/SweepForm.h"

class Prompter;
class wxCheckBox;
class wxChoice;
class wxRadioBox;
class wxTextCtrl;

class TheSweepDialog : public wxDialog {
public:
    TheSweepDialog(wxWindow* parent, const SweepFormText& initial, Prompter& prompter);

    // Reads the fields: true with definition set, or false after the message.
    bool Accept();

    // The band presets (model/BandPresets) beside start and stop: entry 0 leaves them as
    // typed, entry 1 + i sets them to the edges of band i.
    wxChoice* bandChoice = nullptr;
    void ChooseBand(int entry);
    wxTextCtrl* startText = nullptr;
    wxTextCtrl* stopText = nullptr;
    wxTextCtrl* countText = nullptr;
    wxTextCtrl* listText = nullptr;
    wxTextCtrl* z0Text = nullptr;
    wxCheckBox* keepPatternsBox = nullptr;
    wxRadioBox* scopeBox = nullptr;  // 0 the current dataset, 1 the marked datasets

    SweepDefinition definition;
    bool MarkedDatasets() const;

private:
    void OnOk(wxCommandEvent& event);

    Prompter& prompter_;
};
