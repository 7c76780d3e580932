#include "gui/TheStatusDialog.h"

// clang-format off
wxBEGIN_EVENT_TABLE(TheStatusDialog, wxDialog)
    EVT_CLOSE(TheStatusDialog::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

    TheStatusDialog::TheStatusDialog(wxWindow* parent, std::function<void()> onHidden)
    : wxDialog(parent, 1, "Status", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER),
      onHidden_(std::move(onHidden)) {
    SetMinSize(wxSize(150, 150));
    SetSize(wxSize(420, 400));
    Centre();
}

void TheStatusDialog::OnClose(wxCloseEvent& event) {
    // A close the program forces (the frame going away) must go through.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    Hide();
    if (onHidden_) onHidden_();
}
