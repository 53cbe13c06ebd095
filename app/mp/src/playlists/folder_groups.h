// A play list's folder groups: the groups its entries' paths are relative
// to, keyed by folder id. A folder may appear twice (two lists may hold
// distinct groups of one folder, and entries shared or copied from both keep
// theirs alive), and a group may be held under another key than its id (a
// playlist file's group is keyed by its folder's hash). Beside the map it
// counts each group it holds, so that whether a list holds a group is one
// look-up: a walk of every folder for each entry added made filling a queue
// with a library of thousands of folders take time by the square of them.
//
// The map takes no reference of its own: the list takes and gives back the
// groups' references. Iterators are const, so no entry's group changes
// behind the count. Threads: as the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace ovix::mp {

struct PLGroup;

class CFolderGroups {
public:
    using Map = std::multimap<int64_t, PLGroup*>;
    using iterator = Map::iterator;
    using const_iterator = Map::const_iterator;

    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }
    bool empty() const { return map_.empty(); }
    std::size_t size() const { return map_.size(); }
    const_iterator find(int64_t key) const { return map_.find(key); }
    const_iterator lower_bound(int64_t key) const { return map_.lower_bound(key); }
    const_iterator upper_bound(int64_t key) const { return map_.upper_bound(key); }

    iterator emplace(int64_t key, PLGroup* group) {
        ++counts_[group];
        return map_.emplace(key, group);
    }
    iterator emplace_hint(const_iterator hint, int64_t key, PLGroup* group) {
        ++counts_[group];
        return map_.emplace_hint(hint, key, group);
    }
    iterator erase(const_iterator at) {
        const auto count = counts_.find(at->second);
        if (count != counts_.end() && --count->second == 0) counts_.erase(count);
        return map_.erase(at);
    }
    void clear() {
        map_.clear();
        counts_.clear();
    }

    // Whether the group is held, under whatever key.
    bool Holds(const PLGroup* group) const { return counts_.count(group) != 0; }

private:
    Map map_;
    std::unordered_map<const PLGroup*, std::size_t> counts_;  // entries of map_ per group
};

}  // namespace ovix::mp
