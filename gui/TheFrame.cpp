#include "gui/TheFrame.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <vector>

#include "gui/AboutInfo.h"
#include "gui/CommandIds.h"
#include "gui/CursorPictures.h"
#include "gui/DatasetsPanel.h"
#include "gui/ElementsPanel.h"
#include "gui/GeometryCommands.h"
#include "gui/SweepForm.h"
#include "gui/SweepPane.h"
#include "gui/SweepThread.h"
#include "gui/TheDatasetSimulationOptionsDialog.h"
#include "gui/TheResultsDialog.h"
#include "gui/TheStatusDialog.h"
#include "gui/TheSweepDialog.h"
#include "gui/TheThread.h"
#include "io/PatternCsv.h"
#include "io/ProjectFile.h"
#include "view/AntennaGeometry.h"
#include "view/ImageExport.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"
#include "view/TheTimer.h"
#include "view/TheViewingOptionsDialog.h"

const char* const kFrameTitle = "ORBELIX ver. 1.1 - Thin-Wire Antenna Simulator";

namespace {

const char* const kDatasetsPane = "Datasets_Pane";
const char* const kElementsPane = "Elements_Pane";
const char* const kCanvasPane = "GLCanvas1_Pane";
const char* const kToolBarPane = "AuiToolBar_Pane";
const char* const kSweepPane = "Sweep_Pane";

wxImage PictureImage(const std::vector<std::string>& rows, const wxColour& ink) {
    wxImage image(kCursorSize, kCursorSize);
    for (int y = 0; y < kCursorSize; ++y)
        for (int x = 0; x < kCursorSize; ++x) {
            if (rows[y][x] == '#')
                image.SetRGB(x, y, ink.Red(), ink.Green(), ink.Blue());
            else
                image.SetRGB(x, y, 0, 0, 0);
        }
    image.SetMaskColour(0, 0, 0);
    return image;
}

wxCursor MakeCursor(MouseMode mode) {
    const CursorPicture picture = MakeCursorPicture(mode);
    wxImage image = PictureImage(picture.rows, *wxWHITE);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, picture.hotSpotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, picture.hotSpotY);
    return wxCursor(image);
}

int MenuIdOf(MouseMode mode) {
    switch (mode) {
        case MouseMode::Select:
            return kIdModeSelect;
        case MouseMode::Rotate:
            return kIdModeRotate;
        case MouseMode::Zoom:
            return kIdModeZoom;
        case MouseMode::Pan:
            return kIdModePan;
    }
    return kIdModeSelect;
}

MouseMode MouseModeOfCommand(int id) {
    switch (id) {
        case kIdModeRotate:
        case kIdToolRotate:
            return MouseMode::Rotate;
        case kIdModeZoom:
        case kIdToolZoom:
            return MouseMode::Zoom;
        case kIdModePan:
        case kIdToolPan:
            return MouseMode::Pan;
        default:
            return MouseMode::Select;
    }
}

std::string PathText(const wxString& path) {
    return std::string(path.fn_str());
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TheFrame, wxFrame)
    EVT_MENU(kIdNew, TheFrame::OnNew)
    EVT_MENU(kIdToolNew, TheFrame::OnNew)
    EVT_MENU(kIdOpen, TheFrame::OnOpen)
    EVT_MENU(kIdToolOpen, TheFrame::OnOpen)
    EVT_MENU(kIdSave, TheFrame::OnSave)
    EVT_MENU(kIdToolSave, TheFrame::OnSave)
    EVT_MENU(kIdSaveAs, TheFrame::OnSaveAs)
    EVT_MENU(kIdToolSaveAs, TheFrame::OnSaveAs)
    EVT_MENU(kIdImportExportGeometry, TheFrame::OnImportExportGeometry)
    EVT_MENU(kIdExportImage, TheFrame::OnExportImage)
    EVT_MENU(kIdExportPatternCsv, TheFrame::OnExportPatternCsv)
    EVT_MENU(kIdViewingOptions, TheFrame::OnViewingOptions)
    EVT_MENU(kIdExit, TheFrame::OnExit)
    EVT_MENU(kIdToolExit, TheFrame::OnExit)
    EVT_MENU(kIdViewToolBar, TheFrame::OnViewToolBar)
    EVT_MENU(kIdViewStatusBar, TheFrame::OnViewStatusBar)
    EVT_MENU(kIdViewDatasetsPanel, TheFrame::OnViewDatasetsPanel)
    EVT_MENU(kIdViewElementsPanel, TheFrame::OnViewElementsPanel)
    EVT_MENU(kIdViewStatusWindow, TheFrame::OnViewStatusWindow)
    EVT_MENU(kIdViewResultsWindow, TheFrame::OnViewResultsWindow)
    EVT_MENU_RANGE(kIdModeSelect, kIdModePan, TheFrame::OnMouseMode)
    EVT_MENU_RANGE(kIdToolPan, kIdToolSelect, TheFrame::OnMouseMode)
    EVT_MENU_RANGE(kIdDefaultView, kIdZoxView, TheFrame::OnPresetView)
    EVT_MENU(kIdToolDefaultView, TheFrame::OnPresetView)
    EVT_MENU(kIdZoomToFit, TheFrame::OnZoomToFit)
    EVT_MENU(kIdToolZoomToFit, TheFrame::OnZoomToFit)
    EVT_MENU_RANGE(kIdFirstStudyView, kIdLastStudyView, TheFrame::OnStudyView)
    EVT_MENU(kIdAbout, TheFrame::OnAbout)
    EVT_MENU(kIdUndo, TheFrame::OnUndoRedo)
    EVT_MENU(kIdRedo, TheFrame::OnUndoRedo)
    EVT_UPDATE_UI(kIdUndo, TheFrame::OnUpdateUndoRedo)
    EVT_UPDATE_UI(kIdRedo, TheFrame::OnUpdateUndoRedo)
    EVT_MENU(kIdSimulateCurrent, TheFrame::OnSimulate)
    EVT_MENU(kIdSimulateMarked, TheFrame::OnSimulate)
    EVT_MENU(kIdSimulationNotification, TheFrame::OnSimulationNotification)
    EVT_MENU(kIdSimulationOptions, TheFrame::OnSimulationOptions)
    EVT_UPDATE_UI_RANGE(kIdViewToolBar, kIdViewResultsWindow, TheFrame::OnUpdateViewFlags)
    EVT_UPDATE_UI_RANGE(kIdModeSelect, kIdModePan, TheFrame::OnUpdateMouseMode)
    EVT_UPDATE_UI_RANGE(kIdFirstStudyView, kIdLastStudyView, TheFrame::OnUpdateStudyView)
    EVT_UPDATE_UI(kIdNew, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdToolNew, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdOpen, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdToolOpen, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdImportExportGeometry, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdSimulateCurrent, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdSimulateMarked, TheFrame::OnUpdateDocumentCommand)
    EVT_UPDATE_UI(kIdSimulationOptions, TheFrame::OnUpdateDocumentCommand)
    EVT_MENU(kIdFrequencySweep, TheFrame::OnFrequencySweep)
    EVT_UPDATE_UI(kIdFrequencySweep, TheFrame::OnUpdateDocumentCommand)
    EVT_MENU(kIdViewSweepPane, TheFrame::OnViewSweepPane)
    EVT_UPDATE_UI(kIdViewSweepPane, TheFrame::OnUpdateSweepPane)
    EVT_AUI_PANE_CLOSE(TheFrame::OnPaneClose)
    EVT_CLOSE(TheFrame::OnCloseWindow)
wxEND_EVENT_TABLE()
    // clang-format on

    TheFrame::TheFrame(Project& project)
    : wxFrame(nullptr, kIdFrame, kFrameTitle, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                  wxRESIZE_BORDER),
      project_(project),
      prompter_(MakeWxPrompter()) {
    BuildCursors();
    BuildControls();
    statusDialog_ = new TheStatusDialog(
        this, [this] { statusWindowShown = false; }, [this] { return simulationRunning; },
        [this] { CancelSimulation(); });
    statusDialog_->Show(statusWindowShown);
    resultsDialog_ = new TheResultsDialog(this, [this] { resultsWindowShown = false; });
    resultsDialog_->Show(resultsWindowShown);
    timer_ = new TheTimer(canvas_);
}

TheFrame::~TheFrame() {
    // A job still running is stopped first: its thread hands its reports to this frame.
    job_.reset();
    sweepJob_.reset();
    pointJob_.reset();
    timer_->Stop();
    delete timer_;
    // The canvas still exists here, and the context is still current on it.
    delete context_;
    canvas_->SetContext(nullptr);
    auiManager_.UnInit();
}

void TheFrame::BuildCursors() {
    selectCursor_ = MakeCursor(MouseMode::Select);
    rotateCursor_ = MakeCursor(MouseMode::Rotate);
    zoomCursor_ = MakeCursor(MouseMode::Zoom);
    panCursor_ = MakeCursor(MouseMode::Pan);
}

const wxCursor& TheFrame::CursorFor(MouseMode mode) const {
    switch (mode) {
        case MouseMode::Select:
            return selectCursor_;
        case MouseMode::Rotate:
            return rotateCursor_;
        case MouseMode::Zoom:
            return zoomCursor_;
        case MouseMode::Pan:
            return panCursor_;
    }
    return selectCursor_;
}

void TheFrame::BuildControls() {
    oddRowColour = wxColour(255, 255, 0);
    evenRowColour = wxColour(255, 255, 255);
    const int baseSize = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize();
    cellFont = wxFont(wxFontInfo(baseSize + 2).Family(wxFONTFAMILY_TELETYPE));
    labelFont = wxFont(wxFontInfo(baseSize + 1).Family(wxFONTFAMILY_DEFAULT).Bold());

    auiManager_.SetManagedWindow(this);
    auiManager_.SetFlags(wxAUI_MGR_ALLOW_FLOATING | wxAUI_MGR_TRANSPARENT_HINT |
                         wxAUI_MGR_HINT_FADE | wxAUI_MGR_NO_VENETIAN_BLINDS_FADE);

    BuildToolBar();
    BuildStatusBar();
    BuildMenuBar();
    BuildPanes();

    SetMinSize(wxSize(300, 200));
    const wxRect desktop = wxGetClientDisplayRect();
    SetSize(0, 0, desktop.GetWidth(), desktop.GetHeight());
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(PictureImage(MakeIconPicture(), wxColour(0, 64, 160))));
    SetIcon(icon);

    auiManager_.Update();
}

void TheFrame::BuildToolBar() {
    // Text labels as well: most tools have no image.
    toolBar_ = new wxAuiToolBar(this, kIdToolBar, wxDefaultPosition, wxDefaultSize,
                                wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_TEXT);
    auto stock = [](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_OTHER); };
    toolBar_->AddTool(kIdToolNew, "New", stock(wxART_NEW), "Create a new antenna...");
    toolBar_->AddTool(kIdToolOpen, "Open", stock(wxART_FILE_OPEN), "Open an existing antenna...");
    toolBar_->AddTool(kIdToolSave, "Save", stock(wxART_FILE_SAVE), "Save the antenna project");
    toolBar_->AddTool(kIdToolSaveAs, "Save As", stock(wxART_FILE_SAVE_AS),
                      "Save the antenna project under another name...");
    toolBar_->AddTool(kIdToolExit, "Exit", stock(wxART_QUIT), "Quit the program");
    toolBar_->AddSeparator();
    toolBar_->AddTool(kIdToolSelect, "Select", wxNullBitmap,
                      "Click an element in the 3D view to select it", wxITEM_CHECK);
    toolBar_->AddTool(kIdToolRotate, "Rotate", wxNullBitmap, "Drag to turn the 3D view",
                      wxITEM_CHECK);
    toolBar_->AddTool(kIdToolZoom, "Zoom", wxNullBitmap,
                      "Drag up or down to bring the 3D view nearer or farther", wxITEM_CHECK);
    toolBar_->AddTool(kIdToolPan, "Pan", wxNullBitmap, "Drag to move the 3D view sideways",
                      wxITEM_CHECK);
    toolBar_->AddTool(kIdToolDefaultView, "Default View", wxNullBitmap,
                      "Back to the camera of the start");
    toolBar_->AddTool(kIdToolZoomToFit, "Zoom to Fit", wxNullBitmap,
                      "Fit the antenna or the pattern into the view");
    toolBar_->ToggleTool(kIdToolSelect, true);
    toolBar_->Realize();

    auiManager_.AddPane(toolBar_, wxAuiPaneInfo()
                                      .Name(kToolBarPane)
                                      .Caption("AuiToolBar")
                                      .ToolbarPane()
                                      .Top()
                                      .Layer(10)
                                      .Row(0)
                                      .Position(0)
                                      .Gripper(true)
                                      .Resizable(false));
    auiManager_.GetPane(kToolBarPane).Show(toolBarShown);
}

void TheFrame::BuildStatusBar() {
    auto* bar = new wxStatusBar(this, kIdStatusBar, wxSTB_DEFAULT_STYLE, "statusBar");
    const int widths[2] = {-1, 100};
    bar->SetFieldsCount(2, widths);
    SetStatusBar(bar);
}

void TheFrame::BuildMenuBar() {
    // The labels with their mnemonics (&) and, after a tab, their accelerators.
    auto* file = new wxMenu;
    file->Append(kIdNew, "&New\tCtrl+N");
    file->Append(kIdOpen, "&Open...\tCtrl+O");
    file->Append(kIdSave, "&Save\tCtrl+S");
    file->Append(kIdSaveAs, "Save &As...\tCtrl+Shift+S");
    file->AppendSeparator();
    file->Append(kIdImportExportGeometry, "Import/Export &Geometry...");
    file->AppendSeparator();
    file->Append(kIdExportImage, "Export &Image...");
    file->Append(kIdExportPatternCsv, "Export &Pattern Data (CSV)...");
    file->AppendSeparator();
    file->Append(kIdExit, "E&xit\tCtrl+Q");

    auto* view = new wxMenu;
    view->AppendCheckItem(kIdViewToolBar, "&Tool Bar");
    view->AppendCheckItem(kIdViewStatusBar, "Status &Bar");
    view->AppendSeparator();
    view->AppendCheckItem(kIdViewDatasetsPanel, "&Datasets Panel");
    view->AppendCheckItem(kIdViewElementsPanel, "Antenna &Elements Panel");
    view->AppendSeparator();
    view->AppendCheckItem(kIdViewStatusWindow, "Status &Window");
    view->AppendCheckItem(kIdViewResultsWindow, "&Results Window");
    view->AppendSeparator();
    view->Append(kIdZoomToFit, "&Zoom to Fit");
    view->AppendSeparator();
    view->AppendCheckItem(kIdViewSweepPane, "&Sweep Charts");

    auto* study = new wxMenu;
    study->AppendRadioItem(kIdModeSelect, "&Select");
    study->AppendRadioItem(kIdModeRotate, "&Rotate");
    study->AppendRadioItem(kIdModeZoom, "&Zoom");
    study->AppendRadioItem(kIdModePan, "&Pan");
    study->AppendSeparator();
    study->Append(kIdDefaultView, "&Default View");
    study->Append(kIdXoyView, "&XOY View");
    study->Append(kIdYozView, "&YOZ View");
    study->Append(kIdZoxView, "Z&OX View");

    auto* graph = new wxMenu;
    for (const StudyView& v : kStudyViews) graph->AppendRadioItem(v.menuId, v.title);

    auto* simulation = new wxMenu;
    simulation->Append(kIdSimulateCurrent, "Simulate &Current Dataset\tF5");
    simulation->Append(kIdSimulateMarked, "Simulate &Marked Datasets");
    simulation->Append(kIdFrequencySweep, "Frequency &Sweep...");

    auto* options = new wxMenu;
    options->Append(kIdViewingOptions, "&Viewing Options...");
    options->Append(kIdSimulationOptions, "&Dataset Simulation Options...");

    auto* help = new wxMenu;
    help->Append(kIdAbout, "&About...");

    // After the menus of the first version.
    auto* edit = new wxMenu;
    edit->Append(kIdUndo, "&Undo\tCtrl+Z");
    edit->Append(kIdRedo, "&Redo\tCtrl+Y");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(view, "&View");
    bar->Append(study, "&Study");
    bar->Append(graph, "&Graph");
    bar->Append(simulation, "S&imulation");
    bar->Append(options, "&Options");
    bar->Append(help, "&Help");
    bar->Append(edit, "&Edit");
    SetMenuBar(bar);
}

void TheFrame::BuildPanes() {
    datasetsPanel_ = new DatasetsPanel(*this);
    auiManager_.AddPane(datasetsPanel_, wxAuiPaneInfo()
                                            .Name(kDatasetsPane)
                                            .Caption("Datasets")
                                            .Left()
                                            .Layer(2)
                                            .Row(0)
                                            .Position(0)
                                            .BestSize(300, 300)
                                            .MinSize(100, 100)
                                            .CaptionVisible(true)
                                            .CloseButton(true)
                                            .Resizable(true)
                                            .Floatable(true)
                                            .Dockable(false)
                                            .LeftDockable(true)
                                            .RightDockable(true));
    auiManager_.GetPane(kDatasetsPane).Show(datasetsPanelShown);

    elementsPanel_ = new ElementsPanel(*this);
    auiManager_.AddPane(elementsPanel_, wxAuiPaneInfo()
                                            .Name(kElementsPane)
                                            .Caption("Antenna Elements")
                                            .Bottom()
                                            .Layer(1)
                                            .Row(0)
                                            .Position(0)
                                            .BestSize(400, 300)
                                            .MinSize(200, 100)
                                            .CaptionVisible(true)
                                            .CloseButton(true)
                                            .Resizable(true)
                                            .Floatable(true)
                                            .Dockable(false)
                                            .TopDockable(true)
                                            .BottomDockable(true));
    auiManager_.GetPane(kElementsPane).Show(elementsPanelShown);

    canvas_ = new TheGLCanvas(this, TheGLCanvas::PixelFormat(), project_, *this);
    canvas_->SetCursor(selectCursor_);
    context_ = new TheGLContext(canvas_, project_.viewingOptions);
    canvas_->SetContext(context_);
    auiManager_.AddPane(canvas_, wxAuiPaneInfo()
                                     .Name(kCanvasPane)
                                     .Caption(ViewTitle(kViewAntenna))
                                     .Centre()
                                     .Layer(0)
                                     .Row(1)
                                     .Position(0)
                                     .CaptionVisible(true)
                                     .CloseButton(false)
                                     .Floatable(false)
                                     .Dockable(false)
                                     .Resizable(true));

    sweepPane_ = new SweepPane(*this);
    sweepPane_->SetId(kIdSweepPane);
    auiManager_.AddPane(sweepPane_, wxAuiPaneInfo()
                                        .Name(kSweepPane)
                                        .Caption("Sweep")
                                        .Bottom()
                                        .Layer(1)
                                        .Row(1)
                                        .Position(0)
                                        .BestSize(980, 440)
                                        .MinSize(600, 420)
                                        .CaptionVisible(true)
                                        .CloseButton(true)
                                        .Resizable(true)
                                        .Floatable(true)
                                        .Dockable(false)
                                        .BottomDockable(true)
                                        .RightDockable(true));
    auiManager_.GetPane(kSweepPane).Show(sweepPaneShown);
}

bool TheFrame::InitCanvasContext() {
    if (!context_->MakeCurrentAndInit(*canvas_)) return false;
    canvas_->ApplyViewport();
    return true;
}

void TheFrame::RefreshAll() {
    // A fresh document: as it came from its file, or new.
    pointView_.reset();
    keptPatterns_.clear();
    SetModified(false);
    nextDatasetNumber = project_.DatasetCount() + 1;
    currentDataset = 0;
    // The selection belonged to the elements of the document before.
    canvas_->selectionKind = SelectionKind::None;
    canvas_->selectionNumber = -1;
    FillElementGrids(ElementGrids::All);
    RebuildDatasetList();
    if (resultsWindowShown) resultsDialog_->Refill(project_, currentDataset);
    context_->ResetDatasetLists(project_);
    undo_.Reset(CurrentInputs());
    ViewingOptions& options = project_.viewingOptions;
    options.antennaScale = AntennaScaleFor(project_.DatasetAt(0), options.antennaScale);
    canvas_->ResetView();
    // View 1 is shown: the pane says so.
    canvas_->title = ViewTitle(kViewAntenna);
    wxAuiPaneInfo& pane = auiManager_.GetPane(kCanvasPane);
    if (pane.caption != canvas_->title) {
        pane.Caption(canvas_->title);
        auiManager_.Update();
    }
}

void TheFrame::FillElementGrids(ElementGrids which) {
    switch (which) {
        case ElementGrids::Nodes:
            elementsPanel_->Fill(ElementKind::Node);
            break;
        case ElementGrids::Wires:
            elementsPanel_->Fill(ElementKind::Wire);
            break;
        case ElementGrids::Generators:
            elementsPanel_->Fill(ElementKind::Generator);
            break;
        case ElementGrids::Loads:
            elementsPanel_->Fill(ElementKind::Load);
            break;
        case ElementGrids::All:
            elementsPanel_->FillAll();
            break;
    }
}

void TheFrame::RebuildDatasetList() {
    datasetsPanel_->Rebuild();
}

void TheFrame::ShowCanvasSize(const std::string& text) {
    if (wxStatusBar* bar = GetStatusBar()) bar->SetStatusText(wxString::FromUTF8(text), 1);
}

void TheFrame::RequestMouseMode(MouseMode mode) {
    wxCommandEvent event(wxEVT_MENU, MenuIdOf(mode));
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void TheFrame::ShowSelection(SelectionKind kind, int number) {
    elementsPanel_->ShowPicked(kind, number);
}

void TheFrame::SetMouseMode(MouseMode mode) {
    canvas_->mouseMode = mode;
    canvas_->SetCursor(CursorFor(mode));
    toolBar_->ToggleTool(kIdToolSelect, mode == MouseMode::Select);
    toolBar_->ToggleTool(kIdToolRotate, mode == MouseMode::Rotate);
    toolBar_->ToggleTool(kIdToolZoom, mode == MouseMode::Zoom);
    toolBar_->ToggleTool(kIdToolPan, mode == MouseMode::Pan);
    toolBar_->Realize();
}

void TheFrame::OnMouseMode(wxCommandEvent& event) {
    SetMouseMode(MouseModeOfCommand(event.GetId()));
}

void TheFrame::OnPresetView(wxCommandEvent& event) {
    const int id = event.GetId() == kIdToolDefaultView ? kIdDefaultView : event.GetId();
    for (const PresetView& p : kPresetViews) {
        if (p.menuId != id) continue;
        timer_->SetTarget(p.elevation, p.azimuth, 0.0, 0.0, 0.0);
        timer_->StartAnimation();
        return;
    }
}

void TheFrame::OnZoomToFit(wxCommandEvent&) {
    // A glide still under way would carry the camera off again.
    timer_->Stop();
    canvas_->ZoomToFit();
}

void TheFrame::OnStudyView(wxCommandEvent& event) {
    const StudyView* view = StudyViewForMenuId(event.GetId());
    if (view == nullptr) return;
    canvas_->viewMode = view->mode;
    canvas_->title = view->title;
    auiManager_.GetPane(kCanvasPane).Caption(canvas_->title);
    auiManager_.Update();
    canvas_->Refresh(false);
}

void TheFrame::OnViewToolBar(wxCommandEvent&) {
    toolBarShown = !toolBarShown;
    auiManager_.GetPane(kToolBarPane).Show(toolBarShown);
    auiManager_.Update();
}

void TheFrame::OnViewStatusBar(wxCommandEvent&) {
    statusBarShown = !statusBarShown;
    GetStatusBar()->Show(statusBarShown);
    SendSizeEvent();
    canvas_->Refresh(false);
}

void TheFrame::OnViewDatasetsPanel(wxCommandEvent&) {
    datasetsPanelShown = !datasetsPanelShown;
    auiManager_.GetPane(kDatasetsPane).Show(datasetsPanelShown);
    auiManager_.Update();
}

void TheFrame::OnViewElementsPanel(wxCommandEvent&) {
    elementsPanelShown = !elementsPanelShown;
    auiManager_.GetPane(kElementsPane).Show(elementsPanelShown);
    auiManager_.Update();
}

void TheFrame::OnViewStatusWindow(wxCommandEvent&) {
    statusWindowShown = !statusWindowShown;
    statusDialog_->Show(statusWindowShown);
}

void TheFrame::OnViewResultsWindow(wxCommandEvent&) {
    resultsWindowShown = !resultsWindowShown;
    if (resultsWindowShown) {
        resultsDialog_->Refill(project_, currentDataset);
        resultsDialog_->Show();
    } else {
        resultsDialog_->Hide();
    }
}

void TheFrame::OnUpdateViewFlags(wxUpdateUIEvent& event) {
    switch (event.GetId()) {
        case kIdViewToolBar:
            event.Check(toolBarShown);
            break;
        case kIdViewStatusBar:
            event.Check(statusBarShown);
            break;
        case kIdViewDatasetsPanel:
            event.Check(datasetsPanelShown);
            break;
        case kIdViewElementsPanel:
            event.Check(elementsPanelShown);
            break;
        case kIdViewStatusWindow:
            event.Check(statusWindowShown);
            break;
        case kIdViewResultsWindow:
            event.Check(resultsWindowShown);
            break;
        default:
            break;
    }
}

void TheFrame::OnUpdateMouseMode(wxUpdateUIEvent& event) {
    event.Check(MenuIdOf(canvas_->mouseMode) == event.GetId());
}

void TheFrame::OnUpdateStudyView(wxUpdateUIEvent& event) {
    const StudyView* view = StudyViewForMenuId(event.GetId());
    event.Check(view != nullptr && view->mode == canvas_->viewMode);
}

void TheFrame::OnPaneClose(wxAuiManagerEvent& event) {
    const wxAuiPaneInfo* pane = event.GetPane();
    if (pane == nullptr) return;
    if (pane->name == kSweepPane) {
        sweepPaneShown = false;
        return;
    }
    if (pane->IsLeftDockable()) datasetsPanelShown = false;
    if (pane->IsBottomDockable()) elementsPanelShown = false;
}

void TheFrame::OnCloseWindow(wxCloseEvent& event) {
    if (event.CanVeto() && !ConfirmDiscard()) {
        event.Veto();
        return;
    }
    if (job_) {
        job_->Cancel();
        job_->Wait();
    }
    if (sweepJob_) {
        sweepJob_->Cancel();
        sweepJob_->Wait();
    }
    if (pointJob_) {
        pointJob_->Cancel();
        pointJob_->Wait();
    }
    Destroy();
}

void TheFrame::OnExit(wxCommandEvent&) {
    // The close event asks about unsaved changes.
    Close();
}

void TheFrame::OnNew(wxCommandEvent&) {
    if (simulationRunning || !ConfirmDiscard()) return;
    project_.ResetToNew();
    fileName.clear();
    RefreshAll();
}

void TheFrame::OnOpen(wxCommandEvent&) {
    if (simulationRunning || !ConfirmDiscard()) return;
    const wxString path =
        prompter_->OpenFile(this, "Open...", "", "", wxString::FromUTF8(kProjectFileWildcard));
    if (path.empty()) return;
    canvas_->Refresh(false);
    ProjectReadResult read;
    {
        auto busy = prompter_->Busy(this, "Opening file, please wait...");
        read = ReadProjectFile(project_, PathText(path));
        if (read.ok) {
            fileName = PathText(path);
            RefreshAll();
            canvas_->ZoomToFit();
        }
    }
    // The busy message is gone before the box appears, so it cannot cover it.
    if (!read.ok)
        prompter_->Message(this, wxString::FromUTF8(read.message), "File Open Error!",
                           wxOK | wxICON_ERROR);
}

bool TheFrame::WriteTo(const wxString& path) {
    WriteResult result;
    {
        auto busy = prompter_->Busy(this, "Saving file, please wait...");
        result = WriteProject(project_, PathText(path));
    }
    if (result.ok) return true;
    wxString text = "The project could not be saved to\n" + path;
    if (!result.message.empty()) text += "\n\n" + wxString::FromUTF8(result.message);
    prompter_->Message(this, text, "File Save Error!", wxOK | wxICON_ERROR);
    return false;
}

void TheFrame::OnSave(wxCommandEvent&) {
    SaveDocument();
}

void TheFrame::OnSaveAs(wxCommandEvent&) {
    SaveDocumentAs();
}

bool TheFrame::SaveDocument() {
    if (fileName.empty()) return SaveDocumentAs();
    if (!WriteTo(wxString(fileName.c_str(), *wxConvFileName))) return false;
    SetModified(false);
    return true;
}

bool TheFrame::SaveDocumentAs() {
    const wxString path =
        prompter_->SaveFile(this, "Save as...", "", "", wxString::FromUTF8(kProjectFileWildcard));
    if (path.empty()) return false;
    canvas_->Refresh(false);
    // The name is taken as typed, and only once the file is really there.
    if (!WriteTo(path)) return false;
    fileName = PathText(path);
    SetModified(false);
    return true;
}

void TheFrame::SetModified(bool modified) {
    modified_ = modified;
    UpdateTitle();
}

wxString TheFrame::DocumentName() const {
    if (fileName.empty()) return "Untitled";
    return wxFileName(wxString(fileName.c_str(), *wxConvFileName)).GetFullName();
}

void TheFrame::UpdateTitle() {
    wxString title = kFrameTitle;
    if (!fileName.empty() || modified_)
        title =
            (modified_ ? "*" : "") + DocumentName() + wxString::FromUTF8(" \xE2\x80\x94 ") + title;
    if (GetTitle() != title) SetTitle(title);
}

bool TheFrame::ConfirmDiscard() {
    if (!modified_) return true;
    const int answer = prompter_->SaveChanges(
        this,
        "The project \"" + DocumentName() + "\" has changes that are not saved.\nSave them first?",
        "Unsaved Changes");
    if (answer == wxYES) return SaveDocument();
    return answer == wxNO;
}

void TheFrame::OnExportImage(wxCommandEvent&) {
    int filter = -1;
    const wxString path =
        prompter_->SaveFileOfType(this, "Export Image...", kExportImageWildcard, filter);
    if (path.empty()) return;
    // A writer's failure is logged by the image library; nothing else changes.
    ExportCanvasImage(*canvas_, path, filter);
}

void TheFrame::OnExportPatternCsv(wxCommandEvent&) {
    const Dataset& dataset = project_.DatasetAt(currentDataset);
    if (PatternCsvText(dataset).empty()) {
        prompter_->Message(this, kNoPatternToExport, "Export Pattern Data",
                           wxOK | wxICON_INFORMATION);
        return;
    }
    const wxString path =
        prompter_->SaveFile(this, "Export Pattern Data (CSV)...", "", "pattern.csv",
                            "CSV files (*.csv)|*.csv|All files (*)|*");
    if (path.empty()) return;
    const WriteResult written = WritePatternCsv(dataset, std::string(path.fn_str()));
    if (!written.ok)
        prompter_->Message(this, wxString::FromUTF8(written.message), "Message",
                           wxOK | wxICON_INFORMATION);
}

void TheFrame::OnViewingOptions(wxCommandEvent&) {
    // Modeless, one more dialog per use; each destroys itself when closed.
    auto* dialog = new TheViewingOptionsDialog(this, project_, *context_, *canvas_);
    dialog->Show();
}

void TheFrame::OnImportExportGeometry(wxCommandEvent&) {
    if (simulationRunning) return;
    RunGeometryCommand(*this);
}

void TheFrame::OnAbout(wxCommandEvent&) {
    prompter_->About(this, MakeAboutInfo());
}

void TheFrame::OnSimulate(wxCommandEvent& event) {
    if (simulationRunning) return;
    mxIntArray indices;
    if (event.GetId() == kIdSimulateCurrent)
        indices.Append(currentDataset);
    else
        indices = datasetsPanel_->MarkedDatasets();
    if (indices.size == 0) {
        prompter_->Message(this,
                           "No dataset is marked for simulation.\nMark the datasets to simulate "
                           "with their check boxes in the Datasets panel.",
                           "Simulate Marked Datasets", wxOK | wxICON_INFORMATION);
        return;
    }

    BeginJobState();
    // The job takes its copy of the inputs here; the run goes on on its own thread while this
    // one keeps handling input and drawing.
    job_ = std::make_unique<TheThread>(*this, indices);
    job_->tap = runTap_;
    job_->Start();
}

void TheFrame::CancelSimulation() {
    if (job_) job_->Cancel();
    if (sweepJob_) sweepJob_->Cancel();
    if (pointJob_) pointJob_->Cancel();
}

void TheFrame::StoreFinishedDataset(FinishedDataset&& finished) {
    if (finished.datasetIndex < 0 || finished.datasetIndex >= project_.DatasetCount()) return;
    Dataset& d = project_.DatasetAt(finished.datasetIndex);
    // The dataset's new results are what its views show now.
    if (pointView_ && pointView_->datasetIndex == finished.datasetIndex) pointView_.reset();
    d.options.wavelength = finished.wavelength;
    d.options.pattern3DPointCount = finished.pattern3DPointCount;
    d.options.pattern2DPointCount = finished.pattern2DPointCount;
    d.results = std::move(finished.results);
    d.notSimulated = false;
    SetModified(true);  // the results are saved with the project; no input changed
    context_->MarkDirty(finished.datasetIndex, kSlotSegmentPoints, kSlotLast);
    // The results window shows the current dataset's results as they are now.
    if (resultsWindowShown && finished.datasetIndex == currentDataset)
        resultsDialog_->Refill(project_, currentDataset);
    canvas_->Refresh(false);
}

void TheFrame::OnSimulationNotification(wxCommandEvent& event) {
    // A dataset finished while the job goes on: its results are already in the document.
    if (job_ && event.GetExtraLong() != -1) return;
    EndSimulation();
}

namespace {

// The job's last report is behind us: its thread is ending, if not gone. Waits for it and
// takes its outcome; false when there was no job.
template <class Job>
bool TakeFinishedJob(std::unique_ptr<Job>& job, RunOutcome& outcome) {
    if (!job) return false;
    job->Wait();
    outcome = job->Outcome();
    job.reset();
    return true;
}

}  // namespace

void TheFrame::EndSimulation() {
    EndJobState(TakeFinishedJob(job_, lastRunOutcome_));
}

void TheFrame::BeginJobState() {
    if (!statusWindowShown) {
        statusDialog_->Show();
        statusWindowShown = true;
    }
    statusDialog_->SetButtonLabel("Cancel");
    statusDialog_->Raise();
    // An entry still open in a cell belongs to the dataset before it is simulated.
    elementsPanel_->CloseEditors();
    simulationRunning = true;
    LockDocument(true);
}

void TheFrame::EndJobState(bool jobEnded) {
    if (jobEnded) {
        if (wxStatusBar* bar = GetStatusBar()) bar->SetStatusText("", 0);
        LockDocument(false);
    }
    simulationRunning = false;
    statusDialog_->SetButtonLabel("Close");
}

void TheFrame::LockDocument(bool locked) {
    datasetsPanel_->LockEditing(locked);
    elementsPanel_->LockEditing(locked);
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void TheFrame::OnUpdateDocumentCommand(wxUpdateUIEvent& event) {
    event.Enable(!simulationRunning);
}

void TheFrame::OnSimulationOptions(wxCommandEvent&) {
    if (simulationRunning) return;
    TheDatasetSimulationOptionsDialog dialog(this, project_.DatasetAt(currentDataset), *prompter_);
    if (dialog.ShowModal() != wxID_OK) return;
    MarkModified();
    // Coordinates given in wavelengths move with a new wavelength.
    context_->MarkDirty(currentDataset, kSlotNodes, kSlotLoads);
    canvas_->KeepAntennaInView();
    canvas_->Refresh(false);
}

void TheFrame::MarkModified() {
    SetModified(true);
    undo_.Edited(CurrentInputs());
}

DocumentInputs TheFrame::CurrentInputs() const {
    std::vector<bool> marks(static_cast<size_t>(project_.DatasetCount()), false);
    const mxIntArray marked = datasetsPanel_->MarkedDatasets();
    for (int32_t i = 0; i < marked.size; ++i)
        if (marked.At(i) >= 0 && marked.At(i) < project_.DatasetCount()) marks[marked.At(i)] = true;
    return UndoInputsOf(project_, marks, currentDataset, nextDatasetNumber);
}

void TheFrame::OnUpdateUndoRedo(wxUpdateUIEvent& event) {
    const bool possible = event.GetId() == kIdUndo ? undo_.CanUndo() : undo_.CanRedo();
    event.Enable(!simulationRunning && possible);
}

void TheFrame::OnUndoRedo(wxCommandEvent& event) {
    // The run has its copy of the inputs; the document keeps still until it ends.
    if (simulationRunning) return;
    const bool isUndo = event.GetId() == kIdUndo;
    if (isUndo ? !undo_.CanUndo() : !undo_.CanRedo()) return;
    elementsPanel_->CloseEditors();
    const DocumentInputs& inputs = isUndo ? undo_.Undo() : undo_.Redo();
    pointView_.reset();
    keptPatterns_.clear();
    RestoreInputs(project_, inputs);
    currentDataset = std::min(inputs.currentDataset, project_.DatasetCount() - 1);
    nextDatasetNumber = inputs.nextDatasetNumber;
    canvas_->selectionKind = SelectionKind::None;
    canvas_->selectionNumber = -1;
    context_->ResetDatasetLists(project_);
    RebuildDatasetList();
    datasetsPanel_->ShowMarksAndCurrent(inputs.marks, currentDataset);
    FillElementGrids(ElementGrids::All);
    if (resultsWindowShown) resultsDialog_->Refill(project_, currentDataset);
    SetModified(true);
    canvas_->KeepAntennaInView();
    canvas_->Refresh(false);
}

void TheFrame::OnViewSweepPane(wxCommandEvent&) {
    sweepPaneShown = !sweepPaneShown;
    auiManager_.GetPane(kSweepPane).Show(sweepPaneShown);
    auiManager_.Update();
    if (sweepPaneShown) sweepPane_->Sync(true);
}

void TheFrame::OnUpdateSweepPane(wxUpdateUIEvent& event) {
    event.Check(sweepPaneShown);
}

void TheFrame::OnFrequencySweep(wxCommandEvent&) {
    if (simulationRunning) return;
    const Dataset& d = project_.DatasetAt(currentDataset);
    TheSweepDialog dialog(this,
                          SweepFormOf(d.sweep ? &*d.sweep : nullptr, d.options.frequencyMHz,
                                      project_.referenceImpedance),
                          *prompter_);
    if (dialog.ShowModal() != wxID_OK) return;
    mxIntArray indices;
    if (dialog.MarkedDatasets())
        indices = datasetsPanel_->MarkedDatasets();
    else
        indices.Append(currentDataset);
    if (indices.size == 0) {
        prompter_->Message(this,
                           "No dataset is marked for the sweep.\nMark the datasets to sweep "
                           "with their check boxes in the Datasets panel.",
                           "Frequency Sweep", wxOK | wxICON_INFORMATION);
        return;
    }
    StartSweep(indices, dialog.definition);
}

bool TheFrame::StartSweep(const mxIntArray& indices, const SweepDefinition& definition) {
    if (simulationRunning || indices.size == 0) return false;
    BeginJobState();
    // The charts open with the sweep they are about to show.
    if (!sweepPaneShown) {
        sweepPaneShown = true;
        auiManager_.GetPane(kSweepPane).Show(true);
        auiManager_.Update();
    }
    sweepJob_ = std::make_unique<SweepThread>(*this, indices, definition);
    sweepJob_->Start();
    return true;
}

void TheFrame::StoreSweptDataset(SweptDataset&& swept) {
    if (swept.datasetIndex < 0 || swept.datasetIndex >= project_.DatasetCount()) return;
    Dataset& d = project_.DatasetAt(swept.datasetIndex);
    d.sweep = swept.definition;
    d.sweepResults = std::move(swept.data);
    d.sweepResults->input = InputFingerprint(d);
    if (swept.full.size() == d.sweepResults->points.size() && !swept.full.empty())
        keptPatterns_[swept.datasetIndex] =
            KeptPatterns{d.sweepResults->input, std::move(swept.full)};
    else
        keptPatterns_.erase(swept.datasetIndex);
    if (pointView_ && pointView_->datasetIndex == swept.datasetIndex) DropSweepPoint();
    SetModified(true);  // saved with the project; no input changed
    sweepPane_->Sync(true);
}

void TheFrame::EndSweep() {
    EndJobState(TakeFinishedJob(sweepJob_, lastRunOutcome_));
}

const Dataset* TheFrame::ShownInstead(int datasetIndex) const {
    if (!pointView_ || pointView_->datasetIndex != datasetIndex) return nullptr;
    if (datasetIndex < 0 || datasetIndex >= project_.DatasetCount() ||
        InputFingerprint(project_.DatasetAt(datasetIndex)) != pointView_->input ||
        !project_.DatasetAt(datasetIndex).sweepResults) {
        // The dataset has changed since: its own record is drawn again, from fresh lists.
        pointView_.reset();
        if (datasetIndex >= 0 && datasetIndex < context_->Tables().Count())
            context_->MarkDirty(datasetIndex, kSlotSegmentPoints, kSlotLast);
        return nullptr;
    }
    return &pointView_->shown;
}

bool TheFrame::ShownSweepPoint(int& datasetIndex, double& frequencyMHz) const {
    if (!pointView_) return false;
    if (ShownInstead(pointView_->datasetIndex) == nullptr) return false;
    datasetIndex = pointView_->datasetIndex;
    frequencyMHz = pointView_->frequencyMHz;
    return true;
}

void TheFrame::DropSweepPoint() {
    if (!pointView_) return;
    const int k = pointView_->datasetIndex;
    pointView_.reset();
    if (k >= 0 && k < context_->Tables().Count())
        context_->MarkDirty(k, kSlotSegmentPoints, kSlotLast);
    if (resultsWindowShown && k == currentDataset) resultsDialog_->Refill(project_, currentDataset);
    canvas_->Refresh(false);
}

void TheFrame::ShowDatasetOwnResults() {
    DropSweepPoint();
    sweepPane_->Sync(true);
}

bool TheFrame::ShowSweepPoint(int datasetIndex, int pointIndex) {
    if (simulationRunning || datasetIndex < 0 || datasetIndex >= project_.DatasetCount())
        return false;
    const Dataset& d = project_.DatasetAt(datasetIndex);
    if (!d.sweepResults || pointIndex < 0 ||
        pointIndex >= static_cast<int>(d.sweepResults->points.size()))
        return false;
    const SweepData& data = *d.sweepResults;
    const auto kept = keptPatterns_.find(datasetIndex);
    if (kept != keptPatterns_.end() && kept->second.input == InputFingerprint(d) &&
        kept->second.full.size() == data.points.size()) {
        SimulationOptions o = d.options;
        o.frequencyMHz = data.points[static_cast<size_t>(pointIndex)].frequencyMHz;
        SimulationResults copy = kept->second.full[static_cast<size_t>(pointIndex)];
        StoreSweepPointResults(datasetIndex, pointIndex, InputFingerprint(d), std::move(copy),
                               WithDerivedValues(o));
        return true;
    }
    // One solve at that frequency, cut as the sweep cut the structure: for the highest
    // frequency of its definition.
    std::vector<double> freqs;
    if (d.sweep) freqs = d.sweep->Frequencies();
    double highest = 0;
    for (const SweepPoint& p : data.points) highest = std::max(highest, p.frequencyMHz);
    for (double f : freqs) highest = std::max(highest, f);
    if (!statusWindowShown) {
        statusDialog_->Show();
        statusWindowShown = true;
    }
    statusDialog_->SetButtonLabel("Cancel");
    simulationRunning = true;
    LockDocument(true);
    pointJob_ = std::make_unique<PointThread>(
        *this, datasetIndex, pointIndex, data.points[static_cast<size_t>(pointIndex)].frequencyMHz,
        highest, data.referenceImpedance);
    pointJob_->Start();
    return true;
}

void TheFrame::StoreSweepPointResults(int datasetIndex, int pointIndex, uint64_t input,
                                      SimulationResults&& results,
                                      const SimulationOptions& options) {
    if (datasetIndex < 0 || datasetIndex >= project_.DatasetCount()) return;
    const Dataset& d = project_.DatasetAt(datasetIndex);
    if (InputFingerprint(d) != input || !d.sweepResults) return;  // changed while it was solved
    auto view = std::make_unique<SweepPointView>();
    view->datasetIndex = datasetIndex;
    view->pointIndex = pointIndex;
    view->frequencyMHz = options.frequencyMHz;
    view->input = input;
    Dataset& shown = view->shown;
    shown.name = d.name;
    shown.wires = d.wires;
    shown.generators = d.generators;
    shown.loads = d.loads;
    // Coordinates given in wavelengths are those of the dataset's own frequency: they are
    // fixed in metres so the antenna is drawn where it is, while the tables use the point's
    // wavelength.
    shown.nodes = d.nodes;
    const double wl = d.options.wavelength;
    for (int32_t i = 0; i < shown.nodes.size; ++i) {
        Node& n = shown.nodes.At(i);
        if (n.xInWavelengths) n.x *= wl;
        if (n.yInWavelengths) n.y *= wl;
        if (n.zInWavelengths) n.z *= wl;
        n.xInWavelengths = n.yInWavelengths = n.zInWavelengths = false;
    }
    shown.options = options;
    shown.results = std::move(results);
    BuildPatternDirections(shown.options, shown.results);
    shown.notSimulated = false;
    pointView_ = std::move(view);
    if (datasetIndex < context_->Tables().Count())
        context_->MarkDirty(datasetIndex, kSlotSegmentPoints, kSlotLast);
    if (datasetIndex != currentDataset) {
        // The views follow the current dataset: the clicked one becomes it.
        std::vector<bool> marks(static_cast<size_t>(project_.DatasetCount()), false);
        const mxIntArray marked = datasetsPanel_->MarkedDatasets();
        for (int32_t i = 0; i < marked.size; ++i)
            if (marked.At(i) >= 0 && marked.At(i) < project_.DatasetCount())
                marks[marked.At(i)] = true;
        currentDataset = datasetIndex;
        datasetsPanel_->ShowMarksAndCurrent(marks, currentDataset);
        FillElementGrids(ElementGrids::All);
    }
    if (resultsWindowShown) resultsDialog_->Refill(project_, currentDataset);
    canvas_->Refresh(false);
    sweepPane_->Sync(true);
}

void TheFrame::EndPointSolve() {
    if (pointJob_) {
        pointJob_->Wait();
        pointJob_.reset();
        LockDocument(false);
    }
    simulationRunning = false;
    statusDialog_->SetButtonLabel("Close");
}
