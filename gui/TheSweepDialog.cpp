#include "gui/TheSweepDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/Prompter.h"
#include "model/BandPresets.h"
#include "model/NumberText.h"

namespace {

std::string Utf8(const wxString& s) {
    return std::string(s.utf8_str().data());
}

}  // namespace

TheSweepDialog::TheSweepDialog(wxWindow* parent, const SweepFormText& initial, Prompter& prompter)
    : wxDialog(parent, wxID_ANY, "Frequency Sweep", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      prompter_(prompter) {
    auto* grid = new wxFlexGridSizer(2, 5, 8);
    grid->AddGrowableCol(1);
    auto field = [&](const char* label, const std::string& value) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(value));
        grid->Add(text, 1, wxEXPAND);
        return text;
    };
    grid->Add(new wxStaticText(this, wxID_ANY, "Band:"), 0, wxALIGN_CENTER_VERTICAL);
    bandChoice = new wxChoice(this, wxID_ANY);
    bandChoice->Append("(start and stop as typed)");
    for (const BandPreset& b : BandPresets())
        bandChoice->Append(wxString::FromUTF8(BandPresetLabel(b)));
    bandChoice->SetSelection(0);
    bandChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { ChooseBand(e.GetSelection()); });
    grid->Add(bandChoice, 1, wxEXPAND);
    startText = field("Start (MHz):", initial.start);
    stopText = field("Stop (MHz):", initial.stop);
    countText = field("Points:", initial.count);
    listText = field("Or the frequencies (MHz, comma-separated):", initial.list);
    z0Text = field("Reference impedance Z0 (ohm):", initial.z0);

    keepPatternsBox = new wxCheckBox(this, wxID_ANY, "Keep the full pattern of every frequency");
    keepPatternsBox->SetValue(initial.keepPatterns);
    const wxString scopes[2] = {"Current dataset", "Marked datasets"};
    scopeBox = new wxRadioBox(this, wxID_ANY, "Sweep", wxDefaultPosition, wxDefaultSize, 2, scopes,
                              1, wxRA_SPECIFY_ROWS);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 0, wxEXPAND | wxALL, 10);
    box->Add(keepPatternsBox, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    box->Add(scopeBox, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(box);
    SetMinSize(GetSize());
    Bind(wxEVT_BUTTON, &TheSweepDialog::OnOk, this, wxID_OK);
    CentreOnParent();
}

void TheSweepDialog::ChooseBand(int entry) {
    const std::vector<BandPreset>& bands = BandPresets();
    if (entry < 1 || entry > static_cast<int>(bands.size())) return;
    const BandPreset& b = bands[static_cast<size_t>(entry - 1)];
    bandChoice->SetSelection(entry);
    startText->ChangeValue(wxString::FromUTF8(FormatC("%.10g", b.startMHz)));
    stopText->ChangeValue(wxString::FromUTF8(FormatC("%.10g", b.stopMHz)));
    // A list of frequencies would replace the band's range.
    listText->ChangeValue("");
}

bool TheSweepDialog::MarkedDatasets() const {
    return scopeBox->GetSelection() == 1;
}

bool TheSweepDialog::Accept() {
    SweepFormText form;
    form.start = Utf8(startText->GetValue());
    form.stop = Utf8(stopText->GetValue());
    form.count = Utf8(countText->GetValue());
    form.list = Utf8(listText->GetValue());
    form.z0 = Utf8(z0Text->GetValue());
    form.keepPatterns = keepPatternsBox->GetValue();
    const SweepFormReading r = ReadSweepForm(form);
    if (!r.ok) {
        prompter_.Message(this, wxString::FromUTF8(r.message), "Frequency Sweep",
                          wxOK | wxICON_ERROR);
        return false;
    }
    definition = r.definition;
    return true;
}

void TheSweepDialog::OnOk(wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
}
