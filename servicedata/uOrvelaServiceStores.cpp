/*
 * Builds the message, question-and-answer and question stores over one connection and product,
 * after the connection passes the checks below.
 */
#include "uOrvelaServiceStores.h"

#include "foundation/uDbConnection.h"

TOrvelaServiceStores::TOrvelaServiceStores(TDbConnection* AConnection, const QString& AProduct)
    : Messages(AConnection, AProduct), Faq(AConnection, AProduct), Questions(AConnection, AProduct)
{
}

TOrvelaServiceStoresPtr OpenServiceStores(TDbConnection* AConnection, const QString& AProduct)
{
    // The null test stands first because the later ones dereference the pointer.
    if (!AConnection || !AConnection->IsConnected() || !IsSupportedConnection(*AConnection))
        return nullptr;
    return std::make_unique<TOrvelaServiceStores>(AConnection, AProduct);
}
