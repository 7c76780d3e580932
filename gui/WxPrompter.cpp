// The Prompter of the running program: the toolkit's own dialogs.
#include <wx/busyinfo.h>
#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "gui/Prompter.h"

namespace {

class WxBusyNotice : public BusyNotice {
public:
    WxBusyNotice(wxWindow* parent, const wxString& message) : info_(message, parent) {}

private:
    wxBusyCursor cursor_;
    wxBusyInfo info_;
};

// The list of a choice dialog tall enough for all its items, up to ten (a GTK list row is
// the text's height and a padding of about ten pixels), the dialog grown to hold it.
void ShowEveryChoice(wxSingleChoiceDialog& dialog) {
    for (wxWindow* child : dialog.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child)) {
            const int rows = std::min(10, static_cast<int>(list->GetCount()));
            const int rowHeight = list->GetCharHeight() + 12;
            list->SetMinClientSize(wxSize(list->GetBestSize().x, rows * rowHeight + 4));
            dialog.Fit();
        }
}

class WxPrompter : public Prompter {
public:
    int Message(wxWindow* parent, const wxString& text, const wxString& caption,
                long style) override {
        // The caption twice: as the window's title, which a window manager may leave out or
        // cut short, and as the box's heading, laid out in full above the text.
        wxMessageDialog dialog(parent, caption, caption, style);
        dialog.SetExtendedMessage(text);
        switch (dialog.ShowModal()) {
            case wxID_YES:
                return wxYES;
            case wxID_NO:
                return wxNO;
            case wxID_CANCEL:
                return wxCANCEL;
            default:
                return wxOK;
        }
    }

    wxString OpenFile(wxWindow* parent, const wxString& title, const wxString& defaultDir,
                      const wxString& defaultFile, const wxString& wildcard) override {
        wxFileDialog dialog(parent, title, defaultDir, defaultFile, wildcard,
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        dialog.Centre();
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    }

    wxString SaveFile(wxWindow* parent, const wxString& title, const wxString& defaultDir,
                      const wxString& defaultFile, const wxString& wildcard) override {
        wxFileDialog dialog(parent, title, defaultDir, defaultFile, wildcard,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        dialog.Centre();
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    }

    wxString SaveFileOfType(wxWindow* parent, const wxString& title, const wxString& wildcard,
                            int& filterIndex) override {
        wxFileDialog dialog(parent, title, "", "", wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT,
                            wxDefaultPosition, wxDefaultSize, "filedlg");
        dialog.Centre();
        if (dialog.ShowModal() != wxID_OK) return wxString();
        filterIndex = dialog.GetFilterIndex();
        return dialog.GetPath();
    }

    int SingleChoice(wxWindow* parent, const wxString& message, const wxString& caption,
                     const wxArrayString& choices, int initialSelection) override {
        wxSingleChoiceDialog dialog(parent, message, caption, choices);
        ShowEveryChoice(dialog);
        dialog.SetSelection(initialSelection);
        return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
    }

    bool TextEntry(wxWindow* parent, const wxString& message, const wxString& caption,
                   wxString& value) override {
        wxTextEntryDialog dialog(parent, message, caption, value);
        if (dialog.ShowModal() != wxID_OK) return false;
        value = dialog.GetValue();
        return true;
    }

    void About(wxWindow* parent, const wxAboutDialogInfo& info) override {
        wxAboutBox(info, parent);
    }

    int SaveChanges(wxWindow* parent, const wxString& text, const wxString& caption) override {
        wxMessageDialog dialog(parent, caption, caption, wxYES_NO | wxCANCEL | wxICON_WARNING);
        dialog.SetExtendedMessage(text);
        dialog.SetYesNoCancelLabels("&Save", "&Discard", "&Cancel");
        switch (dialog.ShowModal()) {
            case wxID_YES:
                return wxYES;
            case wxID_NO:
                return wxNO;
            default:
                return wxCANCEL;
        }
    }

    std::unique_ptr<BusyNotice> Busy(wxWindow* parent, const wxString& message) override {
        return std::make_unique<WxBusyNotice>(parent, message);
    }
};

}  // namespace

std::unique_ptr<Prompter> MakeWxPrompter() {
    return std::make_unique<WxPrompter>();
}
