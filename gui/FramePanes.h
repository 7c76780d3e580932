// The names of the main window's docking panes, shared by the files that make up TheFrame.
#pragma once

constexpr const char* kDatasetsPane = "Datasets_Pane";
constexpr const char* kElementsPane = "Elements_Pane";
constexpr const char* kCanvasPane = "GLCanvas1_Pane";
constexpr const char* kToolBarPane = "AuiToolBar_Pane";
constexpr const char* kSweepPane = "Sweep_Pane";
