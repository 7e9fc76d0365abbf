#pragma once
// The service channel's stores of one session: the maker's messages, the list of questions and
// answers and the questions to the maker, all of one product over the session's main connection.
// The session record owns them (TOrvelaSession::ServiceStores, opened by the start-up sequence
// when it prepares the database, freed by EndSession with the rest); the messages and question
// windows and the notifiers borrow them through their settings and never open stores of their
// own, so every part of the channel reads and writes through the same objects (the question
// store's cached database identifier included).
//
// Opening touches no table: the schema modules of the three stores run with the program's other
// modules when the database is prepared. Main thread only, as the stores.

#include "uAppFaqRepository.h"
#include "uAppMessageRepository.h"
#include "uAppQuestionRepository.h"

#include <QString>
#include <memory>

struct TOrvelaServiceStores
{
    // Raises what the stores' constructors raise (no connection, another provider, no product).
    TOrvelaServiceStores(TDbConnection* AConnection, const QString& AProduct);

    TDbConnection& Connection() const { return Messages.Connection(); }

    TAppMessageRepository Messages;
    TAppFaqRepository Faq;
    TAppQuestionRepository Questions;
};

using TOrvelaServiceStoresPtr = std::unique_ptr<TOrvelaServiceStores>;

// The stores over the connection for the session record; empty without a connection, when it is
// not connected or of a provider the stores do not serve (SQL Server and SQLite), as the channel
// then has no place for its data. Raises EArgumentException for a blank product.
TOrvelaServiceStoresPtr OpenServiceStores(TDbConnection* AConnection, const QString& AProduct);
