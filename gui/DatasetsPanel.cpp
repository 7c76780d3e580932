#include "gui/DatasetsPanel.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/sizer.h>

#include "gui/CommandIds.h"
#include "gui/TheFrame.h"
#include "gui/TheResultsDialog.h"
#include "view/TheGLCanvas.h"
#include "view/TheGLContext.h"

namespace {

enum {
    kIdList = 1088,
    kIdAdd = 1087,
    kIdRemove = 1086,
    kIdRename = 1085,
    kIdAll = 1084,
    kIdNone = 1083,
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(DatasetsPanel, wxPanel)
    EVT_LISTBOX(kIdList, DatasetsPanel::OnSelect)
    EVT_BUTTON(kIdAdd, DatasetsPanel::OnAdd)
    EVT_BUTTON(kIdRemove, DatasetsPanel::OnRemove)
    EVT_BUTTON(kIdRename, DatasetsPanel::OnRename)
    EVT_BUTTON(kIdAll, DatasetsPanel::OnAll)
    EVT_BUTTON(kIdNone, DatasetsPanel::OnNone)
wxEND_EVENT_TABLE()
    // clang-format on

    DatasetsPanel::DatasetsPanel(TheFrame& frame)
    : wxPanel(&frame, kIdDatasetsPanel, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxNO_BORDER),
      frame_(frame) {
    list = new wxCheckListBox(this, kIdList, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                              wxLB_SINGLE | wxLB_ALWAYS_SB, wxDefaultValidator, "listBox");

    auto* buttons = new wxGridSizer(3);
    const struct {
        int id;
        const char* label;
    } kButtons[] = {{kIdAdd, "Add"},
                    {kIdRemove, "Remove"},
                    {kIdRename, "Rename"},
                    {kIdAll, "All"},
                    {kIdNone, "None"}};
    for (const auto& b : kButtons)
        buttons->Add(new wxButton(this, b.id, b.label, wxDefaultPosition, wxSize(60, -1)), 0,
                     wxALIGN_CENTRE | wxBOTTOM, 5);

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(list, 1, wxEXPAND | wxALL, 5);
    box->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    SetSizer(box);
}

void DatasetsPanel::Rebuild() {
    list->Clear();
    const Project& project = frame_.GetProject();
    for (int32_t k = 0; k < project.DatasetCount(); ++k)
        list->Append(wxString::FromUTF8(project.DatasetAt(k).name));
    if (list->GetCount() > 0) list->SetSelection(0);
}

void DatasetsPanel::ShowMarksAndCurrent(const std::vector<bool>& marks, int current) {
    for (unsigned k = 0; k < list->GetCount() && k < marks.size(); ++k) list->Check(k, marks[k]);
    if (current >= 0 && current < static_cast<int>(list->GetCount())) list->SetSelection(current);
}

mxIntArray DatasetsPanel::MarkedDatasets() const {
    mxIntArray marked;
    for (unsigned k = 0; k < list->GetCount(); ++k)
        if (list->IsChecked(k)) marked.Append(static_cast<int32_t>(k));
    return marked;
}

void DatasetsPanel::LockEditing(bool locked) {
    for (int id : {kIdAdd, kIdRemove, kIdRename})
        if (wxWindow* button = FindWindow(id)) button->Enable(!locked);
}

void DatasetsPanel::ShowCurrentDataset() {
    frame_.FillElementGrids(ElementGrids::All);
    if (frame_.resultsWindowShown)
        frame_.GetResultsDialog()->Refill(frame_.GetProject(), frame_.currentDataset);
    frame_.GetCanvas()->Refresh(false);
}

void DatasetsPanel::OnSelect(wxCommandEvent& event) {
    const int k = event.GetSelection();
    if (k < 0 || k >= frame_.GetProject().DatasetCount() || k == frame_.currentDataset) return;
    frame_.currentDataset = k;
    ShowCurrentDataset();
}

void DatasetsPanel::OnAdd(wxCommandEvent&) {
    if (frame_.simulationRunning) return;
    Project& project = frame_.GetProject();
    // Copy first: appending may move the datasets.
    Dataset copy = project.DatasetAt(frame_.currentDataset);
    copy.name = "Dataset" + std::to_string(frame_.nextDatasetNumber);
    ++frame_.nextDatasetNumber;
    project.AppendDataset(copy);
    frame_.GetGLContext()->AddDatasetLists(project.DatasetAt(project.DatasetCount() - 1));
    list->Append(wxString::FromUTF8(copy.name));
    frame_.MarkModified();
}

void DatasetsPanel::OnRemove(wxCommandEvent&) {
    if (frame_.simulationRunning) return;
    if (list->GetCount() < 2) return;
    int k = list->GetSelection();
    if (k == wxNOT_FOUND) return;
    Project& project = frame_.GetProject();
    project.RemoveDataset(k);
    frame_.GetGLContext()->RemoveDatasetLists(k);
    list->Delete(k);
    if (k >= static_cast<int>(list->GetCount())) --k;
    list->SetSelection(k);
    frame_.currentDataset = k;
    frame_.MarkModified();
    ShowCurrentDataset();
}

void DatasetsPanel::OnRename(wxCommandEvent&) {
    if (frame_.simulationRunning) return;
    const int k = list->GetSelection();
    if (k == wxNOT_FOUND) return;
    Dataset& dataset = frame_.GetProject().DatasetAt(k);
    wxString name = wxString::FromUTF8(dataset.name);
    if (!frame_.GetPrompter().TextEntry(&frame_, "Enter new name for dataset:", "Rename", name))
        return;
    if (name.empty()) return;
    dataset.name = std::string(name.utf8_str().data());
    list->SetString(k, name);
    frame_.MarkModified();
}

void DatasetsPanel::OnAll(wxCommandEvent&) {
    for (unsigned k = 0; k < list->GetCount(); ++k) list->Check(k, true);
}

void DatasetsPanel::OnNone(wxCommandEvent&) {
    for (unsigned k = 0; k < list->GetCount(); ++k) list->Check(k, false);
}
