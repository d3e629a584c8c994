// Headless back end for tests: scripted keys, a readable page, counted bells.
// A program that asks for more keys than the script holds gets a
// ScriptExhausted exception, so a test fails instead of hanging.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pc::headless {

struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program asked for more keys than the script holds") {}
};

// Starts (or restarts) the headless back end: a cleared page in the given
// video mode, cursor at (1,1), an empty key script, no bells, pauses that do
// not wait, console attribute 7.
void start(int videoMode = 3);
void stop();

// Appends keys to the script.
void keys(std::string_view chars);  // each byte an ordinary key
void key(uint8_t ch);               // one ordinary key (Ctrl letters are 1..26)
void ext(uint8_t scanCode);         // one extended key: 0, then the scan code
// A list of keys: a positive number is an ordinary key, a negative one the
// extended key with that scan code.
void script(std::initializer_list<int> keyList);
size_t keysLeft();                  // bytes still unread

int bells();
int presents();    // how many times the page was shown
int pausedMs();    // total milliseconds of pauses asked for

// The page as the terminal would show it.
uint8_t charAt(int row, int col);
uint8_t attrAt(int row, int col);
std::string rowBytes(int row);                  // 80 raw code page 437 bytes
std::string rowText(int row, int col = 1, int n = 80);  // the same cells as UTF-8 glyphs

}  // namespace pc::headless
