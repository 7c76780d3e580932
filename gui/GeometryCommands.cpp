#include "gui/GeometryCommands.h"

#include <wx/arrstr.h>
#include <wx/msgdlg.h>

#include <string>

#include "gui/TheFrame.h"
#include "io/GeometryImport.h"
#include "view/TheGLCanvas.h"

namespace {

struct OperationText {
    GeometryFormat format;
    bool import;
    const char* dialogTitle;
    const char* wildcard;
    const char* busyMessage;
};

const OperationText kOperations[] = {
    {GeometryFormat::Orbelix, true, "Import ORBELIX Geometry...",
     "ORBELIX geometry files (*.txt)|*.txt", "Importing ORBELIX geometry file, please wait..."},
    {GeometryFormat::Torvalen, true, "Import TORVALEN Geometry...",
     "TORVALEN geometry files (*.txt)|*.txt", "Importing TORVALEN geometry file, please wait..."},
    {GeometryFormat::Orbelix, false, "Export ORBELIX geometry...",
     "ORBELIX geometry files (*.txt)|*.txt", "Exporting ORBELIX geometry file, please wait..."},
    {GeometryFormat::Torvalen, false, "Export TORVALEN geometry...",
     "TORVALEN geometry files (*.txt)|*.txt", "Exporting TORVALEN geometry file, please wait..."},
    {GeometryFormat::Nec, true, "Import NEC-2 Input Deck...",
     "NEC-2 input deck (*.nec)|*.nec;*.NEC", "Importing NEC-2 input deck, please wait..."},
    {GeometryFormat::Nec, false, "Export NEC-2 Input Deck...", "NEC-2 input deck (*.nec)|*.nec",
     "Exporting NEC-2 input deck, please wait..."},
};

}  // namespace

void RunGeometryCommand(TheFrame& frame) {
    Prompter& prompter = frame.GetPrompter();
    wxArrayString choices;
    choices.Add("Import ORBELIX Geometry");
    choices.Add("Import TORVALEN Geometry");
    choices.Add("Export ORBELIX Geometry");
    choices.Add("Export TORVALEN Geometry");
    choices.Add("Import NEC-2 input deck (*.nec)");
    choices.Add("Export NEC-2 input deck (*.nec)");
    const int choice = prompter.SingleChoice(
        &frame, "Select one of the following:", "Import/Export Geometry", choices, 0);
    if (choice < 0 || choice >= static_cast<int>(sizeof kOperations / sizeof kOperations[0]))
        return;
    const OperationText& op = kOperations[choice];
    // An import replaces the document.
    if (op.import && !frame.ConfirmDiscard()) return;

    const wxString path = op.import
                              ? prompter.OpenFile(&frame, op.dialogTitle, "", "input", op.wildcard)
                              : prompter.SaveFile(&frame, op.dialogTitle, "", "input", op.wildcard);
    if (path.empty()) return;
    const std::string pathText(path.fn_str());

    ImportResult result;
    {
        auto busy = prompter.Busy(&frame, op.busyMessage);
        if (op.import) {
            result = ImportGeometryFileIntoProject(frame.GetProject(), op.format, pathText);
            if (result.ok) {
                frame.fileName.clear();
                frame.RefreshAll();
                frame.GetCanvas()->ZoomToFit();
            }
        } else {
            const Dataset& dataset = frame.GetProject().DatasetAt(frame.currentDataset);
            result = ExportGeometryFile(op.format, dataset, pathText);
        }
    }
    // After the busy message is gone, so it cannot cover the box.
    if (!result.ok)
        prompter.Message(&frame, wxString::FromUTF8(result.message), kProgramCaption,
                         wxOK | wxICON_INFORMATION);
    // What a deck's import skipped or approximated, or where an exported deck differs, in one
    // box.
    if (result.ok && !result.warnings.empty()) {
        std::string text;
        for (const std::string& w : result.warnings) text += w + "\n";
        prompter.Message(&frame, wxString::FromUTF8(text), kProgramCaption, wxOK | wxICON_WARNING);
    }
    // The tagged and TORVALEN formats have no place for a ground (a deck has its GN card): say
    // so rather than drop it silently.
    if (result.ok && !op.import && op.format != GeometryFormat::Nec &&
        frame.GetProject().DatasetAt(frame.currentDataset).options.groundType != GroundType::None)
        prompter.Message(&frame,
                         "The geometry was written without the ground: the format has no place "
                         "for it. The project file keeps it.",
                         kProgramCaption, wxOK | wxICON_INFORMATION);
}
