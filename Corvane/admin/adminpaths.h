#pragma once
// Where the device-administration screens find the machine's network files,
// the card script and the version server. The defaults are the device's own;
// a run on a development machine or a test points them elsewhere
// (fromEnvironment: CORVANE_ADMIN_ROOT prefixes the system files,
// CORVANE_VERSION_SERVER replaces the server's base URL), so that nothing
// outside the install folder or a sandbox is ever touched.

#include <QString>

struct AdminPaths
{
    QString wiredCardFile = QStringLiteral("/etc/netplan/netplan_prejson.txt");
    QString wifiCardFile = QStringLiteral("/etc/netplan/wifi_prejson.txt");
    QString cardReportFile = QStringLiteral("/etc/network/pyreport.txt");
    QString netDevFile = QStringLiteral("/proc/net/dev");
    QString sysClassNet = QStringLiteral("/sys/class/net");
    // The network-side configuration and the card script, under the install folder.
    QString netConfigFile = QStringLiteral("./cnt_net/config.json");
    QString cardScript = QStringLiteral("./cnt_net/qelvo20_upnetcard.py");
    // The install folder ("/root/bin-VOV" on the device) is the working
    // directory; backups of it go beside it.
    QString installFolder = QStringLiteral(".");
    QString backupFolder = QStringLiteral("/root");
    // The version server: scheme, host and port; its listing lies under
    // "/monitor/" (versionListingUrl).
    QString versionServer = QStringLiteral("http://127.0.0.1");

    // The version server's listing: the server followed by "/monitor/".
    QString versionListingUrl() const;

    // The paths in force: the defaults, changed by the environment.
    static AdminPaths fromEnvironment();
    // The process-wide paths the dialogs use (fromEnvironment unless set).
    static const AdminPaths& current();
    static void setCurrent(const AdminPaths& paths);
};
