#include "gui/TheResultsDialog.h"

// clang-format off
wxBEGIN_EVENT_TABLE(TheResultsDialog, wxMiniFrame)
    EVT_CLOSE(TheResultsDialog::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

    TheResultsDialog::TheResultsDialog(wxWindow* parent, std::function<void()> onHidden)
    : wxMiniFrame(parent, wxID_ANY, "Results", wxDefaultPosition, wxSize(800, 500),
                  wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER, "frame"),
      onHidden_(std::move(onHidden)) {
    SetMinSize(wxSize(150, 150));
    CentreOnScreen();
}

// The result pages are not built yet; the window opens empty.
void TheResultsDialog::Refill(const Project&, int) {}

void TheResultsDialog::OnClose(wxCloseEvent& event) {
    // A close the program forces (the frame going away) must go through.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    Hide();
    if (onHidden_) onHidden_();
}
