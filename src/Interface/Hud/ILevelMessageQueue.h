#pragma once

#include <functional>
#include <string>
#include <vector>

class CFont;

// Short centred notices shown one after another, each for its duration,
// from a ring of ten slots: nine can wait behind the one shown. A full ring
// drops the new notice with a warning and keeps every waiting one. The last
// notice stays current, invisible, until a new one arrives. Main thread.
class ILevelMessageQueue {
public:
    enum { SLOT_COUNT = 10, TEXT_CAPACITY = 1000, TEXT_Y = 200 };
    // The text of a string-table id ("" for none).
    typedef std::function<std::string(int)> TTextSource;

    struct SMessage {
        int textId = 0;
        int duration = 0; // ms
        int width = 0;    // wrapping width in pixels
        CFont* font = nullptr;
    };

    explicit ILevelMessageQueue(TTextSource texts = TTextSource());
    virtual ~ILevelMessageQueue() {}

    // frameMs: the application's frame time.
    virtual void Update(int frameMs);
    virtual void Draw(int screenWidth);
    // False (and a warning) when the ring is full. The text is the id's.
    virtual bool AddMessage(int textId, int duration, int width, const char* unused = nullptr);
    virtual void Reset();
    virtual void NextMessage();

    int GetWritePosition() const { return m_write; }
    int GetCurrentPosition() const { return m_current; }
    int GetElapsed() const { return m_elapsed; }
    // Waiting behind the current one.
    int GetWaitingCount() const;
    // The current message is drawn this frame.
    bool IsShowing() const;
    const SMessage* GetCurrent() const;
    const std::string& GetText() const { return m_text; }

private:
    TTextSource m_texts;
    std::vector<SMessage> m_slots;
    int m_write = -1;
    int m_current = -1;
    int m_elapsed = 0;
    std::string m_text;
};
