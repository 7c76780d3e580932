#include "gui/ExportFormat.h"

#include <cctype>

const ExportExtensions kChartImageExtensions = {"png", "svg", "pdf"};
const ExportExtensions kSweepDataExtensions = {"csv", "s#p"};

namespace {

bool Matches(const std::string& extension, const std::string& pattern) {
    if (pattern == "s#p") {
        if (extension.size() < 3 || extension.front() != 's' || extension.back() != 'p')
            return false;
        for (size_t i = 1; i + 1 < extension.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(extension[i]))) return false;
        return true;
    }
    return extension == pattern;
}

}  // namespace

int ExportFormatOf(const std::string& path, const ExportExtensions& extensions, int chosenFilter) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // ".hidden" is a name, not an extension.
    if (dot == std::string::npos || dot == 0) return chosenFilter;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < extensions.size(); ++i)
        if (Matches(extension, extensions[i])) return static_cast<int>(i);
    return chosenFilter;
}
