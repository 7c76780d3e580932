// The controls of the viewing-options dialog as data: which option each edits, its label, its
// range and factor, and what has to be redrawn when it changes. No toolkit types, so the
// bookkeeping is checked without a window.
#pragma once

#include <utility>
#include <vector>

#include "model/Project.h"
#include "model/ViewingOptions.h"
#include "view/DatasetListTable.h"

constexpr int kDefaultButtonId = 30000;

enum class OptionControlKind { Check, Spin, Colour };

struct OptionControl {
    int id;
    const char* label;
    OptionControlKind kind;
    bool ViewingOptions::*flag;
    double ViewingOptions::*number;
    RgbColour ViewingOptions::*colour;
    int minimum, maximum;  // spin range
    double factor;         // stored value = spin value * factor
};

constexpr int kOptionControlCount = 37;
// In the order of the record's fields (the selection colour has no control).
extern const OptionControl kOptionControls[kOptionControlCount];
const OptionControl* OptionControlById(int id);

// The dialog's grid: 13 rows of three label-and-control pairs; 0 leaves a pair empty.
constexpr int kOptionGridRows = 13;
extern const int kOptionGrid[kOptionGridRows][3];

// What the spin shows for a stored value: value / factor, truncated towards zero. A value that
// is a whole number of steps shows that number even where the division lands a hair below it
// (0.3 / 0.01). The spin's range bounds it.
int SpinDisplayValue(double value, const OptionControl& control);

// What a change of the option behind a control makes stale.
struct OptionEffect {
    bool colour = false;                     // colour tables refilled
    bool background = false;                 // and the clear colour set
    bool axes = false;                       // the 3D axes and the three glyphs rebuilt
    bool maps = false;                       // all four maps rebuilt
    bool dbMaps = false;                     // the two dB maps rebuilt
    std::vector<std::pair<int, int>> slots;  // dataset slot ranges marked dirty
};
OptionEffect EffectOf(int controlId);

// Marks the effect's slots of every dataset: the antenna slots (0 to 3) always, result slots
// (5 to 52) only where the dataset has results.
void MarkOptionSlots(const OptionEffect& effect, const Project& project, DatasetListTables& tables);
// After "Default": slots 0 to 3 of every dataset, 5 to 52 of every dataset with results.
void MarkEverySlot(const Project& project, DatasetListTables& tables);
