// A second program over this machine's saved settings, for the tests that
// show what one process saves another reads: "load" prints the nine settings
// one per line, "save PASSWORD" saves a fixed set with that password.
#include "machinestore/MachineServices.h"
#include "settings/SavedSettings.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    auto [store, protector] = machinestore::CreateMachineServices();
    settings::SavedSettings s;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "load") {
        settings::LoadSettings(*store, *protector, s);
        std::printf("FileName=%s\nUsername=%s\nPassword=%s\nAuthType=%d\nServerName=%s\n"
                    "DatabaseName=%s\nDsnName=%s\nAccessDbName=%s\nDbType=%d\n",
                    s.FileName.c_str(), s.Username.c_str(), s.Password.c_str(),
                    static_cast<int>(s.AuthType), s.ServerName.c_str(), s.DatabaseName.c_str(),
                    s.DsnName.c_str(), s.AccessDbName.c_str(), static_cast<int>(s.DbType));
        return 0;
    }
    if (mode == "save" && argc > 2) {
        s.FileName = "C:\\scripts\\upgrade.sql";
        s.Username = "sa";
        s.Password = argv[2];
        s.AuthType = 0;
        s.ServerName = "db01";
        s.DatabaseName = "Norvanta";
        s.DsnName = "Norvanta9";
        s.AccessDbName = "C:\\data\\Norvanta.mdb";
        s.DbType = 2;
        settings::SaveSettings(*store, *protector, s);
        return 0;
    }
    std::fprintf(stderr, "usage: nrv_settings_probe load | save PASSWORD\n");
    return 64;
}
