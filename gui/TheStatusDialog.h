// The status window of simulation runs. Created hidden with the frame, shown and hidden by it,
// never recreated. Closing it only hides it and tells the frame.
#pragma once

#include <wx/dialog.h>

#include <functional>

class TheStatusDialog : public wxDialog {
public:
    // onHidden runs whenever the user closes the window (the frame clears its flag there).
    TheStatusDialog(wxWindow* parent, std::function<void()> onHidden);

private:
    void OnClose(wxCloseEvent& event);

    std::function<void()> onHidden_;

    wxDECLARE_EVENT_TABLE();
};
