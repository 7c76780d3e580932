// The record behind Help > About.
#pragma once

#include <wx/aboutdlg.h>

wxAboutDialogInfo MakeAboutInfo();
