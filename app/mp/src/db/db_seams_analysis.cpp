// The library database operations of per-track analysis results, ratings, play statistics and
// lyrics, declared for their callers and answering "not available" until those parts are built:
// each keeps its defaults, changes nothing and is logged once.
#include "db/db.h"
#include "db/library_cache.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: FindDSPProto
std::optional<CDb::SDSPProto> CDb::FindDSPProto(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindDSPProto");
    return std::nullopt;
}

// SEAM: SetDSPProto
void CDb::SetDSPProto(std::uint64_t, const SDSPProto&) {
    util::LogSeamOnce("DB", "CDb::SetDSPProto");
}

// SEAM: RemoveDSPProto
void CDb::RemoveDSPProto(std::uint64_t) { util::LogSeamOnce("DB", "CDb::RemoveDSPProto"); }

// SEAM: ClearDSPProtos
void CDb::ClearDSPProtos() { util::LogSeamOnce("DB", "CDb::ClearDSPProtos"); }

// SEAM: SetTrackNormalization
void CDb::SetTrackNormalization(std::uint64_t, bool, float, float) {
    util::LogSeamOnce("DB", "CDb::SetTrackNormalization");
}

// SEAM: DeleteTrackNormalization
void CDb::DeleteTrackNormalization(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::DeleteTrackNormalization");
}

// SEAM: FindTrackBpm
std::optional<CDb::SBPMProto> CDb::FindTrackBpm(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindTrackBpm");
    return std::nullopt;
}

// SEAM: LoadBpm
CDb::BpmView CDb::LoadBpm() {
    util::LogSeamOnce("DB", "CDb::LoadBpm");
    static std::mutex lock;
    static const BpmView::Map none;
    return BpmView(std::unique_lock<std::mutex>(lock), none);
}

// SEAM: ClearBpmCache
void CDb::ClearBpmCache() { util::LogSeamOnce("DB", "CDb::ClearBpmCache"); }

// SEAM: SetTrackBpm
void CDb::SetTrackBpm(std::uint64_t, std::int32_t) { util::LogSeamOnce("DB", "CDb::SetTrackBpm"); }

// SEAM: RemoveTrackBpm
void CDb::RemoveTrackBpm(std::uint64_t) { util::LogSeamOnce("DB", "CDb::RemoveTrackBpm"); }

// SEAM: CountTracksInBpmRange
std::uint32_t CDb::CountTracksInBpmRange(std::int64_t) {
    util::LogSeamOnce("DB", "CDb::CountTracksInBpmRange");
    return 0;
}

// SEAM: GetTracksInBpmRange
std::uint32_t CDb::GetTracksInBpmRange(std::vector<std::uint64_t>& out, std::int64_t) {
    util::LogSeamOnce("DB", "CDb::GetTracksInBpmRange");
    out.clear();
    return 0;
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

// SEAM: FindRecentlyPlayed
CDb::SRecentProto* CDb::FindRecentlyPlayed(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindRecentlyPlayed");
    return nullptr;
}

// SEAM: FindMostPlayed
CDb::SMostPlayedProto* CDb::FindMostPlayed(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindMostPlayed");
    return nullptr;
}

// SEAM: LoadRecentlyPlayed
const CDb::RecordMap<CDb::SRecentProto>* CDb::LoadRecentlyPlayed() {
    util::LogSeamOnce("DB", "CDb::LoadRecentlyPlayed");
    static const RecordMap<SRecentProto> none;
    return &none;
}

// SEAM: LoadMostPlayed
const CDb::RecordMap<CDb::SMostPlayedProto>* CDb::LoadMostPlayed() {
    util::LogSeamOnce("DB", "CDb::LoadMostPlayed");
    static const RecordMap<SMostPlayedProto> none;
    return &none;
}

// SEAM: GetRecentlyPlayed
const RecordList<CDb::SRecentProto>* CDb::GetRecentlyPlayed() {
    util::LogSeamOnce("DB", "CDb::GetRecentlyPlayed");
    static const RecordList<SRecentProto> none;
    return &none;
}

// SEAM: GetMostPlayed
const RecordList<CDb::SMostPlayedProto>* CDb::GetMostPlayed() {
    util::LogSeamOnce("DB", "CDb::GetMostPlayed");
    static const RecordList<SMostPlayedProto> none;
    return &none;
}

// SEAM: AddRecentlyPlayedEntry
CDb::SRecentProto* CDb::AddRecentlyPlayedEntry(std::uint64_t, std::int64_t) {
    util::LogSeamOnce("DB", "CDb::AddRecentlyPlayedEntry");
    return nullptr;
}

// SEAM: RemoveRecentlyPlayedEntry
void CDb::RemoveRecentlyPlayedEntry(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveRecentlyPlayedEntry");
}

// SEAM: AddMostPlayedEntry
CDb::SMostPlayedProto* CDb::AddMostPlayedEntry(std::uint64_t, std::uint32_t) {
    util::LogSeamOnce("DB", "CDb::AddMostPlayedEntry");
    return nullptr;
}

// SEAM: RemoveMostPlayedEntry
void CDb::RemoveMostPlayedEntry(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveMostPlayedEntry");
}

// SEAM: DropRecentlyPlayedCache
void CDb::DropRecentlyPlayedCache() { util::LogSeamOnce("DB", "CDb::DropRecentlyPlayedCache"); }

// SEAM: DropMostPlayedCache
void CDb::DropMostPlayedCache() { util::LogSeamOnce("DB", "CDb::DropMostPlayedCache"); }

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
