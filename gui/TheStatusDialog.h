// The status window of simulation runs: the time-stamped log, the progress gauge and the
// Close button. Created hidden with the frame, shown and hidden by it, never recreated.
// Closing it only hides it and tells the frame.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxGauge;
class wxTextCtrl;

class TheStatusDialog : public wxDialog {
public:
    // onHidden runs whenever the user closes the window (the frame clears its flag there);
    // running tells whether a simulation job is executing; cancel asks that job to stop (the
    // button, which reads "Cancel" during a run).
    TheStatusDialog(wxWindow* parent, std::function<void()> onHidden, std::function<bool()> running,
                    std::function<void()> cancel = {});

    // Appends to the log and scrolls to it.
    void AppendLog(const std::string& text);
    void SetGaugeRange(int range);
    void SetGaugeValue(int value);
    int GetGaugeValue() const;
    void SetButtonLabel(const wxString& label);

    wxTextCtrl* logText = nullptr;
    wxGauge* progressGauge = nullptr;
    wxButton* closeButton = nullptr;

private:
    void OnClose(wxCloseEvent& event);
    void OnCloseButton(wxCommandEvent& event);

    std::function<void()> onHidden_;
    std::function<bool()> running_;
    std::function<void()> cancel_;

    wxDECLARE_EVENT_TABLE();
};
