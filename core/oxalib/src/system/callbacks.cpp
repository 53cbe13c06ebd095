// Ordered callback lists, callback registries and the process-exit registry.

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "oxalib/os.h"

namespace oxa::os {

// ---------------------------------------------------------------------------------------------
// callback_list

void callback_list::init() {
    std::lock_guard lock(mutex_);
    if (running()) {
        // A callback emptied its own list: keep the nodes the run is walking.
        for (auto& [key, e] : entries_) {
            if (!e.removed) {
                e.removed = true;
                ++removed_;
            }
        }
        return;
    }
    entries_.clear();
    removed_ = 0;
}

void callback_list::add(std::uint64_t key, callback fn, void* user_data) {
    std::lock_guard lock(mutex_);
    // A multimap inserts after the entries with an equal key.
    entries_.insert({key, entry{fn, user_data, false}});
}

bool callback_list::remove(std::uint64_t key, void** user_data) {
    std::lock_guard lock(mutex_);
    auto [it, end] = entries_.equal_range(key);
    while (it != end && it->second.removed) ++it;
    if (it == end) return false;
    if (user_data != nullptr) *user_data = it->second.user_data;
    if (running()) {
        // The run may stand on this node; it is erased when the run ends.
        it->second.removed = true;
        ++removed_;
    } else {
        entries_.erase(it);
    }
    return true;
}

void callback_list::erase_removed() {
    if (removed_ == 0) return;
    std::erase_if(entries_, [](const auto& item) { return item.second.removed; });
    removed_ = 0;
}

void callback_list::run(void* argument) {
    std::lock_guard lock(mutex_);
    struct running_scope {
        callback_list& list;
        explicit running_scope(callback_list& l) : list(l) { list.running_.fetch_add(1); }
        ~running_scope() {
            if (list.running_.fetch_sub(1) == 1) list.erase_removed();
        }
    } scope(*this);
    // Nodes are never erased while a run walks them, so the iterator stays valid whatever the
    // callbacks add or remove.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        const entry& e = it->second;
        if (!e.removed && e.fn != nullptr) e.fn(argument, e.user_data);
    }
}

std::size_t callback_list::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size() - removed_;
}

// ---------------------------------------------------------------------------------------------
// callback_registry

void callback_registry::add(std::uint32_t key, callback fn) {
    if (fn == nullptr) return;
    std::lock_guard lock(mutex_);
    if (running_) return;
    for (const auto& [k, f] : entries_) {
        if (f == fn) return;
    }
    entries_.insert({key, fn});
}

void callback_registry::add(callback fn) {
    std::lock_guard lock(mutex_);
    add(~static_cast<std::uint32_t>(entries_.size()), fn);
}

void callback_registry::run_all(void* argument) {
    // Runs are serialised by their own lock; the entries' lock is not held
    // while callbacks run, so a callback may take locks under which other
    // threads register callbacks without the two locks forming a cycle.
    std::lock_guard run(run_mutex_);
    std::multimap<std::uint32_t, callback> entries;
    {
        std::lock_guard lock(mutex_);
        if (running_) return;  // a callback asked for the run that is calling it
        running_ = true;
        entries.swap(entries_);
    }
    // Additions are refused while running, so the walk sees a fixed set of entries.
    for (const auto& [key, fn] : entries) {
        try {
            fn(argument);
        } catch (...) {
            // Shut-down callbacks must not stop the others; their failures are dropped.
        }
    }
    std::lock_guard lock(mutex_);
    running_ = false;
}

std::size_t callback_registry::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// ---------------------------------------------------------------------------------------------
// Process-exit registry

namespace {

// Guards the registry slot and g_exit_handler_installed. Constant-initialised and trivially
// destroyed, so it is usable by other load-time initialisers and exit handlers in any order.
constinit std::mutex g_exit_mutex;
constinit bool g_exit_handler_installed = false;

// The registry is shared so that a registration racing a destroying run_at_exit never touches
// freed memory; such a late registration lands in the retired registry and is dropped with it.
// The slot itself is never destroyed: static destructors and exit handlers run interleaved.
std::shared_ptr<callback_registry>& registry_slot() {
    static auto* slot = new std::shared_ptr<callback_registry>();
    return *slot;
}

void exit_handler() {
    exit_record record{1, errno};
    run_at_exit(&record, true);
}

std::shared_ptr<callback_registry> exit_registry() {
    std::lock_guard lock(g_exit_mutex);
    auto& slot = registry_slot();
    if (!slot) {
        slot = std::make_shared<callback_registry>();
        if (!g_exit_handler_installed) {
            g_exit_handler_installed = true;
            std::atexit(exit_handler);
        }
    }
    return slot;
}

// Creates the registry, and installs its exit handler, when the library loads.
const bool g_exit_registry_created = (exit_registry(), true);

}  // namespace

void at_exit(callback_registry::callback fn) { exit_registry()->add(fn); }

void at_exit_ordered(std::uint32_t key, callback_registry::callback fn) {
    exit_registry()->add(key, fn);
}

void run_at_exit(void* argument, bool destroy) {
    std::shared_ptr<callback_registry> registry;
    {
        std::lock_guard lock(g_exit_mutex);
        registry = registry_slot();
    }
    if (!registry) return;
    registry->run_all(argument);
    if (destroy) {
        std::lock_guard lock(g_exit_mutex);
        auto& slot = registry_slot();
        if (slot == registry) slot.reset();
    }
}

}  // namespace oxa::os
