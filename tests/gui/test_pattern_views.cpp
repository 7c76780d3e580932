// The 3D view with the results of a real run of the default dipole: every study view exported
// through the frame's "Export Image..." command and checked by measurable properties (colours
// present, radii, symmetry), picking in the antenna view, and the viewing-options dialog
// applying its changes live.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "model/NumberText.h"
#include "solver/Run.h"
#include "tests/gui/FrameFixture.h"
#include "view/AntennaGeometry.h"
#include "view/Camera.h"
#include "view/PolarLabels.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"
#include "view/TheViewingOptionsDialog.h"
#include "view/ViewModes.h"

namespace {

class QuietObserver : public RunObserver {
public:
    void Log(const std::string& line) override { last = line; }
    void SetGaugeRange(int) override {}
    void SetGaugeValue(int) override {}
    void DatasetFinished(int) override {}
    void JobEnded() override {}
    std::string last;
};

using PixelTest = std::function<bool(const unsigned char*)>;

bool Near(const unsigned char* p, int r, int g, int b, int tolerance = 12) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
           std::abs(p[2] - b) <= tolerance;
}

// The 2D curves are drawn unlit in the pattern colour (100, 60, 255).
bool FlatPattern(const unsigned char* p) {
    return Near(p, 100, 60, 255, 20);
}
// The lit surface keeps the pattern colour's hue: blue strongest, then red, then green.
bool LitPattern(const unsigned char* p) {
    return p[2] > 90 && p[2] > p[0] + 30 && p[0] > p[1] + 10;
}
bool Grey(const unsigned char* p) {
    return std::abs(p[0] - p[1]) < 8 && std::abs(p[1] - p[2]) < 8 && p[0] > 60 && p[0] < 200;
}
bool White(const unsigned char* p) {
    return p[0] > 200 && p[1] > 200 && p[2] > 200;
}
bool Red(const unsigned char* p) {
    return p[0] > 150 && p[1] < 60 && p[2] < 60;
}
bool Green(const unsigned char* p) {
    return p[1] > 150 && p[0] < 60 && p[2] < 60;
}
bool Yellow(const unsigned char* p) {
    return p[0] > 200 && p[1] > 200 && p[2] < 60;
}
bool Background(const unsigned char* p) {
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

long Count(const wxImage& image, const PixelTest& test) {
    long n = 0;
    const unsigned char* p = image.GetData();
    const long size = static_cast<long>(image.GetWidth()) * image.GetHeight();
    for (long i = 0; i < size; ++i, p += 3) n += test(p) ? 1 : 0;
    return n;
}

bool At(const wxImage& image, int x, int y, const PixelTest& test) {
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return false;
    return test(image.GetData() + 3 * (static_cast<long>(y) * image.GetWidth() + x));
}

// Any matching pixel within a pixel of (x, y).
bool Around(const wxImage& image, int x, int y, const PixelTest& test, int reach = 1) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (At(image, x + dx, y + dy, test)) return true;
    return false;
}

// How far from the picture's centre the farthest matching pixel lies along one of the four
// axis directions (dx, dy), looking two pixels to either side (where a grid line crosses the
// curve, the smoothed curve is blended with it).
int Reach(const wxImage& image, int dx, int dy, const PixelTest& test) {
    const int cx = image.GetWidth() / 2, cy = image.GetHeight() / 2;
    int best = -1;
    for (int k = 0; k < std::max(image.GetWidth(), image.GetHeight()); ++k)
        for (int side = -2; side <= 2; ++side)
            if (At(image, cx + k * dx + side * dy, cy + k * dy + side * dx, test)) best = k;
    return best;
}

// The share of matching pixels whose mirror image (left-right or top-bottom) matches too,
// within a pixel.
double MirrorShare(const wxImage& image, bool leftRight, const PixelTest& test) {
    const int w = image.GetWidth(), h = image.GetHeight();
    long all = 0, mirrored = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!At(image, x, y, test)) continue;
            ++all;
            const int mx = leftRight ? w - 1 - x : x, my = leftRight ? y : h - 1 - y;
            mirrored += Around(image, mx, my, test) ? 1 : 0;
        }
    return all == 0 ? 0.0 : static_cast<double>(mirrored) / all;
}

std::string ReadHead(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(&bytes[0], static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

int MenuIdOfView(ViewMode mode) {
    for (const StudyView& v : kStudyViews)
        if (v.mode == mode) return v.menuId;
    return -1;
}

}  // namespace

class StudyViewTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frame->SetSize(1000, 800);
        Pump(10);
    }

    TheGLContext* context() { return frame->GetGLContext(); }

    // Where the generator of dataset 0 lands in the antenna views.
    bool FeedOnScreen(double& x, double& y) {
        const TheGLCanvas* canvas = frame->GetCanvas();
        const Dataset& d = project().DatasetAt(0);
        const Generator& g = d.generators.At(0);
        const mxDoubleVector feed = project().viewingOptions.antennaScale *
                                    PositionOnWire(d, d.wires.At(g.wire - 1), g.position);
        return ProjectToWindow(canvas->GetCamera(),
                               ProjectionFor(ViewClass::Perspective, canvas->width, canvas->height),
                               canvas->width, canvas->height, feed, x, y);
    }

    // Simulates dataset 0 and marks its result lists, as a finished run does.
    void Simulate() {
        QuietObserver observer;
        ASSERT_EQ(RunSimulation(project(), {0}, observer), RunOutcome::Completed) << observer.last;
        frame->GetGLContext()->MarkDirty(0, 5, 52);
        Pump();
    }

    // Shows the view and exports it through the frame's command, with the given filter.
    wxImage Export(ViewMode mode, const std::string& name, int filter = 2) {
        Command(MenuIdOfView(mode));
        return ExportShown(name, filter);
    }

    wxImage ExportShown(const std::string& name, int filter = 2) {
        const std::string path = std::string(ORBELIX_TEST_OUTPUT_DIR) + "/" + name;
        std::remove(path.c_str());
        prompter->ExpectSaveFileOfType(path, filter);
        Command(1009);
        wxImage image;
        EXPECT_TRUE(image.LoadFile(path)) << path;
        return image;
    }

    TheViewingOptionsDialog* OpenOptions() {
        const size_t before = wxTopLevelWindows.size();
        Command(1064);
        Pump();
        EXPECT_EQ(wxTopLevelWindows.size(), before + 1);
        return dynamic_cast<TheViewingOptionsDialog*>(wxTopLevelWindows.GetLast()->GetData());
    }

    static void SetSpin(TheViewingOptionsDialog* dialog, int id, int value) {
        auto* spin = static_cast<wxSpinCtrl*>(dialog->Control(id));
        spin->SetValue(value);
        wxSpinEvent event(wxEVT_SPINCTRL, id);
        event.SetEventObject(spin);
        event.SetPosition(value);
        spin->ProcessWindowEvent(event);
    }

    static void SetCheck(TheViewingOptionsDialog* dialog, int id, bool value) {
        auto* check = static_cast<wxCheckBox*>(dialog->Control(id));
        check->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(check);
        event.SetInt(value ? 1 : 0);
        check->ProcessWindowEvent(event);
    }
};

TEST_F(StudyViewTest, EveryViewExportsWhatItDraws) {
    Simulate();
    for (const StudyView& v : kStudyViews) {
        SCOPED_TRACE(v.title);
        const wxImage image = Export(v.mode, FormatC("view_%02d.png", v.mode));
        ASSERT_TRUE(image.IsOk());
        const wxSize size = frame->GetCanvas()->GetClientSize();
        EXPECT_EQ(image.GetWidth(), size.x);
        EXPECT_EQ(image.GetHeight(), size.y);
        const long n = static_cast<long>(image.GetWidth()) * image.GetHeight();
        EXPECT_GT(Count(image, Background), n / 2);
        switch (ClassOfView(v.mode)) {
            case ViewClass::Perspective:
                if (v.mode <= kViewSegments) {
                    // Nodes and wires white; the generator red at the feed (in view 2 the
                    // start of the feed segment, the same point for a centre feed).
                    EXPECT_GT(Count(image, White), 50);
                    double x = 0, y = 0;
                    ASSERT_TRUE(FeedOnScreen(x, y));
                    EXPECT_TRUE(Around(image, static_cast<int>(x), static_cast<int>(y), Red, 2));
                } else if (v.mode != 5 && v.mode != 20) {
                    EXPECT_GT(Count(image, LitPattern), 2000);
                }
                break;
            case ViewClass::ThreePlanes:
            case ViewClass::SinglePlane:
                EXPECT_GT(Count(image, Grey), 500);  // the maps
                // The phi component of a straight wire along z is nothing at all; it draws at
                // the centre.
                if (v.mode < 14 || (v.mode > 17 && v.mode < 29)) {
                    EXPECT_GT(Count(image, FlatPattern), 300);
                }
                break;
        }
    }
}

TEST_F(StudyViewTest, HorizontalCutOfAVerticalDipoleIsACircle) {
    Simulate();
    const wxImage image = Export(7, "view_circle.png");  // E on xOy
    ASSERT_TRUE(image.IsOk());
    const int right = Reach(image, 1, 0, FlatPattern), left = Reach(image, -1, 0, FlatPattern);
    const int up = Reach(image, 0, -1, FlatPattern), down = Reach(image, 0, 1, FlatPattern);
    // Radius 1 scaled by 2 in a view 2.5 units high each way: 0.8 of the half height.
    const double expected = 0.8 * image.GetHeight() / 2.0;
    for (int r : {right, left, up, down}) EXPECT_NEAR(r, expected, 3.0);
    EXPECT_LE(std::abs(right - left), 2);
    EXPECT_LE(std::abs(up - down), 2);
    EXPECT_LE(std::abs(right - up), 2);
}

TEST_F(StudyViewTest, VerticalCutOfAVerticalDipoleIsASymmetricFigureEight) {
    Simulate();
    const wxImage image = Export(8, "view_eight.png");  // E on yOz: +y right, +z up
    ASSERT_TRUE(image.IsOk());
    EXPECT_GT(MirrorShare(image, true, FlatPattern), 0.97);
    EXPECT_GT(MirrorShare(image, false, FlatPattern), 0.97);
    // The lobes reach radius 1 along y and close at the centre; nothing along z.
    const double unit = 0.8 * image.GetHeight() / 2.0;
    EXPECT_NEAR(Reach(image, 1, 0, FlatPattern), unit, 3.0);
    EXPECT_NEAR(Reach(image, -1, 0, FlatPattern), unit, 3.0);
    EXPECT_LT(Reach(image, 0, -1, FlatPattern), 0.2 * unit);
    EXPECT_LT(Reach(image, 0, 1, FlatPattern), 0.2 * unit);
}

TEST_F(StudyViewTest, OddSizedCanvasExportsItsOwnSizeWithoutSkew) {
    Simulate();
    // The curve alone, so every coloured pixel is the pattern's.
    project().viewingOptions.showAxis = false;
    project().viewingOptions.showMaps = false;
    Command(MenuIdOfView(7));
    Pump();
    TheGLCanvas* canvas = frame->GetCanvas();
    canvas->SetSize(101, 57);
    wxSizeEvent resized(canvas->GetSize(), canvas->GetId());
    resized.SetEventObject(canvas);
    canvas->ProcessWindowEvent(resized);
    ASSERT_EQ(canvas->width, 101);
    ASSERT_EQ(canvas->height, 57);
    const wxImage image = ExportShown("view_101x57.png");
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetWidth(), 101);
    EXPECT_EQ(image.GetHeight(), 57);
    // A row of 303 bytes read with the wrong alignment would shift every row further and turn
    // the colour bytes round: the circle's rows must stay centred and its hue intact (at this
    // size the smoothed curve only partly covers its pixels).
    const auto hue = [](const unsigned char* p) {
        return p[2] > 60 && p[2] > p[0] + 30 && p[0] > p[1];
    };
    const auto turned = [](const unsigned char* p) {
        return (p[1] > p[2] + 30 && p[2] > p[0]) || (p[0] > p[1] + 30 && p[1] > p[2]);
    };
    EXPECT_GT(Count(image, hue), 50);
    EXPECT_EQ(Count(image, turned), 0);
    for (int y = 0; y < 57; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < 101; ++x)
            if (At(image, x, y, hue)) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0 || last - first < 10) continue;
        SCOPED_TRACE(y);
        EXPECT_NEAR((first + last) / 2.0, 50.0, 1.5);
    }
}

TEST_F(StudyViewTest, TheChosenFilterDecidesTheFormatWhateverTheName) {
    Simulate();
    struct Case {
        const char* name;
        int filter;
        const char* file;
        std::string magic;
    };
    const Case cases[] = {
        {"BMP named .png", 0, "export_bmp.png", "BM"},
        {"JPEG named .bmp", 1, "export_jpeg.bmp", "\xFF\xD8\xFF"},
        {"PNG named .jpg", 2, "export_png.jpg", "\x89PNG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxImage image = Export(3, c.file, c.filter);
        const std::string path = std::string(ORBELIX_TEST_OUTPUT_DIR) + "/" + c.file;
        EXPECT_EQ(ReadHead(path, c.magic.size()), c.magic);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetSize(), frame->GetCanvas()->GetClientSize());
    }
    // A cancelled dialog writes nothing.
    const std::string path = std::string(ORBELIX_TEST_OUTPUT_DIR) + "/export_cancelled.png";
    std::remove(path.c_str());
    prompter->ExpectSaveFileOfType("", 2);
    Command(1009);
    EXPECT_FALSE(std::ifstream(path).good());
    ASSERT_FALSE(prompter->Calls().empty());
    EXPECT_EQ(prompter->Calls().back().text, "Export Image...");
    EXPECT_EQ(prompter->Calls().back().wildcard,
              "BMP Image (*.bmp)|*.bmp|JPEG Image (*.jpg)|*.jpg|PNG Image (*.png)|*.png");
}

TEST_F(StudyViewTest, ClickOnNodeOneSelectsItAndHighlightsIt) {
    TheGLCanvas* canvas = frame->GetCanvas();
    Command(1028);
    Command(1019);  // Select
    const Dataset& d = project().DatasetAt(0);
    const double scale = project().viewingOptions.antennaScale;
    const mxDoubleVector n1 = scale * NodePosition(d, d.nodes.At(0));
    const mxDoubleVector n2 = scale * NodePosition(d, d.nodes.At(1));
    const Projection projection =
        ProjectionFor(ViewClass::Perspective, canvas->width, canvas->height);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(ProjectToWindow(canvas->GetCamera(), projection, canvas->width, canvas->height, n1,
                                x1, y1));
    ASSERT_TRUE(ProjectToWindow(canvas->GetCamera(), projection, canvas->width, canvas->height, n2,
                                x2, y2));
    // Just beyond the wire's end, still inside the node's point.
    const double length = std::hypot(x1 - x2, y1 - y2);
    const int px = static_cast<int>(std::floor(x1 + 2.0 * (x1 - x2) / length));
    const int py = static_cast<int>(std::floor(y1 + 2.0 * (y1 - y2) / length));

    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = px, down.m_y = py, down.m_leftDown = true;
    canvas->ProcessWindowEvent(down);
    wxMouseEvent up(wxEVT_LEFT_UP);
    canvas->ProcessWindowEvent(up);
    EXPECT_EQ(canvas->selectionKind, SelectionKind::Node);
    EXPECT_EQ(canvas->selectionNumber, 1);
    for (int slot = 0; slot <= 3; ++slot) EXPECT_TRUE(context()->Tables().At(0).Slot(slot).dirty);

    // The node is drawn in the selection colour at twice its size.
    const wxImage image = Export(1, "view_01_node1_selected.png");
    EXPECT_TRUE(Around(image, px, py, Yellow, 1));
    EXPECT_GT(Count(image, Yellow), 30);
}

TEST_F(StudyViewTest, OddStepsAndALoopDrawEveryViewWithinTheLists) {
    // A square loop in the xOy plane fed on its first side, with steps that do not divide 180
    // and a 3D step that leaves a single ring.
    struct Case {
        const char* name;
        int step3D, step2D;
    };
    const Case cases[] = {
        {"steps 7 and 7", 7, 7}, {"steps 90 and 100", 90, 100}, {"step 120", 120, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dataset& d = project().DatasetAt(0);
        d.nodes.SetSize(0);
        d.wires.SetSize(0);
        d.generators.SetSize(0);
        const double a = 0.125;
        const double corners[4][2] = {{a, a}, {-a, a}, {-a, -a}, {a, -a}};
        for (const auto& corner : corners) {
            Node n;
            n.x = corner[0], n.y = corner[1];
            d.nodes.Append(n);
        }
        for (int w = 0; w < 4; ++w) {
            Wire wire;
            wire.node1 = w + 1, wire.node2 = (w + 1) % 4 + 1;
            d.wires.Append(wire);
        }
        Generator g;
        g.wire = 1, g.position = 0.5, g.voltage = 1;
        d.generators.Append(g);
        SimulationOptions o = d.options;
        o.pattern3DStep = c.step3D;
        o.pattern2DStep = c.step2D;
        d.ApplyOptions(o);
        frame->GetGLContext()->MarkDirty(0, 0, 3);
        Simulate();
        for (const StudyView& v : kStudyViews) {
            SCOPED_TRACE(v.title);
            const wxImage image =
                Export(v.mode, FormatC("loop_step%d_view_%02d.png", c.step3D, v.mode));
            ASSERT_TRUE(image.IsOk());
            EXPECT_LT(Count(image, Background),
                      static_cast<long>(image.GetWidth()) * image.GetHeight());
        }
    }
}

TEST_F(StudyViewTest, OptionsDialogHasItsControlsAndTheirRanges) {
    TheViewingOptionsDialog* dialog = OpenOptions();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Viewing Options");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    int labels = 0;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            EXPECT_EQ(text->GetName(), "staticText");
            EXPECT_TRUE(text->GetLabel().EndsWith(" :")) << text->GetLabel();
            ++labels;
        }
    EXPECT_EQ(labels, 37);
    for (const OptionControl& c : kOptionControls) {
        SCOPED_TRACE(c.label);
        wxWindow* w = dialog->Control(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetId(), c.id);
        switch (c.kind) {
            case OptionControlKind::Check:
                EXPECT_EQ(static_cast<wxCheckBox*>(w)->GetValue(),
                          project().viewingOptions.*c.flag);
                EXPECT_EQ(w->GetName(), "check");
                break;
            case OptionControlKind::Spin: {
                auto* spin = static_cast<wxSpinCtrl*>(w);
                EXPECT_EQ(spin->GetMin(), c.minimum);
                EXPECT_EQ(spin->GetMax(), c.maximum);
                EXPECT_EQ(spin->GetValue(),
                          SpinDisplayValue(project().viewingOptions.*c.number, c));
                EXPECT_EQ(w->GetName(), "wxSpinCtrl");
                // Room for the digits and both buttons, and the 70 pixels of the layout.
                EXPECT_GE(w->GetSize().x, w->GetBestSize().x);
                EXPECT_GE(w->GetSize().x, 70);
                break;
            }
            case OptionControlKind::Colour: {
                const RgbColour rgb = project().viewingOptions.*c.colour;
                EXPECT_EQ(static_cast<wxColourPickerCtrl*>(w)->GetColour(),
                          wxColour(rgb.red, rgb.green, rgb.blue));
                EXPECT_EQ(w->GetName(), "colourpicker");
                break;
            }
        }
    }
    auto* button = wxDynamicCast(dialog->FindWindow(30000), wxButton);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Default");
    dialog->Close();
    Pump();
}

TEST_F(StudyViewTest, DbDepthChangesTheDbMapsAndCurvesLive) {
    // The grey count holds the fixed-size labels besides the circles: the view is measured at
    // the size the ratio below was set for, without the toolbar.
    Command(1012);
    Pump(20);
    Simulate();
    const wxImage linearBefore = Export(7, "view_07_depth20.png");
    const wxImage before = Export(23, "view_23_depth20.png");
    TheViewingOptionsDialog* dialog = OpenOptions();
    ASSERT_NE(dialog, nullptr);
    SetSpin(dialog, 30031, -5);
    EXPECT_EQ(project().viewingOptions.mapsDbDepth, -5.0);
    EXPECT_EQ(dialog->Copy().mapsDbDepth, -5.0);
    EXPECT_TRUE(context()->Tables().At(0).Slot(44).dirty);
    EXPECT_TRUE(context()->Tables().At(0).Slot(23).dirty);
    EXPECT_FALSE(context()->Tables().At(0).Slot(35).dirty);  // the linear curves stay
    const wxImage after = Export(23, "view_23_depth5.png");
    // Two circles instead of four, and a curve that leaves the centre later.
    EXPECT_LT(Count(after, Grey), 0.8 * Count(before, Grey));
    EXPECT_NE(Count(after, FlatPattern), Count(before, FlatPattern));
    // The linear maps are left alone.
    const wxImage linear = Export(7, "view_07_depth5.png");
    EXPECT_EQ(Count(linear, Grey), Count(linearBefore, Grey));
    EXPECT_EQ(Count(linear, FlatPattern), Count(linearBefore, FlatPattern));
    dialog->Close();
    Pump();
}

TEST_F(StudyViewTest, ShowAxisAppliesAtOnceAndDefaultResetsEverything) {
    TheViewingOptionsDialog* dialog = OpenOptions();
    TheViewingOptionsDialog* second = OpenOptions();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_GT(Count(Export(1, "view_01_axes.png"), Green), 20);
    SetCheck(dialog, 30002, false);
    EXPECT_FALSE(project().viewingOptions.showAxis);
    EXPECT_EQ(Count(Export(1, "view_01_no_axes.png"), Green), 0);
    // The other dialog keeps showing what it was opened with.
    EXPECT_TRUE(static_cast<wxCheckBox*>(second->Control(30002))->GetValue());

    SetSpin(dialog, 30007, 50);
    EXPECT_NEAR(project().viewingOptions.antennaScale, 5.0, 1e-12);
    wxCommandEvent press(wxEVT_BUTTON, 30000);
    dialog->FindWindow(30000)->ProcessWindowEvent(press);
    EXPECT_EQ(project().viewingOptions.antennaScale, 2.0);
    EXPECT_TRUE(project().viewingOptions.showAxis);
    EXPECT_EQ(static_cast<wxSpinCtrl*>(dialog->Control(30007))->GetValue(), 20);
    EXPECT_TRUE(static_cast<wxCheckBox*>(dialog->Control(30002))->GetValue());
    for (int slot = 0; slot <= 3; ++slot) EXPECT_TRUE(context()->Tables().At(0).Slot(slot).dirty);
    EXPECT_GT(Count(Export(1, "view_01_default.png"), Green), 20);
    dialog->Close();
    second->Close();
    Pump();
}

TEST_F(StudyViewTest, SegmentsViewShowsTheCurrentCurvesWhenAskedTo) {
    Simulate();
    const auto magenta = [](const unsigned char* p) { return Near(p, 255, 0, 255, 60); };
    const auto cyan = [](const unsigned char* p) { return Near(p, 0, 255, 255, 60); };
    const wxImage plain = Export(2, "view_02_no_currents.png");
    EXPECT_EQ(Count(plain, magenta), 0);
    EXPECT_EQ(Count(plain, cyan), 0);
    project().viewingOptions.showCurrentAmplitude = true;
    project().viewingOptions.showCurrentPhase = true;
    const wxImage curves = Export(2, "view_02_currents.png");
    EXPECT_GT(Count(curves, magenta), 50);
    EXPECT_GT(Count(curves, cyan), 20);
}

// "Show 2D Radiation Patterns :" shows and hides the curves of the 2D views (three planes and
// single plane, linear and dB); the maps stay.
TEST_F(StudyViewTest, Show2DPatternsHidesTheCurvesOfThe2DViews) {
    Simulate();
    TheViewingOptionsDialog* dialog = OpenOptions();
    ASSERT_NE(dialog, nullptr);
    for (ViewMode mode : {6, 7, 21, 23}) {
        SCOPED_TRACE(mode);
        SetCheck(dialog, 30035, true);
        const wxImage shown = Export(mode, FormatC("view_2d_shown_%02d.png", mode));
        SetCheck(dialog, 30035, false);
        EXPECT_FALSE(project().viewingOptions.show2DPatterns);
        const wxImage hidden = ExportShown(FormatC("view_2d_hidden_%02d.png", mode));
        ASSERT_TRUE(shown.IsOk());
        ASSERT_TRUE(hidden.IsOk());
        EXPECT_GT(Count(shown, FlatPattern), 300);
        EXPECT_EQ(Count(hidden, FlatPattern), 0);
        EXPECT_GT(Count(hidden, Grey), 500) << "the maps are still drawn";
    }
    dialog->Destroy();
}

// A click within four pixels of a wire picks it; farther away it picks nothing.
TEST_F(StudyViewTest, ClickNearAWirePicksIt) {
    TheGLCanvas* canvas = frame->GetCanvas();
    Command(1028);
    Command(1019);  // Select
    const Dataset& d = project().DatasetAt(0);
    const double scale = project().viewingOptions.antennaScale;
    const Projection projection =
        ProjectionFor(ViewClass::Perspective, canvas->width, canvas->height);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_TRUE(ProjectToWindow(canvas->GetCamera(), projection, canvas->width, canvas->height,
                                scale * NodePosition(d, d.nodes.At(0)), x1, y1));
    ASSERT_TRUE(ProjectToWindow(canvas->GetCamera(), projection, canvas->width, canvas->height,
                                scale * NodePosition(d, d.nodes.At(1)), x2, y2));
    // A quarter along the wire, between the node and the centre feed, and off it at right
    // angles on screen.
    const double length = std::hypot(x2 - x1, y2 - y1);
    ASSERT_GT(length, 60);  // the feed and the node's point lie well apart
    const double nx = -(y2 - y1) / length, ny = (x2 - x1) / length;
    struct Case {
        const char* name;
        double offset;
        SelectionKind kind;
        int number;
    };
    const Case cases[] = {
        {"on the wire", 0, SelectionKind::Wire, 1},
        {"three pixels off", 3, SelectionKind::Wire, 1},
        {"three pixels off, other side", -3, SelectionKind::Wire, 1},
        {"eight pixels off", 8, SelectionKind::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double x = x1 + 0.25 * (x2 - x1) + c.offset * nx;
        const double y = y1 + 0.25 * (y2 - y1) + c.offset * ny;
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = static_cast<int>(std::floor(x)), down.m_y = static_cast<int>(std::floor(y));
        down.m_leftDown = true;
        canvas->ProcessWindowEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        canvas->ProcessWindowEvent(up);
        EXPECT_EQ(canvas->selectionKind, c.kind);
        if (c.kind != SelectionKind::None) {
            EXPECT_EQ(canvas->selectionNumber, c.number);
        }
    }
}

// The wheel zooms the 3D views about the pointer: the scene point under it stays, the eye
// comes a tenth nearer per notch; the 2D views ignore it.
TEST_F(StudyViewTest, WheelZoomsAboutThePointer) {
    TheGLCanvas* canvas = frame->GetCanvas();
    Command(1028);
    const Camera start = canvas->GetCamera();
    const int px = canvas->width / 4, py = canvas->height / 3;
    const Projection projection =
        ProjectionFor(ViewClass::Perspective, canvas->width, canvas->height);
    // A scene point on the origin's plane; the wheel turns over the pixel it lands in.
    const mxDoubleVector probe = 0.3 * start.rightVector + 0.2 * start.upVector;
    double bx = 0, by = 0;
    ASSERT_TRUE(ProjectToWindow(start, projection, canvas->width, canvas->height, probe, bx, by));
    auto wheel = [&](int rotation, int x, int y) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        event.m_x = x, event.m_y = y;
        canvas->ProcessWindowEvent(event);
    };
    const int wx = static_cast<int>(std::floor(bx)), wy = static_cast<int>(std::floor(by));
    wheel(120, wx, wy);
    const Camera in = canvas->GetCamera();
    EXPECT_NEAR(Dot(in.eyePosition, in.viewDirection), 0.9 * 6.0, 1e-9);
    // The probe sits within the pixel it was in (the zoom is about the pixel's centre).
    double x = 0, y = 0;
    ASSERT_TRUE(ProjectToWindow(in, projection, canvas->width, canvas->height, probe, x, y));
    EXPECT_NEAR(x, bx, 1.0);
    EXPECT_NEAR(y, by, 1.0);
    wheel(-240, px, py);  // two notches back out
    EXPECT_NEAR(Dot(canvas->GetCamera().eyePosition, canvas->GetCamera().viewDirection),
                0.9 * 6.0 / 0.81, 1e-9);

    Command(1034);  // a single-plane view: the camera stays
    const Camera before = canvas->GetCamera();
    wheel(120, px, py);
    EXPECT_EQ(canvas->GetCamera().panDepth, before.panDepth);
    EXPECT_EQ(canvas->GetCamera().panRight, before.panRight);
}

// The flat views carry their labels (here measured: the panel names, each in the maps' grey
// where nothing else is drawn), and an exported picture its title and scale in its corner.
TEST_F(StudyViewTest, FlatViewsShowTheirLabelsAndExportsTheirTitle) {
    Simulate();
    for (ViewMode mode = 3; mode <= kLastViewMode; ++mode) {
        const PatternView view = PatternViewOf(mode);
        if (view.viewClass == ViewClass::Perspective) continue;
        SCOPED_TRACE(ViewTitle(mode));
        const wxImage image = Export(mode, FormatC("labels_%02d.png", mode));
        ASSERT_TRUE(image.IsOk());
        TheGLCanvas* canvas = frame->GetCanvas();
        const Projection p = ProjectionFor(view.viewClass, canvas->width, canvas->height);
        int panels = 0;
        for (const PlotLabel& l : PolarPlotLabels(view, project().viewingOptions.mapsDbDepth)) {
            if (l.kind != PlotLabel::Kind::Panel) continue;
            ++panels;
            const double x = (l.x - p.left) / (p.right - p.left) * canvas->width;
            const double y = (p.top - l.y) / (p.top - p.bottom) * canvas->height;
            EXPECT_TRUE(Around(image, static_cast<int>(x), static_cast<int>(y), Grey, 4)) << l.text;
        }
        EXPECT_EQ(panels, view.viewClass == ViewClass::ThreePlanes ? 3 : 1);
        // The title's corner: the export differs from the view as drawn.
        const wxImage drawn = canvas->ReadBackImage();
        ASSERT_TRUE(drawn.IsOk());
        int differing = 0;
        for (int y = 2; y < 40; ++y)
            for (int x = 2; x < 200; ++x)
                if (image.GetRed(x, y) != drawn.GetRed(x, y)) ++differing;
        EXPECT_GT(differing, 30);
    }
}
