// The desktop sweep: the Frequency Sweep dialog's reading of its fields, a sweep of the
// default dipole on the worker thread drawn in the Sweep pane (its resonance measured from
// the exported chart, its Smith locus crossing the real axis there), the exports, and a
// clicked frequency shown in the results window without touching the dataset.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/xml/xml.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/CommandIds.h"
#include "gui/DatasetsPanel.h"
#include "gui/SweepPane.h"
#include "gui/SweepThread.h"
#include "gui/TheResultsDialog.h"
#include "gui/TheStatusDialog.h"
#include "gui/TheSweepDialog.h"
#include "io/ProjectFile.h"
#include "io/SweepFiles.h"
#include "model/NumberText.h"
#include "solver/PatternFigures.h"
#include "tests/gui/FrameFixture.h"
#include "view/ChartDrawing.h"
#include "view/PatternReadouts.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

namespace {

std::string OutputPath(const std::string& name) {
    return std::string(ORBELIX_TEST_OUTPUT_DIR) + "/test_gui_sweep_" + name;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pixels within tolerance of a colour (each channel), as (column, row).
std::vector<std::pair<int, int>> PixelsOf(const wxImage& image, const wxColour& c, int tolerance,
                                          int rowFrom, int rowTo) {
    std::vector<std::pair<int, int>> out;
    for (int y = std::max(0, rowFrom); y <= std::min(image.GetHeight() - 1, rowTo); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (std::abs(image.GetRed(x, y) - c.Red()) <= tolerance &&
                std::abs(image.GetGreen(x, y) - c.Green()) <= tolerance &&
                std::abs(image.GetBlue(x, y) - c.Blue()) <= tolerance)
                out.emplace_back(x, y);
    return out;
}

// Answers the Frequency Sweep dialog: fills its fields and presses OK (the dialog's own
// reading, so a refused field is a refused dialog).
class SweepDialogAnswer : public wxExpectModalBase<TheSweepDialog, SweepDialogAnswer> {
public:
    SweepDialogAnswer(const char* start, const char* stop, const char* count, bool marked)
        : start_(start), stop_(stop), count_(count), marked_(marked) {}

protected:
    int OnInvoked(TheSweepDialog* dialog) const override {
        dialog->startText->ChangeValue(start_);
        dialog->stopText->ChangeValue(stop_);
        dialog->countText->ChangeValue(count_);
        dialog->listText->ChangeValue("");
        dialog->scopeBox->SetSelection(marked_ ? 1 : 0);
        return dialog->Accept() ? wxID_OK : wxID_CANCEL;
    }

private:
    const char *start_, *stop_, *count_;
    bool marked_;
};

class SweepPaneTest : public FrameTest {
protected:
    // The default dipole (one dataset, 300 MHz) swept 250..350 MHz in 41 points against 50 ohm.
    void SweepDefaultDipole() {
        SweepDefinition def;
        def.startMHz = 250;
        def.stopMHz = 350;
        def.count = 41;
        def.referenceImpedance = 50;
        mxIntArray indices;
        indices.Append(0);
        ASSERT_TRUE(frame->StartSweep(indices, def));
        ASSERT_TRUE(WaitForRun()) << "the sweep did not end";
        ASSERT_TRUE(project().DatasetAt(0).sweepResults.has_value());
        ASSERT_EQ(project().DatasetAt(0).sweepResults->points.size(), 41u);
        frame->GetSweepPane()->Sync(true);
    }
};

}  // namespace

TEST_F(SweepPaneTest, DialogRefusesBadFieldsWithAMessageAndReadsGoodOnes) {
    struct Case {
        const char* name;
        SweepFormText form;
        std::string message;  // "" for a good form
    };
    const SweepFormText good{"250", "350", "41", "", "50", false};
    auto with = [&](auto change) {
        SweepFormText f = good;
        change(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"good range", good, ""},
        {"start not a number", with([](SweepFormText& f) { f.start = "abc"; }),
         "The start frequency must be a number above 0 (MHz)."},
        {"start zero", with([](SweepFormText& f) { f.start = "0"; }),
         "The start frequency must be a number above 0 (MHz)."},
        {"stop below start", with([](SweepFormText& f) { f.stop = "200"; }),
         "The stop frequency must not be below the start frequency."},
        {"no points", with([](SweepFormText& f) { f.count = "0"; }),
         "The number of points must be a whole number from 1 to 100000."},
        {"fractional count", with([](SweepFormText& f) { f.count = "4.5"; }),
         "The number of points must be a whole number from 1 to 100000."},
        {"bad Z0", with([](SweepFormText& f) { f.z0 = "-50"; }),
         "The reference impedance Z0 must be a number above 0 (ohms)."},
        {"bad list item", with([](SweepFormText& f) { f.list = "280, x, 300"; }),
         "The frequency list must hold numbers in MHz separated by commas; \"x\" is not a number."},
        {"list not increasing", with([](SweepFormText& f) { f.list = "300, 280"; }),
         "The listed frequencies must increase; 280 MHz comes after 300 MHz."},
        {"good list", with([](SweepFormText& f) { f.list = " 280, 290.5 ,300"; }), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheSweepDialog dialog(frame, c.form, *prompter);
        const size_t before = prompter->Calls().size();
        if (!c.message.empty()) prompter->ExpectMessage();
        const bool ok = dialog.Accept();
        EXPECT_EQ(ok, c.message.empty());
        if (!c.message.empty()) {
            ASSERT_EQ(prompter->Calls().size(), before + 1);
            EXPECT_EQ(prompter->Calls().back().text, c.message);
            EXPECT_EQ(prompter->Calls().back().caption, "Frequency Sweep");
        } else {
            EXPECT_EQ(prompter->Calls().size(), before);
            EXPECT_EQ(dialog.definition.Frequencies().size(), c.form.list.empty() ? 41u : 3u);
            EXPECT_EQ(dialog.definition.referenceImpedance, 50);
        }
    }
    // The fields offered for a dataset without a sweep: 0.9 f to 1.1 f in 21 points.
    const SweepFormText offered = SweepFormOf(nullptr, 300, 50);
    EXPECT_EQ(offered.start, "270");
    EXPECT_EQ(offered.stop, "330");
    EXPECT_EQ(offered.count, "21");
    EXPECT_EQ(offered.z0, "50");
    EXPECT_EQ(SweepFormOf(nullptr, 300, 0).z0, "50");  // a document without a reference impedance
    // A stored sweep is offered as it was and reads back to the same definition.
    SweepDefinition range;
    range.startMHz = 144;
    range.stopMHz = 148.5;
    range.count = 46;
    range.referenceImpedance = 75;
    range.keepPatterns = true;
    SweepDefinition list;
    list.frequenciesMHz = {7.05, 14.2, 21.3};
    list.referenceImpedance = 50;
    for (const SweepDefinition& stored : {range, list}) {
        SCOPED_TRACE(stored.count);
        const SweepFormReading back = ReadSweepForm(SweepFormOf(&stored, 300, 50));
        ASSERT_TRUE(back.ok) << back.message;
        EXPECT_TRUE(back.definition == stored);
    }
}

TEST_F(SweepPaneTest, MenuCommandSweepsTheCurrentDatasetFromTheDialog) {
    // Nothing marked: the marked-datasets choice is refused with a message, nothing runs.
    prompter->ExpectMessage();
    wxTEST_DIALOG(Command(kIdFrequencySweep), SweepDialogAnswer("280", "320", "5", true));
    EXPECT_FALSE(frame->simulationRunning);
    EXPECT_EQ(prompter->Calls().back().caption, "Frequency Sweep");
    // The current dataset, swept as the dialog says and stored with it.
    wxTEST_DIALOG(Command(kIdFrequencySweep), SweepDialogAnswer("280", "320", "5", false));
    ASSERT_TRUE(WaitForRun());
    const Dataset& d = project().DatasetAt(0);
    ASSERT_TRUE(d.sweep.has_value());
    EXPECT_EQ(d.sweep->Frequencies(), (std::vector<double>{280, 290, 300, 310, 320}));
    ASSERT_TRUE(d.sweepResults.has_value());
    EXPECT_EQ(d.sweepResults->points.size(), 5u);
    EXPECT_FALSE(d.sweepResults->partial);
    EXPECT_TRUE(frame->IsModified());        // saved with the project
    EXPECT_TRUE(Checked(kIdViewSweepPane));  // the pane opened with the sweep
}

TEST_F(SweepPaneTest, MenusShowThePaneAndOfferTheSweep) {
    wxMenuItem* item = frame->GetMenuBar()->FindItem(kIdFrequencySweep);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetItemLabel(), "Frequency &Sweep...");
    EXPECT_FALSE(Checked(kIdViewSweepPane));
    Command(kIdViewSweepPane);
    EXPECT_TRUE(Checked(kIdViewSweepPane));
    EXPECT_TRUE(frame->GetAuiManager().GetPane(frame->GetSweepPane()).IsShown());
    Command(kIdViewSweepPane);
    EXPECT_FALSE(Checked(kIdViewSweepPane));
}

TEST_F(SweepPaneTest, DipoleSweepDrawsItsResonanceAndSmithLocus) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    ASSERT_EQ(pane.Overlaid(), std::vector<int>{0});
    const SweepData& data = *project().DatasetAt(0).sweepResults;

    // Resonance from the figures: where X crosses zero. The default dipole is inductive at
    // 300 MHz (84 + j43 ohm, the README's figure), so it resonates below, within the sweep.
    pane.SetChart(SweepChart::ResistanceReactance);
    const ChartScene& scene = pane.GetChartScene();
    ASSERT_EQ(scene.curves.size(), 2u);
    double resonance = 0;
    ASSERT_TRUE(FirstZeroCrossing(scene.curves[1].frequencyMHz, scene.curves[1].value, resonance));
    EXPECT_GT(resonance, 250);
    EXPECT_LT(resonance, 300);
    // The 2:1 band lies around it, and the pane says so.
    const SweepSummary summary = SummaryOf(data, 0, 2.0);
    ASSERT_TRUE(summary.hasBand);
    EXPECT_LT(summary.bandLoMHz, resonance);
    EXPECT_GT(summary.bandHiMHz, resonance);
    EXPECT_NE(pane.summaryText->GetLabel().find("VSWR <= 2: "), wxString::npos);

    // The same resonance measured from the exported picture: the X curve's pixels (its darker
    // shade) near the zero line, fitted by a straight line, meet the zero line at a column
    // that maps back to the resonance within 1 MHz (one pixel is 0.12 MHz here).
    const int w = 900, h = 600;
    const std::string png = OutputPath("rx.png");
    ASSERT_TRUE(pane.ExportChart(png, 0, w, h));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(png, wxBITMAP_TYPE_PNG));
    ASSERT_EQ(image.GetWidth(), w);
    ASSERT_EQ(image.GetHeight(), h);
    const ChartLayout layout = LayoutChart(scene, w, h);
    const int zeroRow = static_cast<int>(std::lround(layout.y.ToPixel(0)));
    const auto xPixels = PixelsOf(image, CurveColour(0, true), 40, zeroRow - 30, zeroRow + 30);
    ASSERT_GT(xPixels.size(), 20u);
    double sr = 0, sc = 0, srr = 0, src = 0;
    for (const auto& [col, row] : xPixels) {
        sr += row;
        sc += col;
        srr += 1.0 * row * row;
        src += 1.0 * row * col;
    }
    const double n = static_cast<double>(xPixels.size());
    const double slope = (n * src - sr * sc) / (n * srr - sr * sr);
    const double column = (sc - slope * sr) / n + slope * zeroRow;
    EXPECT_NEAR(layout.x.FromPixel(column), resonance, 1.0);

    // The Smith locus crosses the real axis where X does: Im(Gamma) changes sign between the
    // same two points (Gamma is real exactly when Z is, for a real Z0).
    const SmithScene& smith = pane.GetSmithScene();
    ASSERT_EQ(smith.loci.size(), 1u);
    std::vector<double> imaginary;
    for (const mxComplex& g : smith.loci[0].reflection) imaginary.push_back(g.im);
    double crossing = 0;
    ASSERT_TRUE(FirstZeroCrossing(smith.loci[0].frequencyMHz, imaginary, crossing));
    EXPECT_NEAR(crossing, resonance, 2.5);  // one step of the sweep
    // In the exported Smith chart the locus has pixels on both sides of the real axis near
    // the crossing point.
    const int side = 600;
    const std::string smithPng = OutputPath("smith.png");
    ASSERT_TRUE(pane.ExportSmith(smithPng, 0, side, side));
    wxImage smithImage;
    ASSERT_TRUE(smithImage.LoadFile(smithPng, wxBITMAP_TYPE_PNG));
    const SmithFrame sf = LayoutSmith(side, side);
    const int k = NearestIndex(smith.loci[0].frequencyMHz, crossing);
    const ChartPoint at = sf.ToPixel({smith.loci[0].reflection[static_cast<size_t>(k)].re, 0.0});
    const auto locus =
        PixelsOf(smithImage, CurveColour(0, false), 40, static_cast<int>(sf.centreY) - 12,
                 static_cast<int>(sf.centreY) + 12);
    int above = 0, below = 0;
    for (const auto& [col, row] : locus) {
        if (std::abs(col - at.x) > 12) continue;
        if (row < sf.centreY) ++above;
        if (row > sf.centreY) ++below;
    }
    EXPECT_GT(above, 0);
    EXPECT_GT(below, 0);

    // SVG pictures parse as XML with an svg root; the data files are the batch runner's texts.
    for (const char* name : {"rx.svg", "smith.svg"}) {
        SCOPED_TRACE(name);
        const std::string path = OutputPath(name);
        ASSERT_TRUE(std::string(name) == "rx.svg" ? pane.ExportChart(path, 1, w, h)
                                                  : pane.ExportSmith(path, 1, side, side));
        wxXmlDocument xml;
        ASSERT_TRUE(xml.Load(path));
        EXPECT_EQ(xml.GetRoot()->GetName(), "svg");
    }
    const std::string csv = OutputPath("data.csv"), s1p = OutputPath("data.s1p");
    ASSERT_TRUE(pane.ExportData(csv, 0));
    ASSERT_TRUE(pane.ExportData(s1p, 1));
    EXPECT_EQ(FileText(csv), SweepCsv(data));
    EXPECT_EQ(FileText(s1p), SweepTouchstone(data, project().DatasetAt(0).name));

    // The cursor reads every figure at the frequency under it; a marker goes to a point.
    pane.HoverFrequency(300.4);
    EXPECT_NE(pane.ReadoutText().find("f = 300 MHz"), wxString::npos);
    EXPECT_NE(pane.ReadoutText().find("VSWR"), wxString::npos);
    pane.AddMarker(276.1);
    ASSERT_EQ(pane.Markers().size(), 1u);
    EXPECT_DOUBLE_EQ(pane.Markers()[0], 275.0);
}

TEST_F(SweepPaneTest, ClickedFrequencyIsShownWithoutChangingTheDataset) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    const Dataset& d = project().DatasetAt(0);
    const double ownFrequency = d.options.frequencyMHz;
    const bool ownNotSimulated = d.notSimulated;
    Command(kIdViewResultsWindow);

    // The sweep kept no patterns: the point is solved on the worker thread.
    pane.ClickFrequency(290.2);
    ASSERT_TRUE(WaitForRun()) << "the point's solve did not end";
    int shownDataset = -1;
    double shownMHz = 0;
    ASSERT_TRUE(frame->ShownSweepPoint(shownDataset, shownMHz));
    EXPECT_EQ(shownDataset, 0);
    EXPECT_DOUBLE_EQ(shownMHz, 290.0);
    const Dataset* shown = frame->ShownInstead(0);
    ASSERT_NE(shown, nullptr);
    // The point's solve is the sweep's solve of that frequency (same segmentation): the same
    // input impedance to rounding.
    const SweepPoint& point = d.sweepResults->points[16];
    ASSERT_DOUBLE_EQ(point.frequencyMHz, 290.0);
    ASSERT_GE(shown->results.inputImpedance.size, 1);
    EXPECT_NEAR(shown->results.inputImpedance.At(0).re, point.inputImpedance[0].re,
                1e-9 * point.inputImpedance[0].Abs());
    EXPECT_NEAR(shown->results.inputImpedance.At(0).im, point.inputImpedance[0].im,
                1e-9 * point.inputImpedance[0].Abs());
    EXPECT_GT(shown->results.pattern3DE.size, 0);
    EXPECT_NE(frame->GetResultsDialog()->GetTitle().find("290 MHz (sweep point)"), wxString::npos);
    // The dataset's own model and results are as they were.
    EXPECT_EQ(d.options.frequencyMHz, ownFrequency);
    EXPECT_EQ(d.notSimulated, ownNotSimulated);

    frame->ShowDatasetOwnResults();
    EXPECT_FALSE(frame->ShownSweepPoint(shownDataset, shownMHz));
    EXPECT_EQ(frame->ShownInstead(0), nullptr);
    EXPECT_EQ(frame->GetResultsDialog()->GetTitle(), "Results");
}

TEST_F(SweepPaneTest, CancelStopsTheSweepAndKeptPatternsShowAtOnce) {
    // A sweep far longer than the test waits, cancelled as soon as it runs: the job ends as
    // cancelled and whatever points it finished are kept, marked partial.
    SweepDefinition longSweep;
    longSweep.startMHz = 100;
    longSweep.stopMHz = 500;
    longSweep.count = 100000;
    longSweep.referenceImpedance = 50;
    mxIntArray indices;
    indices.Append(0);
    ASSERT_TRUE(frame->StartSweep(indices, longSweep));
    EXPECT_TRUE(frame->simulationRunning);
    Pump(2);
    frame->CancelSimulation();
    ASSERT_TRUE(WaitForRun(60)) << "the cancelled sweep did not end";
    EXPECT_EQ(frame->LastRunOutcome(), RunOutcome::Cancelled);
    const Dataset& d = project().DatasetAt(0);
    if (d.sweepResults) {
        EXPECT_TRUE(d.sweepResults->partial);
        EXPECT_LT(d.sweepResults->points.size(), 100000u);
    }
    EXPECT_NE(frame->GetStatusDialog()->logText->GetValue().find("Sweep cancelled."),
              wxString::npos);

    // With full patterns kept, a clicked point is shown at once, without a solve.
    SweepDefinition kept;
    kept.frequenciesMHz = {280, 290, 300};
    kept.referenceImpedance = 50;
    kept.keepPatterns = true;
    ASSERT_TRUE(frame->StartSweep(indices, kept));
    ASSERT_TRUE(WaitForRun());
    frame->GetSweepPane()->Sync(true);
    frame->GetSweepPane()->ClickFrequency(301);
    EXPECT_FALSE(frame->simulationRunning);
    int shownDataset = -1;
    double shownMHz = 0;
    ASSERT_TRUE(frame->ShownSweepPoint(shownDataset, shownMHz));
    EXPECT_DOUBLE_EQ(shownMHz, 300.0);
    const Dataset* shown = frame->ShownInstead(0);
    ASSERT_NE(shown, nullptr);
    ASSERT_GE(shown->results.inputImpedance.size, 1);
    const mxComplex z = d.sweepResults->points[2].inputImpedance[0];
    EXPECT_NEAR(shown->results.inputImpedance.At(0).re, z.re, 1e-9 * z.Abs());
    EXPECT_NEAR(shown->results.inputImpedance.At(0).im, z.im, 1e-9 * z.Abs());
    // An edit of the dataset returns the views to its own record, and the pane, asked
    // before it has looked at the document again, leaves the stale figures out.
    project().DatasetAt(0).nodes.At(0).z += 0.01;
    EXPECT_EQ(frame->ShownInstead(0), nullptr);
    frame->GetSweepPane()->HoverFrequency(290);
    frame->GetSweepPane()->SetChart(SweepChart::Vswr);
    EXPECT_TRUE(frame->GetSweepPane()->Overlaid().empty());
    EXPECT_TRUE(frame->GetSweepPane()->GetChartScene().curves.empty());
}

TEST_F(SweepPaneTest, MarkedDatasetsAreOverlaidEachInItsColour) {
    // A second dipole 8 % longer, which resonates lower; both marked and swept together.
    Dataset longer = project().DatasetAt(0);
    longer.name = "Longer";
    for (int32_t i = 0; i < longer.nodes.size; ++i) longer.nodes.At(i).z *= 1.08;
    project().AppendDataset(longer);
    frame->GetGLContext()->AddDatasetLists(project().DatasetAt(1));
    frame->RebuildDatasetList();
    frame->GetDatasetsPanel()->ShowMarksAndCurrent({true, true}, 0);
    SweepDefinition def;
    def.startMHz = 250;
    def.stopMHz = 350;
    def.count = 21;
    def.referenceImpedance = 50;
    ASSERT_TRUE(frame->StartSweep(frame->GetDatasetsPanel()->MarkedDatasets(), def));
    ASSERT_TRUE(WaitForRun());
    ASSERT_TRUE(project().DatasetAt(1).sweepResults.has_value());

    SweepPane& pane = *frame->GetSweepPane();
    pane.Sync(true);
    ASSERT_EQ(pane.Overlaid(), (std::vector<int>{0, 1}));
    pane.SetChart(SweepChart::ResistanceReactance);
    const ChartScene& scene = pane.GetChartScene();
    ASSERT_EQ(scene.curves.size(), 4u);
    EXPECT_EQ(scene.curves[2].name, "Longer: R");
    EXPECT_EQ(scene.curves[3].datasetSlot, 1);
    double f0 = 0, f1 = 0;
    ASSERT_TRUE(FirstZeroCrossing(scene.curves[1].frequencyMHz, scene.curves[1].value, f0));
    ASSERT_TRUE(FirstZeroCrossing(scene.curves[3].frequencyMHz, scene.curves[3].value, f1));
    // Resonance scales about inversely with length: 8 % longer, some 7 % lower (loose: the
    // thickness correction changes a little with length).
    EXPECT_NEAR(f1 / f0, 1 / 1.08, 0.02);
    EXPECT_EQ(pane.GetSmithScene().loci.size(), 2u);

    // Both datasets' colours are in the picture, each quantity in its own shade.
    const std::string png = OutputPath("overlay.png");
    ASSERT_TRUE(pane.ExportChart(png, 0, 900, 600));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(png, wxBITMAP_TYPE_PNG));
    for (int slot : {0, 1})
        for (bool second : {false, true}) {
            SCOPED_TRACE(testing::Message() << "slot " << slot << (second ? " second" : " first"));
            EXPECT_GT(PixelsOf(image, CurveColour(slot, second), 30, 0, 599).size(), 50u);
        }
}

// A flat pattern view reads out what it draws: the shown sweep point's figures, with the
// point named, whether the dataset has results of its own (from a run at 300 MHz) or none;
// back on the dataset's own results it reads those, or nothing without them.
TEST_F(SweepPaneTest, FlatViewReadoutsFollowTheShownSweepPoint) {
    struct Case {
        const char* name;
        bool ownResults;
        ViewMode view;
        int menuId;
    };
    const std::vector<Case> cases = {
        {"no own results, one plane", false, 8, 1033},
        {"no own results, three planes", false, 6, 1031},
        {"own results, one plane", true, 8, 1033},
        {"own results, three planes", true, 6, 1031},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project().ResetToNew();
        frame->RefreshAll();
        if (c.ownResults) Simulate(kIdSimulateCurrent);
        ASSERT_EQ(project().DatasetAt(0).notSimulated, !c.ownResults);
        SweepDefinition kept;
        kept.frequenciesMHz = {280, 300, 315};
        kept.referenceImpedance = 50;
        kept.keepPatterns = true;
        mxIntArray indices;
        indices.Append(0);
        ASSERT_TRUE(frame->StartSweep(indices, kept));
        ASSERT_TRUE(WaitForRun());
        Command(c.menuId);
        ASSERT_EQ(frame->GetCanvas()->viewMode, c.view);
        frame->GetSweepPane()->Sync(true);
        frame->GetSweepPane()->ClickFrequency(314);
        ASSERT_NE(frame->ShownInstead(0), nullptr);

        // The reference: the sweep's own figures of its 315 MHz point, on the same grid.
        const SweepPoint& point = project().DatasetAt(0).sweepResults->points[2];
        ASSERT_DOUBLE_EQ(point.frequencyMHz, 315.0);
        const std::vector<ReadoutBlock> shown = frame->GetCanvas()->CurrentReadouts();
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown[0].corner, Corner::TopLeft);
        const std::vector<std::string>& lines = shown[0].lines;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("Max gain " + DbText(point.GainDbi()) + " dBi", 0), 0u)
            << lines[0];
        EXPECT_EQ(lines.back(), "Sweep point 315 MHz");

        frame->ShowDatasetOwnResults();
        const std::vector<ReadoutBlock> own = frame->GetCanvas()->CurrentReadouts();
        if (!c.ownResults) {
            EXPECT_TRUE(own.empty());
            continue;
        }
        const PatternFigures figures = ComputePatternFigures(project().DatasetAt(0));
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own[0].lines[0].rfind("Max gain " + DbText(GainDbi(figures.gain)) + " dBi", 0),
                  0u)
            << own[0].lines[0];
        EXPECT_NE(own[0].lines.back(), "Sweep point 315 MHz");
    }
}

// The pane's export buttons write the format the typed name's extension names, whatever
// filter the dialog was left on, and the filter's format for a name without a known one.
TEST_F(SweepPaneTest, ExportsTakeTheFormatFromTheTypedExtension) {
    SweepDefaultDipole();
    const SweepData& data = *project().DatasetAt(0).sweepResults;
    const std::string png = "\x89PNG";
    const std::string svg = "<svg";
    const std::string pdf = "%PDF";
    const std::string csv = SweepCsv(data);
    const std::string touchstone = SweepTouchstone(data, project().DatasetAt(0).name);
    struct Case {
        const char* button;
        const char* name;
        int filter;
        const std::string* expected;  // the file's first bytes, or all of them for data
        bool whole;
    };
    const std::vector<Case> cases = {
        {"Export Chart...", "typed.svg", 0, &svg, false},
        {"Export Chart...", "typed.PNG", 1, &png, false},
        {"Export Chart...", "typed.picture", 1, &svg, false},
        {"Export Smith Chart...", "smith.svg", 0, &svg, false},
        {"Export Smith Chart...", "smith.png", 1, &png, false},
        {"Export Chart...", "typed.pdf", 0, &pdf, false},
        {"Export Chart...", "typed.drawing", 2, &pdf, false},
        {"Export Smith Chart...", "smith.PDF", 1, &pdf, false},
        {"Export Chart...", "typed.svg", 2, &svg, false},
        {"Export Data...", "sw.s1p", 0, &touchstone, true},
        {"Export Data...", "sw.CSV", 1, &csv, true},
        {"Export Data...", "sw.txt", 1, &touchstone, true},
    };
    SweepPane& pane = *frame->GetSweepPane();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.name);
        wxButton* button = nullptr;
        for (wxWindow* child : pane.GetChildren())
            if (auto* b = dynamic_cast<wxButton*>(child); b && b->GetLabel() == c.button)
                button = b;
        ASSERT_NE(button, nullptr);
        const std::string path = OutputPath(std::string("typed_") + c.name);
        std::remove(path.c_str());
        prompter->ExpectSaveFileOfType(path, c.filter);
        wxCommandEvent press(wxEVT_BUTTON, button->GetId());
        press.SetEventObject(button);
        button->ProcessWindowEvent(press);
        const std::string bytes = FileText(path);
        if (c.whole) {
            EXPECT_EQ(bytes, *c.expected);
        } else if (c.expected == &png) {
            EXPECT_EQ(bytes.substr(0, 4), png);
        } else if (c.expected == &pdf) {
            EXPECT_EQ(bytes.substr(0, 4), pdf);
        } else {
            EXPECT_NE(bytes.substr(0, 400).find(svg), std::string::npos) << bytes.substr(0, 80);
        }
    }
}

// New, Open and an import start the pane afresh: no marker, readout or cursor of the document
// before (an opened project shows its own stored sweep).
TEST_F(SweepPaneTest, ANewDocumentStartsThePaneAfresh) {
    const std::string saved = OutputPath("afresh.orbx");
    const std::string deck = OutputPath("afresh.nec");
    {
        std::ofstream out(deck, std::ios::binary);
        out << "CM half-wave dipole\nCE\nGW 1 11 0 0 -0.25 0 0 0.25 0.001\nGE 0\n"
               "EX 0 1 6 0 1 0\nFR 0 1 0 0 300 0\nEN\n";
    }
    struct Case {
        const char* name;
        std::function<void()> replace;
        bool sweepShown;  // the new document holds a sweep of its own
    };
    const std::vector<Case> cases = {
        {"New",
         [&] {
             prompter->ExpectSaveChanges(wxNO);
             Command(kIdNew);
         },
         false},
        {"Open",
         [&] {
             ASSERT_TRUE(WriteProject(project(), saved).ok);
             prompter->ExpectSaveChanges(wxNO);
             prompter->ExpectOpenFile(saved);
             Command(kIdOpen);
         },
         true},
        {"an import",
         [&] {
             prompter->ExpectChoice(4);
             prompter->ExpectSaveChanges(wxNO);
             prompter->ExpectOpenFile(deck);
             Command(kIdImportExportGeometry);
         },
         false},
    };
    SweepPane& pane = *frame->GetSweepPane();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepDefaultDipole();
        pane.AddMarker(276);
        pane.HoverFrequency(300);
        pane.HideCursor();
        ASSERT_EQ(pane.Markers().size(), 1u);
        ASSERT_NE(pane.ReadoutText().find("f = 300 MHz"), wxString::npos);
        c.replace();
        prompter->ExpectScriptUsed();
        EXPECT_TRUE(pane.Markers().empty());
        EXPECT_EQ(pane.markerList->GetCount(), 0u);
        EXPECT_EQ(pane.ReadoutText(), "");
        EXPECT_FALSE(pane.GetChartScene().hasCursor);
        EXPECT_EQ(pane.Overlaid().empty(), !c.sweepShown);
        EXPECT_EQ(pane.summaryText->GetLabel().empty(), !c.sweepShown);
    }
    std::remove(saved.c_str());
    std::remove(deck.c_str());
}

// A sweep stopped short of its stop frequency: the readout of the figures before is gone, a
// marker beyond the new points is dropped (not moved onto the last point), one within them
// stays, and the pane says the sweep is partial.
TEST_F(SweepPaneTest, AStoppedSweepKeepsThePaneWithinItsPoints) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    pane.AddMarker(260);
    pane.AddMarker(340);
    pane.HoverFrequency(340);
    pane.HideCursor();
    ASSERT_NE(pane.ReadoutText().find("f = 340 MHz"), wxString::npos);

    // The first five points of the same definition (250 to 260 MHz), as a stopped sweep hands
    // them over.
    const Dataset& d = project().DatasetAt(0);
    SweptDataset stopped;
    stopped.datasetIndex = 0;
    stopped.definition = *d.sweep;
    stopped.data = *d.sweepResults;
    stopped.data.points.resize(5);
    stopped.data.pointIndex.resize(5);
    stopped.data.partial = true;
    frame->StoreSweptDataset(std::move(stopped));

    EXPECT_EQ(pane.ReadoutText(), "");
    EXPECT_EQ(pane.Markers(), std::vector<double>{260.0});
    ASSERT_EQ(pane.markerList->GetCount(), 1u);
    EXPECT_NE(pane.markerList->GetString(0).find("f = 260 MHz"), wxString::npos);
    EXPECT_NE(pane.summaryText->GetLabel().find(
                  "Dataset: partial sweep (stopped): 5 of 41 points, 250 to 260 MHz"),
              wxString::npos)
        << pane.summaryText->GetLabel();
    // Nothing the pane reads lies beyond the new points.
    pane.HoverFrequency(340);
    EXPECT_NE(pane.ReadoutText().find("f = 260 MHz"), wxString::npos) << pane.ReadoutText();
    EXPECT_LE(pane.GetChartScene().cursorMHz, 260.0);
    pane.AddMarker(345);
    EXPECT_EQ(pane.Markers().back(), 260.0);
}

// With the Sweep pane open the 3D view keeps a usable share of the frame: the pane sits beside
// the elements panel rather than in a row of its own above it.
TEST_F(SweepPaneTest, TheViewKeepsItsRoomWithThePaneOpen) {
    const int before = frame->GetCanvas()->GetClientSize().y;
    Command(kIdViewSweepPane);
    ASSERT_TRUE(WaitUntil([&] { return frame->GetSweepPane()->GetSize().y > 100; }));
    Pump();
    const wxSize frameSize = frame->GetClientSize();
    const wxSize canvas = frame->GetCanvas()->GetClientSize();
    const wxSize pane = frame->GetSweepPane()->GetSize();
    EXPECT_GE(canvas.y, frameSize.y * 2 / 5) << canvas.y << " of " << frameSize.y;
    EXPECT_GE(canvas.y, before * 2 / 3) << "before the pane: " << before;
    EXPECT_GE(canvas.x, frameSize.x / 2);
    // The pane still has the room its charts and controls need.
    EXPECT_GE(pane.y, 420);
    EXPECT_GE(pane.x, 600);
}

// With the pane open the flat views' texts stand apart: no two labels overlap, and every
// panel's name and angle is drawn.
TEST_F(SweepPaneTest, FlatViewLabelsDoNotOverlapWithThePaneOpen) {
    Simulate(kIdSimulateCurrent);
    Command(kIdViewSweepPane);
    ASSERT_TRUE(WaitUntil([&] { return frame->GetSweepPane()->GetSize().y > 100; }));
    Pump();
    TheGLCanvas* canvas = frame->GetCanvas();
    for (int menuId : {1031, 1033, 1046, 1048}) {
        SCOPED_TRACE(menuId);
        Command(menuId);
        const std::vector<TheGLCanvas::ShownLabel> labels = canvas->ShownPlotLabels();
        ASSERT_FALSE(labels.empty());
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const LabelBox &p = labels[i].box, &q = labels[j].box;
                const bool overlap = std::fabs(p.x - q.x) * 2 < p.width + q.width &&
                                     std::fabs(p.y - q.y) * 2 < p.height + q.height;
                EXPECT_FALSE(overlap) << labels[i].label.text << " and " << labels[j].label.text;
            }
        size_t expected = 0, drawn = 0;
        for (const PlotLabel& l :
             PolarPlotLabels(PatternViewOf(canvas->viewMode), project().viewingOptions.mapsDbDepth))
            expected += l.kind == PlotLabel::Kind::Angle || l.kind == PlotLabel::Kind::Panel;
        for (const TheGLCanvas::ShownLabel& l : labels)
            drawn +=
                l.label.kind == PlotLabel::Kind::Angle || l.label.kind == PlotLabel::Kind::Panel;
        EXPECT_EQ(drawn, expected);
    }
}

// A click on a sweep frequency solves the point with the status window as the user left it
// (hidden here): the status bar says what goes on; a cancelled sweep leaves the gauge at 0.
TEST_F(SweepPaneTest, AClickedPointLeavesTheStatusWindowAndAStoppedSweepTheGauge) {
    SweepDefaultDipole();
    ASSERT_TRUE(frame->GetStatusDialog()->IsShown());  // the sweep showed it
    Command(kIdViewStatusWindow);
    ASSERT_FALSE(frame->GetStatusDialog()->IsShown());
    frame->GetSweepPane()->ClickFrequency(290);
    ASSERT_TRUE(frame->simulationRunning) << "the point is solved on the worker thread";
    EXPECT_FALSE(frame->GetStatusDialog()->IsShown());
    EXPECT_FALSE(frame->statusWindowShown);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Solving the sweep point at 290 MHz...");
    ASSERT_TRUE(WaitForRun());
    int shownDataset = -1;
    double shownMHz = 0;
    EXPECT_TRUE(frame->ShownSweepPoint(shownDataset, shownMHz));
    EXPECT_FALSE(frame->GetStatusDialog()->IsShown());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");

    // A sweep too long to finish, stopped once its gauge has moved.
    SweepDefinition longSweep;
    longSweep.startMHz = 100;
    longSweep.stopMHz = 500;
    longSweep.count = 100000;
    longSweep.referenceImpedance = 50;
    mxIntArray indices;
    indices.Append(0);
    ASSERT_TRUE(frame->StartSweep(indices, longSweep));
    ASSERT_TRUE(WaitUntil([&] { return frame->GetStatusDialog()->GetGaugeValue() > 0; }));
    frame->CancelSimulation();
    ASSERT_TRUE(WaitForRun(60));
    EXPECT_EQ(frame->LastRunOutcome(), RunOutcome::Cancelled);
    EXPECT_EQ(frame->GetStatusDialog()->GetGaugeValue(), 0);
}

namespace {

// Markers go one at a time: the Delete key on the selected row of the list and the Delete
// Marker button remove that marker alone, the others keep their order and are renumbered.
TEST_F(SweepPaneTest, MarkersAreDeletedOneAtATime) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    for (double f : {260.0, 300.0, 340.0}) pane.AddMarker(f);
    ASSERT_EQ(pane.markerList->GetCount(), 3u);

    // The Delete key on the list, with the middle marker selected.
    pane.markerList->SetSelection(1);
    wxKeyEvent del(wxEVT_KEY_DOWN);
    del.m_keyCode = WXK_DELETE;
    del.SetEventObject(pane.markerList);
    pane.markerList->ProcessWindowEvent(del);
    EXPECT_EQ(pane.Markers(), (std::vector<double>{260.0, 340.0}));
    ASSERT_EQ(pane.markerList->GetCount(), 2u);
    EXPECT_EQ(pane.markerList->GetString(1).rfind("M2  f = 340 MHz", 0), 0u)
        << pane.markerList->GetString(1);
    EXPECT_EQ(pane.markerList->GetSelection(), 1);  // the next one, for the next Delete
    EXPECT_EQ(pane.GetChartScene().markersMHz.size(), 2u);

    // The button, on the first row.
    pane.markerList->SetSelection(0);
    auto* button = dynamic_cast<wxButton*>(pane.FindWindowByLabel("Delete Marker"));
    ASSERT_NE(button, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, button->GetId());
    press.SetEventObject(button);
    button->ProcessWindowEvent(press);
    EXPECT_EQ(pane.Markers(), std::vector<double>{340.0});

    // Nothing selected: nothing goes.
    pane.markerList->SetSelection(wxNOT_FOUND);
    pane.markerList->ProcessWindowEvent(del);
    EXPECT_EQ(pane.Markers(), std::vector<double>{340.0});
}

}  // namespace

namespace {

// The PDF pictures open in a reader someone else wrote (poppler's pdfinfo): one page of the
// chart's size in points, for the chart and the Smith chart.
TEST_F(SweepPaneTest, PdfChartsAreOnePageAReaderOpens) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    struct Case {
        const char* name;
        bool smith;
        int width, height;
    };
    const std::vector<Case> cases = {{"chart", false, 900, 600}, {"smith", true, 500, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OutputPath(std::string("reader_") + c.name + ".pdf");
        std::remove(path.c_str());
        ASSERT_TRUE(c.smith ? pane.ExportSmith(path, 2, c.width, c.height)
                            : pane.ExportChart(path, 2, c.width, c.height));
        EXPECT_EQ(FileText(path).substr(0, 5), "%PDF-");
        FILE* pipe = popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string info;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) info += buffer;
        const int status = pclose(pipe);
        ASSERT_EQ(status, 0) << "pdfinfo (poppler-utils) refused the file:\n" << info;
        // pdfinfo's "Key:   value" lines, the value without the padding.
        auto field = [&](const std::string& key) {
            const size_t at = info.find("\n" + key + ":");
            if (at == std::string::npos) return std::string("(missing)");
            size_t begin = at + key.size() + 2;
            while (begin < info.size() && info[begin] == ' ') ++begin;
            return info.substr(begin, info.find('\n', begin) - begin);
        };
        info = "\n" + info;
        EXPECT_EQ(field("Pages"), "1") << info;
        EXPECT_EQ(field("Page size"), FormatC("%d x %d pts", c.width, c.height)) << info;
        EXPECT_EQ(field("Creator"), "ORBELIX") << info;
    }
}

}  // namespace

namespace {

// The markers are saved with the project and come back with it; a new document has none.
TEST_F(SweepPaneTest, MarkersAreSavedWithTheProject) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    pane.AddMarker(340);
    pane.AddMarker(260);
    const std::string path = OutputPath("markers.orbx");
    std::remove(path.c_str());
    prompter->ExpectSaveFile(path);
    Command(kIdSaveAs);
    ASSERT_FALSE(frame->IsModified());  // saved: New asks nothing
    Command(kIdNew);
    EXPECT_TRUE(pane.Markers().empty());
    prompter->ExpectOpenFile(path);
    Command(kIdOpen);
    EXPECT_EQ(pane.Markers(), (std::vector<double>{340.0, 260.0}));
    ASSERT_EQ(pane.markerList->GetCount(), 2u);
    EXPECT_EQ(pane.markerList->GetString(0).rfind("M1  f = 340 MHz", 0), 0u)
        << pane.markerList->GetString(0);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// The patterns a sweep kept are saved with the project: a point clicked in the reopened project
// is drawn from the file at once (no solve starts), with the pattern it had before the save.
TEST_F(SweepPaneTest, KeptPatternsComeBackWithTheProject) {
    SweepDefinition kept;
    kept.frequenciesMHz = {280, 290, 300};
    kept.referenceImpedance = 50;
    kept.keepPatterns = true;
    mxIntArray indices;
    indices.Append(0);
    ASSERT_TRUE(frame->StartSweep(indices, kept));
    ASSERT_TRUE(WaitForRun());
    SweepPane& pane = *frame->GetSweepPane();
    pane.Sync(true);
    ASSERT_EQ(project().DatasetAt(0).sweepResults->patterns.size(), 3u);
    pane.ClickFrequency(290);
    ASSERT_FALSE(frame->simulationRunning);
    const Dataset* before = frame->ShownInstead(0);
    ASSERT_NE(before, nullptr);
    const mxDoubleArray u3 = before->results.pattern3DU;
    const mxDoubleArray e2 = before->results.pattern2DE;
    const double gain = before->results.powerGain;
    ASSERT_GT(u3.size, 0);
    ASSERT_GT(gain, 1.0);  // a dipole near resonance: about 1.64 (2.15 dBi)

    const std::string path = OutputPath("kept-patterns.orbx");
    std::remove(path.c_str());
    prompter->ExpectSaveFile(path);
    Command(kIdSaveAs);
    ASSERT_FALSE(frame->IsModified());
    Command(kIdNew);
    EXPECT_EQ(frame->ShownInstead(0), nullptr);
    prompter->ExpectOpenFile(path);
    Command(kIdOpen);
    ASSERT_TRUE(project().DatasetAt(0).sweepResults.has_value());
    ASSERT_EQ(project().DatasetAt(0).sweepResults->patterns.size(), 3u);
    pane.Sync(true);
    pane.ClickFrequency(290);
    // Drawn from the file: no job was started for it.
    EXPECT_FALSE(frame->simulationRunning);
    int shownDataset = -1;
    double shownMHz = 0;
    ASSERT_TRUE(frame->ShownSweepPoint(shownDataset, shownMHz));
    EXPECT_EQ(shownDataset, 0);
    EXPECT_DOUBLE_EQ(shownMHz, 290.0);
    const Dataset* after = frame->ShownInstead(0);
    ASSERT_NE(after, nullptr);
    // The stored reals are the computed ones (binary64): equal entry by entry.
    ASSERT_EQ(after->results.pattern3DU.size, u3.size);
    for (int32_t i = 0; i < u3.size; ++i) ASSERT_EQ(after->results.pattern3DU.At(i), u3.At(i)) << i;
    ASSERT_GE(after->results.pattern2DE.size, e2.size);
    for (int32_t i = 0; i < e2.size; ++i) ASSERT_EQ(after->results.pattern2DE.At(i), e2.At(i)) << i;
    EXPECT_EQ(after->results.powerGain, gain);
    const SweepPoint& figures = project().DatasetAt(0).sweepResults->points[1];
    ASSERT_GE(after->results.inputImpedance.size, 1);
    EXPECT_EQ(after->results.inputImpedance.At(0).re, figures.inputImpedance[0].re);
    // The results window lists what the point has: its figures, without segments or currents.
    if (!frame->resultsWindowShown) Command(kIdViewResultsWindow);
    ASSERT_TRUE(frame->resultsWindowShown);
    Pump(2);
    EXPECT_NE(frame->GetResultsDialog()->GetTitle().find("290 MHz (sweep point)"), wxString::npos);
    // Opening left the document as its file is; showing a point changes nothing in it.
    EXPECT_FALSE(frame->IsModified());
    std::remove(path.c_str());
}

// Adding, deleting and clearing markers are edits of the document: the title's "*" and the
// save prompt follow them.
TEST_F(SweepPaneTest, MarkerEditsMarkTheDocumentModified) {
    SweepDefaultDipole();
    SweepPane& pane = *frame->GetSweepPane();
    const std::string path = OutputPath("marker-edits.orbx");
    std::remove(path.c_str());
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const std::vector<Case> cases = {
        {"a marker added", [&] { pane.AddMarker(300); }},
        {"another added", [&] { pane.AddMarker(260); }},
        {"one deleted", [&] { pane.RemoveMarker(0); }},
        {"all cleared", [&] { pane.ClearMarkers(); }},
    };
    prompter->ExpectSaveFile(path);
    Command(kIdSaveAs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(frame->IsModified());
        EXPECT_EQ(frame->GetTitle().Find('*'), wxNOT_FOUND) << frame->GetTitle();
        c.edit();
        EXPECT_TRUE(frame->IsModified());
        EXPECT_NE(frame->GetTitle().Find('*'), wxNOT_FOUND) << frame->GetTitle();
        Command(kIdSave);
    }
    // Nothing to clear and nothing to delete: no edit.
    pane.ClearMarkers();
    pane.RemoveMarker(0);
    EXPECT_FALSE(frame->IsModified());
    std::remove(path.c_str());
}

}  // namespace
