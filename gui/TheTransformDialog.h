// The Transform dialog and the Height Above Ground dialog: whole-structure operations on the
// selected wires or the current dataset. OK reads the fields and tries the operation on a copy
// of the dataset; a field that does not read, or an operation the dataset refuses, is named in
// a message (through the prompter) and the dialog stays open.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "model/Transforms.h"

class Prompter;
class wxChoice;
class wxRadioBox;
class wxTextCtrl;

class TheTransformDialog : public wxDialog {
public:
    // selectedWires: 1-based numbers of the wires selected now (empty: none, the whole dataset
    // is the only choice).
    TheTransformDialog(wxWindow* parent, const Dataset& dataset, std::vector<int> selectedWires,
                       Prompter& prompter);

    bool Accept();

    wxRadioBox* scopeBox = nullptr;  // 0 the selected wires, 1 the whole dataset
    wxTextCtrl* shiftText[3] = {};   // metres along x, y, z
    wxTextCtrl* rotateText[3] = {};  // degrees about x, y, z
    wxTextCtrl* scaleText = nullptr;
    wxTextCtrl* copiesText = nullptr;

    // Read by Accept.
    TransformRequest request;

private:
    void OnOk(wxCommandEvent& event);

    const Dataset& dataset_;
    std::vector<int> selectedWires_;
    Prompter& prompter_;
};

// The ground the Height Above Ground dialog leaves under the antenna.
enum class HeightGround { Keep, None, Perfect, Preset };

class TheHeightDialog : public wxDialog {
public:
    TheHeightDialog(wxWindow* parent, const Dataset& dataset, Prompter& prompter);

    bool Accept();

    wxTextCtrl* heightText = nullptr;  // metres
    // 0 keep the dataset's ground, 1 none, 2 perfect, 3 + i the ground preset i.
    wxChoice* groundChoice = nullptr;

    // Read by Accept.
    double heightMetres = 0.0;
    HeightGround ground = HeightGround::Keep;
    int presetIndex = -1;

    // The dataset's options with the ground chosen.
    SimulationOptions WithChosenGround(const SimulationOptions& options) const;

private:
    void OnOk(wxCommandEvent& event);

    const Dataset& dataset_;
    Prompter& prompter_;
};
