// The floating results window of the current dataset. Created hidden with the frame, shown and
// hidden by it, never recreated. Closing it only hides it and tells the frame.
#pragma once

#include <wx/minifram.h>

#include <functional>

class Project;

class TheResultsDialog : public wxMiniFrame {
public:
    TheResultsDialog(wxWindow* parent, std::function<void()> onHidden);

    // Refills the pages from the dataset.
    void Refill(const Project& project, int datasetIndex);

private:
    void OnClose(wxCloseEvent& event);

    std::function<void()> onHidden_;

    wxDECLARE_EVENT_TABLE();
};
