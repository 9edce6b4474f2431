#pragma once
// The places one client address may hold on a server whose places are all
// taken: the places divided among the addresses holding any, the newcomer's
// own counted, at least `least` and at most `most`. An address below its
// share may take a place from one above it. Shared by the Modbus server and
// the HTTP API, so that on neither port can one address keep another out.

#include <QHash>
#include <QString>

int placeShare(const QHash<QString, int>& placesPerAddress, const QString& address, int places, int least, int most);
