// The modeless viewing-options dialog: every control applies its change to the document's
// record at once, rebuilds what depends on it and repaints the view. No OK or Cancel.
#pragma once

#include <wx/dialog.h>

#include "model/Project.h"
#include "model/ViewingOptions.h"
#include "view/ViewingOptionControls.h"

class TheGLCanvas;
class TheGLContext;
class wxButton;
class wxCheckBox;
class wxColourPickerCtrl;
class wxSpinCtrl;
class wxWindow;

class TheViewingOptionsDialog : public wxDialog {
public:
    TheViewingOptionsDialog(wxWindow* parent, Project& project, TheGLContext& context,
                            TheGLCanvas& canvas);
    ~TheViewingOptionsDialog() override;

    const ViewingOptions& Copy() const { return copy_; }
    // The control with this option id (30001 to 30037), nullptr for another id.
    wxWindow* Control(int id) const;

private:
    void SetControlsFromCopy();
    void Apply(int id);

    void OnCheck(wxCommandEvent& event);
    void OnSpin(wxCommandEvent& event);
    void OnColour(wxCommandEvent& event);
    void OnDefault(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    Project& project_;
    TheGLContext& context_;
    TheGLCanvas& canvas_;
    ViewingOptions copy_;
    wxWindow* controls_[kOptionControlCount] = {};
    wxButton* defaultButton_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
