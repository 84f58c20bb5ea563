// The numbers by which the main dialog's logic and its faces name the
// dialogs, their controls and the window commands: those of templates 102
// and 100 (res/dialog102.tsv, res/dialog100.tsv).
#pragma once

#include <array>

namespace dialog {

struct MainDialogIds {
    static constexpr int kTemplateId = 102;
    static constexpr int kAboutTemplateId = 100;
    static constexpr int kIconId = 128;

    // The controls of template 102.
    enum ControlId : int {
        IdClose = 1,           // carries the dialog's OK identifier
        IdCopyToClipboard = 2, // carries the cancel identifier: Esc
        IdFileName = 1000,
        IdRunSql = 1002,
        IdAccess = 1003, // the radio group "Select database", 1003 to 1005
        IdDsn = 1004,
        IdSqlServer = 1005,
        IdAccessDbName = 1006,
        IdBrowseScript = 1007,
        IdBrowseAccessDb = 1008,
        IdServerName = 1012,
        IdDatabaseName = 1013,
        IdAuthType = 1014,
        IdUsername = 1015,
        IdPassword = 1016,
        IdStatus = 1017,
        IdLog = 1029,
        IdDsnBox = 1030,
    };
    // Every id above, in the same order: each face checks at construction
    // that its template holds them all, and the build checks this list
    // against the enumeration when it writes the ids out for the Wine tests.
    static constexpr std::array<int, 18> kControlIds = {
        IdClose,        IdCopyToClipboard,
        IdFileName,     IdRunSql,
        IdAccess,       IdDsn,
        IdSqlServer,    IdAccessDbName,
        IdBrowseScript, IdBrowseAccessDb,
        IdServerName,   IdDatabaseName,
        IdAuthType,     IdUsername,
        IdPassword,     IdStatus,
        IdLog,          IdDsnBox,
    };

    // The dialog's result when "Close" ends it.
    static constexpr int kIdOk = 1;

    // Window commands of the system menu: the About item, and Close.
    static constexpr unsigned kIdmAboutBox = 0x0010;
    static constexpr unsigned kScClose = 0xF060;
};

} // namespace dialog
