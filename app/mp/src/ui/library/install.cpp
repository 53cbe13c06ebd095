#include "ui/library/install.h"

#include "services/global_services.h"
#include "ui/library/dir_list_dialog.h"
#include "ui/library/dir_manage_dialog.h"
#include "ui/library/recording_setups.h"
#include "ui/library/source_manage_dialog.h"
#include "ui/library/source_setup_dialog.h"
#include "ui/library/sources_setup_dialog.h"

namespace ovix::mp::libdialogs {

void InstallGlobalServiceFactories() {
    util::SetGlobalServiceFactory(util::kServiceRecordingSetups,
                                  &util::MakeGlobalService<CRecordingSetups>);
}

void RegisterDialogs() {
    CDirListDialog::Register(true);
    DirManageDialog::Register(true);
    CSourcesSetupDialog::Register(true);
    CSourceSetupDialog::Register(true);
    CSourceManageDialog::Register(true);
}

void UnregisterDialogs() {
    CDirListDialog::Register(false);
    DirManageDialog::Register(false);
    CSourcesSetupDialog::Register(false);
    CSourceSetupDialog::Register(false);
    CSourceManageDialog::Register(false);
}

CRecordingSetups* GetRecordingSetups() {
    return util::GlobalServiceAs<CRecordingSetups>(util::kServiceRecordingSetups);
}

}  // namespace ovix::mp::libdialogs
