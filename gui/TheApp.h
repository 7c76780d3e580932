// The application object: owns the one document and creates the main frame.
#pragma once

#include <wx/app.h>

#include "model/Project.h"

class TheFrame;

class TheApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

    // Start-up after the image handlers: the document reset to the default antenna, the frame
    // shown as top window, the GL context made current with its shared lists, RefreshAll.
    // Replaces a previous document (the GUI tests start a fresh one per test).
    TheFrame* StartUp();
    // Deletes the document; the frame must be gone.
    void DeleteProject();

    Project& GetProject() { return *project_; }
    TheFrame* GetFrame() const { return frame_; }

    static TheApp& Get() { return *static_cast<TheApp*>(wxApp::GetInstance()); }

private:
    Project* project_ = nullptr;
    TheFrame* frame_ = nullptr;
};
