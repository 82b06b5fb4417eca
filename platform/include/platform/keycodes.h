#pragma once

// Key symbols of keyboard events (SCREEN_PROPERTY_KEY_SYM). A key that types
// a character has that character's Unicode code point as its symbol; keys
// that type none have codes of their own in the private-use range.

#define KEY_DOWN 0x01

#define KEYCODE_BACKSPACE 0xF008
#define KEYCODE_TAB 0xF009
#define KEYCODE_RETURN 0xF00D
#define KEYCODE_ESCAPE 0xF01B
