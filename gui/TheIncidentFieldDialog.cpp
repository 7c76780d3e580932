#include "gui/TheIncidentFieldDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "gui/Prompter.h"
#include "model/Dataset.h"
#include "model/NumberText.h"
#include "solver/IncidentField.h"

namespace {

constexpr int kIdKind = 3001;

const char* const kKinds[] = {"None", "Linear plane wave", "Right-hand elliptic plane wave",
                              "Left-hand elliptic plane wave", "Elementary current"};

struct EntryRow {
    const char* label;
    const char* unit;
    bool planeWave;  // false: an elementary current's
    bool whole;      // a count
};
const EntryRow kRows[TheIncidentFieldDialog::kEntryCount] = {
    {"Theta :", "[deg]", true, false},
    {"Phi :", "[deg]", true, false},
    {"Polarisation :", "[deg]", true, false},
    {"Axial ratio :", "[]", true, false},
    {"Amplitude :", "[V/m]", true, false},
    {"Theta count :", "[]", true, true},
    {"Phi count :", "[]", true, true},
    {"Theta step :", "[deg]", true, false},
    {"Phi step :", "[deg]", true, false},
    {"X :", "[m]", false, false},
    {"Y :", "[m]", false, false},
    {"Z :", "[m]", false, false},
    {"Elevation :", "[deg]", false, false},
    {"Azimuth :", "[deg]", false, false},
    {"Moment :", "[A m]", false, false},
};

std::string Utf8(const wxString& s) {
    return std::string(s.utf8_str().data());
}

std::vector<double*> Values(IncidentField& f) {
    return {&f.theta, &f.phi,  &f.polarisation, &f.axialRatio, &f.amplitude,
            nullptr,  nullptr, &f.thetaStep,    &f.phiStep,    &f.x,
            &f.y,     &f.z,    &f.elevation,    &f.azimuth,    &f.moment};
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TheIncidentFieldDialog, wxDialog)
    EVT_BUTTON(wxID_OK, TheIncidentFieldDialog::OnOk)
    EVT_CHOICE(kIdKind, TheIncidentFieldDialog::OnKind)
wxEND_EVENT_TABLE()
    // clang-format on

    TheIncidentFieldDialog::TheIncidentFieldDialog(wxWindow* parent, Dataset& dataset,
                                                   Prompter& prompter)
    : wxDialog(parent, wxID_ANY, "Incident Field", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU),
      dataset_(dataset),
      prompter_(prompter) {
    IncidentField shown;
    if (!dataset.incidentFields.empty()) shown = dataset.incidentFields.front();
    auto* rows = new wxFlexGridSizer(3, 5, 5);
    rows->Add(new wxStaticText(this, wxID_ANY, "Excitation :"), 0,
              wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
    kindChoice = new wxChoice(this, kIdKind);
    for (const char* k : kKinds) kindChoice->Append(k);
    kindChoice->SetSelection(dataset.incidentFields.empty() ? 0 : static_cast<int>(shown.kind) + 1);
    rows->Add(kindChoice, 0, wxEXPAND);
    rows->Add(new wxStaticText(this, wxID_ANY, ""), 0);
    std::vector<double*> values = Values(shown);
    for (int i = 0; i < kEntryCount; ++i) {
        rows->Add(new wxStaticText(this, wxID_ANY, kRows[i].label), 0,
                  wxALIGN_RIGHT | wxALIGN_CENTRE_VERTICAL);
        const std::string text = i == 5   ? FormatC("%d", shown.thetaCount)
                                 : i == 6 ? FormatC("%d", shown.phiCount)
                                          : FormatC("%.15g", *values[static_cast<size_t>(i)]);
        entries[i] = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(text));
        rows->Add(entries[i], 0, wxEXPAND);
        rows->Add(new wxStaticText(this, wxID_ANY, kRows[i].unit), 0, wxALIGN_CENTRE_VERTICAL);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 5);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY,
                              "With an incident field the generators drive nothing: their gaps "
                              "stay closed."),
             0, wxALL, 5);
    box->Add(rows, 0, wxALL, 5);
    box->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    box->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizerAndFit(box);
    EnableEntries();
}

void TheIncidentFieldDialog::EnableEntries() {
    const int kind = kindChoice->GetSelection();
    for (int i = 0; i < kEntryCount; ++i) {
        const bool used = kind == 4 ? !kRows[i].planeWave
                                    : kind >= 1 && kRows[i].planeWave && (i != 3 || kind >= 2);
        entries[i]->Enable(used);
    }
}

void TheIncidentFieldDialog::OnKind(wxCommandEvent&) {
    EnableEntries();
}

void TheIncidentFieldDialog::OnOk(wxCommandEvent&) {
    const int kind = kindChoice->GetSelection();
    if (kind <= 0) {
        dataset_.incidentFields.clear();
        EndModal(wxID_OK);
        return;
    }
    IncidentField f;
    f.kind = static_cast<IncidentKind>(kind - 1);
    std::vector<double*> values = Values(f);
    for (int i = 0; i < kEntryCount; ++i) {
        if (!entries[i]->IsEnabled()) continue;
        const std::string text = Utf8(entries[i]->GetValue());
        bool ok = false;
        if (kRows[i].whole) {
            long n = 0;
            ok = ParseIntExact(text, n) && n >= 1 && n <= 100000;
            (i == 5 ? f.thetaCount : f.phiCount) = static_cast<int32_t>(n);
        } else {
            ok = ParseDoubleExact(text, *values[static_cast<size_t>(i)]);
        }
        if (!ok) {
            std::string label = kRows[i].label;
            label = label.substr(0, label.find(" :"));
            prompter_.Message(
                this,
                wxString::FromUTF8(FormatC("%s: '%s' is not a %s.", label.c_str(), text.c_str(),
                                           kRows[i].whole ? "count from 1 to 100000" : "number")),
                kProgramCaption, wxOK | wxICON_INFORMATION);
            return;
        }
    }
    std::vector<IncidentField> fields = dataset_.incidentFields;
    if (fields.empty())
        fields.push_back(f);
    else
        fields.front() = f;
    const std::string problem = CheckIncidentFields(fields, dataset_.options);
    if (!problem.empty()) {
        prompter_.Message(this, wxString::FromUTF8(problem.substr(0, problem.find('\n'))),
                          kProgramCaption, wxOK | wxICON_INFORMATION);
        return;
    }
    dataset_.incidentFields = std::move(fields);
    EndModal(wxID_OK);
}
