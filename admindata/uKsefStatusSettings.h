#pragma once
// Whether the status bar warns that the company's KSeF login (token, certificate) is about to
// end (program parameter "ksef_pasek_ostrzezenie_token"; on when absent), for every workstation.

class TProgramParameters;

// True without a store. Database errors raise.
bool LoadKsefTokenWarning(TProgramParameters* AParameters);
void SaveKsefTokenWarning(TProgramParameters* AParameters, bool AValue);
