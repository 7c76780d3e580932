#include "view/TheViewingOptionsDialog.h"

#include <GL/gl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

namespace {

constexpr int kSpinMinimumWidth = 70;

int IndexOf(int id) {
    for (int i = 0; i < kOptionControlCount; ++i)
        if (kOptionControls[i].id == id) return i;
    return -1;
}

wxColour ToWx(const RgbColour& c) {
    return wxColour(c.red, c.green, c.blue);
}

RgbColour FromWx(const wxColour& c) {
    return {c.Red(), c.Green(), c.Blue()};
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TheViewingOptionsDialog, wxDialog)
    EVT_COMMAND_RANGE(30001, 30037, wxEVT_CHECKBOX, TheViewingOptionsDialog::OnCheck)
    EVT_COMMAND_RANGE(30001, 30037, wxEVT_SPINCTRL, TheViewingOptionsDialog::OnSpin)
    EVT_COMMAND_RANGE(30001, 30037, wxEVT_COLOURPICKER_CHANGED, TheViewingOptionsDialog::OnColour)
    EVT_BUTTON(kDefaultButtonId, TheViewingOptionsDialog::OnDefault)
    EVT_CLOSE(TheViewingOptionsDialog::OnClose)
wxEND_EVENT_TABLE()
    // clang-format on

    TheViewingOptionsDialog::TheViewingOptionsDialog(wxWindow* parent, Project& project,
                                                     TheGLContext& context, TheGLCanvas& canvas)
    : wxDialog(parent, wxID_ANY, "Viewing Options", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      project_(project),
      context_(context),
      canvas_(canvas),
      copy_(project.viewingOptions) {
    auto* grid = new wxFlexGridSizer(6, 2, 10);
    for (const auto& row : kOptionGrid) {
        for (int id : row) {
            if (id == 0) {
                grid->AddSpacer(0);
                grid->AddSpacer(0);
                continue;
            }
            const int index = IndexOf(id);
            const OptionControl& c = kOptionControls[index];
            grid->Add(new wxStaticText(this, wxID_ANY, c.label, wxDefaultPosition, wxDefaultSize, 0,
                                       "staticText"),
                      0, wxALIGN_CENTER_VERTICAL);
            wxWindow* control = nullptr;
            int flags = wxALIGN_CENTER_VERTICAL;
            switch (c.kind) {
                case OptionControlKind::Check:
                    control = new wxCheckBox(this, id, "", wxDefaultPosition, wxDefaultSize, 0,
                                             wxDefaultValidator, "check");
                    break;
                case OptionControlKind::Spin:
                    control = new wxSpinCtrl(this, id, "", wxDefaultPosition, wxDefaultSize,
                                             wxSP_ARROW_KEYS, c.minimum, c.maximum, c.minimum,
                                             "wxSpinCtrl");
                    // 70 pixels at least, and room for the digits and both buttons (GTK's
                    // buttons alone take most of 70).
                    control->SetInitialSize(
                        wxSize(std::max(kSpinMinimumWidth, control->GetBestSize().x), -1));
                    break;
                case OptionControlKind::Colour:
                    control = new wxColourPickerCtrl(this, id, *wxBLACK, wxDefaultPosition,
                                                     wxDefaultSize, wxCLRP_SHOW_LABEL,
                                                     wxDefaultValidator, "colourpicker");
                    flags = 0;
                    break;
            }
            controls_[index] = control;
            grid->Add(control, 0, flags);
        }
    }
    defaultButton_ = new wxButton(this, kDefaultButtonId, "Default", wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "button");

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(grid, 0, wxALL, 5);
    box->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    box->Add(defaultButton_, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizerAndFit(box);
    SetControlsFromCopy();
}

TheViewingOptionsDialog::~TheViewingOptionsDialog() = default;

wxWindow* TheViewingOptionsDialog::Control(int id) const {
    const int index = IndexOf(id);
    return index < 0 ? nullptr : controls_[index];
}

void TheViewingOptionsDialog::SetControlsFromCopy() {
    // None of these setters sends an event, so filling the controls applies nothing.
    for (int i = 0; i < kOptionControlCount; ++i) {
        const OptionControl& c = kOptionControls[i];
        switch (c.kind) {
            case OptionControlKind::Check:
                static_cast<wxCheckBox*>(controls_[i])->SetValue(copy_.*c.flag);
                break;
            case OptionControlKind::Spin:
                static_cast<wxSpinCtrl*>(controls_[i])
                    ->SetValue(SpinDisplayValue(copy_.*c.number, c));
                break;
            case OptionControlKind::Colour:
                static_cast<wxColourPickerCtrl*>(controls_[i])->SetColour(ToWx(copy_.*c.colour));
                break;
        }
    }
}

void TheViewingOptionsDialog::Apply(int id) {
    const int index = IndexOf(id);
    if (index < 0) return;
    const OptionControl& c = kOptionControls[index];
    ViewingOptions& record = project_.viewingOptions;
    switch (c.kind) {
        case OptionControlKind::Check:
            copy_.*c.flag = record.*c.flag = static_cast<wxCheckBox*>(controls_[index])->GetValue();
            break;
        case OptionControlKind::Spin:
            copy_.*c.number = record.*c.number =
                                  static_cast<wxSpinCtrl*>(controls_[index])->GetValue() * c.factor;
            break;
        case OptionControlKind::Colour:
            copy_.*c.colour =
                record.*c.colour =
                    FromWx(static_cast<wxColourPickerCtrl*>(controls_[index])->GetColour());
            break;
    }

    const OptionEffect effect = EffectOf(id);
    if (effect.colour) context_.UpdateColours();
    if (context_.IsInitialised()) {
        if (effect.background) {
            const GLfloat* bg = context_.backgroundColour;
            glClearColor(bg[0], bg[1], bg[2], bg[3]);
        }
        if (effect.axes) {
            context_.BuildAxes3D();
            context_.BuildPlaneAxes();
        }
        if (effect.maps) {
            context_.BuildMap3D();
            context_.BuildMap2D();
        }
        if (effect.maps || effect.dbMaps) {
            context_.BuildDbMap3D();
            context_.BuildDbMap2D();
        }
    }
    MarkOptionSlots(effect, project_, context_.Tables());
    canvas_.Refresh(false);
}

void TheViewingOptionsDialog::OnCheck(wxCommandEvent& event) {
    Apply(event.GetId());
}

void TheViewingOptionsDialog::OnSpin(wxCommandEvent& event) {
    Apply(event.GetId());
}

void TheViewingOptionsDialog::OnColour(wxCommandEvent& event) {
    Apply(event.GetId());
}

void TheViewingOptionsDialog::OnDefault(wxCommandEvent&) {
    copy_.ResetToDefaults();
    project_.viewingOptions.ResetToDefaults();
    context_.UpdateColours();
    SetControlsFromCopy();
    if (context_.IsInitialised()) {
        const GLfloat* bg = context_.backgroundColour;
        glClearColor(bg[0], bg[1], bg[2], bg[3]);
        context_.BuildAxes3D();
        context_.BuildPlaneAxes();
        context_.BuildMap3D();
        context_.BuildMap2D();
        context_.BuildDbMap3D();
        context_.BuildDbMap2D();
    }
    MarkEverySlot(project_, context_.Tables());
    canvas_.Refresh(false);
}

void TheViewingOptionsDialog::OnClose(wxCloseEvent&) {
    Destroy();
}
