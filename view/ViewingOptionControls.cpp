#include "view/ViewingOptionControls.h"

#include <algorithm>
#include <cmath>

namespace {

using VO = ViewingOptions;

constexpr OptionControl Check(int id, const char* label, bool VO::*flag) {
    return {id, label, OptionControlKind::Check, flag, nullptr, nullptr, 0, 0, 0.0};
}
constexpr OptionControl Spin(int id, const char* label, double VO::*number, int minimum,
                             int maximum, double factor) {
    return {id, label, OptionControlKind::Spin, nullptr, number, nullptr, minimum, maximum, factor};
}
constexpr OptionControl Colour(int id, const char* label, RgbColour VO::*colour) {
    return {id, label, OptionControlKind::Colour, nullptr, nullptr, colour, 0, 0, 0.0};
}

// The cut slots of the six 3D pattern views and the 2D curve slots.
const std::vector<std::pair<int, int>> k3DCuts = {{12, 14}, {16, 18}, {20, 22},
                                                  {24, 26}, {28, 30}, {32, 34}};
const std::pair<int, int> k2DCurves{35, 52};

}  // namespace

const OptionControl kOptionControls[kOptionControlCount] = {
    Check(30002, "Show Axis :", &VO::showAxis),
    Check(30008, "Show Nodes/Points :", &VO::showNodes),
    Check(30011, "Show Wires/Segments :", &VO::showWires),
    Check(30014, "Show Generators :", &VO::showGenerators),
    Check(30017, "Show Loads :", &VO::showLoads),
    Check(30020, "Show Current Amplitude :", &VO::showCurrentAmplitude),
    Check(30024, "Show Current Phase :", &VO::showCurrentPhase),
    Check(30028, "Show Maps :", &VO::showMaps),
    Check(30032, "Show 3D Radiation Pattern :", &VO::show3DPattern),
    Check(30033, "Show Radiation Pattern Planes 1 :", &VO::showPatternPlanes1),
    Check(30034, "Show Radiation Pattern Planes 2 :", &VO::showPatternPlanes2),
    Check(30035, "Show 2D Radiation Patterns :", &VO::show2DPatterns),
    Spin(30003, "Axis Size :", &VO::axisSize, 1, 100, 0.1),
    Spin(30009, "Nodes/Points Size :", &VO::nodeSize, 1, 200, 0.1),
    Spin(30012, "Wires/Segments Size :", &VO::wireSize, 1, 200, 0.1),
    Spin(30015, "Generators Size :", &VO::generatorSize, 1, 400, 0.1),
    Spin(30018, "Loads Size :", &VO::loadSize, 1, 400, 0.1),
    Spin(30021, "Current Amplitude Line Width :", &VO::currentAmplitudeLineWidth, 1, 200, 0.1),
    Spin(30022, "Current Amplitude Size :", &VO::currentAmplitudeSize, 1, 500, 0.01),
    Spin(30025, "Current Phase Line Width :", &VO::currentPhaseLineWidth, 1, 200, 0.1),
    Spin(30026, "Current Phase Size :", &VO::currentPhaseSize, 1, 500, 0.01),
    Spin(30029, "Maps Size :", &VO::mapsSize, 1, 200, 0.1),
    Spin(30031, "Maps dB Depth :", &VO::mapsDbDepth, -100, -5, 1.0),
    Spin(30007, "Antenna Scale :", &VO::antennaScale, 1, 1000, 0.1),
    Spin(30036, "Radiation Pattern 2D Line Width :", &VO::pattern2DLineWidth, 1, 200, 0.1),
    Colour(30001, "Background Color :", &VO::backgroundColour),
    Colour(30004, "X Axis Color :", &VO::xAxisColour),
    Colour(30005, "Y Axis Color :", &VO::yAxisColour),
    Colour(30006, "Z Axis Color :", &VO::zAxisColour),
    Colour(30030, "Maps Color :", &VO::mapsColour),
    Colour(30010, "Nodes/Points Color :", &VO::nodeColour),
    Colour(30013, "Wires/Segments Color :", &VO::wireColour),
    Colour(30016, "Generators Color :", &VO::generatorColour),
    Colour(30019, "Loads Color :", &VO::loadColour),
    Colour(30023, "Current Amplitude Color :", &VO::currentAmplitudeColour),
    Colour(30027, "Current Phase Color :", &VO::currentPhaseColour),
    Colour(30037, "Radiation Pattern Color :", &VO::patternColour),
};

const int kOptionGrid[kOptionGridRows][3] = {
    {30002, 30003, 30001}, {30008, 30007, 30004}, {30011, 30009, 30005}, {30014, 30012, 30006},
    {30017, 30015, 30010}, {30020, 30018, 30013}, {30024, 30021, 30016}, {30028, 30022, 30019},
    {30032, 30025, 30023}, {30033, 30026, 30027}, {30034, 30029, 30030}, {30035, 30031, 30037},
    {0, 30036, 0},
};

const OptionControl* OptionControlById(int id) {
    for (const OptionControl& c : kOptionControls)
        if (c.id == id) return &c;
    return nullptr;
}

int SpinDisplayValue(double value, const OptionControl& control) {
    const double steps = value / control.factor;
    double shown = std::trunc(steps + std::copysign(1e-9, steps));
    if (shown < control.minimum) shown = control.minimum;
    if (shown > control.maximum) shown = control.maximum;
    return static_cast<int>(shown);
}

OptionEffect EffectOf(int id) {
    OptionEffect e;
    const OptionControl* control = OptionControlById(id);
    if (control == nullptr) return e;
    e.colour = control->kind == OptionControlKind::Colour;
    switch (id) {
        case 30001:
            e.background = true;
            break;
        case 30003:
            e.axes = true;
            break;
        case 30004:
        case 30005:
        case 30006:
            e.axes = true;
            e.slots = k3DCuts;
            break;
        case 30007:
            e.slots = {{9, 10}};
            break;
        case 30009:
        case 30010:
            e.slots = {{0, 0}, {5, 5}};
            break;
        case 30012:
        case 30013:
            e.slots = {{1, 1}, {6, 6}};
            break;
        case 30015:
        case 30016:
            e.slots = {{2, 2}, {7, 7}};
            break;
        case 30018:
        case 30019:
            e.slots = {{3, 3}, {8, 8}};
            break;
        case 30021:
        case 30022:
        case 30023:
            e.slots = {{9, 9}};
            break;
        case 30025:
        case 30026:
        case 30027:
            e.slots = {{10, 10}};
            break;
        case 30029:
        case 30030:
            e.maps = true;
            break;
        case 30031:
            e.dbMaps = true;
            e.slots = {{23, 34}, {44, 52}};
            break;
        case 30036:
            e.slots = k3DCuts;
            e.slots.push_back(k2DCurves);
            break;
        case 30037:
            e.slots = {{11, 11}, {15, 15}, {19, 19}, {23, 23}, {27, 27}, {31, 31}, k2DCurves};
            break;
        default:
            break;  // the show flags are read at drawing time
    }
    return e;
}

void MarkOptionSlots(const OptionEffect& effect, const Project& project,
                     DatasetListTables& tables) {
    const int32_t count = std::min(project.DatasetCount(), tables.Count());
    for (int32_t k = 0; k < count; ++k) {
        const bool results = !project.DatasetAt(k).notSimulated;
        for (const auto& range : effect.slots)
            if (range.first <= kSlotLoads || results)
                tables.MarkDirty(k, range.first, range.second);
    }
}

void MarkEverySlot(const Project& project, DatasetListTables& tables) {
    OptionEffect every;
    every.slots = {{kSlotNodes, kSlotLoads}, {kSlotSegmentPoints, kSlotLast}};
    MarkOptionSlots(every, project, tables);
}
