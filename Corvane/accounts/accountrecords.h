#pragma once
// The operation-log rows of logins and logouts: "<name>" followed by the
// translated "logged in" or "logged out" text, type "info", for every account
// that is not the empty one ("_admin" written as "admin").

#include <QString>

class AccountManager;

// Connects the account manager's login and logout signals to the operation
// log. Connects once however often it is called; whoever owns the rows (the
// main window, or start-up until it exists) calls it.
void connectLoginRecords(AccountManager* manager);

// The row texts, for the signals' account name.
QString loginRecordText(const QString& accountName);
QString logoutRecordText(const QString& accountName);
