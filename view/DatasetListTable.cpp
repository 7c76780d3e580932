#include "view/DatasetListTable.h"

#include "model/mxFatal.h"

ListSlot& DatasetListTable::Slot(int k) {
    if (!(k >= 0 && k < kListSlotCount)) mxFatal("DatasetListTable::Slot : k>=0 & k<53");
    return slots[k];
}

const ListSlot& DatasetListTable::Slot(int k) const {
    if (!(k >= 0 && k < kListSlotCount)) mxFatal("DatasetListTable::Slot : k>=0 & k<53");
    return slots[k];
}

DatasetListTable DatasetListTables::MakeTable(const Dataset& dataset) {
    DatasetListTable table;
    const uint32_t first = allocator_.Generate(kListSlotCount);
    const bool hasResults = !dataset.notSimulated;
    for (int k = 0; k < kListSlotCount; ++k) {
        table.slots[k].list = first == 0 ? 0 : first + static_cast<uint32_t>(k);
        table.slots[k].dirty = k <= kSlotLoads || hasResults;
    }
    return table;
}

void DatasetListTables::Clear() {
    for (int32_t i = 0; i < tables_.size; ++i) {
        const uint32_t first = tables_.At(i).slots[0].list;
        if (first != 0) allocator_.Delete(first, kListSlotCount);
    }
    tables_.SetSize(0);
}

void DatasetListTables::Reset(const Project& project) {
    Clear();
    for (int32_t i = 0; i < project.DatasetCount(); ++i)
        tables_.Append(MakeTable(project.DatasetAt(i)));
}

void DatasetListTables::NameUnnamedTables() {
    for (int32_t i = 0; i < tables_.size; ++i) {
        DatasetListTable& table = tables_.At(i);
        if (table.slots[0].list != 0) continue;
        const uint32_t first = allocator_.Generate(kListSlotCount);
        if (first == 0) return;
        for (int k = 0; k < kListSlotCount; ++k) {
            table.slots[k].list = first + static_cast<uint32_t>(k);
            table.slots[k].dirty = true;
        }
    }
}

void DatasetListTables::Add(const Dataset& dataset) {
    tables_.Append(MakeTable(dataset));
}

void DatasetListTables::Remove(int32_t k) {
    const uint32_t first = tables_.At(k).slots[0].list;
    if (first != 0) allocator_.Delete(first, kListSlotCount);
    tables_.Remove(k);
}

void DatasetListTables::MarkDirty(int32_t k, int first, int last) {
    DatasetListTable& table = tables_.At(k);
    for (int s = first; s <= last; ++s) table.Slot(s).dirty = true;
}

void DatasetListTables::MarkAllDirty(int first, int last) {
    for (int32_t i = 0; i < tables_.size; ++i) MarkDirty(i, first, last);
}
