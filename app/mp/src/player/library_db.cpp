/*
 * Keeps the database pointer in one atomic; the release store publishes the object to acquire
 * loads.
 */
#include "player/library_db.h"

#include <atomic>

namespace ovix::mp {

namespace {

std::atomic<CDb*> g_libraryDb{nullptr};

}  // namespace

CDb* GetLibraryDb() { return g_libraryDb.load(std::memory_order_acquire); }

void SetLibraryDb(CDb* db) { g_libraryDb.store(db, std::memory_order_release); }

}  // namespace ovix::mp
