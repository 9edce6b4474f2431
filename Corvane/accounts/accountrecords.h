#pragma once
// The operation-log rows of logins and logouts: "<name>" followed by the
// translated "logged in" or "logged out" text, type "info", for every account
// that is not the empty one ("_admin" written as "admin"). The main window
// writes one for each login and logout signal of the account manager.

#include <QString>

void recordAccountChange(const QString& accountName, int accountType, bool login);
