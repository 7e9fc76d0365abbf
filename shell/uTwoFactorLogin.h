#pragma once
// The second stage of the sign-in: after the login window accepted a password or a remembered
// login, it decides whether this computer needs a code, asks for it, opens the set-up when an
// administrator requires two-factor sign-in the user has not switched on yet, and trusts this
// computer for 30 days after a good code. It runs as the login window's veto in front of the
// one-session-per-user check, so the code is asked before the session is taken.

#include "access/uUser.h"

#include <QString>

class TDbConnection;
class TfrmLogin;

// The stage for an accepted user; false refuses the sign-in with AMessage. AVerified: the user
// proved the second factor in this sign-in (a code, or the set-up just done).
bool CheckTwoFactorLogin(TDbConnection* AConnection, const TUser& AUser, QString& AMessage, bool& AVerified);

class TTwoFactorLogin
{
public:
    // Puts the stage in front of the window's veto, and keeps this computer trusted after the
    // password change of a user who has just given a code. Nothing without a window or connection.
    static void Configure(TfrmLogin* AForm, TDbConnection* AConnection);

    TTwoFactorLogin() = delete;
};
