// The main frame as a user drives it: menus and their update rules, panes, study views, mouse
// modes, preset views, the size readout, the antenna scale and the file commands.
#include <sys/stat.h>
#include <unistd.h>
#include <wx/aui/auibar.h>
#include <wx/choicdlg.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/testing.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "gui/CommandIds.h"
#include "gui/TheResultsDialog.h"
#include "gui/TheStatusDialog.h"
#include "io/ProjectFile.h"
#include "model/NumberText.h"
#include "tests/gui/FrameFixture.h"
#include "view/AntennaGeometry.h"
#include "view/Camera.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"
#include "view/TheTimer.h"

namespace {

std::string TempPath(const std::string& name) {
    return std::string(ORBELIX_TEST_OUTPUT_DIR) + "/test_gui_" + name;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool FileExists(const std::string& path) {
    return std::ifstream(path).good();
}

}  // namespace

TEST_F(FrameTest, StartsWithTheDocumentedFrameState) {
    EXPECT_EQ(frame->GetTitle(), "ORBELIX ver. 1.1 - Thin-Wire Antenna Simulator");
    EXPECT_EQ(frame->GetId(), 1);
    EXPECT_EQ(wxTheApp->GetTopWindow(), frame);
    EXPECT_TRUE(frame->fileName.empty());
    EXPECT_EQ(frame->currentDataset, 0);
    EXPECT_EQ(frame->nextDatasetNumber, 2);
    EXPECT_FALSE(frame->simulationRunning);
    EXPECT_EQ(frame->GetMinSize(), wxSize(300, 200));
    const wxRect desktop = wxGetClientDisplayRect();
    EXPECT_EQ(frame->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(frame->GetSize(), desktop.GetSize());

    // Fonts of the element grids: default size + 2 fixed pitch, default size + 1 bold.
    EXPECT_EQ(frame->cellFont.GetFamily(), wxFONTFAMILY_TELETYPE);
    EXPECT_EQ(frame->labelFont.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(frame->cellFont.GetPointSize(), frame->labelFont.GetPointSize() + 1);
    EXPECT_EQ(frame->oddRowColour, wxColour(255, 255, 0));
    EXPECT_EQ(frame->evenRowColour, wxColour(255, 255, 255));

    wxStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetId(), 1082);
    EXPECT_EQ(bar->GetName(), "statusBar");
    // Messages, the canvas size, the run readout (empty before a run).
    EXPECT_EQ(bar->GetFieldsCount(), 3);
    EXPECT_EQ(bar->GetStatusText(0), "");
    EXPECT_EQ(bar->GetStatusText(2), "");

    EXPECT_NE(frame->FindWindow(1089), nullptr) << "datasets panel";
    EXPECT_NE(frame->FindWindow(1081), nullptr) << "elements panel";
    EXPECT_FALSE(frame->GetStatusDialog()->IsShown());
    EXPECT_FALSE(frame->GetResultsDialog()->IsShown());
    EXPECT_EQ(frame->GetStatusDialog()->GetTitle(), "Status");
    EXPECT_EQ(frame->GetResultsDialog()->GetTitle(), "Results");

    TheGLCanvas* canvas = frame->GetCanvas();
    EXPECT_EQ(canvas->GetName(), "GLCanvas");
    EXPECT_TRUE(frame->GetGLContext()->IsInitialised());
    EXPECT_EQ(frame->GetGLContext()->Tables().Count(), 1);
    EXPECT_EQ(canvas->viewMode, 1);
    EXPECT_EQ(canvas->mouseMode, MouseMode::Select);
    EXPECT_EQ(canvas->selectionKind, SelectionKind::None);
    EXPECT_DOUBLE_EQ(canvas->GetCamera().elevation, 45.0);
    EXPECT_DOUBLE_EQ(canvas->GetCamera().azimuth, 45.0);
    // Largest node distance of the default dipole: |(0.2, 0.1, 0.25)| m.
    EXPECT_NEAR(project().viewingOptions.antennaScale,
                1.0 / std::sqrt(0.2 * 0.2 + 0.1 * 0.1 + 0.25 * 0.25), 1e-12);
}

TEST_F(FrameTest, MenuBarHasEveryItemWithItsLabelAndKind) {
    struct Item {
        int id;
        const char* menu;
        const char* label;
        wxItemKind kind;
    };
    const Item items[] = {
        {1004, "File", "New", wxITEM_NORMAL},
        {1005, "File", "Open...", wxITEM_NORMAL},
        {1006, "File", "Save", wxITEM_NORMAL},
        {1007, "File", "Save As...", wxITEM_NORMAL},
        {1008, "File", "Import/Export Geometry...", wxITEM_NORMAL},
        {1009, "File", "Export Image...", wxITEM_NORMAL},
        {1010, "File", "Exit", wxITEM_NORMAL},
        {1012, "View", "Tool Bar", wxITEM_CHECK},
        {1013, "View", "Status Bar", wxITEM_CHECK},
        {1014, "View", "Datasets Panel", wxITEM_CHECK},
        {1015, "View", "Antenna Elements Panel", wxITEM_CHECK},
        {1016, "View", "Status Window", wxITEM_CHECK},
        {1017, "View", "Results Window", wxITEM_CHECK},
        {1201, "View", "Zoom to Fit", wxITEM_NORMAL},
        {1019, "Study", "Select", wxITEM_RADIO},
        {1020, "Study", "Rotate", wxITEM_RADIO},
        {1021, "Study", "Zoom", wxITEM_RADIO},
        {1022, "Study", "Pan", wxITEM_RADIO},
        {1023, "Study", "Default View", wxITEM_NORMAL},
        {1024, "Study", "XOY View", wxITEM_NORMAL},
        {1025, "Study", "YOZ View", wxITEM_NORMAL},
        {1026, "Study", "ZOX View", wxITEM_NORMAL},
        {1028, "Graph", "Antenna in space (3D)", wxITEM_RADIO},
        {1042, "Graph", "E phi Radiation Pattern on xOy plane (2D)", wxITEM_RADIO},
        {1059, "Graph", "U phi Radiation Pattern [dB] on zOx plane (2D)", wxITEM_RADIO},
        {1061, "Simulation", "Simulate Current Dataset", wxITEM_NORMAL},
        {1062, "Simulation", "Simulate Marked Datasets", wxITEM_NORMAL},
        {1064, "Options", "Viewing Options...", wxITEM_NORMAL},
        {1065, "Options", "Dataset Simulation Options...", wxITEM_NORMAL},
        {1069, "Help", "About...", wxITEM_NORMAL},
        {1203, "Edit", "Undo", wxITEM_NORMAL},
        {1204, "Edit", "Redo", wxITEM_NORMAL},
    };
    wxMenuBar* bar = frame->GetMenuBar();
    // The menus of the first version, then the one added after them.
    ASSERT_EQ(bar->GetMenuCount(), 8u);
    const char* menus[] = {"File",       "View",    "Study", "Graph",
                           "Simulation", "Options", "Help",  "Edit"};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(bar->GetMenuLabelText(i), menus[i]);
    EXPECT_EQ(bar->GetMenu(3)->GetMenuItemCount(), 32u);
    for (const Item& item : items) {
        SCOPED_TRACE(item.label);
        wxMenu* owner = nullptr;
        wxMenuItem* mi = bar->FindItem(item.id, &owner);
        ASSERT_NE(mi, nullptr);
        EXPECT_EQ(mi->GetItemLabelText(), item.label);
        EXPECT_EQ(mi->GetKind(), item.kind);
        EXPECT_EQ(bar->GetMenuLabelText(bar->FindMenu(item.menu)), item.menu);
        EXPECT_EQ(owner, bar->GetMenu(bar->FindMenu(item.menu)));
    }
}

TEST_F(FrameTest, ViewCommandsToggleTheirFlagAndWhatTheyShow) {
    struct Case {
        const char* name;
        int id;
        bool initially;
        std::function<bool()> shown;
    };
    wxAuiManager& aui = frame->GetAuiManager();
    const Case cases[] = {
        {"tool bar", 1012, true, [&] { return aui.GetPane("AuiToolBar_Pane").IsShown(); }},
        {"status bar", 1013, true, [&] { return frame->GetStatusBar()->IsShown(); }},
        {"datasets", 1014, true, [&] { return aui.GetPane("Datasets_Pane").IsShown(); }},
        {"elements", 1015, true, [&] { return aui.GetPane("Elements_Pane").IsShown(); }},
        {"status window", 1016, false, [&] { return frame->GetStatusDialog()->IsShown(); }},
        {"results window", 1017, false, [&] { return frame->GetResultsDialog()->IsShown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Checked(c.id), c.initially);
        EXPECT_EQ(c.shown(), c.initially);
        Command(c.id);
        Pump();
        EXPECT_EQ(Checked(c.id), !c.initially);
        EXPECT_EQ(c.shown(), !c.initially);
        Command(c.id);
        Pump();
        EXPECT_EQ(Checked(c.id), c.initially);
        EXPECT_EQ(c.shown(), c.initially);
    }
}

TEST_F(FrameTest, ToolBarAppearsAtTheTopWithItsTools) {
    wxAuiPaneInfo& pane = frame->GetAuiManager().GetPane("AuiToolBar_Pane");
    ASSERT_TRUE(pane.IsOk());
    EXPECT_EQ(pane.dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(pane.dock_layer, 10);
    EXPECT_TRUE(pane.IsToolbar());
    wxAuiToolBar* bar = frame->GetToolBarPane();
    EXPECT_EQ(bar->GetId(), 1100);
    struct Tool {
        int id;
        const char* label;
        const char* help;
        wxItemKind kind;
    };
    const Tool tools[] = {
        {1099, "New", "Create a new antenna...", wxITEM_NORMAL},
        {1098, "Open", "Open an existing antenna...", wxITEM_NORMAL},
        // The others say what they do in their own words (nullptr: any text but none).
        {1097, "Save", nullptr, wxITEM_NORMAL},
        {1096, "Save As", nullptr, wxITEM_NORMAL},
        {1095, "Exit", nullptr, wxITEM_NORMAL},
        {1094, "Select", nullptr, wxITEM_CHECK},
        {1093, "Rotate", nullptr, wxITEM_CHECK},
        {1092, "Zoom", nullptr, wxITEM_CHECK},
        {1091, "Pan", nullptr, wxITEM_CHECK},
        {1090, "Default View", nullptr, wxITEM_NORMAL},
        {1202, "Zoom to Fit", "Fit the antenna or the pattern into the view", wxITEM_NORMAL},
    };
    // Eleven tools and a separator; then a separator, Run, Sweep, Cancel, a separator, the
    // frequency field's label and the field.
    ASSERT_EQ(bar->GetToolCount(), 19u);
    EXPECT_EQ(bar->GetToolPos(1202), 11) << "after the first tools";
    EXPECT_EQ(bar->GetToolPos(1061), 13);
    EXPECT_EQ(bar->GetToolPos(1205), 14);
    EXPECT_EQ(bar->GetToolPos(1210), 15);
    EXPECT_EQ(bar->GetToolPos(1211), 18);
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.label);
        wxAuiToolBarItem* item = bar->FindTool(t.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetLabel(), t.label);
        if (t.help != nullptr) {
            EXPECT_EQ(item->GetShortHelp(), t.help);
        } else {
            EXPECT_FALSE(item->GetShortHelp().empty());
        }
        EXPECT_EQ(item->GetKind(), t.kind);
    }
    EXPECT_TRUE(bar->GetToolToggled(1094));

    // Shown from the start.
    Pump();
    EXPECT_TRUE(bar->IsShownOnScreen());
    EXPECT_LT(bar->GetScreenPosition().y, frame->GetCanvas()->GetScreenPosition().y);
}

TEST_F(FrameTest, PanesHaveTheirCaptionsDocksAndSizes) {
    struct Pane {
        const char* name;
        const char* caption;
        int direction, layer, row;
        wxSize best, min;
        bool closeButton, floatable, left, right, top, bottom;
    };
    const Pane panes[] = {
        {"Datasets_Pane",
         "Datasets",
         wxAUI_DOCK_LEFT,
         2,
         0,
         {300, 300},
         {100, 100},
         true,
         true,
         true,
         true,
         false,
         false},
        {"Elements_Pane",
         "Antenna Elements",
         wxAUI_DOCK_BOTTOM,
         1,
         0,
         {400, 300},
         {200, 100},
         true,
         true,
         false,
         false,
         true,
         true},
        {"GLCanvas1_Pane",
         "Antenna in space (3D)",
         wxAUI_DOCK_CENTRE,
         0,
         1,
         {-1, -1},
         {-1, -1},
         false,
         false,
         false,
         false,
         false,
         false},
    };
    for (const Pane& p : panes) {
        SCOPED_TRACE(p.name);
        wxAuiPaneInfo& info = frame->GetAuiManager().GetPane(p.name);
        ASSERT_TRUE(info.IsOk());
        EXPECT_EQ(info.caption, p.caption);
        EXPECT_EQ(info.dock_direction, p.direction);
        EXPECT_EQ(info.dock_layer, p.layer);
        EXPECT_EQ(info.dock_row, p.row);
        if (p.best.x > 0) {  // the centre pane takes what is left
            EXPECT_EQ(info.best_size, p.best);
            EXPECT_EQ(info.min_size, p.min);
        }
        EXPECT_TRUE(info.HasCaption());
        EXPECT_EQ(info.HasCloseButton(), p.closeButton);
        EXPECT_EQ(info.IsFloatable(), p.floatable);
        EXPECT_EQ(info.IsLeftDockable(), p.left);
        EXPECT_EQ(info.IsRightDockable(), p.right);
        EXPECT_EQ(info.IsTopDockable(), p.top);
        EXPECT_EQ(info.IsBottomDockable(), p.bottom);
        EXPECT_TRUE(info.IsShown());
    }
}

TEST_F(FrameTest, ClosingAPaneUnchecksItsMenuItemAndTheItemBringsItBack) {
    struct Case {
        const char* pane;
        int menuId;
    };
    for (const Case& c : {Case{"Datasets_Pane", 1014}, Case{"Elements_Pane", 1015}}) {
        SCOPED_TRACE(c.pane);
        wxAuiManager& aui = frame->GetAuiManager();
        wxAuiPaneInfo& pane = aui.GetPane(c.pane);
        // What the pane's close button does: the close event to the frame, then the close.
        wxAuiManagerEvent event(wxEVT_AUI_PANE_CLOSE);
        event.SetManager(&aui);
        event.SetPane(&pane);
        frame->GetEventHandler()->ProcessEvent(event);
        ASSERT_FALSE(event.GetVeto());
        aui.ClosePane(pane);
        aui.Update();
        Pump();
        EXPECT_FALSE(aui.GetPane(c.pane).IsShown());
        EXPECT_FALSE(Checked(c.menuId));

        Command(c.menuId);
        Pump();
        EXPECT_TRUE(aui.GetPane(c.pane).IsShown());
        EXPECT_TRUE(Checked(c.menuId));
    }
    EXPECT_TRUE(frame->datasetsPanelShown);
    EXPECT_TRUE(frame->elementsPanelShown);
}

TEST_F(FrameTest, StudyViewSetsModeCaptionAndCheckMark) {
    TheGLCanvas* canvas = frame->GetCanvas();
    wxAuiManager& aui = frame->GetAuiManager();
    for (const StudyView& v : kStudyViews) {
        SCOPED_TRACE(v.title);
        Command(v.menuId);
        EXPECT_EQ(canvas->viewMode, v.mode);
        EXPECT_EQ(canvas->title, v.title);
        EXPECT_EQ(aui.GetPane("GLCanvas1_Pane").caption, v.title);
        for (const StudyView& other : kStudyViews)
            EXPECT_EQ(Checked(other.menuId), other.menuId == v.menuId) << other.title;
    }

    // New goes back to view 1, and the caption with it.
    Command(1042);
    Command(1004);
    EXPECT_EQ(canvas->viewMode, 1);
    EXPECT_TRUE(Checked(1028));
    EXPECT_EQ(aui.GetPane("GLCanvas1_Pane").caption, "Antenna in space (3D)");
    EXPECT_EQ(canvas->title, "Antenna in space (3D)");
}

TEST_F(FrameTest, MouseModeCommandsSetCursorMenuAndToolbar) {
    struct Case {
        const char* name;
        int id;
        MouseMode mode;
        int tool;
    };
    const Case cases[] = {
        {"menu Rotate", 1020, MouseMode::Rotate, 1093},
        {"menu Zoom", 1021, MouseMode::Zoom, 1092},
        {"menu Pan", 1022, MouseMode::Pan, 1091},
        {"menu Select", 1019, MouseMode::Select, 1094},
        {"tool Pan", 1091, MouseMode::Pan, 1091},
        {"tool Zoom", 1092, MouseMode::Zoom, 1092},
        {"tool Rotate", 1093, MouseMode::Rotate, 1093},
        {"tool Select", 1094, MouseMode::Select, 1094},
    };
    TheGLCanvas* canvas = frame->GetCanvas();
    wxAuiToolBar* bar = frame->GetToolBarPane();
    const int menuOf[] = {1019, 1020, 1021, 1022};
    const int toolOf[] = {1094, 1093, 1092, 1091};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(c.id);
        Pump();
        EXPECT_EQ(canvas->mouseMode, c.mode);
        EXPECT_TRUE(canvas->GetCursor().IsSameAs(frame->CursorFor(c.mode)));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(Checked(menuOf[k]), static_cast<int>(c.mode) == k) << menuOf[k];
            EXPECT_EQ(bar->GetToolToggled(toolOf[k]), toolOf[k] == c.tool) << toolOf[k];
        }
    }
}

TEST_F(FrameTest, RightClickCyclesTheMouseModeAsTheMenuWould) {
    TheGLCanvas* canvas = frame->GetCanvas();
    const MouseMode expected[] = {MouseMode::Rotate, MouseMode::Zoom, MouseMode::Pan,
                                  MouseMode::Select};
    Command(1031);  // any view: the cycle does not depend on it
    for (MouseMode m : expected) {
        SCOPED_TRACE(MouseModeText(m));
        wxMouseEvent click(wxEVT_RIGHT_DOWN);
        click.SetEventObject(canvas);
        canvas->ProcessWindowEvent(click);
        Pump();
        EXPECT_EQ(canvas->mouseMode, m);
        EXPECT_TRUE(canvas->GetCursor().IsSameAs(frame->CursorFor(m)));
        EXPECT_TRUE(Checked(1019 + static_cast<int>(m)));
    }
}

TEST_F(FrameTest, DragMovesTheCameraOnlyInPerspectiveViews) {
    TheGLCanvas* canvas = frame->GetCanvas();
    auto drag = [&](int x0, int y0, int x1, int y1) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = x0, down.m_y = y0, down.m_leftDown = true;
        canvas->ProcessWindowEvent(down);
        wxMouseEvent move(wxEVT_MOTION);
        move.m_x = x0, move.m_y = y0;
        canvas->ProcessWindowEvent(move);  // the last position, no button
        wxMouseEvent dragged(wxEVT_MOTION);
        dragged.m_x = x1, dragged.m_y = y1, dragged.m_leftDown = true;
        canvas->ProcessWindowEvent(dragged);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.m_x = x1, up.m_y = y1;
        canvas->ProcessWindowEvent(up);
    };
    Command(1020);  // Rotate
    drag(100, 100, 110, 120);
    EXPECT_FALSE(canvas->HasCapture());
    // Half a degree per pixel: elevation 45 + 0.5 * 20, azimuth 45 - 0.5 * 10.
    EXPECT_DOUBLE_EQ(canvas->GetCamera().elevation, 55.0);
    EXPECT_DOUBLE_EQ(canvas->GetCamera().azimuth, 40.0);

    Command(1034);  // a single-plane view: the camera stays
    drag(100, 100, 150, 150);
    EXPECT_DOUBLE_EQ(canvas->GetCamera().elevation, 55.0);
    EXPECT_DOUBLE_EQ(canvas->GetCamera().azimuth, 40.0);
    EXPECT_EQ(canvas->lastMouseX, 150);
}

TEST_F(FrameTest, PresetViewsAnimateTwelveStepsToTheirTarget) {
    struct Case {
        const char* name;
        int id;
        double elevation, azimuth;
    };
    const Case cases[] = {
        {"Default View", 1023, 45, 45},      {"XOY View", 1024, 90, -90},
        {"YOZ View", 1025, 0, 180},          {"ZOX View", 1026, 0, -90},
        {"Default View tool", 1090, 45, 45},
    };
    TheGLCanvas* canvas = frame->GetCanvas();
    TheTimer* timer = frame->GetTimer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas->SetCamera(10.0, 20.0, 0.3, -0.2, 0.1);
        Command(c.id);
        ASSERT_TRUE(timer->IsRunning());
        EXPECT_EQ(timer->GetInterval(), 20);
        // Step through the ticks by hand so the count is exact.
        timer->Stop();
        const double firstStep = (c.elevation - 10.0) / 12.0;
        for (int step = 1; step <= 12; ++step) {
            timer->Notify();
            EXPECT_NEAR(canvas->GetCamera().elevation, 10.0 + step * firstStep, 1e-9);
        }
        EXPECT_NEAR(canvas->GetCamera().elevation, c.elevation, 1e-9);
        EXPECT_NEAR(canvas->GetCamera().azimuth, c.azimuth, 1e-9);
        EXPECT_NEAR(canvas->GetCamera().panRight, 0.0, 1e-12);
        EXPECT_NEAR(canvas->GetCamera().panUp, 0.0, 1e-12);
        EXPECT_NEAR(canvas->GetCamera().panDepth, 0.0, 1e-12);
        const Camera before = canvas->GetCamera();
        timer->Notify();  // the 13th tick only stops
        EXPECT_EQ(canvas->GetCamera().elevation, before.elevation);
        EXPECT_FALSE(timer->IsRunning());
    }
}

TEST_F(FrameTest, PresetAnimationRunsOnTheRealTimerInA2DView) {
    TheGLCanvas* canvas = frame->GetCanvas();
    Command(1031);  // three planes: the camera is not used, the animation still runs
    Command(1025);  // YOZ
    TheTimer* timer = frame->GetTimer();
    const wxLongLong start = wxGetLocalTimeMillis();
    while (timer->IsRunning() && wxGetLocalTimeMillis() - start < 5000) {
        Pump(1);
        wxMilliSleep(5);
    }
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_EQ(timer->Animation().stepsDone, 13);
    EXPECT_NEAR(canvas->GetCamera().elevation, 0.0, 1e-9);
    EXPECT_NEAR(canvas->GetCamera().azimuth, 180.0, 1e-9);
    EXPECT_EQ(canvas->viewMode, 6);
}

TEST_F(FrameTest, ResizeWritesTheCanvasSizeIntoTheSecondStatusField) {
    for (wxSize size : {wxSize(900, 700), wxSize(640, 480)}) {
        SCOPED_TRACE(size.x);
        frame->SetSize(size);
        Pump(10);
        const wxSize client = frame->GetCanvas()->GetClientSize();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1),
                  wxString::Format("%d x %d", client.x, client.y));
        EXPECT_EQ(frame->GetCanvas()->width, client.x);
    }
}

TEST_F(FrameTest, RefreshAllSetsTheAntennaScaleFromDatasetZero) {
    struct NodeAt {
        double x, y, z;
        bool yInWavelengths;
    };
    struct Case {
        const char* name;
        std::vector<NodeAt> nodes;
        double wavelengthMetres;
        double previousScale;
        double expectedScale;
    };
    // 3e8 / (75 MHz) = 4 m: the node at 0.5 wavelengths along y lies 2 m out, the farthest.
    const Case cases[] = {
        {"metres and wavelengths", {{1, 0, 0, false}, {0, 0.5, 0, true}}, 4.0, 9.0, 0.5},
        {"all at the origin keeps the scale", {{0, 0, 0, false}, {0, 0, 0, true}}, 1.0, 7.0, 7.0},
        {"single node", {{0, 0, -0.25, false}}, 1.0, 1.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset& d = project().DatasetAt(0);
        SimulationOptions options = d.options;
        options.frequencyMHz = 300.0 / c.wavelengthMetres;
        d.ApplyOptions(options);
        d.nodes.SetSize(0);
        for (const NodeAt& n : c.nodes) {
            Node node;
            node.x = n.x, node.y = n.y, node.z = n.z, node.yInWavelengths = n.yInWavelengths;
            d.nodes.Append(node);
        }
        d.wires.SetSize(0);
        d.generators.SetSize(0);
        project().viewingOptions.antennaScale = c.previousScale;
        frame->RefreshAll();
        EXPECT_NEAR(project().viewingOptions.antennaScale, c.expectedScale, 1e-12);
        Pump();  // and it paints
    }
}

TEST_F(FrameTest, RefreshAllGivesEveryDatasetFreshLists) {
    Dataset second = project().DatasetAt(0);
    second.name = "Second";
    project().AppendDataset(second);
    const uint32_t before = frame->GetGLContext()->Tables().At(0).Slot(0).list;
    frame->currentDataset = 1;
    frame->RefreshAll();
    const DatasetListTables& tables = frame->GetGLContext()->Tables();
    ASSERT_EQ(tables.Count(), 2);
    EXPECT_EQ(frame->currentDataset, 0);
    EXPECT_EQ(frame->nextDatasetNumber, 3);
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(tables.At(k).Slot(0).dirty);
        EXPECT_FALSE(tables.At(k).Slot(5).dirty) << "not simulated";
        EXPECT_NE(tables.At(k).Slot(0).list, 0u);
    }
    EXPECT_EQ(tables.At(0).Slot(52).list, tables.At(0).Slot(0).list + 52);
    EXPECT_NE(tables.At(0).Slot(0).list, tables.At(1).Slot(0).list);
    (void)before;
}

TEST_F(FrameTest, SaveWithoutAFileNameAsksAsSaveAsThenSavesInPlace) {
    const std::string path = TempPath("save.orbx");
    std::remove(path.c_str());
    prompter->ExpectSaveFile(path);
    Command(1006);
    ASSERT_EQ(prompter->Calls().size(), 1u);
    EXPECT_EQ(prompter->Calls()[0].text, "Save as...");
    EXPECT_EQ(prompter->Calls()[0].wildcard, kProjectFileWildcard);
    EXPECT_EQ(frame->fileName, path);
    ASSERT_TRUE(FileExists(path));
    ASSERT_FALSE(prompter->BusyMessages().empty());
    EXPECT_EQ(prompter->BusyMessages().back(), "Saving file, please wait...");

    // Now Save writes to the same file without a dialog.
    project().DatasetAt(0).name = "Renamed";
    Command(1006);
    EXPECT_EQ(prompter->Calls().size(), 1u);
    Project reread;
    ASSERT_TRUE(ReadProject(reread, path));
    EXPECT_EQ(reread.DatasetAt(0).name, "Renamed");

    // The toolbar's Save does the same.
    project().DatasetAt(0).name = "From the tool";
    Command(1097);
    ASSERT_TRUE(ReadProject(reread, path));
    EXPECT_EQ(reread.DatasetAt(0).name, "From the tool");
    std::remove(path.c_str());
}

// Save As gives a name typed without an extension the project files' ".orbx" (so the Open
// dialog's filter shows it) and keeps a name typed with any extension as it is.
TEST_F(FrameTest, SaveAsAddsTheProjectExtensionToANameWithoutOne) {
    const std::string folder = TempPath("v1.0");
    mkdir(folder.c_str(), 0755);
    struct Case {
        const char* name;
        std::string typed, written;
    };
    const std::vector<Case> cases = {
        {"no extension", TempPath("dip"), TempPath("dip.orbx")},
        {"a trailing dot", TempPath("dot."), TempPath("dot.orbx")},
        {"the project extension", TempPath("given.orbx"), TempPath("given.orbx")},
        {"in upper case", TempPath("UPPER.ORBX"), TempPath("UPPER.ORBX")},
        {"another extension", TempPath("copy.bak"), TempPath("copy.bak")},
        {"a dot in the folder only", folder + "/dip", folder + "/dip.orbx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(c.typed.c_str());
        std::remove(c.written.c_str());
        prompter->ExpectSaveFile(c.typed);
        Command(1007);
        EXPECT_EQ(frame->fileName, c.written);
        Project reread;
        EXPECT_TRUE(ReadProject(reread, c.written));
        if (c.typed != c.written) {
            EXPECT_FALSE(FileExists(c.typed));
        }
        std::remove(c.written.c_str());
    }

    // The dialog asked about the name typed: replacing the file with the added extension is
    // asked about here, and a No writes nothing.
    const std::string existing = TempPath("existing.orbx");
    WriteBytes(existing, "not a project");
    frame->fileName.clear();
    prompter->ExpectSaveFile(TempPath("existing"));
    prompter->ExpectMessage(wxNO);
    Command(1007);
    ASSERT_EQ(prompter->Calls().back().kind, ScriptedPrompter::Kind::Message);
    EXPECT_EQ(
        prompter->Calls().back().text,
        "A file named \"test_gui_existing.orbx\" already exists.\nDo you want to replace it?");
    EXPECT_EQ(prompter->Calls().back().caption, "Save as...");
    EXPECT_TRUE(frame->fileName.empty());
    std::ifstream in(existing, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a project");
    prompter->ExpectSaveFile(TempPath("existing"));
    prompter->ExpectMessage(wxYES);
    Command(1007);
    EXPECT_EQ(frame->fileName, existing);
    Project reread;
    EXPECT_TRUE(ReadProject(reread, existing));
    std::remove(existing.c_str());
    rmdir(folder.c_str());
}

TEST_F(FrameTest, FailedSaveNamesThePathAndKeepsTheFileName) {
    const std::string good = TempPath("kept.orbx");
    prompter->ExpectSaveFile(good);
    Command(1007);
    ASSERT_EQ(frame->fileName, good);

    const std::string bad = "/nonexistent-folder-for-orbelix/out.orbx";
    prompter->ExpectSaveFile(bad);
    prompter->ExpectMessage();
    Command(1096);  // toolbar Save As
    ASSERT_EQ(prompter->Calls().size(), 3u);
    const ScriptedPrompter::Call& box = prompter->Calls()[2];
    EXPECT_EQ(box.kind, ScriptedPrompter::Kind::Message);
    EXPECT_NE(box.text.find(bad), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "File Save Error!");
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_EQ(frame->fileName, good);
    EXPECT_FALSE(FileExists(bad));
    std::remove(good.c_str());
}

TEST_F(FrameTest, CancelledFileDialogsChangeNothing) {
    for (int id : {1005, 1007, 1098}) {
        SCOPED_TRACE(id);
        if (id == 1007)
            prompter->ExpectSaveFile("");
        else
            prompter->ExpectOpenFile("");
        Command(id);
        EXPECT_TRUE(frame->fileName.empty());
        EXPECT_TRUE(prompter->BusyMessages().empty());
    }
}

TEST_F(FrameTest, OpeningACorruptFileLeavesTheDocumentAsItWas) {
    const std::string corrupt = TempPath("corrupt.orbx");
    WriteBytes(corrupt, std::string("\x02\x00\x00\x00garbage", 11));
    frame->fileName = "/previous/document.orbx";
    project().DatasetAt(0).name = "Edited";
    project().DatasetAt(0).nodes.At(0).x = 0.75;
    Command(1028 + 1);  // some other view, to see it is not reset either
    prompter->ExpectOpenFile(corrupt);
    prompter->ExpectMessage();
    Command(1005);

    ASSERT_EQ(prompter->Calls().size(), 2u);
    EXPECT_EQ(prompter->Calls()[0].text, "Open...");
    const ScriptedPrompter::Call& box = prompter->Calls()[1];
    EXPECT_EQ(box.text, "Invalid File Format!");
    EXPECT_EQ(box.caption, "File Open Error!");
    EXPECT_TRUE(box.style & wxICON_ERROR);
    EXPECT_TRUE(box.style & wxOK);
    ASSERT_EQ(prompter->BusyMessages().size(), 1u);
    EXPECT_EQ(prompter->BusyMessages()[0], "Opening file, please wait...");
    EXPECT_EQ(project().DatasetCount(), 1);
    EXPECT_EQ(project().DatasetAt(0).name, "Edited");
    EXPECT_EQ(project().DatasetAt(0).nodes.At(0).x, 0.75);
    EXPECT_EQ(frame->fileName, "/previous/document.orbx");
    EXPECT_EQ(frame->GetCanvas()->viewMode, 2);
    std::remove(corrupt.c_str());
}

TEST_F(FrameTest, OpeningAProjectReplacesTheDocumentAndRefreshes) {
    Project saved;
    saved.ResetToNew();
    Dataset second = saved.DatasetAt(0);
    second.name = "Far";
    second.nodes.At(0).z = 2.0;
    saved.AppendDataset(second);
    saved.DatasetAt(0).nodes.At(0).x = 1.0;
    saved.DatasetAt(0).nodes.At(1).x = 1.0;
    saved.DatasetAt(0).nodes.At(0).y = 0.0;
    saved.DatasetAt(0).nodes.At(1).y = 0.0;
    saved.DatasetAt(0).nodes.At(0).z = 0.0;
    saved.DatasetAt(0).nodes.At(1).z = 0.0;
    const std::string path = TempPath("two.orbx");
    ASSERT_TRUE(WriteProject(saved, path).ok);

    Command(1045);
    frame->currentDataset = 0;
    prompter->ExpectOpenFile(path);
    Command(1098);  // the toolbar's Open
    EXPECT_EQ(project().DatasetCount(), 2);
    EXPECT_EQ(project().DatasetAt(1).name, "Far");
    EXPECT_EQ(frame->fileName, path);
    EXPECT_EQ(frame->nextDatasetNumber, 3);
    EXPECT_EQ(frame->GetGLContext()->Tables().Count(), 2);
    EXPECT_EQ(frame->GetCanvas()->viewMode, 1);
    EXPECT_NEAR(project().viewingOptions.antennaScale, 1.0, 1e-12);  // dataset 0 lies 1 m out
    EXPECT_EQ(frame->GetAuiManager().GetPane("GLCanvas1_Pane").caption, "Antenna in space (3D)");
    std::remove(path.c_str());
}

TEST_F(FrameTest, NewResetsTheDocumentAndTheFileName) {
    frame->fileName = "/somewhere/antenna.orbx";
    project().AppendDataset(project().DatasetAt(0));
    project().viewingOptions.nodeSize = 9.0;
    Command(1099);  // the toolbar's New
    EXPECT_TRUE(frame->fileName.empty());
    EXPECT_EQ(project().DatasetCount(), 1);
    EXPECT_EQ(project().DatasetAt(0).name, "Dataset");
    EXPECT_EQ(project().viewingOptions.nodeSize, 9.0);
    EXPECT_EQ(frame->GetGLContext()->Tables().Count(), 1);
}

TEST_F(FrameTest, GeometryCommandAsksForTheOperationFirst) {
    prompter->ExpectChoice(-1);
    Command(1008);
    ASSERT_EQ(prompter->Calls().size(), 1u);
    const ScriptedPrompter::Call& c = prompter->Calls()[0];
    EXPECT_EQ(c.text, "Select one of the following:");
    EXPECT_EQ(c.caption, "Import/Export Geometry");
    EXPECT_EQ(c.initialSelection, 0);
    const std::vector<std::string> expected = {
        "Import ORBELIX Geometry",         "Import TORVALEN Geometry",
        "Export ORBELIX Geometry",         "Export TORVALEN Geometry",
        "Import NEC-2 input deck (*.nec)", "Export NEC-2 input deck (*.nec)"};
    EXPECT_EQ(c.choices, expected);
}

TEST_F(FrameTest, GeometryExportOverGroundSaysTheGroundIsLeftOut) {
    project().DatasetAt(0).nodes.At(1).z = 0.3;
    project().DatasetAt(0).nodes.At(0).z = 0.05;
    project().DatasetAt(0).options.groundType = GroundType::Perfect;
    const std::string path = TempPath("geometry_over_ground.txt");
    const size_t first = prompter->Calls().size();
    prompter->ExpectChoice(2);
    prompter->ExpectSaveFile(path);
    prompter->ExpectMessage();
    Command(1008);
    EXPECT_TRUE(FileExists(path));
    ASSERT_EQ(prompter->Calls().size(), first + 3);
    EXPECT_EQ(prompter->Calls()[first + 2].text,
              "The geometry was written without the ground: the format has no place for it. "
              "The project file keeps it.");
    EXPECT_EQ(project().DatasetAt(0).options.groundType, GroundType::Perfect);
    std::remove(path.c_str());
}

TEST_F(FrameTest, GeometryExportAndImportGoThroughTheFrame) {
    struct Case {
        const char* name;
        int exportChoice, importChoice;
        const char* exportTitle;
        const char* importTitle;
    };
    const Case cases[] = {
        {"own format", 2, 0, "Export ORBELIX geometry...", "Import ORBELIX Geometry..."},
        {"TORVALEN", 3, 1, "Export TORVALEN geometry...", "Import TORVALEN Geometry..."},
        {"NEC-2", 5, 4, "Export NEC-2 Input Deck...", "Import NEC-2 Input Deck..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(std::string("geometry_") + c.name + ".txt");
        std::remove(path.c_str());
        const size_t first = prompter->Calls().size();
        prompter->ExpectChoice(c.exportChoice);
        prompter->ExpectSaveFile(path);
        Command(1008);
        ASSERT_TRUE(FileExists(path));
        EXPECT_EQ(prompter->Calls()[first + 1].text, c.exportTitle);
        EXPECT_EQ(prompter->Calls()[first + 1].caption, "input");

        frame->fileName = "/was/here.orbx";
        project().AppendDataset(project().DatasetAt(0));
        Command(1033);  // E on yOz: the import goes back to view 1 and its caption
        prompter->ExpectChoice(c.importChoice);
        prompter->ExpectOpenFile(path);
        Command(1008);
        EXPECT_EQ(prompter->Calls()[first + 3].text, c.importTitle);
        EXPECT_EQ(frame->GetCanvas()->viewMode, 1);
        EXPECT_EQ(frame->GetAuiManager().GetPane("GLCanvas1_Pane").caption,
                  "Antenna in space (3D)");
        EXPECT_EQ(project().DatasetCount(), 1);
        EXPECT_TRUE(frame->fileName.empty());
        EXPECT_EQ(frame->GetGLContext()->Tables().Count(), 1);
        std::remove(path.c_str());
    }
}

TEST_F(FrameTest, GeometryExportFailureNamesThePathAndTheReason) {
    const std::string bad = "/nonexistent-folder-for-orbelix/input.txt";
    for (int choice : {2, 3}) {
        SCOPED_TRACE(choice);
        const size_t first = prompter->Calls().size();
        prompter->ExpectChoice(choice);
        prompter->ExpectSaveFile(bad);
        prompter->ExpectMessage();
        Command(1008);
        ASSERT_EQ(prompter->Calls().size(), first + 3);
        const ScriptedPrompter::Call& box = prompter->Calls()[first + 2];
        EXPECT_EQ(box.kind, ScriptedPrompter::Kind::Message);
        EXPECT_EQ(box.text, "Cannot open file... " + bad + ": " + std::strerror(ENOENT));
        EXPECT_EQ(box.caption, "ORBELIX");
        EXPECT_TRUE(box.style & wxICON_INFORMATION);
        EXPECT_FALSE(FileExists(bad));
    }
}

TEST_F(FrameTest, GeometryImportErrorIsShownAndTheDocumentKept) {
    const std::string path = TempPath("bad_geometry.txt");
    WriteBytes(path, "ND 2 0 0 0 0 0 0\n");
    frame->fileName = "/kept.orbx";
    prompter->ExpectChoice(0);
    prompter->ExpectOpenFile(path);
    prompter->ExpectMessage();
    Command(1008);
    ASSERT_EQ(prompter->Calls().size(), 3u);
    EXPECT_EQ(prompter->Calls()[2].text, "Invalid Node number. Should be 1. Import aborted.");
    EXPECT_EQ(prompter->Calls()[2].caption, "ORBELIX");
    EXPECT_TRUE(prompter->Calls()[2].style & wxICON_INFORMATION);
    EXPECT_EQ(project().DatasetAt(0).nodes.size, 2);
    EXPECT_EQ(frame->fileName, "/kept.orbx");
    std::remove(path.c_str());
}

// A deck's import replaces the document and lists what it skipped in one box; a refused deck
// leaves the document as it was.
// A deck whose only comment is a deck editor's banner comes in named after its file, in the
// document and in the Datasets list.
TEST_F(FrameTest, ADeckWithOnlyABannerIsNamedAfterItsFile) {
    const std::string path = TempPath("2m_bigwheel.nec");
    WriteBytes(path,
               "CM --- NEC2 Input File created or edited by xnec2c 3.5 ---\n"
               "CE --- End Comments ---\nGW 1 21 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
               "EX 0 1 11 0 1 0\nFR 0 1 0 0 300 0\nEN\n");
    prompter->ExpectChoice(4);
    prompter->ExpectOpenFile(path);
    Command(1008);
    EXPECT_EQ(project().DatasetAt(0).name, "test_gui_2m_bigwheel");
    wxListBox* list = dynamic_cast<wxListBox*>(frame->FindWindow(1088));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_NE(list->GetString(0).find("test_gui_2m_bigwheel"), wxString::npos)
        << list->GetString(0);
    std::remove(path.c_str());
}

TEST_F(FrameTest, NecDeckWarningsInOneBoxAndRefusalKeepsTheDocument) {
    const std::string path = TempPath("deck_with_skipped_cards.nec");
    WriteBytes(path,
               "CM Skipped cards\nGW 1 9 0 0 -1 0 0 1 0.002\nGE 0\nPT -1\nPQ -1\n"
               "EX 0 1 5 0 1 0\nFR 0 1 0 0 70 0\nEN\n");
    prompter->ExpectChoice(4);
    prompter->ExpectOpenFile(path);
    prompter->ExpectMessage();
    Command(1008);
    ASSERT_EQ(prompter->Calls().size(), 3u);
    const ScriptedPrompter::Call& box = prompter->Calls()[2];
    EXPECT_EQ(box.kind, ScriptedPrompter::Kind::Message);
    EXPECT_NE(box.text.find("Line 4, PT card"), std::string::npos);
    EXPECT_NE(box.text.find("Line 5, PQ card"), std::string::npos);
    EXPECT_TRUE(box.style & wxICON_WARNING);
    EXPECT_EQ(project().DatasetAt(0).name, "Skipped cards");

    const std::string refused = TempPath("deck_with_line.nec");
    WriteBytes(refused, "GW 1 9 0 0 -1 0 0 1 0.002\nGE 0\nTL 1 3 1 3 50 1\nEN\n");
    prompter->ExpectChoice(4);
    prompter->ExpectOpenFile(refused);
    prompter->ExpectMessage();
    Command(1008);
    ASSERT_EQ(prompter->Calls().size(), 6u);
    EXPECT_EQ(prompter->Calls()[5].text,
              "Cannot import the NEC-2 deck: line 3, TL card: both ends are on segment 3; a "
              "network connects two different segments.");
    EXPECT_EQ(project().DatasetAt(0).name, "Skipped cards");
    std::remove(path.c_str());
    std::remove(refused.c_str());
}

TEST_F(FrameTest, AboutShowsOurRecord) {
    prompter->ExpectAbout();
    Command(1069);
    const wxAboutDialogInfo& info = prompter->LastAbout();
    EXPECT_EQ(info.GetName(), "ORBELIX");
    EXPECT_EQ(info.GetVersion(), "1.100");
    EXPECT_FALSE(info.GetCopyright().empty());
    EXPECT_FALSE(info.GetDescription().empty());
    EXPECT_FALSE(info.GetWebSiteURL().empty());
    EXPECT_NE(info.GetLicence().Find("GNU General Public License"), wxNOT_FOUND);
    EXPECT_NE(info.GetLicence().Find("version 3"), wxNOT_FOUND);
    EXPECT_NE(info.GetLicence().Find("WITHOUT ANY WARRANTY"), wxNOT_FOUND);
    EXPECT_EQ(info.GetDevelopers().size(), 1u);
    EXPECT_FALSE(info.HasIcon());
}

TEST_F(FrameTest, ClosingTheStatusAndResultsWindowsUnchecksThem) {
    struct Case {
        int id;
        wxTopLevelWindow* window;
    };
    for (const Case& c :
         {Case{1016, frame->GetStatusDialog()}, Case{1017, frame->GetResultsDialog()}}) {
        SCOPED_TRACE(c.id);
        Command(c.id);
        Pump();
        ASSERT_TRUE(c.window->IsShown());
        c.window->Close();
        Pump();
        EXPECT_FALSE(c.window->IsShown());
        EXPECT_FALSE(Checked(c.id));
    }
}

TEST_F(FrameTest, ExitWithNothingUnsavedClosesTheFrameWithoutAsking) {
    Command(1010);
    frame = nullptr;  // gone with the command; no question was asked
    EXPECT_TRUE(WaitForFrameGone());
}

TEST_F(FrameTest, ScreenshotOfTheCanvasShowsAxesAndAntenna) {
    frame->SetSize(1000, 800);
    Pump(10);
    wxImage image = frame->GetCanvas()->ReadBackImage();
    ASSERT_TRUE(image.IsOk());
    const std::string path = std::string(ORBELIX_TEST_OUTPUT_DIR) + "/gui_main_canvas.png";
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));

    // Measured properties, not pixels: the default colours of the wire (white) and the three
    // axes must each be present, and most of the picture is background (black).
    long white = 0, red = 0, green = 0, blue = 0, black = 0;
    const unsigned char* p = image.GetData();
    const long n = static_cast<long>(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < n; ++i, p += 3) {
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
        if (p[0] > 120 && p[1] < 60 && p[2] < 60) ++red;
        if (p[1] > 120 && p[0] < 60 && p[2] < 60) ++green;
        if (p[2] > 120 && p[0] < 60 && p[1] < 60) ++blue;
        if (p[0] < 10 && p[1] < 10 && p[2] < 10) ++black;
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(red, 50);
    EXPECT_GT(green, 50);
    EXPECT_GT(blue, 50);
    EXPECT_GT(black, n / 2);
}

// A wire that lies on an axis is drawn over it: along the wire the exported picture shows
// the wire's colour (white by default), not the axis's, and the axis beyond the wire's end
// keeps its own colour.
TEST_F(FrameTest, WiresOnAnAxisStayVisible) {
    frame->SetSize(1000, 800);
    Pump(10);
    struct Case {
        const char* name;
        mxDoubleVector from, to;    // the wire, in metres
        mxDoubleVector axisBeyond;  // a point of the axis past the wire (scene units)
        int axisChannel;            // 0 red (x), 1 green (y), 2 blue (z)
    };
    const std::vector<Case> cases = {
        {"on the x axis", {0.05, 0, 0}, {0.45, 0, 0}, {1.5, 0, 0}, 0},
        {"on the y axis", {0, 0.05, 0}, {0, 0.45, 0}, {0, 1.5, 0}, 1},
        {"on the z axis", {0, 0, 0.05}, {0, 0, 0.45}, {0, 0, 1.5}, 2},
    };
    TheGLCanvas* canvas = frame->GetCanvas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset& d = project().DatasetAt(0);
        d.nodes.At(0).x = c.from.x, d.nodes.At(0).y = c.from.y, d.nodes.At(0).z = c.from.z;
        d.nodes.At(1).x = c.to.x, d.nodes.At(1).y = c.to.y, d.nodes.At(1).z = c.to.z;
        frame->RefreshAll();  // the antenna scale for the new wire, the default camera
        wxImage image = canvas->ReadBackImage();
        ASSERT_TRUE(image.IsOk());
        const Projection projection =
            ProjectionFor(ViewClass::Perspective, canvas->width, canvas->height);
        const double scale = project().viewingOptions.antennaScale;
        // Whether a pixel within one of (x, y) passes the colour test.
        auto near = [&](double x, double y, auto test) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
                    if (px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight())
                        continue;
                    if (test(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py)))
                        return true;
                }
            return false;
        };
        auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
        // Samples along the wire, away from its ends (the node marks sit there) and from its
        // middle (the generator's mark).
        int whiteSamples = 0;
        const int sampleCount = 10;
        for (int i = 0; i < sampleCount; ++i) {
            const double t = i < 5 ? 0.15 + 0.05 * i : 0.6 + 0.05 * (i - 5);
            double x = 0, y = 0;
            ASSERT_TRUE(ProjectToWindow(canvas->GetCamera(), projection, canvas->width,
                                        canvas->height, scale * ((1 - t) * c.from + t * c.to), x,
                                        y));
            if (near(x, y, white)) ++whiteSamples;
        }
        EXPECT_EQ(whiteSamples, sampleCount);
        double x = 0, y = 0;
        ASSERT_TRUE(ProjectToWindow(canvas->GetCamera(), projection, canvas->width, canvas->height,
                                    c.axisBeyond, x, y));
        EXPECT_TRUE(near(x, y, [&](int r, int g, int b) {
            const int rgb[3] = {r, g, b};
            return rgb[c.axisChannel] > 120 && !white(r, g, b);
        }));
    }
}

TEST_F(FrameTest, ScreenshotOfTheMainWindow) {
    frame->SetSize(1000, 800);
    // With the toolbar (shown from the start), so every part of the frame is in the picture.
    // The window system lays the frame out and draws its parts in its own time (later still
    // under a parallel test run): the screen is read until both the menu bar and the 3D view
    // have been drawn there, not after a fixed number of pumps.
    ASSERT_TRUE(WaitUntil([&] { return frame->GetSize() == wxSize(1000, 800); }));
    wxImage image;
    wxPoint canvas;
    auto grab = [&] {
        const wxRect r = frame->GetScreenRect();
        wxBitmap shot(r.width, r.height, 24);
        {
            wxScreenDC screen;
            wxMemoryDC memory(shot);
            if (!memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y)) return false;
        }
        image = shot.ConvertToImage();
        canvas = frame->GetCanvas()->GetScreenPosition() - r.GetPosition() + wxPoint(5, 5);
        return image.IsOk() && canvas.x < image.GetWidth() && canvas.y < image.GetHeight();
    };
    const bool drawn = WaitUntil([&] {
        return grab() && image.GetRed(5, 5) > 128 && image.GetRed(canvas.x, canvas.y) < 30;
    });
    ASSERT_TRUE(image.IsOk());
    const std::string path = std::string(ORBELIX_TEST_OUTPUT_DIR) + "/gui_main_window.png";
    EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_TRUE(drawn) << "the frame was not drawn on the screen";
    // The menu bar is light, the 3D view (background black) dark.
    EXPECT_GT(image.GetRed(5, 5), 128);
    EXPECT_LT(image.GetRed(canvas.x, canvas.y), 30);
}

TEST_F(FrameTest, HidingTheStatusBarGivesTheViewItsRoom) {
    const int before = frame->GetCanvas()->GetClientSize().y;
    // The new layout reaches the canvas through the window system: pumped until it has, or
    // for at most two seconds.
    auto settle = [&](auto done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            Pump(1);
            wxMilliSleep(10);
        }
    };
    Command(1013);
    settle([&] { return frame->GetCanvas()->GetClientSize().y > before; });
    EXPECT_GT(frame->GetCanvas()->GetClientSize().y, before);
    Command(1013);
    settle([&] { return frame->GetCanvas()->GetClientSize().y == before; });
    EXPECT_EQ(frame->GetCanvas()->GetClientSize().y, before);
}

TEST_F(FrameTest, ClickingBackgroundInSelectModeClearsTheSelectionOnlyInView1) {
    struct Case {
        const char* name;
        int modeCommand;
        int viewCommand;
        SelectionKind after;
    };
    const Case cases[] = {
        {"select mode, antenna view", 1019, 1028, SelectionKind::None},
        {"rotate mode, antenna view", 1020, 1028, SelectionKind::Wire},
        {"select mode, segments view", 1019, 1029, SelectionKind::Wire},
    };
    TheGLCanvas* canvas = frame->GetCanvas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Command(c.modeCommand);
        Command(c.viewCommand);
        canvas->selectionKind = SelectionKind::Wire;
        canvas->selectionNumber = 1;
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = 3, down.m_y = 3, down.m_leftDown = true;  // a corner: only background there
        canvas->ProcessWindowEvent(down);
        EXPECT_TRUE(canvas->HasCapture());
        wxMouseEvent up(wxEVT_LEFT_UP);
        canvas->ProcessWindowEvent(up);
        EXPECT_FALSE(canvas->HasCapture());
        EXPECT_EQ(canvas->selectionKind, c.after);
        Pump();
    }
}

// Zoom to Fit centres the current dataset's antenna and fills the view with it, in the 3D
// views; Open and an import apply it to what they bring.
TEST_F(FrameTest, ZoomToFitCentresTheAntennaAndOpenAppliesIt) {
    TheGLCanvas* canvas = frame->GetCanvas();
    const Projection projection =
        ProjectionFor(ViewClass::Perspective, canvas->width, canvas->height);
    // Where the wire's middle lands, and how far apart its ends, as a share of the narrower
    // side; both ends must be in the window.
    auto measure = [&](double& cx, double& cy, double& share) {
        const Dataset& d = project().DatasetAt(0);
        const double scale = project().viewingOptions.antennaScale;
        const mxDoubleVector a = scale * NodePosition(d, d.nodes.At(0));
        const mxDoubleVector b = scale * NodePosition(d, d.nodes.At(1));
        const Camera& camera = canvas->GetCamera();
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_TRUE(ProjectToWindow(camera, projection, canvas->width, canvas->height, a, x1, y1));
        ASSERT_TRUE(ProjectToWindow(camera, projection, canvas->width, canvas->height, b, x2, y2));
        ASSERT_TRUE(ProjectToWindow(camera, projection, canvas->width, canvas->height,
                                    0.5 * (a + b), cx, cy));
        for (double x : {x1, x2}) {
            EXPECT_GT(x, 0);
            EXPECT_LT(x, canvas->width);
        }
        for (double y : {y1, y2}) {
            EXPECT_GT(y, 0);
            EXPECT_LT(y, canvas->height);
        }
        share = std::hypot(x2 - x1, y2 - y1) / std::min(canvas->width, canvas->height);
    };
    // An antenna off to one side: a wire from (1, 0, -0.1) to (1, 0, 0.1) m.
    Project off;
    off.ResetToNew();
    Dataset& d = off.DatasetAt(0);
    d.nodes.At(0).x = 1.0, d.nodes.At(0).y = 0.0, d.nodes.At(0).z = -0.1;
    d.nodes.At(1).x = 1.0, d.nodes.At(1).y = 0.0, d.nodes.At(1).z = 0.1;
    const std::string path = TempPath("off_centre.orbx");
    ASSERT_TRUE(WriteProject(off, path).ok);
    prompter->ExpectOpenFile(path);
    Command(1005);
    double cx = 0, cy = 0, share = 0;
    measure(cx, cy, share);
    EXPECT_NEAR(cx, canvas->width / 2.0, 1.0);
    EXPECT_NEAR(cy, canvas->height / 2.0, 1.0);
    // The wire is the sphere's diameter, seen from close by at 45 degrees from its axis: it
    // spans most of the narrower side (0.64 of it from far away, more from near).
    EXPECT_GT(share, 0.6);
    EXPECT_LT(share, 1.0);

    // Moved away by a pan, the command brings it back; in a 2D view it does nothing.
    canvas->SetCamera(30, 60, 0.5, 0.2, 1.0);
    Command(1201);
    measure(cx, cy, share);
    EXPECT_NEAR(cx, canvas->width / 2.0, 1.0);
    EXPECT_NEAR(cy, canvas->height / 2.0, 1.0);
    EXPECT_EQ(canvas->GetCamera().elevation, 30);
    Command(1034);
    canvas->SetCamera(30, 60, 0.5, 0.2, 1.0);
    Command(1202);
    EXPECT_EQ(canvas->GetCamera().panRight, 0.5);
    EXPECT_EQ(canvas->GetCamera().panDepth, 1.0);
    std::remove(path.c_str());
}

// Every menu and item has a mnemonic, unique within its menu, and the file and run commands
// have their accelerators.
TEST_F(FrameTest, MenusHaveMnemonicsAndAccelerators) {
    wxMenuBar* bar = frame->GetMenuBar();
    std::set<wxChar> menuKeys;
    for (size_t m = 0; m < bar->GetMenuCount(); ++m) {
        const wxString label = bar->GetMenuLabel(m);
        SCOPED_TRACE(label.utf8_str().data());
        const int amp = label.Find('&');
        ASSERT_NE(amp, wxNOT_FOUND);
        EXPECT_TRUE(menuKeys.insert(wxTolower(label[amp + 1])).second) << "unique in the bar";
        if (bar->GetMenuLabelText(m) == "Graph") continue;  // 32 views: no letters for all
        std::set<wxChar> keys;
        for (wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            const wxString text = item->GetItemLabel().BeforeFirst('\t');
            SCOPED_TRACE(text.utf8_str().data());
            const int at = text.Find('&');
            ASSERT_NE(at, wxNOT_FOUND);
            EXPECT_TRUE(keys.insert(wxTolower(text[at + 1])).second) << "unique in its menu";
        }
    }
    struct Accelerator {
        int id;
        int flags;
        int key;
    };
    const Accelerator accelerators[] = {
        {1004, wxACCEL_CTRL, 'N'}, {1005, wxACCEL_CTRL, 'O'},
        {1006, wxACCEL_CTRL, 'S'}, {1007, wxACCEL_CTRL | wxACCEL_SHIFT, 'S'},
        {1010, wxACCEL_CTRL, 'Q'}, {1061, wxACCEL_NORMAL, WXK_F5},
        {1203, wxACCEL_CTRL, 'Z'}, {1204, wxACCEL_CTRL, 'Y'},
    };
    for (const Accelerator& a : accelerators) {
        SCOPED_TRACE(a.id);
        wxMenuItem* item = bar->FindItem(a.id);
        ASSERT_NE(item, nullptr);
        std::unique_ptr<wxAcceleratorEntry> entry(item->GetAccel());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->GetFlags(), a.flags);
        EXPECT_EQ(entry->GetKeyCode(), a.key);
    }
}

// The title bar names the project file, marked with "*" while it has unsaved changes.
TEST_F(FrameTest, TitleNamesTheFileAndMarksUnsavedChanges) {
    const wxString program = kFrameTitle;
    const wxString dash = wxString::FromUTF8(" \xE2\x80\x94 ");
    EXPECT_EQ(frame->GetTitle(), program);
    EXPECT_FALSE(frame->IsModified());
    frame->MarkModified();
    EXPECT_EQ(frame->GetTitle(), "*Untitled" + dash + program);
    const std::string path = TempPath("titled.orbx");
    std::remove(path.c_str());
    prompter->ExpectSaveFile(path);
    Command(1007);
    EXPECT_EQ(frame->GetTitle(), "test_gui_titled.orbx" + dash + program);
    EXPECT_FALSE(frame->IsModified());
    frame->MarkModified();
    EXPECT_EQ(frame->GetTitle(), "*test_gui_titled.orbx" + dash + program);
    Command(1006);  // Save, in place
    EXPECT_EQ(frame->GetTitle(), "test_gui_titled.orbx" + dash + program);
    Command(1004);  // nothing unsaved: no question
    EXPECT_EQ(frame->GetTitle(), program);
    prompter->ExpectOpenFile(path);
    Command(1005);
    EXPECT_EQ(frame->GetTitle(), "test_gui_titled.orbx" + dash + program);
    std::remove(path.c_str());
}

// New, Open, an import and Exit ask before unsaved changes are lost: Cancel stops the command
// and keeps the document, Discard goes on, Save writes the project first and then goes on.
TEST_F(FrameTest, UnsavedChangesAreAskedAboutBeforeTheyAreLost) {
    const std::string saved = TempPath("asked.orbx");
    const std::string other = TempPath("other.orbx");
    Project p;
    p.ResetToNew();
    p.DatasetAt(0).name = "Other";
    ASSERT_TRUE(WriteProject(p, other).ok);
    const std::string geometry = TempPath("asked.txt");
    prompter->ExpectChoice(2);
    prompter->ExpectSaveFile(geometry);
    Command(1008);  // a geometry file to import below
    struct Case {
        const char* name;
        int answer;
        std::function<void()> command;  // scripts what the command asks after the question
        bool replaced;                  // the document is replaced afterwards
    };
    auto newCommand = [&] { Command(1004); };
    auto openCommand = [&] {
        prompter->ExpectOpenFile(other);
        Command(1005);
    };
    auto importCommand = [&] {
        prompter->ExpectOpenFile(geometry);
        Command(1008);
    };
    const Case cases[] = {
        {"New, cancelled", wxCANCEL, newCommand, false},
        {"New, discarded", wxNO, newCommand, true},
        {"Open, cancelled", wxCANCEL, [&] { Command(1005); }, false},
        {"Open, saved first", wxYES, openCommand, true},
        {"import, cancelled", wxCANCEL, [&] { Command(1008); }, false},
        {"import, discarded", wxNO, importCommand, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (frame->IsModified()) prompter->ExpectSaveChanges(wxNO);  // left by a cancel
        Command(1004);
        std::remove(saved.c_str());
        project().DatasetAt(0).name = "Edited";
        frame->MarkModified();
        const size_t before = prompter->Calls().size();
        const bool import = std::string(c.name).rfind("import", 0) == 0;
        if (import) prompter->ExpectChoice(0);
        prompter->ExpectSaveChanges(c.answer);
        if (c.answer == wxYES) prompter->ExpectSaveFile(saved);
        c.command();
        ASSERT_GT(prompter->Calls().size(), before + (import ? 1 : 0));
        const ScriptedPrompter::Call& question = prompter->Calls()[before + (import ? 1 : 0)];
        EXPECT_EQ(question.kind, ScriptedPrompter::Kind::SaveChanges);
        EXPECT_EQ(question.caption, "Unsaved Changes");
        EXPECT_NE(question.text.find("Untitled"), std::string::npos) << question.text;
        EXPECT_EQ(project().DatasetAt(0).name != "Edited", c.replaced);
        EXPECT_EQ(frame->IsModified(), !c.replaced);
        if (c.answer == wxYES) {
            Project back;
            ASSERT_TRUE(ReadProject(back, saved));
            EXPECT_EQ(back.DatasetAt(0).name, "Edited") << "saved before it was replaced";
        }
    }

    // Exit: cancelled, the frame stays; discarded, it goes.
    project().DatasetAt(0).name = "Edited";
    frame->MarkModified();
    prompter->ExpectSaveChanges(wxCANCEL);
    Command(1010);
    Pump();
    ASSERT_FALSE(wxTopLevelWindows.empty());
    EXPECT_TRUE(frame->IsShown());
    prompter->ExpectSaveChanges(wxNO);
    Command(1010);
    prompter->ExpectScriptUsed();
    frame = nullptr;
    EXPECT_TRUE(WaitForFrameGone());
    std::remove(saved.c_str());
    std::remove(other.c_str());
    std::remove(geometry.c_str());
}

namespace {

// Answers the next message box with answer after recording its title, heading and text.
class RecordedBox : public wxExpectModalBase<wxMessageDialog> {
public:
    RecordedBox(int answer, wxString& title, wxString& heading, wxString& text)
        : answer_(answer), title_(title), heading_(heading), text_(text) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        title_ = dialog->GetTitle();
        heading_ = dialog->GetMessage();
        text_ = dialog->GetExtendedMessage();
        return answer_;
    }

private:
    int answer_;
    wxString& title_;
    wxString& heading_;
    wxString& text_;
};

}  // namespace

// The program's message boxes carry their caption as the window title and, in full, as the
// box's heading above the text (a window manager may show no title, or cut it); the answer
// comes back as the message box's code.
TEST_F(FrameTest, MessageBoxesShowTheirCaptionAsTitleAndHeading) {
    std::unique_ptr<Prompter> real = MakeWxPrompter();
    struct Case {
        const char* name;
        long style;
        int dialogAnswer;
        int expected;
    };
    const std::vector<Case> cases = {
        {"OK box", wxOK | wxICON_ERROR, wxID_OK, wxOK},
        {"yes/no box, yes", wxYES_NO, wxID_YES, wxYES},
        {"yes/no box, no", wxYES_NO, wxID_NO, wxNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxString title, heading, text;
        int answer = 0;
        wxTEST_DIALOG(
            answer = real->Message(frame, "Invalid File Format!", "File Open Error!", c.style),
            RecordedBox(c.dialogAnswer, title, heading, text));
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(title, "File Open Error!");
        EXPECT_EQ(heading, "File Open Error!");
        EXPECT_EQ(text, "Invalid File Format!");
    }
    wxString title, heading, text;
    int answer = 0;
    wxTEST_DIALOG(answer = real->SaveChanges(frame, "Save them first?", "Unsaved Changes"),
                  RecordedBox(wxID_NO, title, heading, text));
    EXPECT_EQ(answer, wxNO);
    EXPECT_EQ(title, "Unsaved Changes");
    EXPECT_EQ(heading, "Unsaved Changes");
    EXPECT_EQ(text, "Save them first?");
}

namespace {

// Answers the next choice dialog with Cancel after recording how many of its items its list
// shows at once and how many it has.
class RecordedChoice : public wxExpectModalBase<wxSingleChoiceDialog> {
public:
    RecordedChoice(int& shown, int& count) : shown_(shown), count_(count) {}

protected:
    int OnInvoked(wxSingleChoiceDialog* dialog) const override {
        for (wxWindow* child : dialog->GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child)) {
                // The list's rows are laid out once it is on screen.
                dialog->Show();
                for (int i = 0; i < 20; ++i) wxYield();
                shown_ = list->GetCountPerPage();
                count_ = static_cast<int>(list->GetCount());
                dialog->Hide();
            }
        return wxID_CANCEL;
    }

private:
    int& shown_;
    int& count_;
};

}  // namespace

// A choice dialog shows all its items without scrolling (the Import/Export choice has six).
TEST_F(FrameTest, ChoiceDialogShowsEveryItem) {
    std::unique_ptr<Prompter> real = MakeWxPrompter();
    wxArrayString choices;
    for (const char* text : {"Import ORBELIX Geometry", "Import TORVALEN Geometry",
                             "Export ORBELIX Geometry", "Export TORVALEN Geometry",
                             "Import NEC-2 input deck (*.nec)", "Export NEC-2 input deck (*.nec)"})
        choices.Add(text);
    int shown = 0, count = 0, answer = 0;
    wxTEST_DIALOG(answer = real->SingleChoice(
                      frame, "Select one of the following:", "Import/Export Geometry", choices, 0),
                  RecordedChoice(shown, count));
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(count, 6);
    EXPECT_GE(shown, count);
}
