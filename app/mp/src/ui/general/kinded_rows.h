// The rows of a menu whose rows each stand for one action: the list view's
// entries in list order beside the kind of each, found either way (a row by
// its kind, the kind by a tapped panel or its switch).
#pragma once

#include <cstddef>
#include <vector>

#include "ui/dialogs/list_view.h"

namespace ovix::mp::general {

template <typename Kind>
class TKindedRows {
public:
    void Clear() {
        rows_.clear();
        kinds_.clear();
    }
    void Add(ListView::ListEntry* row, Kind kind) {
        rows_.push_back(row);
        kinds_.push_back(kind);
    }
    const std::vector<Kind>& Kinds() const { return kinds_; }
    ListView::ListEntry* RowOf(Kind kind) const {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (kinds_[i] == kind) return rows_[i];
        return nullptr;
    }
    bool KindOf(const ovix::gfx::IRenderable* item, Kind& kind) const {
        if (item == nullptr) return false;
        for (size_t i = 0; i < rows_.size(); ++i) {
            const ListView::ListEntry* row = rows_[i];
            if (row->panel == item || (row->control != nullptr && row->control == item)) {
                kind = kinds_[i];
                return true;
            }
        }
        return false;
    }

private:
    std::vector<ListView::ListEntry*> rows_;  // held by the list view
    std::vector<Kind> kinds_;
};

}  // namespace ovix::mp::general
