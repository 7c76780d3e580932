#include "gui/TheApp.h"

#include <wx/image.h>

#include "gui/TheFrame.h"

bool TheApp::OnInit() {
    wxInitAllImageHandlers();
    return StartUp() != nullptr;
}

int TheApp::OnExit() {
    DeleteProject();
    return wxApp::OnExit();
}

TheFrame* TheApp::StartUp() {
    DeleteProject();
    project_ = new Project;
    project_->ResetToNew();
    frame_ = new TheFrame(*project_);
    frame_->Show(true);
    SetTopWindow(frame_);
    // The canvas makes its GL context current when it first paints, whenever the window
    // system maps it; until then its display lists wait.
    frame_->RefreshAll();
    return frame_;
}

void TheApp::DeleteProject() {
    delete project_;
    project_ = nullptr;
    frame_ = nullptr;
}
