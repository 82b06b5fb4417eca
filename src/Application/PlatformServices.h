#pragma once

#include <string>

// Small platform queries and actions that the rest of the game calls.

// The network is available, as the platform's network status reports it.
bool IsNetworkEnable();
// Opens a web address in the browser; null does nothing. Only http and https
// addresses are opened.
void openBrowser(const char* url);
// Opens the online service's portal page at url for the given interface
// language (0 to 8; any other index opens it in English).
void openVelune(const char* url, int languageIndex);
// The portal address openVelune opens: "<url>?lg=<code>&QTI=<game id>", the
// query values percent-encoded.
std::string GetVeluneAddress(const char* url, int languageIndex);
// Milliseconds since the whole second of the first call (below 1000 then).
int S_GetTime();

int GetPlatform();
float GetDeviceScaleFactor();
bool IsGameKitAvailable();
// Nothing to do on this platform.
void EnableAccelerometer(int scheme);
void SetStatusBarOrientation(int orientation);
void ActivateStatusBar(bool on);
