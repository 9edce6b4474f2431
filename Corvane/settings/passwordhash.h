#pragma once
// Salted password hashes, shared by the parameter-lock password and the
// accounts: "pbkdf2:<iterations>:<salt hex>:<hash hex>" (PBKDF2-HMAC-SHA256,
// 32-byte key). A stored text that does not have this form is an older
// clear-text password.

#include <QString>

namespace PasswordHash {

// A new salted hash of the clear text.
QString make(const QString& clearText);
// Whether the text has the hash form.
bool isHash(const QString& text);
// Whether the entered text is the stored password: against a hash by
// recomputing it, against an older clear text by comparing digests; both
// comparisons take the same time wherever the texts differ. A hash of
// another iteration count than the one make() writes matches nothing.
bool check(const QString& entered, const QString& stored);

} // namespace PasswordHash
