#include "ui/dialogs/dialog_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "ovixgfx/gui_item.h"
#include "ovixgfx/label.h"
#include "ovixgfx/material.h"
#include "ui/dialogs/dialog_gfx.h"
#include "ui/dialogs/list_view_dialog.h"
#include "uikit/theme_store.h"
#include "util/player_context.h"
#include "util/text.h"

namespace ovix::mp::util {

int32_t RoundToInt32(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

int FormatBounded(char* buffer, size_t size, const char* format, va_list args) {
    buffer[0] = '\0';
    if (format == nullptr) return 0;
    const int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}

int FormatShort(char (&buffer)[16], const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatBounded(buffer, sizeof buffer, format, args);
    va_end(args);
    return n;
}

char* FormatBuffer64(char (&buffer)[64], const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatBounded(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void SetDialogTitle(IListViewDialog* dialog, const char* title, std::size_t length) {
    if (dialog == nullptr || title == nullptr) return;
    const std::size_t n = length != 0 ? length : std::strlen(title);
    oxa::strings::fstring<unsigned short> text;
    if (n != 0 && !text.assign_utf8(title, n)) text.assign(nullptr, 0);
    MakeUpperWide(text);
    dialog->TitleText() = std::move(text);
    ovix::gfx::IGUITextLabel* label = dialog->GetTitleLabel();
    if (label == nullptr) return;
    // Fitted to the bar as the dialog's layout fits it: a name given later
    // (a rename) comes with no layout of its own.
    const oxa::strings::fstring<unsigned short>& shown = dialog->TitleText();
    label->SetText(shown.data, shown.length(),
                   static_cast<uint32_t>(std::max(dialog->GetTitleWidth(), 0)));
    dialog->LayoutTitle(CurrentDialogLayout().mode);
}

void FillFtpServerEntry(ListView::ListEntry* entry, uint32_t source_id) {
    if (entry == nullptr) return;
    IFtpServer& server = FtpServer();
    const std::optional<uint32_t> current = server.GetCurrentSourceId();
    const bool is_current = current.has_value() && *current == source_id;
    const uint32_t clients = is_current ? server.GetClientCount() : 0;

    std::string title = "FTP";
    if (clients != 0) {
        char count[16];
        FormatShort(count, ": %u", clients);
        title += count;
    }
    if (ovix::gfx::IGUITextLabel* label = entry->firstLabel) {
        label->SetTextA(title.c_str(), static_cast<uint32_t>(title.size()), 0);
        if (clients != 0) {
            // Green while someone is connected.
            dialogs::TintRgb(label, 0x00FF00);
        } else {
            dialogs::TintRgb(label, Texts().GetThemeTextColour());
        }
    }

    // The password is shown as the server keeps it: the user types it into an
    // FTP client. It goes only to the row, never to a log.
    // While the server does not run the source its address reads as all
    // zeros; without a chosen source there is no login to show.
    const std::string address = is_current ? server.GetBoundAddress() : std::string("0.0.0.0");
    const int32_t port = is_current ? server.GetBoundPort() : 0;
    const std::string login = source_id != 0 ? server.GetLogin(source_id) : "-/-";
    const std::string password = source_id != 0 ? server.GetPassword(source_id) : "-/-";
    std::string description = Texts().GetLocalizedText("LBL__ADDRESS");
    description += ": ftp://" + address + ":" + std::to_string(port);
    description += "\n" + Texts().GetLocalizedText("LBL__LOGIN") + ": " + login;
    description += "\n" + Texts().GetLocalizedText("LBL__PASSWORD") + ": " + password;
    // The server speaks plain FTP only (no TLS): the user is told that the
    // password and the files cross the network readable by anyone on it.
    description += "\n" + Texts().GetLocalizedText("LBL__FTP_PLAIN");
    if (entry->description != nullptr)
        entry->description->SetTextA(description.c_str(),
                                     static_cast<uint32_t>(description.size()));

    if (entry->control != nullptr) entry->control->SetValue(is_current ? 1 : 0, 0);
}

}  // namespace ovix::mp::util
