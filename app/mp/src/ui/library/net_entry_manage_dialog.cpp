/*
 * Edits a working copy of one network entry beside the copy it was opened on, and saves it only on
 * Done. A tap on a row goes through OnRowButton and Press to a text entry, whose confirmed text
 * comes to TextEntered; a switch goes through OnRowSwitch to Switched; both change `working`
 * alone. EnterAddress turns typed text into a stored address, and MaySave decides whether TryDone
 * may go on to OnDone. `opening` stays as it was: its kind fixes the rows and the address rules,
 * and it names the old row to delete. Build fills controls_, by which the static handlers find the
 * row of a touched control.
 */
#include "ui/library/net_entry_manage_dialog.h"

#include <new>
#include <string>

#include "db/db.h"
#include "oxalib/oxalcp/log.h"
#include "oxalib/text.h"
#include "playlists/lists_host.h"
#include "services/app_log.h"
#include "ui/dialogs/dialog_entries.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/dialog_helpers.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/library_dialog.h"
#include "ui/dialogs/list_view.h"
#include "ui/library/song_edits.h"
#include "ui/widgets/controls/builders.h"
#include "ui/widgets/controls/edit_text_field.h"
#include "util/places/net_url.h"
#include "util/places/url_schemes.h"
#include "util/text.h"
#include "util/units/unit_labels.h"

namespace ovix::mp {

namespace {

// Keyboard modes of the text entry.
constexpr int32_t kFormPlainKeyboard = 0, kFormWebKeyboard = 2, kFormPasswordKeyboard = 3;
// The host the address examples name.
constexpr const char* kExampleDomain = "nas.example.com";

// The description label's colour tag for a colour of the current theme.
std::string ThemeColourTag(ui::EThemeColour colour) {
    float rgba[4];
    ui::GetThemeColour(colour, rgba, 1.0f);
    WString tag;
    util::AppendColourTag(tag, rgba);
    return util::ToUtf8(tag);
}

// The text goes in as an argument of "%s", never as the format itself: an address may hold a "%"
// that print would otherwise read as a conversion. Without a logger the line is dropped.
void LogNetForm(int level, const std::string& text) {
    if (oxalcp::CLog* log = util::GetLogger()) log->print(level, "UI", "%s", text.c_str());
}

// Takes away the whole run of `c` at the start, so "\\nas" becomes "nas"; a text of nothing but
// `c` becomes empty.
std::string FormStripLeading(const std::string& text, char c) {
    size_t i = 0;
    while (i < text.size() && text[i] == c) ++i;
    return text.substr(i);
}

// The kind an address's scheme gives an entry (as the entry's id update does).
uint32_t FormKindOfAddress(const std::string& address) {
    // A fresh entry is used as the probe, so the answer depends on the address alone and no real
    // entry is changed.
    SNetInfo probe;
    util::SetNetEntryAddress(probe, address);
    return probe.kind;
}

// Kind 0 and any unknown kind read as SMB, the same fallback SourceRowOfKind takes.
const char* FormKindName(uint32_t kind) {
    switch (kind) {
        case netform::kKindFtp:
            return "FTP";
        case netform::kKindSftp:
            return "SFTP";
        case netform::kKindHttp:
            return "WebDAV";
        default:
            return "SMB";
    }
}

bool FormIsServerKind(uint32_t kind) {
    return kind == netform::kKindFtp || kind == netform::kKindSftp || kind == netform::kKindHttp;
}

// The source kind of an entry kind's servers: an SMB entry for any other.
const fs::SSourceKindRow& SourceRowOfKind(uint32_t kind) {
    const int source = kind == netform::kKindFtp    ? fs::kSourceFtp
                       : kind == netform::kKindSftp ? fs::kSourceSftp
                       : kind == netform::kKindHttp ? fs::kSourceHttp
                                                    : fs::kSourceSmb;
    // The row is dereferenced without a test, so the source table must keep a row for each of the
    // four sources chosen above.
    return *fs::SourceKindRow(source);
}

// A server entry's address starts with its kind's first scheme; an SMB
// entry's is a bare host.
const char* FormSchemeOfKind(uint32_t kind) {
    return FormIsServerKind(kind) ? SourceRowOfKind(kind).schemes[0] : nullptr;
}

// Where the host of a URL text begins and ends (after "scheme://" and any
// user information, before the first "/"); false without "://".
bool FormAuthorityOf(const std::string& url, size_t& begin, size_t& end) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return false;
    begin = scheme_end + 3;
    end = url.find('/', begin);
    if (end == std::string::npos) end = url.size();
    const size_t at = url.rfind('@', end);
    if (at != std::string::npos && at >= begin) begin = at + 1;
    return true;
}

// An IPv6 host written without brackets ("ftp://fe80::1/music") gets them: a
// colon in the host otherwise reads as a port.
std::string BracketIpv6Host(const std::string& url) {
    size_t begin = 0, end = 0;
    if (!FormAuthorityOf(url, begin, end) || begin >= end || url[begin] == '[') return url;
    const std::string host = url.substr(begin, end - begin);
    size_t colons = 0;
    for (char c : host) colons += c == ':' ? 1 : 0;
    // One colon is a port, as in "nas:21"; two or more can only be IPv6. "fe80::1" has two and
    // becomes "[fe80::1]". In "fe80::1:21" the last group cannot be told from a port, so all of it
    // goes inside the brackets; a port needs brackets already typed.
    if (colons < 2) return url;
    return url.substr(0, begin) + "[" + host + "]" + url.substr(end);
}

// Moves "user[:password]@" out of a URL text into the entry's login and
// password (a password only when one was written), as an opened URL's login
// is taken; the text keeps scheme, host, port and path.
std::string TakeCredentials(const std::string& url, SNetInfo& entry) {
    std::string rest = url;
    std::string login, password;
    bool password_given = false;
    // Without a login in the text the entry keeps the login and password it has.
    if (!util::TakeUrlLogin(rest, login, password, &password_given)) return url;
    util::SetNetEntryLogin(entry, login);
    if (password_given) util::SetNetEntryPassword(entry, password);
    return rest;
}

// An SMB host form as the form stores it: the host alone, a typed share
// becoming the entry's one share.
void StoreSmbAddress(SNetInfo& entry, const std::string& text) {
    // A network ("192.168.1.0/24") is kept whole: the LAN view scans it.
    if (text.size() < 3 || util::SubnetPrefixLength(text) >= 0) {
        util::SetNetEntryAddress(entry, text);
        return;
    }
    // "nas/music/2024" becomes "nas\music\2024": the first separator is at 3 and the second at 9,
    // so the host is "nas" and the share "music". What follows the second separator is dropped.
    std::string rest = text;
    for (char& c : rest)
        if (c == '/') c = '\\';
    rest = FormStripLeading(rest, '\\');
    const size_t first = rest.find('\\');
    if (first == std::string::npos || first == 0) {
        util::SetNetEntryAddress(entry, text);
        return;
    }
    const std::string host = rest.substr(0, first);
    const size_t second = rest.find('\\', first + 1);
    const std::string share = rest.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    util::SetNetEntryAddress(entry, host);
    // A host with only a trailing separator, "nas\", names no share, and the entry's present share
    // list is left as it is.
    if (!share.empty()) {
        entry.connTexts.clear();
        entry.connTexts.push_back(share);
        entry.attached = 1;
    }
}

}  // namespace

// ---- the address rules -------------------------------------------------------------

namespace netform {

// The scheme alone is enough of an address to give the entry its kind, though it names no host
// yet. Login and password are cleared after the address is set, so the form starts with both empty
// whatever setting the address did.
SNetInfo NewEntry(uint32_t kind) {
    SNetInfo entry;
    entry.auth = kNetAuthDefault;
    const char* scheme = FormSchemeOfKind(kind);
    util::SetNetEntryAddress(entry, scheme != nullptr ? scheme : "0.0.0.0");
    entry.login.clear();
    entry.password.clear();
    return entry;
}

std::string ShownAddress(const std::string& address) {
    // Every "name:secret@" goes, wherever it stands: a mistyped address
    // ("sftp://sftp://u:p@host") carries it outside the place a URL gives it.
    std::string shown = address;
    for (size_t at = shown.find('@'); at != std::string::npos; at = shown.find('@', at + 1)) {
        const size_t slash = shown.rfind('/', at);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        const size_t colon = shown.find(':', start);
        // No colon between the slash and the "@" means a user name without a password: nothing to
        // take out.
        if (colon == std::string::npos || colon > at) continue;
        shown.erase(colon, at - colon);
        at = colon;
    }
    return shown;
}

// Runs in a fixed order: trim, refuse what cannot be an address, complete the scheme from the
// form's kind, move credentials out, then store. All changes are made on a copy that replaces
// `entry` only on success.
bool EnterAddress(SNetInfo& entry, uint32_t form_kind, const std::string& typed,
                  std::string& error) {
    std::string text = songedit::Trim(typed);
    if (text.size() > kMaxAddressLength) {
        error = "an address of " + std::to_string(text.size()) + " characters is too long (" +
                std::to_string(kMaxAddressLength) + " at most)";
        return false;
    }
    // The unsigned type matters: where char is signed, the bytes of a UTF-8 letter are negative
    // and would count as control characters below 0x20.
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F) {
            error = "an address holds no line break or control character";
            return false;
        }
    // Credentials are written to this copy before the later tests run, so a refusal there leaves
    // the entry's own login and password alone.
    SNetInfo next = entry;
    if (text.empty()) {
        // Nothing typed: the entry names no host; the next edit opens empty.
        util::SetNetEntryAddress(next, "?");
        entry = next;
        return true;
    }
    switch (fs::ClassifyUrl(text.c_str())) {
        case fs::kSourceLocal:
        case fs::kSourceNone: {
            text = FormStripLeading(text, '\\');
            if (form_kind == kKindFtp && !oxa::strings::starts_with_nocase(text, "ftp://") &&
                !oxa::strings::starts_with_nocase(text, "ftps://"))
                text = "ftp://" + text;
            else if (form_kind == kKindSftp && !oxa::strings::starts_with_nocase(text, "sftp://"))
                text = "sftp://" + text;
            else if (form_kind == kKindHttp && !oxa::strings::starts_with_nocase(text, "http://") &&
                     !oxa::strings::starts_with_nocase(text, "https://"))
                text = "http://" + text;
            break;
        }
        case fs::kSourceSmb:
            text = FormStripLeading(text.substr(6), '/');
            for (char& c : text)
                if (c == '/') c = '\\';
            text = FormStripLeading(text, '\\');
            break;
        default:
            break;
    }
    if (const size_t scheme = text.find("://"); scheme != std::string::npos) {
        if (text.find("://", scheme + 3) != std::string::npos) {
            error = "an address names one scheme";
            return false;
        }
        text = BracketIpv6Host(TakeCredentials(text, next));
        size_t begin = 0, end = 0;
        if (FormAuthorityOf(text, begin, end) && text.find('%', begin) < end) {
            // A zone names an interface of this device, not of the server:
            // the entry would serve another link after a restart.
            error = "an address with an interface zone (%) is not stored";
            return false;
        }
        // Measured a second time because an added scheme or the IPv6 brackets can push a text that
        // was just short enough over the limit.
        if (text.size() > kMaxAddressLength) {
            error = "the address is too long";
            return false;
        }
        util::SetNetEntryAddress(next, text);
    } else {
        // Without a scheme there is no host range to search, so a "%" anywhere in the text, the
        // share included, refuses it.
        if (text.find('%') != std::string::npos) {
            error = "an address with an interface zone (%) is not stored";
            return false;
        }
        // "smb://" alone names no host, as an empty text.
        StoreSmbAddress(next, text.empty() ? std::string("?") : text);
    }
    entry = next;
    return true;
}

// Only the FTP, SFTP and WebDAV forms are checked; any other kind may be saved with whatever
// address it holds.
bool MaySave(const SNetInfo& entry, uint32_t form_kind, std::string& error) {
    if (!FormIsServerKind(form_kind)) return true;
    const uint32_t kind = FormKindOfAddress(entry.address);
    if (kind != form_kind) {
        error =
            "\"" + ShownAddress(entry.address) + "\" is no " + FormKindName(form_kind) + " address";
        return false;
    }
    util::SNetUrl url;
    if (!util::SplitNetUrl(entry.address, url) || url.host.empty() || url.host == "?" ||
        url.host == "[]") {
        error = "\"" + ShownAddress(entry.address) + "\" names no server";
        return false;
    }
    return true;
}

}  // namespace netform

// ---- window data -------------------------------------------------------------------

CNetEntryManageDialog::CWindowData::CWindowData(const SNetInfo* entry) {
    // Three ways to open: no entry gives a new SMB one; an entry with id 0 is a template, of which
    // only kind and description are taken over; any other id is an entry being edited.
    if (entry != nullptr) {
        opening = *entry;
        working = *entry;
    }
    if (entry == nullptr || opening.id == 0) {
        working = netform::NewEntry(entry != nullptr ? opening.kind : netform::kKindSmb);
        if (entry != nullptr) working.desc = opening.desc;
        isNew = true;
    }
    // An old row's address may still hold "user:pass@": the credentials go
    // to their fields, so the form shows and saves none in the address.
    if (!isNew && working.address.find('@') != std::string::npos &&
        working.address.find("://") != std::string::npos) {
        std::string login = working.login, password = working.password;
        const std::string address = TakeCredentials(working.address, working);
        if (!login.empty()) working.login = login;
        if (!password.empty()) working.password = password;
        util::SetNetEntryAddress(working, address);
    }
}

// RefreshList has to run before the save: it may clear the working copy's share list, and the
// saved row must be written without those shares.
void CNetEntryManageDialog::CWindowData::OnDone(IDialogWindow* dialog) {
    if (auto* form = dynamic_cast<CNetEntryManageDialog*>(dialog)) form->RefreshList(false);
    CDb* db = ListsHost().LibraryDatabase();
    if (db == nullptr) {
        LogNetForm(oxalcp::level_error, "network entry not saved: no library database");
        return;
    }
    // The old row is named by the opening copy, since an edited address gives the entry another id
    // and saving would leave the old row beside the new one. The delete comes first: when nothing
    // in the id changed, the other order would remove the row just saved. An empty opening address
    // means there was no row.
    if (!opening.address.empty()) db->DeleteNetworkEntry(opening);
    db->SaveNetworkEntry(working);
    LogNetForm(oxalcp::level_information,
               "network entry saved: " + netform::ShownAddress(working.address));
}

// ---- the dialog ------------------------------------------------------------------

const char* CNetEntryManageDialog::ListWindowOf(uint32_t kind) {
    return SourceRowOfKind(kind).setupWindow;
}

// Existing window data takes precedence and `params` is then ignored. Otherwise the entry in
// `params` is opened, and a null `params` or null entry gives the form for a new SMB entry.
IDialogWindow* CNetEntryManageDialog::Construct(IGUIWindowData* data, const void* params) {
    if (data != nullptr) return CreateFromWindowData(data);
    const auto* p = static_cast<const NetEntryManageDialog::SParams*>(params);
    const auto* entry = p != nullptr ? static_cast<const SNetInfo*>(p->entry) : nullptr;
    return DialogOverNewData<CNetEntryManageDialog, CWindowData>(entry);
}

void CNetEntryManageDialog::ShowTitle() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    std::string title = netform::ShownAddress(d->working.address);
    // An SMB host is shown as a network path, "nas" as "\\nas"; leading backslashes are taken off
    // first so that they are not doubled.
    if (title.find("://") == std::string::npos) title = "\\\\" + FormStripLeading(title, '\\');
    util::SetDialogTitle(this, title.c_str(), title.size());
}

bool CNetEntryManageDialog::CreateWindow() {
    if (Data() == nullptr) return false;
    SButtonDesc buttons[2];
    buttons[0].type = kButtonCancel;
    buttons[1].type = kButtonDone;
    // Done has its own handler so that TryDone can refuse and keep the form open.
    buttons[1].onPress = &OnDoneButton;
    SButtonBar bar = {2, buttons};
    if (!InitWindow(kWindowId, nullptr, &bar, &CreateFromWindowData) || !IsOpen()) return false;
    CreateTitleBar();
    ShowTitle();
    return true;
}

// With `plain` the label is shown as it is, otherwise it is a key for the localised text. The row
// is recorded only once its entry exists, so rows_ and controls_ stay in step and hold no null
// entry.
bool CNetEntryManageDialog::AddEditRow(const char* label, const std::string& description,
                                       bool plain, ERow row) {
    const std::string name = plain ? std::string(label) : LocalizedUtf8(label);
    ListEntry* entry =
        AddButtonEntry("button_edit", name.c_str(), description.c_str(), &OnRowButton,
                       new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
    if (entry == nullptr) return false;
    rows_.push_back(row);
    controls_.push_back({entry->control, row});
    return true;
}

bool CNetEntryManageDialog::AddSwitchRow(const char* name, const std::string& description, bool on,
                                         ERow row) {
    ListEntry* entry = AddListEntry(name, description.empty() ? nullptr : description.c_str(),
                                    nullptr, &OnRowSwitch);
    if (entry == nullptr) return false;
    // The initial state is set on the control directly; a control of another type simply keeps the
    // state it was made with.
    if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(entry->control)) sw->SetValue(on ? 1 : 0, 0);
    rows_.push_back(row);
    controls_.push_back({entry->control, row});
    return true;
}

bool CNetEntryManageDialog::Build() {
    int32_t top = 0;
    ListView* view = EmptiedListView(top);
    if (view == nullptr) return false;
    CWindowData* d = Data();
    // The emptied list no longer holds the old controls, so their pointers must go before new rows
    // are added: a handler compares addresses, and a stale one could match a new control and lead
    // to the wrong row.
    rows_.clear();
    controls_.clear();
    // Taken from the opening copy, so a typed address of another protocol does not change the
    // rows. A new entry without a kind counts as SMB; Press, Switched and the method rows below
    // rely on the rows made from this value.
    const uint32_t kind = d->opening.kind == 0 && d->isNew ? netform::kKindSmb : d->opening.kind;
    std::string address_desc = LocalizedUtf8("DLG_NETEMNG__ADDRESS_DESC");
    if (const char* scheme = FormSchemeOfKind(kind)) {
        const std::string s = scheme;
        // The kind's name stands out as a heading over its examples, which
        // keep the secondary text's colour.
        address_desc += "\n" + ThemeColourTag(ui::EThemeColour::CommonD) + "\n" +
                        FormKindName(kind) + ":\n" + ThemeColourTag(ui::EThemeColour::Label1);
        address_desc += "Domain: " + s + kExampleDomain + "\n";
        address_desc += "Domain: " + s + kExampleDomain + ":PORT\n";
        address_desc += "IPv4: " + s + "x.x.x.x\nIPv4: " + s + "x.x.x.x:PORT\n";
        // The IPv6 example with a port is the one with brackets, because BracketIpv6Host takes an
        // unbracketed port for part of the address.
        address_desc += "IPv6: " + s + "x:x:x:x:x:x:x:x\nIPv6: " + s + "[x:x:x:x:x:x:x:x]:PORT";
    }
    const std::string password_desc = LocalizedUtf8("DLG_NETEMNG__PASSWORD_DESC");
    if (!AddEditRow("LBL__ADDRESS", address_desc, false, ERow::kAddress) ||
        !AddEditRow("LBL__DESCRIBE", LocalizedUtf8("LBL__DESCRIBE_DESC"), false, ERow::kDescribe) ||
        !AddEditRow("LBL__LOGIN", LocalizedUtf8("DLG_NETEMNG__LOGIN_DESC"), false, ERow::kLogin) ||
        !AddEditRow("LBL__PASSWORD", password_desc, false, ERow::kPassword))
        return false;
    if (kind == netform::kKindSftp &&
        (!AddEditRow("LBL__PUBLIC_KEY", "SSH (key file contents)", false, ERow::kPublicKey) ||
         !AddEditRow("LBL__PRIVATE_KEY", "SSH (key file contents)", false, ERow::kPrivateKey)))
        return false;
    if (kind == netform::kKindNone || kind == netform::kKindSmb) {
        // Each method row says what it does, not what the password row says.
        const char* auth = d->working.auth;
        if (!AddSwitchRow(kNetAuthNames[0], LocalizedUtf8("DLG_NETEMNG__LMNTLM_DESC"),
                          auth == kNetAuthMethods[0], ERow::kLmNtlm) ||
            !AddSwitchRow(kNetAuthNames[1], LocalizedUtf8("DLG_NETEMNG__NTLM_DESC"),
                          auth == kNetAuthMethods[1], ERow::kNtlm) ||
            !AddSwitchRow(kNetAuthNames[2], LocalizedUtf8("DLG_NETEMNG__NTLM2_DESC"),
                          auth == kNetAuthMethods[2], ERow::kNtlm2))
            return false;
    }
    if (kind == netform::kKindFtp &&
        !AddSwitchRow(kNetAuthNames[5], std::string(),
                      oxa::strings::equals_nocase(d->working.auth, "SSL/TLS"), ERow::kTls))
        return false;
    // Delete is offered only for an entry the store of known entries lists. An id alone is not
    // enough, since an entry can be opened with one and not be in that store.
    bool saved = false;
    if (!d->isNew) {
        for (const SNetInfo& known : util::KnownNetEntries())
            saved = saved || known.id == d->working.id;
    }
    if (saved) {
        const std::string name = LocalizedUtf8("LBL__DELETE");
        ListEntry* entry = AddButtonEntry(
            "button_cancel", name.c_str(), LocalizedUtf8("LBL__DELETE_DESC").c_str(), &OnRowButton,
            new UserDataPtr(static_cast<IDialogWindow*>(this)), nullptr, nullptr);
        if (entry == nullptr) return false;
        rows_.push_back(ERow::kDelete);
        controls_.push_back({entry->control, ERow::kDelete});
    }
    // Puts the list back at the position EmptiedListView reported, which needs the rows to be
    // there again.
    view->SetTopIndex(top, false);
    return true;
}

void CNetEntryManageDialog::Press(ERow row) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    if (row == ERow::kDelete) {
        Delete();
        return;
    }
    std::string text;
    int32_t mode = kFormPlainKeyboard;
    bool masked = false;
    switch (row) {
        case ERow::kAddress:
            // "?" stands for an emptied address and is not something the user typed, so the field
            // opens empty.
            text = d->working.address == "?" ? std::string() : d->working.address;
            mode = kFormWebKeyboard;
            break;
        case ERow::kDescribe:
            text = d->working.desc;
            break;
        case ERow::kLogin:
            text = d->working.login;
            break;
        case ERow::kPassword:
            text = d->working.password;
            mode = kFormPasswordKeyboard;
            masked = true;
            break;
        case ERow::kPublicKey:
            // The key rows edit the key text itself, masked like the password but with the plain
            // keyboard.
            text = d->working.sshPublicKey;
            masked = true;
            break;
        case ERow::kPrivateKey:
            text = d->working.sshPrivateKey;
            masked = true;
            break;
        default:
            return;
    }
    if (DialogHost().IsUISuspended()) return;
    const std::u16string units = util::ToUtf16(text);
    // The answer finds this dialog again by its window id: the entry may
    // outlive it.
    IDialogWindow* entry = OpenLabelEntry(*this, units.c_str(), mode, &OnTextDone);
    if (entry == nullptr) return;
    if (auto* field = dynamic_cast<ui::EditTextFieldDialog*>(entry)) field->SetMasked(masked);
    // Recorded only after the entry has opened, so a failed opening does not change which row is
    // being edited. The text comes back later, when the tapped control is no longer at hand.
    editing_ = row;
    editingText_ = true;
}

void CNetEntryManageDialog::Switched(ERow row, bool on) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    switch (row) {
        case ERow::kLmNtlm:
        case ERow::kNtlm:
        case ERow::kNtlm2: {
            const size_t index = row == ERow::kLmNtlm ? 0 : row == ERow::kNtlm ? 1 : 2;
            // Turning the one that is on off leaves all three off: plain text.
            d->working.auth = on ? kNetAuthMethods[index] : kNetAuthMethods[4];
            // The entry holds one method, so the two other switches are set off here to match it.
            // The touched switch is passed over, as it already shows its new state.
            for (const auto& [control, r] : controls_) {
                if (r != ERow::kLmNtlm && r != ERow::kNtlm && r != ERow::kNtlm2) continue;
                if (r == row) continue;
                if (auto* sw = dynamic_cast<ovix::gfx::IGUIItem*>(control)) sw->SetValue(0, 0);
            }
            break;
        }
        case ERow::kTls:
            // Off stores null here, unlike the SMB methods, whose off state is a table entry:
            // `auth` of an FTP entry can be null.
            d->working.auth = on ? kNetAuthMethods[5] : nullptr;
            break;
        default:
            break;
    }
}

void CNetEntryManageDialog::TextEntered(ERow row, const std::string& typed) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const std::string text = songedit::Trim(typed);
    switch (row) {
        case ERow::kAddress: {
            std::string error;
            const uint32_t kind =
                d->opening.kind == 0 && d->isNew ? netform::kKindSmb : d->opening.kind;
            // The untrimmed text is passed on because EnterAddress trims for itself. On success
            // the title follows the new address at once, while the database is not touched before
            // Done.
            if (!netform::EnterAddress(d->working, kind, typed, error)) {
                LogNetForm(oxalcp::level_warning, "network entry address refused: " + error);
                // The form keeps the address it had: said over it, as the
                // title alone would not show that the typed one went.
                ExplainDialog::Show("NET_ADDRESS", nullptr);
                return;
            }
            ShowTitle();
            LogNetForm(oxalcp::level_information,
                       "network entry address: " + netform::ShownAddress(d->working.address));
            break;
        }
        case ERow::kDescribe:
            d->working.desc = text;
            break;
        case ERow::kLogin:
            util::SetNetEntryLogin(d->working, text);
            break;
        case ERow::kPassword:
            util::SetNetEntryPassword(d->working, text);
            break;
        case ERow::kPublicKey:
            util::SetNetEntrySshPublicKey(d->working, text);
            break;
        case ERow::kPrivateKey:
            util::SetNetEntrySshPrivateKey(d->working, text);
            break;
        default:
            break;
    }
}

void CNetEntryManageDialog::RefreshList(bool removed) {
    CWindowData* d = Data();
    if (d == nullptr) return;
    const uint32_t kind = d->opening.kind;
    // A server chooser is rebuilt as a whole, so it needs no word on which entry changed; the LAN
    // view below is told of the single entry.
    if (kind == netform::kKindFtp || kind == netform::kKindSftp || kind == netform::kKindHttp) {
        if (IDialogWindow* list = FindOpenDialog(ListWindowOf(kind))) list->Rebuild();
        DialogHost().OnUserActivity();
        return;
    }
    // The cast gives null both when the LAN view is not open and when the window is of another
    // type; there is then nothing to refresh.
    auto* lan = dynamic_cast<ui::INetManageDialog*>(FindOpenDialog(ListWindowOf(kind)));
    if (lan == nullptr) return;
    if (removed) {
        // The host stays in the view as found, without what the account
        // gave it.
        SNetInfo gone = d->isNew ? d->working : d->opening;
        gone.auth = kNetAuthDefault;
        gone.login.clear();
        gone.password.clear();
        gone.sshPrivateKey.clear();
        gone.sshPublicKey.clear();
        gone.connTexts.clear();
        lan->RemoveEntry(gone);
        return;
    }
    // Shares listed with other credentials may not be this login's: they
    // are listed again on the next open.
    const bool credentials_changed = d->working.auth != d->opening.auth ||
                                     d->working.login != d->opening.login ||
                                     d->working.password != d->opening.password ||
                                     d->working.sshPrivateKey != d->opening.sshPrivateKey ||
                                     d->working.sshPublicKey != d->opening.sshPublicKey;
    // Compared with the opening copy, so this holds only for an entry that existed before; a new
    // one keeps the shares it was given. The list is cleared in `working` itself, which OnDone
    // saves afterwards.
    if (!d->isNew && credentials_changed && !d->working.connTexts.empty())
        d->working.connTexts.clear();
    lan->UpdateEntry(d->working, d->isNew ? nullptr : &d->opening);
}

void CNetEntryManageDialog::Delete() {
    CWindowData* d = Data();
    if (d == nullptr) return;
    // The saved row is the opening copy's: an address edited before the
    // delete names no row.
    const SNetInfo& saved = d->isNew ? d->working : d->opening;
    // The row goes before RefreshList, or a rebuilt chooser could list the deleted entry again.
    // Without a database the list is still refreshed and the form still closes.
    if (CDb* db = ListsHost().LibraryDatabase()) db->DeleteNetworkEntry(saved);
    RefreshList(true);
    LogNetForm(oxalcp::level_information,
               "network entry deleted: " + netform::ShownAddress(saved.address));
    // `saved` refers into the window data, so everything that reads it, the log line included,
    // stands before the close.
    Close(true);
    DialogHost().HapticFeedback();
}

bool CNetEntryManageDialog::TryDone() {
    CWindowData* d = Data();
    if (d == nullptr) return false;
    const uint32_t kind = d->opening.kind == 0 && d->isNew ? netform::kKindSmb : d->opening.kind;
    std::string error;
    if (!netform::MaySave(d->working, kind, error)) {
        LogNetForm(oxalcp::level_warning, "network entry not saved: " + error);
        // The form stays open: said over it, as without a word a refused
        // Done looks taken.
        ExplainDialog::Show("NET_ENTRY", nullptr);
        return false;
    }
    // OnDone reads this dialog and its window data, so it must finish before Close.
    d->OnDone(this);
    Close(true);
    return true;
}

void CNetEntryManageDialog::OnDoneButton(int32_t, ovix::gfx::IRenderable* button) {
    // Released before the dialog is looked up, so the button does not stay pressed when none is
    // found.
    dialogs::ReleasePressed(button);
    auto* dialog = IDialogWindow::FromObjectAs<CNetEntryManageDialog>(button);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    dialog->TryDone();
}

void CNetEntryManageDialog::OnRowButton(int32_t, ovix::gfx::IRenderable* button) {
    dialogs::ReleasePressed(button);
    auto* dialog = IDialogWindow::FromObjectAs<CNetEntryManageDialog>(button);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    // The row is found by the control's address. The loop must end right after Press: the Delete
    // row closes the dialog, and controls_ belongs to it.
    for (const auto& [control, row] : dialog->controls_)
        if (control == button) {
            dialog->Press(row);
            return;
        }
}

void CNetEntryManageDialog::OnRowSwitch(int32_t state, ovix::gfx::IRenderable* control) {
    auto* dialog = IDialogWindow::FromObjectAs<CNetEntryManageDialog>(control);
    if (dialog == nullptr) return;
    DialogHost().HapticFeedback();
    // Same lookup as for the buttons. Any state other than 0 counts as on.
    for (const auto& [item, row] : dialog->controls_)
        if (item == control) {
            dialog->Switched(row, state != 0);
            return;
        }
}

}  // namespace ovix::mp
