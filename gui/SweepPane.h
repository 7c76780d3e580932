// The Sweep pane: charts against frequency and the Smith chart of the overlaid datasets'
// sweeps (the marked datasets that have one, else the current dataset's), a cursor that reads
// every figure at the frequency under the pointer, markers listed with their values, and the
// exports of the pictures and the data. A click on a frequency makes it the one the results
// window and the 3D views show (TheFrame::ShowSweepPoint).
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <vector>

#include "view/SweepCharts.h"

class TheFrame;
class wxCheckBox;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

class SweepPane : public wxPanel {
public:
    explicit SweepPane(TheFrame& frame);

    // Takes the overlaid datasets and their figures from the document when they changed (at
    // idle time, or now with force) and redraws.
    void Sync(bool force = false);
    // A new document (New, Open, an import): no markers, no readout and no cursor of the one
    // before; the charts show what the new document holds.
    void Reset();
    // A sweep of the dataset has just been stored: the readout of the figures before is
    // cleared, and when the dataset is the primary one the markers outside its new range are
    // dropped (a cancelled sweep ends short of its stop frequency).
    void SweepStored(int datasetIndex);

    void SetChart(SweepChart chart);
    SweepChart Chart() const { return chartScene_.chart; }
    const ChartScene& GetChartScene() const { return chartScene_; }
    const SmithScene& GetSmithScene() const { return smithScene_; }
    // The overlaid datasets, in slot order; the first is the one clicks and data exports use
    // unless the current dataset is among them.
    const std::vector<int>& Overlaid() const { return overlaid_; }
    int PrimaryDataset() const;

    // The cursor at a frequency (every overlaid figure read there), or none.
    void HoverFrequency(double frequencyMHz);
    void HideCursor();
    // The primary dataset's sweep point nearest to the frequency becomes the shown one.
    void ClickFrequency(double frequencyMHz);
    // A marker at the primary dataset's point nearest to the frequency.
    void AddMarker(double frequencyMHz);
    void ClearMarkers();
    // The marker of that row of the list goes; the others keep their order (and are
    // renumbered). The list's Delete key, its context menu and the Delete Marker button remove
    // the selected row's marker.
    void RemoveMarker(int index);
    const std::vector<double>& Markers() const { return markers_; }
    wxString ReadoutText() const;

    // The pictures (filter 0 PNG, 1 SVG, 2 PDF) at the given size, and the primary dataset's sweep
    // (filter 0 CSV, 1 Touchstone); false when nothing was written. The pane's export buttons
    // take the format from the typed name's extension when it names one, else the filter.
    bool ExportChart(const wxString& path, int filterIndex, int width, int height);
    bool ExportSmith(const wxString& path, int filterIndex, int width, int height);
    bool ExportData(const wxString& path, int filterIndex);

    wxWindow* chartCanvas = nullptr;
    wxWindow* smithCanvas = nullptr;
    wxChoice* chartChoice = nullptr;
    wxCheckBox* logBox = nullptr;
    wxCheckBox* clampBox = nullptr;
    wxTextCtrl* clampText = nullptr;
    wxCheckBox* admittanceBox = nullptr;
    wxListBox* markerList = nullptr;
    wxTextCtrl* readout = nullptr;
    wxStaticText* shownText = nullptr;
    wxStaticText* summaryText = nullptr;  // resonance and 2:1 band of each curve

private:
    void Rebuild();
    void DropStale();
    void RefreshMarkerList();
    void UpdateShown();
    void ReadAxisOptions();
    const SweepData* DataOf(int datasetIndex) const;
    // The nearest point of the primary dataset to a frequency: its index, -1 for none.
    int PrimaryPointNear(double frequencyMHz) const;
    void ClearReadout();

    void OnIdle(wxIdleEvent& event);
    void OnChartChoice(wxCommandEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnAddMarker(wxCommandEvent& event);
    void OnClearMarkers(wxCommandEvent& event);
    void OnDeleteMarker(wxCommandEvent& event);
    void OnExportChart(wxCommandEvent& event);
    void OnExportSmith(wxCommandEvent& event);
    void OnExportData(wxCommandEvent& event);
    void OnOwnResults(wxCommandEvent& event);

    TheFrame& frame_;
    std::vector<int> overlaid_;
    std::vector<uint64_t> signature_;
    ChartScene chartScene_;
    SmithScene smithScene_;
    std::vector<double> markers_;
    double hoverMHz_ = 0.0;
    bool hovering_ = false;
};
