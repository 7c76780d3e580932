// Every modal question the frame asks goes through here, so the GUI tests can answer from a
// script instead of a dialog.
#pragma once

#include <wx/aboutdlg.h>
#include <wx/arrstr.h>
#include <wx/string.h>

#include <memory>

class wxWindow;

// The caption of the message boxes that no one dialog or command names: the program's name
// (a box captioned "Message" does not say whose it is).
constexpr const char* kProgramCaption = "ORBELIX";

// Held while a long operation runs: the busy cursor and message.
class BusyNotice {
public:
    virtual ~BusyNotice() = default;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box; style as for wxMessageBox. Returns wxOK, wxYES, wxNO or wxCANCEL.
    virtual int Message(wxWindow* parent, const wxString& text, const wxString& caption,
                        long style) = 0;
    // File dialogs centred on parent; the chosen path, or "" when cancelled. OpenFile asks for
    // an existing file; SaveFile asks before overwriting one.
    virtual wxString OpenFile(wxWindow* parent, const wxString& title, const wxString& defaultDir,
                              const wxString& defaultFile, const wxString& wildcard) = 0;
    virtual wxString SaveFile(wxWindow* parent, const wxString& title, const wxString& defaultDir,
                              const wxString& defaultFile, const wxString& wildcard) = 0;
    // A save dialog (asking before overwriting) whose file types are told apart by the filter
    // the user picks, not by the name typed: filterIndex receives that filter's index.
    virtual wxString SaveFileOfType(wxWindow* parent, const wxString& title,
                                    const wxString& wildcard, int& filterIndex) = 0;
    // The chosen index, or -1 when cancelled.
    virtual int SingleChoice(wxWindow* parent, const wxString& message, const wxString& caption,
                             const wxArrayString& choices, int initialSelection) = 0;
    // False when cancelled; value holds the initial text and receives the entry.
    virtual bool TextEntry(wxWindow* parent, const wxString& message, const wxString& caption,
                           wxString& value) = 0;
    virtual void About(wxWindow* parent, const wxAboutDialogInfo& info) = 0;
    // Before unsaved changes would be lost: a question whose buttons read "Save", "Discard"
    // and "Cancel". Returns wxYES (save first), wxNO (discard) or wxCANCEL (stop).
    virtual int SaveChanges(wxWindow* parent, const wxString& text, const wxString& caption) = 0;
    virtual std::unique_ptr<BusyNotice> Busy(wxWindow* parent, const wxString& message) = 0;
};

// The real dialogs.
std::unique_ptr<Prompter> MakeWxPrompter();
