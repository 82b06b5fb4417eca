#pragma once

// What the transport needs of the session manager that owns it. Main
// thread; the transport may be in any of its own calls when these come.
class ICommsServices {
public:
    virtual ~ICommsServices() {}

    // The device is to leave the session (forced: no reconnect attempt).
    // The session manager removes its slot (Comms::RemoveDevice) or keeps it
    // for a reconnect.
    virtual void MP_RemovePlayer(int device, bool forced) = 0;
    // The room's player limit, host included.
    virtual int MP_GetMaxNbPlayers() const = 0;
    // True while the level loads: the ping round then sends nothing.
    virtual bool MP_IsGameStateLoading() const = 0;
    // After a ping round, for each device it covered.
    virtual void MP_ServerSendPings(int device) = 0;
    // The saved profile's login name, empty when there is none.
    virtual const char* MP_GetProfileLoginName() const = 0;
};
