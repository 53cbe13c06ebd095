#include "ui/library/install.h"

#include "services/global_services.h"
#include "ui/library/dir_list_dialog.h"
#include "ui/library/dir_manage_dialog.h"
#include "ui/library/recording_setups.h"
#include "ui/library/song_manage_dialog.h"

namespace ovix::mp::libdialogs {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRecordingSetups,
                                  &util::MakeGlobalService<CRecordingSetups>);
}

void RegisterDialogs() {
    CDirListDialog::Register(true);
    DirManageDialog::Register(true);
    CSongManageDialog::Register(true);
}

void UnregisterDialogs() {
    CDirListDialog::Register(false);
    DirManageDialog::Register(false);
    CSongManageDialog::Register(false);
}

CRecordingSetups* GetRecordingSetups() {
    return util::GlobalServiceAs<CRecordingSetups>(util::kServiceRecordingSetups);
}

}  // namespace ovix::mp::libdialogs
