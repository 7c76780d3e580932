#include "gui/TheStatusDialog.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

namespace {

enum { kIdLogText = 1002, kIdGauge = 1003, kIdCloseButton = 1004 };

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TheStatusDialog, wxDialog)
    EVT_CLOSE(TheStatusDialog::OnClose)
    EVT_BUTTON(kIdCloseButton, TheStatusDialog::OnCloseButton)
wxEND_EVENT_TABLE()
    // clang-format on

    TheStatusDialog::TheStatusDialog(wxWindow* parent, std::function<void()> onHidden,
                                     std::function<bool()> running, std::function<void()> cancel)
    : wxDialog(parent, 1, "Status", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER),
      onHidden_(std::move(onHidden)),
      running_(std::move(running)),
      cancel_(std::move(cancel)) {
    logText = new wxTextCtrl(this, kIdLogText, "", wxDefaultPosition, wxSize(400, 300),
                             wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    logText->SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE)));
    progressGauge = new wxGauge(this, kIdGauge, 100, wxDefaultPosition, wxSize(-1, 20),
                                wxGA_HORIZONTAL, wxDefaultValidator, "gauge");
    auto* line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL,
                                  "staticLine");
    closeButton = new wxButton(this, kIdCloseButton, "Close", wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "button");

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(logText, 1, wxEXPAND | wxALL, 5);
    box->Add(progressGauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    box->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    box->Add(closeButton, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(box);
    SetMinSize(wxSize(150, 150));
    box->SetSizeHints(this);
    Centre();
    logText->SetFocus();
    logText->SetInsertionPointEnd();
}

void TheStatusDialog::AppendLog(const std::string& text) {
    logText->AppendText(wxString::FromUTF8(text));
    logText->ShowPosition(logText->GetLastPosition());
}

void TheStatusDialog::SetGaugeRange(int range) {
    progressGauge->SetRange(range);
}

void TheStatusDialog::SetGaugeValue(int value) {
    progressGauge->SetValue(value);
}

int TheStatusDialog::GetGaugeValue() const {
    return progressGauge->GetValue();
}

void TheStatusDialog::SetButtonLabel(const wxString& label) {
    closeButton->SetLabel(label);
}

void TheStatusDialog::OnCloseButton(wxCommandEvent&) {
    if (running_ && running_()) {
        if (cancel_) cancel_();
        closeButton->SetLabel("Close");
        return;
    }
    Close();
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
