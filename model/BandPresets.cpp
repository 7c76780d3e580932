#include "model/BandPresets.h"

#include "model/NumberText.h"

// The amateur bands are the allocations to the amateur service in the Table of Frequency
// Allocations of the ITU Radio Regulations (Article 5, edition of 2020, with the 60 m band of
// WRC-15), with the edges the IARU regions' band plans use: the IARU Region 1 HF/VHF/UHF band
// plans (160 m from 1.810 MHz, 80 m to 3.800 MHz, 40 m to 7.200 MHz, 6 m 50-52 MHz, 2 m
// 144-146 MHz, 70 cm 430-440 MHz), the Region 2 band plan (160 m 1.800-2.000, 80 m to 4.000,
// 40 m to 7.300, 6 m 50-54, 2 m 144-148, 1.25 m 220-225, 70 cm 420-450, 33 cm 902-928 MHz) and
// the Region 3 band plan (80 m to 3.900, 40 m to 7.200, 6 m 50-54, 2 m 144-148, 70 cm 430-440
// MHz). Bands that every region shares (2200 m, 630 m, 60 m, 30 m to 10 m, 23 cm) have one
// entry. National allocations narrower than the region's (and bands such as 4 m that only
// some countries give) are left out: a sweep over the region's band covers them.
//
// Broadcast bands as the Radio Regulations allocate them: FM (VHF band II) 87.5-108 MHz in
// Regions 1 and 3 and 88-108 MHz in Region 2; television VHF band I 47-68 MHz and band III
// 174-230 MHz in Region 1, VHF 54-88 and 174-216 MHz in Region 2; UHF bands IV and V 470-694
// MHz in Region 1 (after the 700 MHz band went to mobile service) and 470-608 MHz in Region 2.
const std::vector<BandPreset>& BandPresets() {
    using S = BandService;
    static const std::vector<BandPreset> bands = {
        {"2200m", "2200 m", S::Amateur, kAllRegions, 0.1357, 0.1378},
        {"630m", "630 m", S::Amateur, kAllRegions, 0.472, 0.479},
        {"160m-r23", "160 m", S::Amateur, kRegion2 | kRegion3, 1.800, 2.000},
        {"160m-r1", "160 m", S::Amateur, kRegion1, 1.810, 2.000},
        {"80m-r1", "80 m", S::Amateur, kRegion1, 3.500, 3.800},
        {"80m-r2", "80 m", S::Amateur, kRegion2, 3.500, 4.000},
        {"80m-r3", "80 m", S::Amateur, kRegion3, 3.500, 3.900},
        {"60m", "60 m", S::Amateur, kAllRegions, 5.3515, 5.3665},
        {"40m-r13", "40 m", S::Amateur, kRegion1 | kRegion3, 7.000, 7.200},
        {"40m-r2", "40 m", S::Amateur, kRegion2, 7.000, 7.300},
        {"30m", "30 m", S::Amateur, kAllRegions, 10.100, 10.150},
        {"20m", "20 m", S::Amateur, kAllRegions, 14.000, 14.350},
        {"17m", "17 m", S::Amateur, kAllRegions, 18.068, 18.168},
        {"15m", "15 m", S::Amateur, kAllRegions, 21.000, 21.450},
        {"12m", "12 m", S::Amateur, kAllRegions, 24.890, 24.990},
        {"10m", "10 m", S::Amateur, kAllRegions, 28.000, 29.700},
        {"tv-vhf1-r1", "TV VHF band I", S::Broadcast, kRegion1, 47.0, 68.0},
        {"6m-r1", "6 m", S::Amateur, kRegion1, 50.0, 52.0},
        {"6m-r23", "6 m", S::Amateur, kRegion2 | kRegion3, 50.0, 54.0},
        {"tv-vhf-low-r2", "TV VHF low", S::Broadcast, kRegion2, 54.0, 88.0},
        {"fm-r13", "FM broadcast", S::Broadcast, kRegion1 | kRegion3, 87.5, 108.0},
        {"fm-r2", "FM broadcast", S::Broadcast, kRegion2, 88.0, 108.0},
        {"2m-r1", "2 m", S::Amateur, kRegion1, 144.0, 146.0},
        {"2m-r23", "2 m", S::Amateur, kRegion2 | kRegion3, 144.0, 148.0},
        {"tv-vhf3-r1", "TV VHF band III", S::Broadcast, kRegion1, 174.0, 230.0},
        {"tv-vhf-high-r2", "TV VHF high", S::Broadcast, kRegion2, 174.0, 216.0},
        {"1.25m-r2", "1.25 m", S::Amateur, kRegion2, 220.0, 225.0},
        {"70cm-r2", "70 cm", S::Amateur, kRegion2, 420.0, 450.0},
        {"70cm-r13", "70 cm", S::Amateur, kRegion1 | kRegion3, 430.0, 440.0},
        {"tv-uhf-r1", "TV UHF bands IV and V", S::Broadcast, kRegion1, 470.0, 694.0},
        {"tv-uhf-r2", "TV UHF", S::Broadcast, kRegion2, 470.0, 608.0},
        {"33cm-r2", "33 cm", S::Amateur, kRegion2, 902.0, 928.0},
        {"23cm", "23 cm", S::Amateur, kAllRegions, 1240.0, 1300.0},
    };
    return bands;
}

const BandPreset* FindBandPreset(const std::string& key) {
    for (const BandPreset& b : BandPresets())
        if (key == b.key) return &b;
    return nullptr;
}

std::string BandPresetLabel(const BandPreset& band) {
    std::string regions;
    if (band.regions != kAllRegions) {
        std::string list;
        for (int r = 1; r <= 3; ++r)
            if (band.regions & (1 << (r - 1)))
                list += (list.empty() ? "" : ", ") + std::to_string(r);
        regions = (list.size() == 1 ? " (Region " : " (Regions ") + list + ")";
    }
    return std::string(band.name) + regions +
           FormatC(": %.10g - %.10g MHz", band.startMHz, band.stopMHz);
}
