#include "gui/AboutInfo.h"

namespace {

const char* const kLicence =
    "ORBELIX is free software: you can redistribute it and/or modify it under the terms of "
    "the GNU General Public License as published by the Free Software Foundation, either "
    "version 3 of the License, or (at your option) any later version.\n\n"
    "ORBELIX is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; "
    "without even the implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR "
    "PURPOSE. See the GNU General Public License for more details.\n\n"
    "You should have received a copy of the GNU General Public License along with ORBELIX. "
    "If not, see <https://www.gnu.org/licenses/>.";

const char* const kWebSite = "https://orbelix.example.org";

}  // namespace

wxAboutDialogInfo MakeAboutInfo() {
    wxAboutDialogInfo info;
    info.SetName("ORBELIX");
    info.SetVersion("1.100");
    info.SetCopyright("Copyright (C) 2024 the ORBELIX developers");
    info.SetDescription(
        "Thin-wire antenna simulation by the method of moments with piecewise-sinusoidal "
        "current modes");
    info.SetWebSite(kWebSite, kWebSite);
    info.SetLicence(kLicence);
    info.AddDeveloper("The ORBELIX developers");
    return info;
}
