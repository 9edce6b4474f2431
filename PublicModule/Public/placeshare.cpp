#include "placeshare.h"

#include <QtGlobal>

int placeShare(const QHash<QString, int>& placesPerAddress, const QString& address, int places, int least, int most)
{
    const int addresses = placesPerAddress.size() + (placesPerAddress.contains(address) ? 0 : 1);
    return qBound(least, places / addresses, most);
}
