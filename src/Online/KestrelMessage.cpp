/*
 * Builds one '|'-separated request for a user-to-user message and sends it with GET, or reports a
 * refusal to the observer and returns 0 without sending.
 */
#include "Online/KestrelMessage.h"

#include "Online/KestrelApi.h"

#include <string>

KestrelMessage::KestrelMessage() {
    LoadConfig();
    CreateHttp(m_scriptVersion.c_str());
}

int KestrelMessage::SendOnlineMessage(const char* recipient, int type, const char* title, const char* body,
                                      bool byNumber) {
    const bool invitation = type == TYPE_INVITATION;
    const std::string heading = invitation || !title ? "" : title;
    const std::string text = invitation || !body ? "" : body;
    // The null recipient test must come first, since std::string is built from it next. An
    // invitation's own title and body are already blanked here, so neither can cause a refusal.
    const bool refused = !recipient || (!invitation && (!title || !body || !*body || type == 1)) ||
                         std::string(recipient).find('|') != std::string::npos ||
                         heading.find('|') != std::string::npos || text.find('|') != std::string::npos;
    if (refused) {
        if (m_observer)
            m_observer->OnRequestFailure(77, E_BAD_ARGUMENT);
        return 0;
    }
    // An invitation from user 9 in game 7 to number 42 gives "f|77|i|7|u|9|t|8|l||o||un|42|".
    const std::string request = "f|77|i|" + std::to_string(m_gameId) + "|u|" + m_userId + "|t|" +
                                std::to_string(type) + "|l|" + heading + "|o|" + text + (byNumber ? "|un|" : "|n|") +
                                recipient + "|";
    KS_DEBUG_OUT("[SendOnlineMessage] %s\n", Redact(request.c_str()).c_str());
    return SendByGet(request.c_str());
}
