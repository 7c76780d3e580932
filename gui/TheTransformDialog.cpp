#include "gui/TheTransformDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <string>
#include <utility>

#include "gui/Prompter.h"
#include "model/GroundPresets.h"
#include "model/NumberText.h"

namespace {

std::string Utf8(const wxString& s) {
    return std::string(s.utf8_str().data());
}

// The field's number, or false after a message naming it.
bool ReadNumber(wxWindow* parent, Prompter& prompter, const wxString& caption, wxTextCtrl* field,
                const char* name, double& value) {
    if (ParseDoubleExact(Utf8(field->GetValue()), value) && std::isfinite(value)) return true;
    prompter.Message(parent, wxString::FromUTF8(std::string("Invalid ") + name + "!"), caption,
                     wxOK | wxICON_INFORMATION);
    field->SetFocus();
    return false;
}

constexpr const char* kTransformCaption = "Transform";
constexpr const char* kHeightCaption = "Height Above Ground";

}  // namespace

TheTransformDialog::TheTransformDialog(wxWindow* parent, const Dataset& dataset,
                                       std::vector<int> selectedWires, Prompter& prompter)
    : wxDialog(parent, wxID_ANY, kTransformCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      dataset_(dataset),
      selectedWires_(std::move(selectedWires)),
      prompter_(prompter) {
    const wxString scopes[2] = {
        wxString::FromUTF8(FormatC("Selected wires (%d)", static_cast<int>(selectedWires_.size()))),
        "Whole dataset"};
    scopeBox = new wxRadioBox(this, wxID_ANY, "Apply to", wxDefaultPosition, wxDefaultSize, 2,
                              scopes, 1, wxRA_SPECIFY_ROWS);
    scopeBox->SetSelection(selectedWires_.empty() ? 1 : 0);
    scopeBox->Enable(0, !selectedWires_.empty());

    auto* grid = new wxFlexGridSizer(4, 5, 8);
    auto row = [&](const char* label, wxTextCtrl** fields, const char* initial) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        for (int i = 0; i < 3; ++i) {
            fields[i] = new wxTextCtrl(this, wxID_ANY, initial, wxDefaultPosition, wxSize(80, -1));
            grid->Add(fields[i], 1, wxEXPAND);
        }
    };
    grid->Add(new wxStaticText(this, wxID_ANY, ""));
    for (const char* axis : {"x", "y", "z"})
        grid->Add(new wxStaticText(this, wxID_ANY, axis), 0, wxALIGN_CENTER_HORIZONTAL);
    row("Move by (m):", shiftText, "0");
    row("Rotate about (deg):", rotateText, "0");
    grid->Add(new wxStaticText(this, wxID_ANY, "Scale by:"), 0, wxALIGN_CENTER_VERTICAL);
    scaleText = new wxTextCtrl(this, wxID_ANY, "1");
    grid->Add(scaleText, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, ""));
    grid->Add(new wxStaticText(this, wxID_ANY, ""));
    grid->Add(new wxStaticText(this, wxID_ANY, "Copies:"), 0, wxALIGN_CENTER_VERTICAL);
    copiesText = new wxTextCtrl(this, wxID_ANY, "0");
    copiesText->SetToolTip(
        "0 moves the wires. N > 0 keeps them and adds N copies, each transformed from the one "
        "before (copies carry no generators or loads)");
    grid->Add(copiesText, 1, wxEXPAND);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(scopeBox, 0, wxEXPAND | wxALL, 10);
    box->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    box->Add(new wxStaticText(this, wxID_ANY,
                              "Each step scales about the origin, rotates about x, then y, then "
                              "z, then moves."),
             0, wxALL, 10);
    box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(box);
    Bind(wxEVT_BUTTON, &TheTransformDialog::OnOk, this, wxID_OK);
    CentreOnParent();
}

bool TheTransformDialog::Accept() {
    TransformRequest r;
    const char* axes[3] = {"x", "y", "z"};
    double shift[3], rotate[3];
    for (int i = 0; i < 3; ++i) {
        const std::string moveName = std::string("move along ") + axes[i];
        const std::string rotateName = std::string("rotation about ") + axes[i];
        if (!ReadNumber(this, prompter_, kTransformCaption, shiftText[i], moveName.c_str(),
                        shift[i]) ||
            !ReadNumber(this, prompter_, kTransformCaption, rotateText[i], rotateName.c_str(),
                        rotate[i]))
            return false;
    }
    r.step.shift = {shift[0], shift[1], shift[2]};
    r.step.rotateXDeg = rotate[0];
    r.step.rotateYDeg = rotate[1];
    r.step.rotateZDeg = rotate[2];
    if (!ReadNumber(this, prompter_, kTransformCaption, scaleText, "scale factor", r.step.scale))
        return false;
    long copies = 0;
    if (!ParseIntExact(Utf8(copiesText->GetValue()), copies) || copies < 0 ||
        copies > kMaxTransformCopies) {
        prompter_.Message(this,
                          wxString::FromUTF8(FormatC(
                              "Invalid number of copies!\nEnter a whole number from 0 to %d.",
                              kMaxTransformCopies)),
                          kTransformCaption, wxOK | wxICON_INFORMATION);
        return false;
    }
    r.copies = static_cast<int>(copies);
    if (scopeBox->GetSelection() == 0) r.wires = selectedWires_;
    // Tried on a copy: a refusal leaves the document as it is and the dialog open.
    Dataset trial = dataset_;
    const TransformResult result = ApplyTransform(trial, r);
    if (!result.ok) {
        prompter_.Message(this, wxString::FromUTF8(result.message), kTransformCaption,
                          wxOK | wxICON_INFORMATION);
        return false;
    }
    request = r;
    return true;
}

void TheTransformDialog::OnOk(wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
}

TheHeightDialog::TheHeightDialog(wxWindow* parent, const Dataset& dataset, Prompter& prompter)
    : wxDialog(parent, wxID_ANY, kHeightCaption, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      dataset_(dataset),
      prompter_(prompter) {
    double lowest = 0;
    if (!LowestPoint(dataset, lowest) || lowest < 0) lowest = 0;
    auto* grid = new wxFlexGridSizer(2, 5, 8);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Height of the lowest point (m):"), 0,
              wxALIGN_CENTER_VERTICAL);
    heightText = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(FormatC("%g", lowest)));
    grid->Add(heightText, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Ground:"), 0, wxALIGN_CENTER_VERTICAL);
    groundChoice = new wxChoice(this, wxID_ANY);
    groundChoice->Append("Keep the dataset's ground");
    groundChoice->Append("No ground (free space)");
    groundChoice->Append("Perfect ground");
    for (const GroundPreset& p : kGroundPresets)
        groundChoice->Append(wxString::FromUTF8(FormatC("%s (\xCE\xB5r %g, \xCF\x83 %g S/m)",
                                                        p.label, p.permittivity, p.conductivity)));
    groundChoice->SetSelection(0);
    grid->Add(groundChoice, 1, wxEXPAND);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(new wxStaticText(this, wxID_ANY,
                              "The whole antenna moves up or down so that its lowest point lies "
                              "at this height above the ground plane z = 0."),
             0, wxALL, 10);
    box->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    box->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(box);
    Bind(wxEVT_BUTTON, &TheHeightDialog::OnOk, this, wxID_OK);
    CentreOnParent();
}

bool TheHeightDialog::Accept() {
    double h = 0;
    if (!ReadNumber(this, prompter_, kHeightCaption, heightText, "height above ground", h))
        return false;
    Dataset trial = dataset_;
    const TransformResult result = SetHeightAboveGround(trial, h);
    if (!result.ok) {
        prompter_.Message(this, wxString::FromUTF8(result.message), kHeightCaption,
                          wxOK | wxICON_INFORMATION);
        return false;
    }
    heightMetres = h;
    const int choice = groundChoice->GetSelection();
    presetIndex = -1;
    if (choice <= 0)
        ground = HeightGround::Keep;
    else if (choice == 1)
        ground = HeightGround::None;
    else if (choice == 2)
        ground = HeightGround::Perfect;
    else {
        ground = HeightGround::Preset;
        presetIndex = choice - 3;
    }
    return true;
}

SimulationOptions TheHeightDialog::WithChosenGround(const SimulationOptions& options) const {
    SimulationOptions o = options;
    switch (ground) {
        case HeightGround::Keep:
            break;
        case HeightGround::None:
            o.groundType = GroundType::None;
            break;
        case HeightGround::Perfect:
            o.groundType = GroundType::Perfect;
            break;
        case HeightGround::Preset:
            if (presetIndex >= 0 && presetIndex < kGroundPresetCount)
                o = WithGroundPreset(o, kGroundPresets[presetIndex]);
            break;
    }
    return o;
}

void TheHeightDialog::OnOk(wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
}
