// Text fields and the on-screen keyboard on a screen laid out as the login
// screen lays them out, driven through the platform layer: touches and the
// platform keyboard's keys are injected into its event queue and reach the
// fields through the event pump, the process's listener and the touch ring.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Application/AppPlaybook.h"
#include "Application/Application.h"
#include "Application/EventHandler.h"
#include "Application/Input/TouchScreenIPhone.h"
#include "Application/KVGame.h"
#include "Application/WKeyButton.h"
#include "Application/WKeyboardInput.h"
#include "Application/WTextInput.h"
#include "Application/gxGameState.h"
#include "Application/gxStateStack.h"
#include "platform/control.h"
#include "platform/keycodes.h"
#include "platform/screen.h"

using quarn::core::rect;

namespace {

// Two fields over a keyboard, as the login screen has them: the keyboard is
// in the touch list only while it is shown.
class CTextEntryScreen : public gxGameState {
public:
    int Create() override {
        keyboard.Init(0, 300, 1024, 450);
        keyboard.SetMaxTextLength(15);
        user.Init("", 100, 100, 300, 40, false, &keyboard, 15);
        password.Init("", 100, 160, 300, 40, true, &keyboard, 15);
        user.Enable();
        password.Enable();
        return gxGameState::Create();
    }
    void Release() override {
        keyboard.UnRegisterTouchEvent();
        TouchScreenBase::UnRegisterForEvents(&user);
        TouchScreenBase::UnRegisterForEvents(&password);
    }
    void Update() override {
        if (keyboard.IsShow()) {
            keyboard.RegisterTouchEvent();
            keyboard.Update();
        } else {
            keyboard.UnRegisterTouchEvent();
        }
    }
    void Render() override {}

    WKeyboardInput keyboard;
    WTextInput user;
    WTextInput password;
};

class TextInputTest : public ::testing::Test {
protected:
    TextInputTest() : m_root(rect<short>(0, 0, 1024, 600)) {}

    void SetUp() override {
        kvplatform::resetForTest();
        ASSERT_EQ(screen_create_context(&m_context, SCREEN_APPLICATION_CONTEXT), 0);
        EventHandler::instance().init(m_context);
        EventHandler::instance().setListener(&KVGame::instance());
        TouchScreenBase::DropPendingTouches();
        TouchScreenBase::SetReceiverSource([this] { return m_stack.CurrentTouchReceivers(); });
        screen = new CTextEntryScreen();
        m_stack.PushState(screen);
        frame();
    }
    void TearDown() override {
        TouchScreenBase::SetReceiverSource(nullptr);
        m_stack.ClearStateStack();
        EventHandler::instance().setListener(nullptr);
        EventHandler::instance().destroy();
        screen_destroy_context(m_context);
        kvplatform::resetForTest();
    }

    // One pass of the main loop: the pump, the touch root, the screen.
    void frame() {
        EventHandler::instance().handleEvents();
        m_root.update(16.f);
        m_stack.CurrentState()->Update();
    }
    void tap(int x, int y) {
        kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_TOUCH, 0, x, y);
        kvplatform::injectTouch(SCREEN_EVENT_MTOUCH_RELEASE, 0, x, y);
        frame();
    }
    void type(const std::string& text) {
        kvplatform::injectText(text);
        frame();
    }
    void key(int symbol) {
        kvplatform::injectKey(symbol);
        frame();
    }
    // A tap in the middle of the active layout's key (a mode key by its frame).
    void tapKey(int code, int normalFrame = -1) {
        const WKeyButton* keys = screen->keyboard.ActiveKeys();
        for (int i = 0; i < screen->keyboard.ActiveKeyCount(); ++i) {
            if (keys[i].m_code == code && (normalFrame < 0 || keys[i].m_normalFrame == normalFrame)) {
                tap(keys[i].m_touch.getCenter().X, keys[i].m_touch.getCenter().Y);
                return;
            }
        }
        ADD_FAILURE() << "no key " << code;
    }
    void tapShift() { tapKey(WKeyButton::CODE_MODE, WKeyboardInput::SHIFT_FRAME); }
    void tapSwitch() { tapKey(WKeyButton::CODE_MODE, WKeyboardInput::SWITCH_FRAME); }
    std::string userText() const { return screen->user.GetText(); }

    CTextEntryScreen* screen = nullptr;
    screen_context_t m_context = nullptr;
    gxStateStack m_stack;
    TouchScreenIPhone m_root;
};

} // namespace

TEST_F(TextInputTest, ATouchOnAFieldBindsTheKeyboardAndKeysTypeIntoIt) {
    EXPECT_FALSE(screen->keyboard.IsShow());
    type("ignored"); // no field is bound yet
    EXPECT_EQ(userText(), "");

    tap(150, 120);
    ASSERT_TRUE(screen->keyboard.IsShow());
    EXPECT_EQ(screen->keyboard.GetCurrentTextBox(), &screen->user);
    EXPECT_TRUE(screen->user.IsActive());
    EXPECT_TRUE(screen->keyboard.IsRegistered());
    EXPECT_EQ(screen->keyboard.GetAnimationState(), WKeyboardInput::ANIM_SHOWN);

    // The platform's keys and the panel's keys type into the same text.
    type("ab c");
    tapKey('q');
    EXPECT_EQ(userText(), "ab cq");
    key(KEYCODE_BACKSPACE);
    tapKey(WKeyButton::CODE_BACKSPACE);
    tapKey(WKeyButton::CODE_SPACE);
    EXPECT_EQ(userText(), "ab  ");
    key(0xF0F0); // a key that types nothing
    EXPECT_EQ(userText(), "ab  ");

    // A touch that ends outside the keyboard hides it, even on the other
    // field; the next touch on a field shows it for that field.
    tap(150, 180);
    EXPECT_FALSE(screen->keyboard.IsShow());
    EXPECT_FALSE(screen->user.IsActive());
    EXPECT_EQ(screen->keyboard.GetCurrentTextBox(), nullptr);
    frame();
    EXPECT_FALSE(screen->keyboard.IsRegistered());
    tap(150, 180);
    EXPECT_EQ(screen->keyboard.GetCurrentTextBox(), &screen->password);
    type("pw");
    EXPECT_STREQ(screen->password.GetText(), "pw");
    EXPECT_EQ(userText(), "ab  ");

    // Done, from either keyboard, lets the field go.
    key(KEYCODE_RETURN);
    EXPECT_FALSE(screen->keyboard.IsShow());
    EXPECT_FALSE(screen->password.IsActive());
    tap(150, 180);
    tapKey(WKeyButton::CODE_DONE);
    EXPECT_FALSE(screen->keyboard.IsShow());
    type("x");
    EXPECT_STREQ(screen->password.GetText(), "pw");
}

TEST_F(TextInputTest, TypingStopsAtTheFieldsLengthInCharactersAndAtItsBytes) {
    tap(150, 120);
    // Backspace on an empty text does nothing.
    key(KEYCODE_BACKSPACE);
    EXPECT_EQ(userText(), "");
    // At the maximum length a key changes nothing.
    type("abcdefghijklmnopqrst");
    EXPECT_EQ(userText(), "abcdefghijklmno");
    type("z");
    EXPECT_EQ(userText(), "abcdefghijklmno");
    key(KEYCODE_BACKSPACE);
    EXPECT_EQ(userText(), "abcdefghijklmn");

    // Wide characters count as one each and are removed whole.
    screen->user.SetText("");
    type("h\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(screen->user.GetLength(), 3);
    key(KEYCODE_BACKSPACE);
    EXPECT_EQ(userText(), "h\xC3\xA9");
    key(KEYCODE_BACKSPACE);
    EXPECT_EQ(userText(), "h");

    // A field of 31 characters fills its bytes first with two-byte
    // characters, and then takes only what still fits whole.
    key(KEYCODE_RETURN);
    screen->user.Init("", 100, 100, 300, 40, false, &screen->keyboard, 31);
    tap(150, 120);
    std::string wide;
    for (int i = 0; i < 20; ++i)
        wide += "\xC3\xA9";
    type(wide);
    EXPECT_EQ(screen->user.GetLength(), 16);
    EXPECT_EQ(userText().size(), 32u);
    screen->user.SetText("123456789012345678901234567890");
    type("\xE2\x82\xAC"); // three bytes do not fit in the two left
    type("!");
    EXPECT_EQ(userText(), "123456789012345678901234567890!");
}

// The caret is always at the end of the text: keys that type no character
// (control characters, delete, code points no text holds, the platform's
// codes of arrows and other keys) change nothing, and the next character
// still lands at the end.
TEST_F(TextInputTest, KeysWithoutACharacterLeaveTheTextAndItsEnd) {
    tap(150, 120);
    type("ab");
    for (int symbol : {0x00, 0x09, 0x1B, 0x7F, 0xD800, 0xDFFF, 0x110000, -5, 0xF000, 0xF051, 0xF053, 0xF8FF}) {
        key(symbol);
        EXPECT_EQ(userText(), "ab") << std::hex << symbol;
    }
    type("c");
    key(KEYCODE_BACKSPACE);
    key(KEYCODE_BACKSPACE);
    type("\xE2\x82\xAC");
    EXPECT_EQ(userText(), "a\xE2\x82\xAC");
    key(0xF900); // past the platform's codes: a character again
    EXPECT_EQ(userText(), "a\xE2\x82\xAC\xEF\xA4\x80");
}

// The length a field is made with, and texts put in whole, which are cut
// after their last whole character.
TEST(TextField, LengthsAndTextsAreBoundedByCharactersAndBytes) {
    const struct {
        int given, kept;
    } lengths[] = {{-1, 32}, {0, 0}, {15, 15}, {31, 31}, {32, 32}, {40, 32}};
    for (const auto& c : lengths) {
        WTextInput field;
        field.Init("", 0, 0, 10, 10, false, nullptr, c.given);
        EXPECT_EQ(field.GetMaxLength(), c.kept) << c.given;
    }

    const std::string a31(31, 'a');
    std::string wide40;
    for (int i = 0; i < 40; ++i)
        wide40 += "\xC3\xA9";
    const struct {
        std::string text, kept;
    } texts[] = {
        {"name", "name"},
        {std::string(40, 'x'), std::string(32, 'x')},
        {a31 + "\xC3\xA9", a31},                // the last character would end past the bytes
        {wide40, wide40.substr(0, 32)},         // 16 characters of 2 bytes
        {"a\xFF" "b\xC3", "ab"},                // bytes that start no character
        {"\xE2\x82" "c", "c"},                  // a character cut short
        // Forms the standard forbids start no character; their neighbours
        // at the edge of each range are kept.
        {"\xC0\xAF" "\xC1\xBF" "d", "d"},                        // overlong two-byte forms
        {"\xE0\x80\xAF" "\xE0\x9F\xBF" "e\xE0\xA0\x80", "e\xE0\xA0\x80"}, // overlong three-byte forms
        {"\xF0\x80\x80\xAF" "\xF0\x8F\xBF\xBF" "f\xF0\x90\x80\x80", "f\xF0\x90\x80\x80"},
        {"\xED\xA0\x80" "\xED\xBF\xBF" "g\xED\x9F\xBF", "g\xED\x9F\xBF"}, // surrogates
        {"\xF4\x90\x80\x80" "\xF5\x80\x80\x80" "h\xF4\x8F\xBF\xBF", "h\xF4\x8F\xBF\xBF"}, // past U+10FFFF
    };
    for (const auto& c : texts) {
        WTextInput field;
        field.Init(c.text.c_str(), 0, 0, 10, 10, false, nullptr, 32);
        EXPECT_EQ(std::string(field.GetText()), c.kept) << c.text;
        field.SetText(c.text.c_str());
        EXPECT_EQ(std::string(field.GetText()), c.kept) << c.text;
    }
    // A field at its length still refuses typing without losing its text.
    WTextInput none;
    none.Init("keep", 0, 0, 10, 10, false, nullptr, 0);
    none.OnChar('x');
    EXPECT_STREQ(none.GetText(), "keep");
}

TEST_F(TextInputTest, AKeyTheBoundFieldTakesRaisesNoKeyFlag) {
    AppPlaybook::instance().setApplicationCalls(AppPlaybook::applicationCalls());
    Application& app = *Application::GetInstance();
    app.ClearKeyFlags();
    key(' ');
    EXPECT_TRUE(app.GetKeyFlag(Application::KEY_REPLAY_SHORTCUT)) << "no field: the application has it";
    app.ClearKeyFlags();
    tap(150, 120);
    key(' ');
    key(KEYCODE_RETURN);
    EXPECT_EQ(userText(), " ");
    for (int flag = 0; flag < Application::KEY_FLAG_COUNT; ++flag)
        EXPECT_FALSE(app.GetKeyFlag(flag)) << flag;
}

// A field's buffer keeps nothing of a password it no longer shows: not after
// a shorter text replaced it, not after the field was emptied key by key,
// and not once the field itself is gone.
TEST(TextField, AClearedOrDestroyedPasswordFieldHoldsNoneOfThePassword) {
    const std::string secret = "hunter2\xC3\xA9xyz";
    auto holdsNothingFrom = [](const char* bytes, size_t from, size_t size) {
        for (size_t i = from; i < size; ++i)
            if (bytes[i] != '\0')
                return false;
        return true;
    };
    {
        WTextInput field;
        field.Init(secret.c_str(), 0, 0, 10, 10, true, nullptr, 15);
        field.SetText("ab");
        EXPECT_STREQ("ab", field.GetText());
        EXPECT_TRUE(holdsNothingFrom(field.GetText(), 2, WTextInput::MAX_BYTES + 1)) << "a shorter text";
        field.SetText("");
        EXPECT_TRUE(holdsNothingFrom(field.GetText(), 0, WTextInput::MAX_BYTES + 1)) << "an emptied field";
    }
    {
        WTextInput field;
        field.Init(secret.c_str(), 0, 0, 10, 10, true, nullptr, 15);
        for (int i = 0; i < 20; ++i)
            field.OnChar(WKeyButton::CODE_BACKSPACE);
        EXPECT_TRUE(holdsNothingFrom(field.GetText(), 0, WTextInput::MAX_BYTES + 1)) << "removed key by key";
    }
    // The storage the field lived in, read after its end.
    alignas(WTextInput) unsigned char storage[sizeof(WTextInput)];
    WTextInput* field = new (storage) WTextInput();
    field->Init(secret.c_str(), 0, 0, 10, 10, true, nullptr, 15);
    ASSERT_EQ(secret, field->GetText());
    field->~WTextInput();
    const std::string left(reinterpret_cast<const char*>(storage), sizeof storage);
    EXPECT_EQ(std::string::npos, left.find("hunter")) << "a destroyed field";
}

TEST_F(TextInputTest, ShiftAndTheLayoutSwitch) {
    WKeyboardInput& keyboard = screen->keyboard;
    tap(150, 120);
    auto shiftPaint = [&] {
        for (const WKeyboardInput::SPaint& p : keyboard.Paints())
            if (p.x == keyboard.LetterKeys()[19].m_drawX && p.y == keyboard.LetterKeys()[19].m_drawY)
                return p.frame;
        return -1;
    };
    ASSERT_EQ(keyboard.LetterKeys()[19].m_normalFrame, int(WKeyboardInput::SHIFT_FRAME));

    tapShift();
    tapKey('q');
    EXPECT_EQ(shiftPaint(), 7) << "drawn pressed while latched";
    tapShift();
    tapKey('q');
    EXPECT_EQ(shiftPaint(), 6);
    tapShift();
    EXPECT_EQ(userText(), "Qq");

    // The numbers layout keeps the shift state without showing it; back on
    // the letters, the capitals are drawn again.
    tapSwitch();
    ASSERT_TRUE(keyboard.IsNumbersLayout());
    tapKey('1');
    tapKey('@');
    tapKey('\'');
    EXPECT_EQ(userText(), "Qq1@'");
    const std::vector<WKeyboardInput::SPaint> numbers = keyboard.Paints();
    EXPECT_EQ(numbers[0], (WKeyboardInput::SPaint{92, 0, 300}));
    tapSwitch();
    ASSERT_FALSE(keyboard.IsNumbersLayout());
    tapKey('w');
    EXPECT_EQ(userText(), "Qq1@'W");
    const std::vector<WKeyboardInput::SPaint> letters = keyboard.Paints();
    // 'q' is drawn with its capital glyph, 25 pixels from the frame's left edge.
    EXPECT_EQ(letters[1], (WKeyboardInput::SPaint{1, 15, 314}));
    EXPECT_EQ(letters[2], (WKeyboardInput::SPaint{'q' - 57, 15 + 40, 314 + 30}));
}

TEST(KeyboardLayout, KeysStandWhereTheLayoutPutsThem) {
    struct SKey {
        int index, code, drawX, drawY, width;
    };
    const SKey letters[] = {
        {0, 'q', 15, 314, 68},     {9, 'p', 906, 314, 68},   {10, 'a', 64, 383, 68},
        {18, 'l', 856, 383, 68},   {19, 1, 12, 452, 86},     {20, 'z', 153, 452, 68},
        {26, 'm', 747, 452, 68},   {27, 2, 864, 452, 86},    {28, 1, 84, 521, 86},
        {29, 32, 206, 521, 463},   {30, 3, 826, 521, 86},
    };
    const SKey numbers[] = {
        {0, '1', 11, 314, 68}, {10, '-', 11, 383, 68}, {19, '"', 902, 383, 68}, {20, 2, 864, 452, 86},
        {21, '.', 207, 452, 86}, {25, '\'', 675, 452, 86}, {26, 1, 84, 521, 86}, {28, 3, 826, 521, 86},
    };
    for (int width : {1024, 854}) {
        SCR_W = width;
        WKeyboardInput keyboard;
        keyboard.Init(0, 300, 1024, 450);
        SCR_W = 1024;
        const int shift = width == 854 ? 27 : 0;
        EXPECT_EQ(keyboard.m_rect, rect<short>(short(shift), 300, 1024, 750));
        for (const SKey& k : letters) {
            const WKeyButton& key = keyboard.LetterKeys()[k.index];
            EXPECT_EQ(key.m_code, k.code) << k.index;
            EXPECT_EQ(key.m_drawX, k.drawX + shift) << k.index;
            EXPECT_EQ(key.m_drawY, k.drawY) << k.index;
            const int height = k.code == 32 ? 50 : 49;
            EXPECT_EQ(key.m_touch, rect<short>(short(k.drawX + shift + 5), short(k.drawY + 2),
                                               short(k.drawX + shift + 5 + k.width), short(k.drawY + 2 + height)))
                << k.index;
        }
        for (const SKey& k : numbers) {
            const WKeyButton& key = keyboard.NumberKeys()[k.index];
            EXPECT_EQ(key.m_code, k.code) << k.index;
            EXPECT_EQ(key.m_drawX, k.drawX + shift) << k.index;
            EXPECT_EQ(key.m_drawY, k.drawY) << k.index;
            EXPECT_EQ(key.m_touch.getWidth(), k.width) << k.index;
        }
        EXPECT_TRUE(keyboard.NumberKeys()[26].m_latched) << "the numbers layout's switch key is drawn pressed";
        EXPECT_EQ(keyboard.NumberKeys()[29].m_code, 0) << "29 keys used";
    }

    const struct {
        int code;
        bool upper;
        int frame;
    } glyphs[] = {{'a', false, 14}, {'z', false, 39}, {'a', true, 40}, {'z', true, 65}, {'0', false, 81},
                  {'9', false, 90}, {'-', false, 66}, {')', false, 71}, {'$', false, 72}, {'"', false, 75},
                  {'.', false, 76}, {'\'', false, 80}, {'#', false, -1}};
    for (const auto& g : glyphs)
        EXPECT_EQ(WKeyboardInput::GlyphFrame(g.code, g.upper), g.frame) << char(g.code) << g.upper;
}
