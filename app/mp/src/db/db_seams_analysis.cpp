// The library database operations of per-track analysis results, ratings, play statistics and
// lyrics, declared for their callers and answering "not available" until those parts are built:
// each keeps its defaults, changes nothing and is logged once.
#include "db/db.h"
#include "services/seam_log.h"

namespace ovix::mp {

// SEAM: FindDSPProto
CDb::SDSPProto* CDb::FindDSPProto(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindDSPProto");
    return nullptr;
}

// SEAM: SetDSPProto
void CDb::SetDSPProto(std::uint64_t, const SDSPProto&) {
    util::LogSeamOnce("DB", "CDb::SetDSPProto");
}

// SEAM: SetDSPProto
void CDb::SetDSPProto(std::uint64_t, bool, float, float) {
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
CDb::SBPMProto* CDb::FindTrackBpm(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::FindTrackBpm");
    return nullptr;
}

// SEAM: SetTrackBpm
void CDb::SetTrackBpm(std::uint64_t, std::int32_t) { util::LogSeamOnce("DB", "CDb::SetTrackBpm"); }

// SEAM: RemoveTrackBpm
void CDb::RemoveTrackBpm(std::uint64_t) { util::LogSeamOnce("DB", "CDb::RemoveTrackBpm"); }

// SEAM: CountTracksInBpmRange
std::uint32_t CDb::CountTracksInBpmRange(std::int64_t) {
    util::LogSeamOnce("DB", "CDb::CountTracksInBpmRange");
    return 0;
}

// SEAM: GetSongsInTempoRange
bool CDb::GetSongsInTempoRange(std::vector<std::uint64_t>&, std::int32_t, std::int32_t) {
    util::LogSeamOnce("DB", "CDb::GetSongsInTempoRange");
    return false;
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
const RecordList<CDb::SRecentProto>* CDb::LoadRecentlyPlayed() {
    util::LogSeamOnce("DB", "CDb::LoadRecentlyPlayed");
    return nullptr;
}

// SEAM: LoadMostPlayed
const RecordList<CDb::SMostPlayedProto>* CDb::LoadMostPlayed() {
    util::LogSeamOnce("DB", "CDb::LoadMostPlayed");
    return nullptr;
}

// SEAM: GetRecentlyPlayed
const RecordList<CDb::SRecentProto>* CDb::GetRecentlyPlayed() {
    util::LogSeamOnce("DB", "CDb::GetRecentlyPlayed");
    return nullptr;
}

// SEAM: GetMostPlayed
const RecordList<CDb::SMostPlayedProto>* CDb::GetMostPlayed() {
    util::LogSeamOnce("DB", "CDb::GetMostPlayed");
    return nullptr;
}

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
