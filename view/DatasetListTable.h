// The per-dataset display-list cache: one table of 53 list slots per dataset, in dataset order,
// each slot with a dirty flag. The bookkeeping goes through an allocator so it can be exercised
// without a GL context.
#pragma once

#include <cstdint>

#include "model/Project.h"
#include "model/mxArray.h"

constexpr int kListSlotCount = 53;

// Slot numbers the views and editors refer to.
enum ListSlotIndex {
    kSlotNodes = 0,
    kSlotWires = 1,
    kSlotGenerators = 2,
    kSlotLoads = 3,
    kSlotReserved = 4,  // allocated and marked with the others, never built or drawn
    kSlotSegmentPoints = 5,
    kSlotSegments = 6,
    kSlotSegmentGenerators = 7,
    kSlotSegmentLoads = 8,
    kSlotCurrentAmplitude = 9,
    kSlotCurrentPhase = 10,
    kSlotFirstPattern = 11,
    kSlotLast = 52,
};

struct ListSlot {
    uint32_t list = 0;  // GL display-list name
    bool dirty = false;
};

struct DatasetListTable {
    ListSlot slots[kListSlotCount];

    // Index outside 0..52 is fatal.
    ListSlot& Slot(int k);
    const ListSlot& Slot(int k) const;
};

// Hands out and takes back blocks of consecutive display-list names.
class DisplayListAllocator {
public:
    virtual ~DisplayListAllocator() = default;
    // The first of count consecutive fresh names (0 when none could be had).
    virtual uint32_t Generate(int count) = 0;
    virtual void Delete(uint32_t first, int count) = 0;
};

class DatasetListTables {
public:
    explicit DatasetListTables(DisplayListAllocator& allocator) : allocator_(allocator) {}
    ~DatasetListTables() = default;
    DatasetListTables(const DatasetListTables&) = delete;
    DatasetListTables& operator=(const DatasetListTables&) = delete;

    // After a change of the whole document: deletes every table's lists, then gives each
    // dataset a fresh table (antenna slots dirty; every slot when it holds results).
    void Reset(const Project& project);
    // A table for a dataset appended to the document.
    void Add(const Dataset& dataset);
    // Deletes table k's lists; later tables move down one.
    void Remove(int32_t k);
    // Marks slots first..last of table k dirty.
    void MarkDirty(int32_t k, int first, int last);
    // Marks slots first..last of every table dirty.
    void MarkAllDirty(int first, int last);
    // Deletes every list and empties the array.
    void Clear();
    // Tables made while no list could be had (before the GL context was first made current)
    // hold no names: each gets a fresh block now, every slot dirty.
    void NameUnnamedTables();

    int32_t Count() const { return tables_.size; }
    DatasetListTable& At(int32_t k) { return tables_.At(k); }
    const DatasetListTable& At(int32_t k) const { return tables_.At(k); }

private:
    DatasetListTable MakeTable(const Dataset& dataset);

    DisplayListAllocator& allocator_;
    mxArrayBase<DatasetListTable> tables_;
};
