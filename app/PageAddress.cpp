/*
 * Matches addresses to a site base by prefix; the base must hold no capital A to Z, as only the
 * address is lowered.
 */
#include "app/PageAddress.h"

#include "common/TextHelpers.h"

QString WatchPrefix(const QString &siteBase)
{
    return siteBase + QStringLiteral("/watch?v=");
}

bool IsPageAddress(const QString &address, const QString &siteBase)
{
    if (address.isEmpty() || address == WatchPrefix(siteBase))
        return false;
    return LowerAZ(address.left(siteBase.size())) == siteBase;
}
