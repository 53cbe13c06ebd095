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

// SEAM: AddRecentlyPlayedEntry
void CDb::AddRecentlyPlayedEntry(std::uint64_t, std::int64_t) {
    util::LogSeamOnce("DB", "CDb::AddRecentlyPlayedEntry");
}

// SEAM: AddMostPlayedEntry
void CDb::AddMostPlayedEntry(std::uint64_t) { util::LogSeamOnce("DB", "CDb::AddMostPlayedEntry"); }

// SEAM: RemoveRecentlyPlayedEntry
void CDb::RemoveRecentlyPlayedEntry(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveRecentlyPlayedEntry");
}

// SEAM: RemoveMostPlayedEntry
void CDb::RemoveMostPlayedEntry(std::uint64_t) {
    util::LogSeamOnce("DB", "CDb::RemoveMostPlayedEntry");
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

}  // namespace ovix::mp
