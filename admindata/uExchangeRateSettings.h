#pragma once
// Whether the missing exchange rates of the current year are looked for in the background after
// sign-in (program parameter "kursy_sprawdzanie_w_tle"; off when absent), for every workstation.

class TProgramParameters;

// False without a store. Database errors raise.
bool LoadRatesBackgroundCheck(TProgramParameters* AParameters);
void SaveRatesBackgroundCheck(TProgramParameters* AParameters, bool AValue);
