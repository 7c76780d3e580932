#include "gui/TheApp.h"

#include <wx/evtloop.h>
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
    // The canvas must be on screen before its context can be made current.
    for (int i = 0; i < 100 && !frame_->InitCanvasContext(); ++i) wxYield();
    frame_->RefreshAll();
    return frame_;
}

void TheApp::DeleteProject() {
    delete project_;
    project_ = nullptr;
    frame_ = nullptr;
}
