#include "gui/TheResultsDialog.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include "gui/ElementTables.h"
#include "gui/GridStyle.h"
#include "gui/TheFrame.h"
#include "model/NumberText.h"
#include "model/Project.h"
#include "solver/IncidentField.h"
#include "solver/PatternFigures.h"

namespace {

constexpr int kIdCloseButton = 1002;

const ResultsPage kPages[TheResultsDialog::kGridPageCount] = {
    ResultsPage::Points, ResultsPage::Segments, ResultsPage::Modes, ResultsPage::InputSources};
const char* const kPageTitles[TheResultsDialog::kGridPageCount] = {
    "Points", "Segments", "Dipole Current Modes", "Input Sources"};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TheResultsDialog, wxMiniFrame)
    EVT_CLOSE(TheResultsDialog::OnClose)
    EVT_BUTTON(kIdCloseButton, TheResultsDialog::OnCloseButton)
wxEND_EVENT_TABLE()
    // clang-format on

    TheResultsDialog::TheResultsDialog(wxWindow* parent, std::function<void()> onHidden)
    : wxMiniFrame(parent, wxID_ANY, "Results", wxDefaultPosition, wxSize(800, 500),
                  wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER, "frame"),
      onHidden_(std::move(onHidden)) {
    // The frame owns the fonts and colours of every grid.
    auto* frame = dynamic_cast<TheFrame*>(parent);
    const wxFont cellFont = frame ? frame->cellFont : *wxNORMAL_FONT;
    const wxFont labelFont = frame ? frame->labelFont : *wxNORMAL_FONT;

    auto* panel = new wxPanel(this);
    notebook = new wxNotebook(panel, wxID_ANY);
    for (int p = 0; p < kGridPageCount; ++p) {
        auto* grid = new wxGrid(notebook, wxID_ANY);
        const ResultsTable layout = ResultsTableLayout(kPages[p]);
        grid->CreateGrid(0, static_cast<int>(layout.columns.size()), wxGrid::wxGridSelectCells);
        StyleGrid(*grid, cellFont, labelFont);
        grid->EnableEditing(false);
        for (size_t c = 0; c < layout.columns.size(); ++c) {
            grid->SetColLabelValue(static_cast<int>(c), wxString::FromUTF8(layout.columns[c]));
            grid->SetColSize(static_cast<int>(c), layout.widths[c]);
        }
        FitGridColumns(*grid, layout.widths.data());
        grids[p] = grid;
        notebook->AddPage(grid, kPageTitles[p]);
    }
    powerText = new wxTextCtrl(notebook, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxTE_READONLY);
    powerText->SetFont(cellFont);
    notebook->AddPage(powerText, "Power");
    patternText = new wxTextCtrl(notebook, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    patternText->SetFont(cellFont);
    notebook->AddPage(patternText, "Pattern");

    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(notebook, 1, wxEXPAND | wxALL, 5);
    box->Add(new wxStaticLine(panel, wxID_ANY), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    box->Add(new wxButton(panel, kIdCloseButton, "Close"), 0, wxALIGN_RIGHT | wxALL, 5);
    panel->SetSizer(box);

    SetMinSize(wxSize(150, 150));
    SetSize(wxSize(800, 500));
    CentreOnScreen();
}

void TheResultsDialog::Refill(const Project& project, int datasetIndex) {
    auto* frame = dynamic_cast<TheFrame*>(GetParent());
    std::unique_ptr<BusyNotice> busy;
    if (frame) busy = frame->GetPrompter().Busy(this, "Outputting results, please wait...");
    const wxColour odd = frame ? frame->oddRowColour : wxColour(255, 255, 0);
    const wxColour even = frame ? frame->evenRowColour : *wxWHITE;

    // A sweep point shown in place of the dataset's own results says so in the title.
    const Dataset* instead = frame ? frame->ShownInstead(datasetIndex) : nullptr;
    const Dataset& dataset = instead ? *instead : project.DatasetAt(datasetIndex);
    const wxString title =
        instead ? wxString::FromUTF8(FormatC("Results - %s at %g MHz (sweep point)",
                                             dataset.name.c_str(), dataset.options.frequencyMHz))
                : wxString("Results");
    if (GetTitle() != title) SetTitle(title);
    for (int p = 0; p < kGridPageCount; ++p) {
        wxGrid& grid = *grids[p];
        grid.BeginBatch();
        if (grid.GetNumberRows() > 0) grid.DeleteRows(0, grid.GetNumberRows());
        const ResultsTable table = FormatResultsTable(dataset, kPages[p]);
        if (!table.rows.empty()) grid.AppendRows(static_cast<int>(table.rows.size()));
        for (size_t r = 0; r < table.rows.size(); ++r) {
            const int row = static_cast<int>(r);
            for (size_t c = 0; c < table.rows[r].size(); ++c)
                grid.SetCellValue(row, static_cast<int>(c),
                                  wxString::FromUTF8(CompactNumberText(table.rows[r][c])));
            ColourGridRow(grid, row, odd, even);
        }
        grid.EndBatch();
        FitGridColumns(grid, table.widths.data());
    }
    const std::string networks = NetworkPowerText(dataset);
    powerText->SetValue(wxString::FromUTF8(PowerSummaryText(dataset) +
                                           (networks.empty() ? "" : "\n" + networks) +
                                           IncidenceSummaryText(dataset)));
    patternText->SetValue(wxString::FromUTF8(PatternFiguresText(dataset)));
}

void TheResultsDialog::OnCloseButton(wxCommandEvent&) {
    Close();
}

void TheResultsDialog::OnClose(wxCloseEvent& event) {
    // A close the program forces (the frame going away) must go through.
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    Hide();
    if (onHidden_) onHidden_();
}
