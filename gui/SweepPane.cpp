#include "gui/SweepPane.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/dcgraph.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>
#include <cmath>

#include "gui/DatasetsPanel.h"
#include "gui/ExportFormat.h"
#include "gui/TheFrame.h"
#include "io/AtomicFile.h"
#include "io/ProjectTrailer.h"
#include "io/SweepFiles.h"
#include "model/NumberText.h"
#include "view/ChartDrawing.h"

namespace {

// The marker list's context-menu command.
constexpr int kIdDeleteMarker = 1260;

// A frequency lies within a sweep's points, to the rounding of the point frequencies.
bool WithinPoints(const SweepData& d, double f) {
    const double lo = d.points.front().frequencyMHz, hi = d.points.back().frequencyMHz;
    const double slack = 1e-9 * std::max(std::fabs(lo), std::fabs(hi));
    return f >= lo - slack && f <= hi + slack;
}

const char* const kDataWildcardFormat = "CSV table (*.csv)|*.csv|Touchstone file (*.s%dp)|*.s%dp";

std::string PathText(const wxString& path) {
    return std::string(path.fn_str());
}

// A drawing window of the pane: paints through wxGCDC and passes the pointer on.
class ChartWindow : public wxWindow {
public:
    ChartWindow(wxWindow* parent, std::function<void(wxDC&, int, int)> draw,
                std::function<void(wxMouseEvent&, int, int)> mouse)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(240, 220), wxFULL_REPAINT_ON_RESIZE),
          draw_(std::move(draw)),
          mouse_(std::move(mouse)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC paint(this);
            wxGCDC dc(paint);
            const wxSize s = GetClientSize();
            draw_(dc, s.x, s.y);
        });
        auto pass = [this](wxMouseEvent& e) {
            const wxSize s = GetClientSize();
            mouse_(e, s.x, s.y);
            e.Skip();
        };
        Bind(wxEVT_MOTION, pass);
        Bind(wxEVT_LEFT_UP, pass);
        Bind(wxEVT_RIGHT_UP, pass);
        Bind(wxEVT_LEAVE_WINDOW, pass);
    }

private:
    std::function<void(wxDC&, int, int)> draw_;
    std::function<void(wxMouseEvent&, int, int)> mouse_;
};

}  // namespace

SweepPane::SweepPane(TheFrame& frame) : wxPanel(&frame, wxID_ANY), frame_(frame) {
    chartCanvas = new ChartWindow(
        this, [this](wxDC& dc, int w, int h) { DrawSweepChart(dc, chartScene_, w, h); },
        [this](wxMouseEvent& e, int w, int h) {
            const ChartLayout l = LayoutChart(chartScene_, w, h);
            const bool inside = !l.empty && e.GetX() >= l.left && e.GetX() <= l.right &&
                                e.GetY() >= l.top && e.GetY() <= l.bottom;
            if (e.Leaving() || !inside) {
                if (e.Leaving() || e.Moving()) HideCursor();
                return;
            }
            const double f = l.x.FromPixel(e.GetX());
            if (e.LeftUp())
                ClickFrequency(f);
            else if (e.RightUp())
                AddMarker(f);
            else
                HoverFrequency(f);
        });
    smithCanvas = new ChartWindow(
        this, [this](wxDC& dc, int w, int h) { DrawSmithChart(dc, smithScene_, w, h); },
        [this](wxMouseEvent& e, int w, int h) {
            const SmithFrame sf = LayoutSmith(w, h);
            int locus = -1, point = -1;
            if (e.Leaving() ||
                !NearestLocusPoint(smithScene_, sf, e.GetX(), e.GetY(), 12, locus, point)) {
                if (e.Leaving() || e.Moving()) HideCursor();
                return;
            }
            const double f = smithScene_.loci[static_cast<size_t>(locus)]
                                 .frequencyMHz[static_cast<size_t>(point)];
            if (e.LeftUp()) {
                ClickFrequency(f);
            } else if (e.RightUp()) {
                AddMarker(f);
            } else {
                HoverFrequency(f);
                smithScene_.cursorLocus = locus;
                smithScene_.cursorPoint = point;
                smithCanvas->Refresh(false);
            }
        });

    chartChoice = new wxChoice(this, wxID_ANY);
    for (int c = 0; c < kSweepChartCount; ++c)
        chartChoice->Append(wxString::FromUTF8(InfoOf(static_cast<SweepChart>(c)).name));
    chartChoice->SetSelection(0);
    logBox = new wxCheckBox(this, wxID_ANY, "Log VSWR axis");
    clampBox = new wxCheckBox(this, wxID_ANY, "VSWR 1 to");
    clampText =
        new wxTextCtrl(this, wxID_ANY, "10", wxDefaultPosition, wxSize(50, -1), wxTE_PROCESS_ENTER);
    admittanceBox = new wxCheckBox(this, wxID_ANY, "Admittance grid");
    auto* addMarker = new wxButton(this, wxID_ANY, "Add Marker");
    auto* deleteMarker = new wxButton(this, wxID_ANY, "Delete Marker");
    auto* clearMarkers = new wxButton(this, wxID_ANY, "Clear Markers");
    auto* exportChart = new wxButton(this, wxID_ANY, "Export Chart...");
    auto* exportSmith = new wxButton(this, wxID_ANY, "Export Smith Chart...");
    auto* exportData = new wxButton(this, wxID_ANY, "Export Data...");
    auto* ownResults = new wxButton(this, wxID_ANY, "Dataset's Own Results");
    readout = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(330, 100),
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    shownText = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(330, -1),
                                 wxST_NO_AUTORESIZE);
    markerList =
        new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(330, 72), 0, nullptr, wxLB_HSCROLL);

    // Wrapping rows, so a narrow pane keeps every control at its size.
    auto* controls = new wxWrapSizer(wxHORIZONTAL);
    controls->Add(chartChoice, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    controls->Add(logBox, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    controls->Add(clampBox, 0, wxALIGN_CENTER_VERTICAL);
    controls->Add(clampText, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    controls->Add(admittanceBox, 0, wxALIGN_CENTER_VERTICAL);
    auto* buttons = new wxWrapSizer(wxHORIZONTAL);
    for (wxButton* b :
         {addMarker, deleteMarker, clearMarkers, exportChart, exportSmith, exportData, ownResults})
        buttons->Add(b, 0, wxRIGHT | wxBOTTOM, 4);
    // The chart, the Smith chart, and a column of the readouts, markers and buttons.
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(shownText, 0, wxEXPAND | wxBOTTOM, 4);
    column->Add(readout, 1, wxEXPAND | wxBOTTOM, 4);
    column->Add(new wxStaticText(this, wxID_ANY, "Markers (right-click a chart to place one):"), 0,
                wxBOTTOM, 2);
    column->Add(markerList, 0, wxEXPAND | wxBOTTOM, 4);
    column->Add(buttons, 0, wxEXPAND);
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    main->Add(chartCanvas, 3, wxEXPAND | wxRIGHT, 4);
    main->Add(smithCanvas, 2, wxEXPAND | wxRIGHT, 4);
    main->Add(column, 0, wxEXPAND);
    summaryText = new wxStaticText(this, wxID_ANY, "");
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(controls, 0, wxEXPAND | wxALL, 4);
    box->Add(summaryText, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    box->Add(main, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    SetSizer(box);

    Bind(wxEVT_IDLE, &SweepPane::OnIdle, this);
    chartChoice->Bind(wxEVT_CHOICE, &SweepPane::OnChartChoice, this);
    for (wxCheckBox* b : {logBox, clampBox, admittanceBox})
        b->Bind(wxEVT_CHECKBOX, &SweepPane::OnOptions, this);
    clampText->Bind(wxEVT_TEXT_ENTER, &SweepPane::OnOptions, this);
    clampText->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        wxCommandEvent none;
        OnOptions(none);
        e.Skip();
    });
    addMarker->Bind(wxEVT_BUTTON, &SweepPane::OnAddMarker, this);
    clearMarkers->Bind(wxEVT_BUTTON, &SweepPane::OnClearMarkers, this);
    deleteMarker->Bind(wxEVT_BUTTON, &SweepPane::OnDeleteMarker, this);
    markerList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_DELETE || e.GetKeyCode() == WXK_NUMPAD_DELETE ||
            e.GetKeyCode() == WXK_BACK) {
            RemoveMarker(markerList->GetSelection());
            return;
        }
        e.Skip();
    });
    markerList->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        if (markerList->GetSelection() == wxNOT_FOUND) return;
        wxMenu menu;
        menu.Append(kIdDeleteMarker, "&Delete Marker\tDel");
        menu.Bind(wxEVT_MENU, &SweepPane::OnDeleteMarker, this, kIdDeleteMarker);
        PopupMenu(&menu);
    });
    exportChart->Bind(wxEVT_BUTTON, &SweepPane::OnExportChart, this);
    exportSmith->Bind(wxEVT_BUTTON, &SweepPane::OnExportSmith, this);
    exportData->Bind(wxEVT_BUTTON, &SweepPane::OnExportData, this);
    ownResults->Bind(wxEVT_BUTTON, &SweepPane::OnOwnResults, this);
}

const SweepData* SweepPane::DataOf(int k) const {
    const Project& p = frame_.GetProject();
    if (k < 0 || k >= p.DatasetCount()) return nullptr;
    const Dataset& d = p.DatasetAt(k);
    if (!d.sweepResults || d.sweepResults->points.empty()) return nullptr;
    // Figures of inputs that have changed since are not shown.
    if (d.sweepResults->input != 0 && d.sweepResults->input != InputFingerprint(d)) return nullptr;
    return &*d.sweepResults;
}

int SweepPane::PrimaryDataset() const {
    for (int k : overlaid_)
        if (k == frame_.currentDataset) return k;
    return overlaid_.empty() ? -1 : overlaid_.front();
}

void SweepPane::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (IsShownOnScreen()) Sync();
}

void SweepPane::Sync(bool force) {
    const Project& p = frame_.GetProject();
    std::vector<int> marked;
    const mxIntArray m = frame_.GetDatasetsPanel()->MarkedDatasets();
    for (int32_t i = 0; i < m.size; ++i)
        if (DataOf(m.At(i)) != nullptr) marked.push_back(m.At(i));
    if (marked.empty() && DataOf(frame_.currentDataset) != nullptr)
        marked.push_back(frame_.currentDataset);
    std::vector<uint64_t> signature{static_cast<uint64_t>(frame_.currentDataset),
                                    static_cast<uint64_t>(p.DatasetCount())};
    for (int k : marked) {
        const SweepData* d = DataOf(k);
        signature.push_back(static_cast<uint64_t>(k));
        signature.push_back(reinterpret_cast<uintptr_t>(d));
        signature.push_back(d->points.size());
        signature.push_back(d->input);
        signature.push_back(std::hash<std::string>()(p.DatasetAt(k).name));
    }
    int shownDataset = -1;
    double shownMHz = 0;
    const bool shown = frame_.ShownSweepPoint(shownDataset, shownMHz);
    signature.push_back(shown ? static_cast<uint64_t>(shownDataset) + 1 : 0);
    signature.push_back(static_cast<uint64_t>(std::llround(shownMHz * 1e6)));
    if (!force && signature == signature_) return;
    signature_ = signature;
    overlaid_ = marked;
    Rebuild();
}

void SweepPane::Reset() {
    // The markers the document was saved with (none for a new or imported one).
    markers_ = SweepMarkersOf(frame_.GetProject());
    ClearReadout();
    signature_.clear();
    Sync(true);
}

void SweepPane::SweepStored(int datasetIndex) {
    // The overlay as it is with the new figures, before the markers are judged against them.
    Sync(true);
    if (!hovering_) ClearReadout();
    if (datasetIndex == PrimaryDataset()) {
        if (const SweepData* d = DataOf(datasetIndex))
            markers_.erase(std::remove_if(markers_.begin(), markers_.end(),
                                          [d](double f) { return !WithinPoints(*d, f); }),
                           markers_.end());
    }
    Rebuild();
}

void SweepPane::ClearReadout() {
    hovering_ = false;
    chartScene_.hasCursor = false;
    smithScene_.cursorLocus = smithScene_.cursorPoint = -1;
    readout->ChangeValue("");
}

void SweepPane::ReadAxisOptions() {
    chartScene_.logarithmic = logBox->GetValue();
    chartScene_.clamped = clampBox->GetValue();
    double hi = 10;
    if (ParseDoubleExact(std::string(clampText->GetValue().utf8_str().data()), hi) && hi > 1)
        chartScene_.clampHi = hi;
    chartScene_.clampLo = 1.0;
    smithScene_.admittance = admittanceBox->GetValue();
}

void SweepPane::DropStale() {
    // The document may have changed since the last idle-time look (an edit drops a dataset's
    // sweep figures, a removal moves the datasets): only figures still there are used.
    overlaid_.erase(std::remove_if(overlaid_.begin(), overlaid_.end(),
                                   [this](int k) { return DataOf(k) == nullptr; }),
                    overlaid_.end());
}

void SweepPane::Rebuild() {
    const Project& p = frame_.GetProject();
    DropStale();
    ReadAxisOptions();
    chartScene_.curves.clear();
    smithScene_.loci.clear();
    smithScene_.cursorLocus = smithScene_.cursorPoint = -1;
    for (int k : overlaid_) {
        const SweepData& d = *DataOf(k);
        const std::string& name = p.DatasetAt(k).name;
        for (ChartCurve& c : CurvesOf(chartScene_.chart, d, name, k))
            chartScene_.curves.push_back(std::move(c));
        for (SmithLocus& l : LociOf(d, name, k)) smithScene_.loci.push_back(std::move(l));
    }
    const int primary = PrimaryDataset();
    smithScene_.z0 = primary >= 0 ? DataOf(primary)->referenceImpedance : p.referenceImpedance;
    // Resonance and 2:1 band of each overlaid dataset's generators, and which sweeps stopped
    // before their last point.
    std::string summary;
    for (int k : overlaid_) {
        const SweepData& d = *DataOf(k);
        for (int g = 0; g < d.ports; ++g) {
            if (!summary.empty()) summary += "\n";
            summary += p.DatasetAt(k).name + (d.ports > 1 ? FormatC(" G%d", g + 1) : "") + ": " +
                       SummaryText(SummaryOf(d, g, 2.0), 2.0);
        }
        if (d.partial) {
            const Dataset& dataset = p.DatasetAt(k);
            const size_t planned = dataset.sweep ? dataset.sweep->Frequencies().size() : 0;
            if (!summary.empty()) summary += "\n";
            summary += dataset.name + ": " +
                       FormatC("partial sweep (stopped): %zu", d.points.size()) +
                       (planned > 0 ? FormatC(" of %zu", planned) : std::string()) +
                       FormatC(" points, %g to %g MHz", d.points.front().frequencyMHz,
                               d.points.back().frequencyMHz);
        }
    }
    summaryText->SetLabel(wxString::FromUTF8(summary));
    chartScene_.markersMHz = markers_;
    smithScene_.markersMHz = markers_;
    UpdateShown();
    RefreshMarkerList();
    if (hovering_) HoverFrequency(hoverMHz_);
    chartCanvas->Refresh(false);
    smithCanvas->Refresh(false);
}

void SweepPane::UpdateShown() {
    int dataset = -1;
    double f = 0;
    const bool shown = frame_.ShownSweepPoint(dataset, f);
    chartScene_.hasShown = smithScene_.hasShown = shown;
    chartScene_.shownMHz = smithScene_.shownMHz = f;
    const Project& p = frame_.GetProject();
    if (shown && dataset >= 0 && dataset < p.DatasetCount())
        shownText->SetLabel(wxString::FromUTF8(
            FormatC("Views: %s at %g MHz (sweep point)", p.DatasetAt(dataset).name.c_str(), f)));
    else
        shownText->SetLabel("Views: each dataset's own results");
}

void SweepPane::SetChart(SweepChart chart) {
    chartScene_.chart = chart;
    chartChoice->SetSelection(static_cast<int>(chart));
    Rebuild();
}

int SweepPane::PrimaryPointNear(double f) const {
    const SweepData* d = DataOf(PrimaryDataset());
    if (d == nullptr) return -1;
    std::vector<double> freqs;
    for (const SweepPoint& pt : d->points) freqs.push_back(pt.frequencyMHz);
    return NearestIndex(freqs, f);
}

wxString SweepPane::ReadoutText() const {
    return readout->GetValue();
}

void SweepPane::HoverFrequency(double f) {
    hovering_ = true;
    hoverMHz_ = f;
    const Project& p = frame_.GetProject();
    DropStale();
    std::string text;
    double at = f;
    for (int k : overlaid_) {
        const SweepData& d = *DataOf(k);
        std::vector<double> freqs;
        for (const SweepPoint& pt : d.points) freqs.push_back(pt.frequencyMHz);
        const int i = NearestIndex(freqs, f);
        if (i < 0) continue;
        if (k == PrimaryDataset()) at = freqs[static_cast<size_t>(i)];
        for (int g = 0; g < std::max<int>(1, d.ports); ++g) {
            // One figure a line under the dataset's name.
            std::string figures = PointReadout(d.points[static_cast<size_t>(i)], g);
            for (size_t gap = figures.find("   "); gap != std::string::npos;
                 gap = figures.find("   ", gap))
                figures.replace(gap, 3, "\n  ");
            if (!text.empty()) text += "\n";
            text += p.DatasetAt(k).name + (d.ports > 1 ? FormatC(" G%d", g + 1) : "") + ":\n  " +
                    figures;
        }
    }
    readout->ChangeValue(wxString::FromUTF8(text));
    chartScene_.hasCursor = true;
    chartScene_.cursorMHz = at;
    chartCanvas->Refresh(false);
}

void SweepPane::HideCursor() {
    if (!hovering_) return;
    hovering_ = false;
    chartScene_.hasCursor = false;
    smithScene_.cursorLocus = smithScene_.cursorPoint = -1;
    chartCanvas->Refresh(false);
    smithCanvas->Refresh(false);
}

void SweepPane::ClickFrequency(double f) {
    const int i = PrimaryPointNear(f);
    if (i < 0) return;
    frame_.ShowSweepPoint(PrimaryDataset(), i);
    Sync();
}

void SweepPane::AddMarker(double f) {
    const int i = PrimaryPointNear(f);
    if (i < 0) return;
    markers_.push_back(DataOf(PrimaryDataset())->points[static_cast<size_t>(i)].frequencyMHz);
    frame_.MarkersChanged();
    Rebuild();
}

void SweepPane::ClearMarkers() {
    if (!markers_.empty()) frame_.MarkersChanged();
    markers_.clear();
    Rebuild();
}

void SweepPane::RefreshMarkerList() {
    markerList->Clear();
    const SweepData* d = DataOf(PrimaryDataset());
    for (size_t m = 0; m < markers_.size(); ++m) {
        std::string line = FormatC("M%zu  ", m + 1);
        // A marker beyond the sweep's points reads as what it is, not as the nearest end.
        if (d != nullptr && !WithinPoints(*d, markers_[m])) {
            line += FormatC("f = %g MHz (outside the sweep)", markers_[m]);
        } else if (d != nullptr) {
            std::vector<double> freqs;
            for (const SweepPoint& pt : d->points) freqs.push_back(pt.frequencyMHz);
            const int i = NearestIndex(freqs, markers_[m]);
            if (i >= 0) line += PointReadout(d->points[static_cast<size_t>(i)], 0);
        } else {
            line += FormatC("f = %g MHz", markers_[m]);
        }
        markerList->Append(wxString::FromUTF8(line));
    }
}

bool SweepPane::ExportChart(const wxString& path, int filter, int width, int height) {
    return ExportSweepChart(chartScene_, path, filter, width, height);
}

bool SweepPane::ExportSmith(const wxString& path, int filter, int width, int height) {
    return ExportSmithChart(smithScene_, path, filter, width, height);
}

bool SweepPane::ExportData(const wxString& path, int filter) {
    const int k = PrimaryDataset();
    const SweepData* d = DataOf(k);
    if (d == nullptr) return false;
    std::string text;
    if (filter == 0) {
        text = SweepCsv(*d);
    } else if (filter == 1) {
        text = SweepTouchstone(*d, frame_.GetProject().DatasetAt(k).name);
    } else {
        return false;
    }
    const WriteResult w = WriteFileAtomically(
        PathText(path), reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!w.ok) {
        wxString message = "The sweep data could not be written to\n" + path;
        if (!w.message.empty()) message += "\n\n" + wxString::FromUTF8(w.message);
        frame_.GetPrompter().Message(this, message, "Export Error!", wxOK | wxICON_ERROR);
    }
    return w.ok;
}

void SweepPane::OnChartChoice(wxCommandEvent&) {
    const int c = chartChoice->GetSelection();
    if (c >= 0 && c < kSweepChartCount) SetChart(static_cast<SweepChart>(c));
}

void SweepPane::OnOptions(wxCommandEvent&) {
    Rebuild();
}

void SweepPane::OnAddMarker(wxCommandEvent&) {
    int dataset = -1;
    double f = 0;
    if (hovering_)
        AddMarker(hoverMHz_);
    else if (frame_.ShownSweepPoint(dataset, f))
        AddMarker(f);
    else if (const SweepData* d = DataOf(PrimaryDataset()))
        AddMarker(d->points[d->points.size() / 2].frequencyMHz);
}

void SweepPane::OnClearMarkers(wxCommandEvent&) {
    ClearMarkers();
}

void SweepPane::RemoveMarker(int index) {
    if (index < 0 || index >= static_cast<int>(markers_.size())) return;
    markers_.erase(markers_.begin() + index);
    frame_.MarkersChanged();
    Rebuild();
    // The next marker (or the last one) is selected, so Delete can go on.
    if (!markers_.empty())
        markerList->SetSelection(std::min(index, static_cast<int>(markers_.size()) - 1));
}

void SweepPane::OnDeleteMarker(wxCommandEvent&) {
    RemoveMarker(markerList->GetSelection());
}

void SweepPane::OnExportChart(wxCommandEvent&) {
    int filter = -1;
    const wxString path =
        frame_.GetPrompter().SaveFileOfType(this, "Export Chart...", kChartImageWildcard, filter);
    if (path.empty()) return;
    filter = ExportFormatOf(PathText(path), kChartImageExtensions, filter);
    const wxSize s = chartCanvas->GetClientSize();
    if (!ExportChart(path, filter, std::max(s.x, 640), std::max(s.y, 420)))
        frame_.GetPrompter().Message(this, "The chart could not be written to\n" + path,
                                     "Export Error!", wxOK | wxICON_ERROR);
}

void SweepPane::OnExportSmith(wxCommandEvent&) {
    int filter = -1;
    const wxString path = frame_.GetPrompter().SaveFileOfType(this, "Export Smith Chart...",
                                                              kChartImageWildcard, filter);
    if (path.empty()) return;
    filter = ExportFormatOf(PathText(path), kChartImageExtensions, filter);
    const wxSize s = smithCanvas->GetClientSize();
    const int side = std::max(std::min(s.x, s.y), 480);
    if (!ExportSmith(path, filter, side, side))
        frame_.GetPrompter().Message(this, "The Smith chart could not be written to\n" + path,
                                     "Export Error!", wxOK | wxICON_ERROR);
}

void SweepPane::OnExportData(wxCommandEvent&) {
    const SweepData* d = DataOf(PrimaryDataset());
    if (d == nullptr) {
        frame_.GetPrompter().Message(
            this, "No sweep to export: run Simulation > Frequency Sweep... first.",
            "Export Sweep Data", wxOK | wxICON_INFORMATION);
        return;
    }
    int filter = -1;
    const wxString wildcard = wxString::FromUTF8(FormatC(kDataWildcardFormat, d->ports, d->ports));
    const wxString path =
        frame_.GetPrompter().SaveFileOfType(this, "Export Sweep Data...", wildcard, filter);
    if (path.empty()) return;
    filter = ExportFormatOf(PathText(path), kSweepDataExtensions, filter);
    if (filter == 1 && d->ports < 1) {
        frame_.GetPrompter().Message(this, "A Touchstone file needs at least one generator.",
                                     "Export Sweep Data", wxOK | wxICON_ERROR);
        return;
    }
    ExportData(path, filter);
}

void SweepPane::OnOwnResults(wxCommandEvent&) {
    frame_.ShowDatasetOwnResults();
    Sync();
}
