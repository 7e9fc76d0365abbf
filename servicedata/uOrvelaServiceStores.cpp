#include "uOrvelaServiceStores.h"

#include "foundation/uDbConnection.h"

namespace {

void FreeServiceStores(TOrvelaServiceStores* AStores)
{
    delete AStores;
}

} // namespace

TOrvelaServiceStores::TOrvelaServiceStores(TDbConnection* AConnection, const QString& AProduct)
    : Messages(AConnection, AProduct), Faq(AConnection, AProduct), Questions(AConnection, AProduct)
{
}

TOrvelaServiceStoresPtr OpenServiceStores(TDbConnection* AConnection, const QString& AProduct)
{
    if (!AConnection || !AConnection->IsConnected() || !IsSupportedConnection(*AConnection))
        return TOrvelaServiceStoresPtr(nullptr, FreeServiceStores);
    return TOrvelaServiceStoresPtr(new TOrvelaServiceStores(AConnection, AProduct), FreeServiceStores);
}
