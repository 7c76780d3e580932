// Entry point of the desktop program.
#include "gui/TheApp.h"
#include "solver/Parallel.h"

wxIMPLEMENT_APP_NO_MAIN(TheApp);

int main(int argc, char** argv) {
    RestartWithPassiveWaiting(argv);
    // What wxIMPLEMENT_APP's own main does.
    wxDISABLE_DEBUG_SUPPORT();
    return wxEntry(argc, argv);
}
