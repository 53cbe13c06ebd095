// The library database writers of per-track analysis results, ratings, play statistics and
// lyrics, declared for their callers and answering "not available" until those parts are built:
// each keeps its defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: SetTrackNormalization
void CDb::SetTrackNormalization(std::uint64_t, bool, float, float) {
    util::LogSeamOnce("DB", "CDb::SetTrackNormalization");
}

// SEAM: DeleteTrackNormalization
void CDb::DeleteTrackNormalization(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::DeleteTrackNormalization");
}

// SEAM: GetTempoTable
STempoTable* CDb::GetTempoTable() {
    util::LogSeamOnce("DB", "CDb::GetTempoTable");
    return nullptr;
}

// SEAM: DeleteRatings
bool CDb::DeleteRatings(std::int32_t) {
    util::LogSeamOnce("DB", "CDb::DeleteRatings");
    return false;
}

// SEAM: GetTrackRating
std::int32_t CDb::GetTrackRating(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetTrackRating");
    return 0;
}

// SEAM: CountRatedTracks
std::uint32_t CDb::CountRatedTracks(std::int32_t) {
    util::LogSeamOnce("DB", "CDb::CountRatedTracks");
    return 0;
}

// SEAM: AddRecentlyPlayed
void CDb::AddRecentlyPlayed(std::uint64_t) { util::LogSeamOnce("DB", "CDb::AddRecentlyPlayed"); }

// SEAM: AddMostPlayed
void CDb::AddMostPlayed(std::uint64_t) { util::LogSeamOnce("DB", "CDb::AddMostPlayed"); }

// SEAM: RemoveRecentlyPlayed
void CDb::RemoveRecentlyPlayed(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveRecentlyPlayed");
}

// SEAM: RemoveMostPlayed
void CDb::RemoveMostPlayed(std::uint64_t) { util::LogSeamOnce("DB", "CDb::RemoveMostPlayed"); }

// SEAM: ClearRecentlyPlayed
void CDb::ClearRecentlyPlayed() { util::LogSeamOnce("DB", "CDb::ClearRecentlyPlayed"); }

// SEAM: ClearMostPlayed
void CDb::ClearMostPlayed() { util::LogSeamOnce("DB", "CDb::ClearMostPlayed"); }

// SEAM: ClearRecentlyAdded
void CDb::ClearRecentlyAdded() { util::LogSeamOnce("DB", "CDb::ClearRecentlyAdded"); }

// SEAM: GetRecentlyPlayedCount
std::uint32_t CDb::GetRecentlyPlayedCount() {
    util::LogSeamOnce("DB", "CDb::GetRecentlyPlayedCount");
    return 0;
}

// SEAM: GetMostPlayedCount
std::uint32_t CDb::GetMostPlayedCount() {
    util::LogSeamOnce("DB", "CDb::GetMostPlayedCount");
    return 0;
}

// SEAM: GetRecentlyAddedCount
std::uint32_t CDb::GetRecentlyAddedCount() {
    util::LogSeamOnce("DB", "CDb::GetRecentlyAddedCount");
    return 0;
}

// SEAM: GetPlayCount
std::uint32_t CDb::GetPlayCount(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::GetPlayCount");
    return 0;
}

}  // namespace ovix::mp
