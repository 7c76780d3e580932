// Entry point of the desktop program.
#include "gui/TheApp.h"

wxIMPLEMENT_APP(TheApp);
