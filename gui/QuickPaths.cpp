// TheFrame's quick paths: the status bar's readout of the current run, the toolbar's frequency
// field and Cancel tool, and the whole-structure geometry operations of the Edit menu.
#include <wx/aui/auibar.h>
#include <wx/grid.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <cmath>
#include <string>
#include <vector>

#include "gui/CommandIds.h"
#include "gui/ElementsPanel.h"
#include "gui/FramePanes.h"
#include "gui/RunReadout.h"
#include "gui/TheFrame.h"
#include "gui/TheResultsDialog.h"
#include "gui/TheTransformDialog.h"
#include "model/NumberText.h"
#include "model/OptionRules.h"
#include "view/DatasetListTable.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

namespace {

std::string Utf8(const wxString& s) {
    return std::string(s.utf8_str().data());
}

constexpr const char* kStaleReadout =
    "The results are those of other inputs: simulate again (F5) to read Z and VSWR";

}  // namespace

wxString TheFrame::RunReadout() const {
    if (currentDataset < 0 || currentDataset >= project_.DatasetCount()) return wxString();
    const Dataset& own = project_.DatasetAt(currentDataset);
    const Dataset* shown = ShownInstead(currentDataset);
    const Dataset& d = shown != nullptr ? *shown : own;
    // A sweep point's figures are against the sweep's reference impedance.
    const double z0 = shown != nullptr && own.sweepResults ? own.sweepResults->referenceImpedance
                                                           : project_.referenceImpedance;
    // The readout is asked for at every idle time: the pattern figures are read again only
    // when what they follow from has changed.
    ReadoutKey key;
    key.dataset = currentDataset;
    key.shown = shown;
    key.notSimulated = d.notSimulated;
    key.input = InputFingerprint(own);
    key.resultsInput = d.results.input;
    key.z0 = z0;
    key.frequencyMHz = d.options.frequencyMHz;
    key.gain = d.results.powerGain;
    key.power = d.results.realInputPower;
    key.impedance =
        d.results.inputImpedance.size > 0 ? d.results.inputImpedance.At(0) : mxComplex();
    if (readoutCache_.valid && readoutCache_.key == key) return readoutCache_.text;
    wxString text;
    if (shown == nullptr && !own.notSimulated && own.results.input != 0 &&
        own.results.input != key.input)
        text = kStaleReadout;
    else
        text = wxString::FromUTF8(RunReadoutText(d, z0));
    readoutCache_ = {true, key, text};
    return text;
}

void TheFrame::UpdateQuickPaths() {
    if (wxStatusBar* bar = GetStatusBar()) {
        const wxString text = RunReadout();
        if (bar->GetStatusText(kReadoutField) != text) bar->SetStatusText(text, kReadoutField);
    }
    // The field shows the current dataset's frequency, except while the user types in it.
    if (frequencyField_ != nullptr && wxWindow::FindFocus() != frequencyField_ &&
        currentDataset >= 0 && currentDataset < project_.DatasetCount()) {
        const wxString f = wxString::FromUTF8(
            FormatC("%.10g", project_.DatasetAt(currentDataset).options.frequencyMHz));
        if (frequencyField_->GetValue() != f) frequencyField_->ChangeValue(f);
    }
}

void TheFrame::OnIdle(wxIdleEvent& event) {
    event.Skip();
    UpdateQuickPaths();
}

void TheFrame::CanvasFirstDrawn() {
    // The toolbar pane joins the layout once the canvas has drawn: laid out before, while the
    // frame is withdrawn and mapped again under a window manager, it left the canvas's window
    // without the expose it makes its GL context in.
    // Not within the canvas's paint: the layout resizes the canvas.
    CallAfter([this] {
        wxAuiPaneInfo& pane = auiManager_.GetPane(kToolBarPane);
        if (toolBarShown && !pane.IsShown()) {
            pane.Show(true);
            auiManager_.Update();
        }
    });
}

void TheFrame::OnCancelJob(wxCommandEvent&) {
    CancelSimulation();
}

void TheFrame::OnUpdateCancelJob(wxUpdateUIEvent& event) {
    event.Enable(simulationRunning);
}

void TheFrame::OnFrequencyEntered(wxCommandEvent&) {
    if (simulationRunning) return;
    Dataset& d = project_.DatasetAt(currentDataset);
    const std::string typed = Utf8(frequencyField_->GetValue());
    double f = 0;
    SimulationOptions o = d.options;
    std::string refusal;
    if (!ParseDoubleExact(typed, f)) {
        refusal = "Invalid operating frequency!";
    } else {
        o.frequencyMHz = f;
        o = WithDerivedValues(o);
        // The options dialog's rulebook: the frequency, and the wavelength it leaves.
        const OptionVerdict verdict = CheckSimulationOptions(o, OptionUse::Set);
        if (!verdict.ok) refusal = "Invalid operating frequency!\n" + verdict.message;
    }
    if (!refusal.empty()) {
        prompter_->Message(this, wxString::FromUTF8(refusal), kProgramCaption,
                           wxOK | wxICON_INFORMATION);
        frequencyField_->ChangeValue(wxString::FromUTF8(FormatC("%.10g", d.options.frequencyMHz)));
        return;
    }
    if (f == d.options.frequencyMHz) return;
    d.ApplyOptions(o);
    MarkModified();
    // Coordinates given in wavelengths move with a new wavelength.
    context_->MarkDirty(currentDataset, kSlotNodes, kSlotLoads);
    canvas_->KeepAntennaInView();
    canvas_->Refresh(false);
    UpdateQuickPaths();
}

void TheFrame::GeometryChanged() {
    Dataset& d = project_.DatasetAt(currentDataset);
    // Results are laid out by the wires the run saw; copies add wires.
    if (!d.notSimulated && !d.ResultsMatchElements()) d.ClearResults();
    MarkModified();
    context_->MarkDirty(currentDataset, kSlotNodes, kSlotLast);
    FillElementGrids(ElementGrids::All);
    if (resultsWindowShown) resultsDialog_->Refill(project_, currentDataset);
    canvas_->KeepAntennaInView();
    canvas_->Refresh(false);
    UpdateQuickPaths();
}

void TheFrame::OnTransform(wxCommandEvent&) {
    if (simulationRunning) return;
    elementsPanel_->CloseEditors();
    Dataset& d = project_.DatasetAt(currentDataset);
    // The selection: the rows chosen in the wires table, or the wire picked in the 3D view.
    std::vector<int> selected;
    const wxArrayInt rows = elementsPanel_->Grid(ElementKind::Wire)->GetSelectedRows();
    for (int row : rows)
        if (row >= 0 && row < d.wires.size) selected.push_back(row + 1);
    if (selected.empty() && canvas_->selectionKind == SelectionKind::Wire &&
        canvas_->selectionNumber >= 1 && canvas_->selectionNumber <= d.wires.size)
        selected.push_back(canvas_->selectionNumber);
    TheTransformDialog dialog(this, d, selected, *prompter_);
    if (dialog.ShowModal() != wxID_OK) return;
    const TransformResult result = ApplyTransform(d, dialog.request);
    if (!result.ok) {
        prompter_->Message(this, wxString::FromUTF8(result.message), "Transform",
                           wxOK | wxICON_INFORMATION);
        return;
    }
    GeometryChanged();
}

void TheFrame::OnHeightAboveGround(wxCommandEvent&) {
    if (simulationRunning) return;
    elementsPanel_->CloseEditors();
    Dataset& d = project_.DatasetAt(currentDataset);
    TheHeightDialog dialog(this, d, *prompter_);
    if (dialog.ShowModal() != wxID_OK) return;
    const TransformResult result = SetHeightAboveGround(d, dialog.heightMetres);
    if (!result.ok) {
        prompter_->Message(this, wxString::FromUTF8(result.message), "Height Above Ground",
                           wxOK | wxICON_INFORMATION);
        return;
    }
    // The height and the ground under it are one step to undo.
    d.ApplyOptions(dialog.WithChosenGround(d.options));
    GeometryChanged();
}
