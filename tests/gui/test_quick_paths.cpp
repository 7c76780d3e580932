// The quick paths of the main window: the status bar's readout of a run, the toolbar's Run,
// Sweep, Cancel and frequency field, the band presets of the sweep dialog, and the Edit menu's
// Transform and Height Above Ground; and the whole path a new user takes with a 2 m Yagi deck.
#include <gtest/gtest.h>
#include <wx/aui/auibar.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/CommandIds.h"
#include "gui/ElementsPanel.h"
#include "gui/RunReadout.h"
#include "gui/TheSweepDialog.h"
#include "gui/TheTransformDialog.h"
#include "model/BandPresets.h"
#include "model/GroundPresets.h"
#include "model/NumberText.h"
#include "model/Transforms.h"
#include "tests/gui/FrameFixture.h"
#include "view/TheGLCanvas.h"

namespace {

std::string Utf8(const wxString& s) {
    return std::string(s.utf8_str().data());
}

int GroundPresetIndex(const char* key) {
    for (int i = 0; i < kGroundPresetCount; ++i)
        if (std::string(kGroundPresets[i].key) == key) return i;
    return -1;
}

int BandEntry(const char* key) {
    const std::vector<BandPreset>& bands = BandPresets();
    for (size_t i = 0; i < bands.size(); ++i)
        if (std::string(bands[i].key) == key) return static_cast<int>(i) + 1;
    return -1;
}

// Answers the Height Above Ground dialog with a height and an entry of its ground choice.
class HeightAnswer : public wxExpectModalBase<TheHeightDialog, HeightAnswer> {
public:
    HeightAnswer(const char* height, int groundEntry) : height_(height), ground_(groundEntry) {}

protected:
    int OnInvoked(TheHeightDialog* dialog) const override {
        dialog->heightText->ChangeValue(height_);
        dialog->groundChoice->SetSelection(ground_);
        return dialog->Accept() ? wxID_OK : wxID_CANCEL;
    }

private:
    const char* height_;
    int ground_;
};

// Answers the Transform dialog: the fields as given, the scope, OK.
struct TransformFields {
    const char* shift[3] = {"0", "0", "0"};
    const char* rotate[3] = {"0", "0", "0"};
    const char* scale = "1";
    const char* copies = "0";
    bool wholeDataset = true;
};
class TransformAnswer : public wxExpectModalBase<TheTransformDialog, TransformAnswer> {
public:
    explicit TransformAnswer(const TransformFields& f) : f_(f) {}

protected:
    int OnInvoked(TheTransformDialog* dialog) const override {
        for (int i = 0; i < 3; ++i) {
            dialog->shiftText[i]->ChangeValue(f_.shift[i]);
            dialog->rotateText[i]->ChangeValue(f_.rotate[i]);
        }
        dialog->scaleText->ChangeValue(f_.scale);
        dialog->copiesText->ChangeValue(f_.copies);
        dialog->scopeBox->SetSelection(f_.wholeDataset ? 1 : 0);
        return dialog->Accept() ? wxID_OK : wxID_CANCEL;
    }

private:
    TransformFields f_;
};

// Answers the Frequency Sweep dialog by choosing a band preset and a point count.
class BandSweepAnswer : public wxExpectModalBase<TheSweepDialog, BandSweepAnswer> {
public:
    BandSweepAnswer(int entry, const char* count) : entry_(entry), count_(count) {}

protected:
    int OnInvoked(TheSweepDialog* dialog) const override {
        dialog->ChooseBand(entry_);
        dialog->countText->ChangeValue(count_);
        dialog->scopeBox->SetSelection(0);
        return dialog->Accept() ? wxID_OK : wxID_CANCEL;
    }

private:
    int entry_;
    const char* count_;
};

class QuickPathsTest : public FrameTest {
protected:
    wxString Readout() {
        Pump();
        return frame->GetStatusBar()->GetStatusText(TheFrame::kReadoutField);
    }

    // Types into the toolbar's frequency field and presses Enter.
    void EnterFrequency(const char* text) {
        wxTextCtrl* field = frame->GetFrequencyField();
        field->ChangeValue(text);
        wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
        enter.SetEventObject(field);
        field->ProcessWindowEvent(enter);
    }

    // The same text the readout is made of, from the document's own results.
    std::string ExpectedReadout() {
        return RunReadoutText(project().DatasetAt(frame->currentDataset),
                              project().referenceImpedance);
    }
};

// The first-hour path: open a 2 m Yagi deck, raise it 10 m above average ground with one
// command, read Z and SWR after F5, change the frequency from the toolbar, sweep the 2 m band
// from a preset.
TEST_F(QuickPathsTest, ANewUserRaisesAYagiReadsItsSwrAndSweepsTheTwoMetreBand) {
    prompter->ExpectChoice(4);  // "Import NEC-2 input deck (*.nec)"
    prompter->ExpectOpenFile(ORBELIX_TEST_DATA_DIR "/nec/2m_yagi.nec");
    prompter->ExpectMessage();  // the output requests the import skips (NH, NE, RP)
    Command(kIdImportExportGeometry);
    ASSERT_GE(project().DatasetAt(0).wires.size, 6);
    ASSERT_EQ(project().DatasetAt(0).generators.size, 1);
    EXPECT_EQ(Readout(), "");  // nothing simulated yet

    // One command: the lowest point to 10 m and average ground under it.
    const int average = GroundPresetIndex("average");
    ASSERT_GE(average, 0);
    wxTEST_DIALOG(Command(kIdHeightAboveGround), HeightAnswer("10", 3 + average));
    const Dataset& d = project().DatasetAt(0);
    double lowest = 0;
    ASSERT_TRUE(LowestPoint(d, lowest));
    EXPECT_EQ(lowest, 10.0);  // the deck lies in z = 0: every node is at 10 m now
    EXPECT_EQ(d.options.groundType, GroundType::Finite);
    EXPECT_EQ(d.options.groundPermittivity, 13);  // the ARRL table's average ground
    EXPECT_EQ(d.options.groundConductivity, 0.005);
    EXPECT_TRUE(frame->GetUndoHistory().CanUndo());

    // F5 is the accelerator of Simulate Current Dataset, which the Run tool also sends.
    wxMenuItem* item = frame->GetMenuBar()->FindItem(kIdSimulateCurrent);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(item->GetItemLabel().find("\tF5"), wxString::npos);
    ASSERT_NE(frame->GetToolBarPane()->FindTool(kIdSimulateCurrent), nullptr);
    Simulate(kIdSimulateCurrent);
    const std::string first = Utf8(Readout());
    EXPECT_EQ(first, ExpectedReadout());
    EXPECT_NE(first.find("Z = "), std::string::npos) << first;
    EXPECT_NE(first.find("VSWR = "), std::string::npos) << first;
    EXPECT_NE(first.find("Gmax = "), std::string::npos) << first;

    // The toolbar's field: 145 MHz; the readout says the figures are now those of other inputs
    // until the next run, which reads at 145 MHz.
    EnterFrequency("145");
    EXPECT_EQ(d.options.frequencyMHz, 145.0);
    EXPECT_NEAR(d.options.wavelength, d.options.speedOfLight / 145e6, 1e-12);  // c / f
    EXPECT_NE(Utf8(Readout()).find("simulate again"), std::string::npos);
    Simulate(kIdSimulateCurrent);
    const std::string second = Utf8(Readout());
    EXPECT_EQ(second, ExpectedReadout());
    EXPECT_EQ(second.rfind("f = 145 MHz", 0), 0u) << second;

    // The Region 1 2 m band from the sweep dialog's presets.
    wxTEST_DIALOG(Command(kIdFrequencySweep), BandSweepAnswer(BandEntry("2m-r1"), "9"));
    ASSERT_TRUE(WaitForRun()) << "the sweep did not end";
    ASSERT_TRUE(d.sweep.has_value());
    EXPECT_EQ(d.sweep->startMHz, 144.0);
    EXPECT_EQ(d.sweep->stopMHz, 146.0);
    ASSERT_TRUE(d.sweepResults.has_value());
    EXPECT_EQ(d.sweepResults->points.size(), 9u);
    EXPECT_FALSE(d.sweepResults->partial);

    // The picture of the user guide: the frame with its toolbar and the readout, as on screen.
    Command(kIdViewSweepPane);  // the charts closed again
    if (frame->statusWindowShown) Command(kIdViewStatusWindow);
    frame->SetSize(1100, 720);
    ASSERT_TRUE(WaitUntil([&] { return frame->GetSize() == wxSize(1100, 720); }));
    frame->GetCanvas()->ZoomToFit();
    frame->Refresh();
    frame->Update();
    // The window system draws the new layout in its own time.
    const wxLongLong settled = wxGetLocalTimeMillis() + 1500;
    WaitUntil([&] { return wxGetLocalTimeMillis() > settled; });
    const wxRect r = frame->GetScreenRect();
    wxBitmap shot(r.width, r.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(shot);
        ASSERT_TRUE(memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y));
    }
    EXPECT_TRUE(shot.ConvertToImage().SaveFile(
        std::string(ORBELIX_TEST_OUTPUT_DIR) + "/gui_quick_paths.png", wxBITMAP_TYPE_PNG));
}

TEST(RunReadout, ImpedanceVswrAndGainOfTheFirstGenerator) {
    Dataset d;
    d.notSimulated = false;
    d.options.frequencyMHz = 146;
    d.results.inputImpedance.Append(mxComplex(50, -25));
    // |Gamma| = |Z - 50| / |Z + 50| = 25 / sqrt(100^2 + 25^2) = 0.242536;
    // VSWR = (1 + |Gamma|) / (1 - |Gamma|) = 1.640388.
    EXPECT_EQ(RunReadoutText(d, 50),
              "f = 146 MHz  |  Z = 50.00 - j25.00 ohm  |  VSWR = 1.640 "
              "(Z0 = 50 ohm)");
    // Against 75 ohm: |Gamma| = |-25 - j25| / |125 - j25| = 0.277350, VSWR = 1.767592.
    EXPECT_EQ(RunReadoutText(d, 75),
              "f = 146 MHz  |  Z = 50.00 - j25.00 ohm  |  VSWR = 1.768 "
              "(Z0 = 75 ohm)");
    // A second generator: the first one's figures, named as such; a reactance that rounds to
    // zero has no sign.
    d.results.inputImpedance.At(0) = mxComplex(50, -1e-9);
    d.results.inputImpedance.Append(mxComplex(10, 10));
    EXPECT_EQ(RunReadoutText(d, 50),
              "f = 146 MHz  |  Z1 = 50.00 + j0.00 ohm  |  VSWR = 1.000 "
              "(Z0 = 50 ohm)");
    d.ClearResults();
    EXPECT_EQ(RunReadoutText(d, 50), "");
}

TEST_F(QuickPathsTest, TheReadoutFollowsTheRunTheSweepPointAndIsClearedWithTheResults) {
    EXPECT_EQ(Readout(), "");
    Simulate(kIdSimulateCurrent);
    const std::string own = Utf8(Readout());
    EXPECT_EQ(own, ExpectedReadout());
    EXPECT_EQ(own.rfind("f = 300 MHz", 0), 0u) << own;

    // A swept point shown in the views: the readout is that point's.
    SweepDefinition def;
    def.startMHz = 280;
    def.stopMHz = 320;
    def.count = 3;
    def.referenceImpedance = 50;
    def.keepPatterns = true;
    mxIntArray indices;
    indices.Append(0);
    ASSERT_TRUE(frame->StartSweep(indices, def));
    ASSERT_TRUE(WaitForRun());
    ASSERT_TRUE(frame->ShowSweepPoint(0, 2));
    ASSERT_TRUE(WaitForRun());
    const std::string point = Utf8(Readout());
    EXPECT_EQ(point.rfind("f = 320 MHz", 0), 0u) << point;
    const SweepPoint& p = project().DatasetAt(0).sweepResults->points[2];
    EXPECT_NE(point.find(FormatC("VSWR = %.3f", p.vswr[0])), std::string::npos) << point;
    frame->ShowDatasetOwnResults();
    EXPECT_EQ(Utf8(Readout()), own);

    // An edit that drops the results (a wire added) clears it; so does a new document.
    Simulate(kIdSimulateCurrent);
    EXPECT_NE(Readout(), "");
    frame->GetElementsPanel()->notebook->SetSelection(static_cast<int>(ElementKind::Wire));
    wxCommandEvent add(wxEVT_BUTTON, 1071);  // the panel's Add
    frame->GetElementsPanel()->ProcessWindowEvent(add);
    ASSERT_TRUE(project().DatasetAt(0).notSimulated);
    EXPECT_EQ(Readout(), "");
    prompter->ExpectSaveChanges(wxNO);
    Command(kIdNew);
    EXPECT_EQ(Readout(), "");
}

TEST_F(QuickPathsTest, TheFrequencyFieldIsAnUndoableEditUnderTheOptionsRules) {
    ASSERT_TRUE(frame->toolBarShown);
    EXPECT_TRUE(frame->GetAuiManager().GetPane("AuiToolBar_Pane").IsShown());
    Pump();
    EXPECT_EQ(frame->GetFrequencyField()->GetValue(), "300");

    struct Case {
        const char* name;
        const char* typed;
        const char* message;
    };
    const std::vector<Case> refused = {
        {"not a number", "abc", "Invalid operating frequency!"},
        {"zero", "0",
         "Invalid operating frequency!\nThe operating frequency must be above 0 MHz, not 0."},
        {"no wavelength", "1e305",
         "Invalid operating frequency!\nThe wavelength speed of light / frequency must be above "
         "0 m, not 0."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        prompter->ExpectMessage();
        EnterFrequency(c.typed);
        EXPECT_EQ(prompter->Calls().back().text, c.message);
        EXPECT_EQ(project().DatasetAt(0).options.frequencyMHz, 300.0);
        EXPECT_EQ(frame->GetFrequencyField()->GetValue(), "300");
        EXPECT_FALSE(frame->IsModified());
    }

    EnterFrequency("433.92");
    EXPECT_EQ(project().DatasetAt(0).options.frequencyMHz, 433.92);
    EXPECT_TRUE(frame->IsModified());
    Command(kIdUndo);
    EXPECT_EQ(project().DatasetAt(0).options.frequencyMHz, 300.0);
    Pump();
    EXPECT_EQ(frame->GetFrequencyField()->GetValue(), "300");
    Command(kIdRedo);
    EXPECT_EQ(project().DatasetAt(0).options.frequencyMHz, 433.92);
}

TEST_F(QuickPathsTest, TransformsActOnTheDatasetOrTheSelectedWiresAndUndo) {
    // The default dipole: one wire between two nodes.
    const Dataset before = project().DatasetAt(0);
    ASSERT_EQ(before.wires.size, 1);
    TransformFields copies;
    copies.shift[0] = "0.5";
    copies.copies = "2";
    wxTEST_DIALOG(Command(kIdTransform), TransformAnswer(copies));
    const Dataset& d = project().DatasetAt(0);
    ASSERT_EQ(d.wires.size, 3);
    ASSERT_EQ(d.nodes.size, 6);
    EXPECT_NEAR(d.nodes.At(5).x, before.nodes.At(1).x + 1.0, 1e-12);  // two steps of 0.5 m
    EXPECT_EQ(frame->GetElementsPanel()->Grid(ElementKind::Wire)->GetNumberRows(), 3);

    // Wire 2 selected in its table: a quarter turn about z moves its two nodes alone.
    frame->GetElementsPanel()->SelectElement(ElementKind::Wire, 1);
    TransformFields turn;
    turn.rotate[2] = "90";
    turn.wholeDataset = false;
    const Node n3 = d.nodes.At(2);
    wxTEST_DIALOG(Command(kIdTransform), TransformAnswer(turn));
    EXPECT_NEAR(d.nodes.At(2).x, -n3.y, 1e-12);
    EXPECT_NEAR(d.nodes.At(2).y, n3.x, 1e-12);
    EXPECT_EQ(d.nodes.At(0).x, before.nodes.At(0).x);

    // A refused field keeps the dialog open and the document as it is.
    TransformFields bad;
    bad.scale = "-2";
    prompter->ExpectMessage();
    wxTEST_DIALOG(Command(kIdTransform), TransformAnswer(bad));
    EXPECT_EQ(prompter->Calls().back().text,
              "The scale factor must be a positive number (-2 given).");
    EXPECT_EQ(d.wires.size, 3);

    Command(kIdUndo);
    Command(kIdUndo);
    EXPECT_EQ(ElementsFingerprint(project().DatasetAt(0)), ElementsFingerprint(before));
}

TEST_F(QuickPathsTest, HeightAboveGroundRefusesANegativeHeight) {
    prompter->ExpectMessage();
    wxTEST_DIALOG(Command(kIdHeightAboveGround), HeightAnswer("-3", 0));
    EXPECT_EQ(prompter->Calls().back().text,
              "The height above ground must be a number of metres, 0 or more (-3 given).");
    EXPECT_FALSE(frame->IsModified());
}

TEST_F(QuickPathsTest, TheCancelToolStopsASweep) {
    wxAuiToolBar* bar = frame->GetToolBarPane();
    for (int id : {kIdSimulateCurrent, kIdFrequencySweep, kIdCancelJob})
        EXPECT_NE(bar->FindTool(id), nullptr) << id;
    SweepDefinition longSweep;
    longSweep.startMHz = 100;
    longSweep.stopMHz = 500;
    longSweep.count = 100000;
    longSweep.referenceImpedance = 50;
    mxIntArray indices;
    indices.Append(0);
    ASSERT_TRUE(frame->StartSweep(indices, longSweep));
    Pump(2);
    Command(kIdCancelJob);
    ASSERT_TRUE(WaitForRun(60)) << "the cancelled sweep did not end";
    EXPECT_EQ(frame->LastRunOutcome(), RunOutcome::Cancelled);
}

}  // namespace
