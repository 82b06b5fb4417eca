#pragma once
// What a web component tells its one observer about the request it sent.
// Every call comes from the component's Update (or from a send it refused),
// on the game thread.
class KestrelObserver {
public:
    virtual ~KestrelObserver() = default;
    // The transport failed, the reply was empty or it was not a reply
    // envelope of the request that was sent.
    virtual void OnNetworkError() = 0;
    // The request ran longer than the component's time limit.
    virtual void OnRequestTimeout(int functionId) = 0;
    // The server answered "s". rest is the text after the "s" token (it may
    // be empty, or null when the component answered from its own cache);
    // valid until the component's next send.
    virtual void OnRequestSuccess(int functionId, char* rest, int restLength) = 0;
    // The server answered "e" with the code, or the component refused the
    // request before sending (KestrelWebComponent::E_*).
    virtual void OnRequestFailure(int functionId, int errorCode) = 0;
    virtual void OnDownloadError(int) {}
};
