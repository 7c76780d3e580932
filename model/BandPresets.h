// Frequency bands a sweep can be set to by name: the amateur bands of the three IARU regions
// and the FM and TV broadcast bands, each with its edges in MHz.
#pragma once

#include <string>
#include <vector>

// The regions a band's edges hold in, as bits: ITU Region 1 (Europe, Africa, the Middle East,
// northern Asia), Region 2 (the Americas), Region 3 (the rest of Asia and the Pacific).
constexpr int kRegion1 = 1, kRegion2 = 2, kRegion3 = 4;
constexpr int kAllRegions = kRegion1 | kRegion2 | kRegion3;

enum class BandService { Amateur, Broadcast };

struct BandPreset {
    const char* key;   // unique: "2m-r1", "fm", ...
    const char* name;  // "2 m", "FM broadcast"
    BandService service;
    int regions;  // bits of the regions these edges are those of
    double startMHz, stopMHz;
};

// In increasing frequency; a band whose edges differ between regions has one entry per set of
// edges.
const std::vector<BandPreset>& BandPresets();

// The entry of that key, or null.
const BandPreset* FindBandPreset(const std::string& key);

// "2 m (Region 1): 144 - 146 MHz"; the regions are named only when the band's edges are not
// those of every region.
std::string BandPresetLabel(const BandPreset& band);
